// Feeds arbitrary bytes to the zstd decoder of the encrypted container, two ways:
// - as they are: it must end, with the contents or with EZstdError, never reading or writing
//   outside a buffer;
// - as input to the encoder, on worker threads as a protect uses it: the frame must decode
//   back to exactly the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "compress/zstd_stream.h"
#include "platform/byte_stream.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  if (input.empty()) return 0;
  const std::span<const std::uint8_t> rest = input.subspan(1);
  if (input[0] % 2 == 0) {
    kestravuna::MemoryStream source(rest);
    try {
      Check(kestravuna::DecodeZstd(source, [](std::span<const std::uint8_t>) {}));
    } catch (const kestravuna::EZstdError&) {
      // A damaged stream: the expected outcome for most inputs.
    }
    return 0;
  }
  kestravuna::MemoryStream compressed;
  kestravuna::ZstdEncoder encoder(compressed, kestravuna::kZstdLevel, input[0] % 4 == 1 ? 2 : 0);
  encoder.Write(rest.first(rest.size() / 2));
  encoder.Write(rest.subspan(rest.size() / 2));
  encoder.Finish();
  kestravuna::MemoryStream source(compressed.Data());
  std::vector<std::uint8_t> back;
  Check(kestravuna::DecodeZstd(source, [&](std::span<const std::uint8_t> bytes) {
    back.insert(back.end(), bytes.begin(), bytes.end());
  }));
  Check(std::equal(back.begin(), back.end(), rest.begin(), rest.end()));
  return 0;
}
