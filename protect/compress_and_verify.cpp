#include "protect/compress_and_verify.h"

#include <exception>
#include <thread>

#include "protect/detail/comparing_stream.h"
#include "protect/detail/following_stream.h"
#include "protect/protect_error.h"

namespace kestravuna {

namespace {

// Whether `container`, read behind its writer, decodes to exactly the bytes of `archive`.
bool DecodesToArchive(const std::filesystem::path& container, WriteProgress& progress,
                      const std::filesystem::path& archive) {
  FollowingStream source(container, progress);
  ComparingStream comparison(archive);
  TZarLZ decoder;  // its own instance: the caller's is compressing meanwhile
  try {
    decoder.Decompress(source, comparison);
    return comparison.MatchedAll();
  } catch (const ELzrw1Exception&) {
    return false;  // a write refused by the comparison and a container the decoder cannot read
  }
}

// Lends the component an observer that tells the check how far the container is written, and
// takes it back on every path.
class ObserverLoan {
 public:
  ObserverLoan(TZarLZ& pack, WriteProgress& progress) : pack_(pack) {
    pack_.SetOutputObserver(
        [&progress](std::span<const std::uint8_t> written) { progress.Advance(written.size()); });
  }
  ~ObserverLoan() { pack_.SetOutputObserver({}); }
  ObserverLoan(const ObserverLoan&) = delete;
  ObserverLoan& operator=(const ObserverLoan&) = delete;

 private:
  TZarLZ& pack_;
};

}  // namespace

void CompressAndVerify(TZarLZ& pack, const std::filesystem::path& archive,
                       const std::filesystem::path& container, TCompressMode method) {
  WriteProgress progress;
  bool verified = false;
  std::exception_ptr readError;
  {
    // Decoding is several times faster than encoding, so the check ends with the compressor
    // at no cost in time; the thread is joined before this block is left, on every path.
    std::jthread verifier([&] {
      try {
        verified = DecodesToArchive(container, progress, archive);
      } catch (...) {
        readError = std::current_exception();
      }
    });
    const struct FinishOnExit {
      WriteProgress& progress;
      ~FinishOnExit() { progress.Finish(); }
    } finish{progress};
    const ObserverLoan loan(pack, progress);
    pack.Compress(archive, container, method);
  }
  if (readError) std::rethrow_exception(readError);
  if (!verified) throw EProtectError(ProtectFault::VerifyFailed);
}

}  // namespace kestravuna
