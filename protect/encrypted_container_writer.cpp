#include "protect/encrypted_container_writer.h"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <thread>

#include "compress/zstd_stream.h"
#include "platform/byte_order.h"
#include "platform/byte_stream.h"
#include "platform/io_error.h"
#include "protect/container_reader.h"
#include "protect/detail/chunk_hand_off.h"
#include "protect/protect_error.h"

namespace kestravuna {

namespace {

// zstd's threads beside the packer's: the packer reads and enciphers, two workers compress.
constexpr int kZstdWorkers = 2;

// The container's bytes go into the staged file, and a copy to the checking thread. A write the
// disk refuses is a short write for the cipher; its error is kept, so that the user learns the
// disk's reason rather than the codec's.
class CheckedOutput final : public ByteStream {
 public:
  CheckedOutput(platform::File& file, ChunkHandOff& check) : file_(file), check_(check) {}

  std::int64_t Read(std::span<std::uint8_t>) override { return -1; }
  std::int64_t Write(std::span<const std::uint8_t> data) override {
    try {
      file_.Write(data);
    } catch (const platform::EInOutError&) {
      writeError_ = std::current_exception();
      return 0;
    }
    check_.Push(data);
    position_ += static_cast<std::int64_t>(data.size());
    return static_cast<std::int64_t>(data.size());
  }
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    return offset == 0 && origin == SeekOrigin::Current ? position_ : -1;
  }
  std::int64_t Size() override { return position_; }

  void RaiseWriteError() const {
    if (writeError_) std::rethrow_exception(writeError_);
  }

 private:
  platform::File& file_;
  ChunkHandOff& check_;
  std::int64_t position_ = 0;
  std::exception_ptr writeError_;
};

struct Digest {
  std::array<std::uint8_t, 32> value{};
  std::int64_t bytes = 0;
  bool operator==(const Digest&) const = default;
};

// What the container handed over decodes to, read as a restore reads it.
Digest DecodedDigest(ChunkHandOff& handOff, const SealKey& key) {
  HandOffStream source(handOff);
  const SealHeader header = ReadSealHeader(source);
  UnsealingStream contents(source, header, key);
  if (!contents.Unlock()) throw EProtectError(ProtectFault::VerifyFailed);
  ContentDigest digest;
  Digest decoded;
  if (!DecodeZstd(contents, [&](std::span<const std::uint8_t> bytes) {
        digest.Update(bytes);
        decoded.bytes += static_cast<std::int64_t>(bytes.size());
      })) {
    contents.RaiseFault();
  }
  if (!contents.ReadToEnd()) throw EProtectError(ProtectFault::VerifyFailed);
  decoded.value = digest.Final();
  return decoded;
}

}  // namespace

platform::StagedFile WriteEncryptedContainer(const std::filesystem::path& folder,
                                             const ArchivePlan& plan, const SealKey& key,
                                             const SealFolderId& folderId,
                                             const ArchiveProgress& progress) {
  platform::StagedFile staged = platform::StagedFile::Create(folder);
  ChunkHandOff handOff;
  std::optional<Digest> decoded;
  Digest packed;
  std::optional<platform::FileAccess> narrowest;
  {
    // The check reads behind the writer and ends with it; the thread is joined before this
    // block is left, on every path.
    std::jthread checker([&] {
      try {
        decoded = DecodedDigest(handOff, key);
      } catch (...) {
        // Whatever stopped the decode, the container is not the one packed.
      }
      handOff.Abandon();
    });
    const struct CloseOnExit {
      ChunkHandOff& handOff;
      ~CloseOnExit() { handOff.Close(); }
    } close{handOff};

    CheckedOutput output(staged.Contents(), handOff);
    SealingStream sealing(output, key, folderId);
    ZstdEncoder encoder(sealing, kZstdLevel, kZstdWorkers);
    ContentDigest digest;
    const ArchiveSink sink = [&](std::span<const std::uint8_t> bytes) {
      digest.Update(bytes);
      packed.bytes += static_cast<std::int64_t>(bytes.size());
      encoder.Write(bytes);
    };
    try {
      std::array<std::uint8_t, kArchiveSizeFieldSize> sizeField{};
      const auto size = static_cast<std::uint64_t>(plan.archiveSize);
      platform::StoreLe32(std::span(sizeField).first<4>(), static_cast<std::uint32_t>(size));
      platform::StoreLe32(std::span(sizeField).last<4>(), static_cast<std::uint32_t>(size >> 32));
      sink(sizeField);
      narrowest = PackPlannedFiles(folder, plan, sink, progress);
      encoder.Finish();
      if (!sealing.Finish()) output.RaiseWriteError();
    } catch (const EZstdOutputRefused&) {
      output.RaiseWriteError();
      throw;
    }
    packed.value = digest.Final();
  }
  if (!decoded || *decoded != packed) throw EProtectError(ProtectFault::VerifyFailed);
  // Nobody may read the container who could not read every file in it.
  if (narrowest) staged.Contents().ShareAccessOf(*narrowest);
  return staged;
}

}  // namespace kestravuna
