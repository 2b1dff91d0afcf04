// The zstd streams of the encrypted container: every size comes back through worker threads,
// and a frame that is cut short, followed by more bytes or damaged ends in EZstdError.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compress/zstd_stream.h"
#include "platform/byte_stream.h"
#include "test_support/bytes.h"

namespace kestravuna {
namespace {

using test_support::Bytes;

Bytes Compress(const Bytes& plain, int workers) {
  MemoryStream compressed;
  ZstdEncoder encoder(compressed, kZstdLevel, workers);
  // In pieces, as the packer hands them on.
  for (std::size_t at = 0; at < plain.size(); at += 100'000) {
    encoder.Write(std::span(plain).subspan(at, std::min<std::size_t>(100'000, plain.size() - at)));
  }
  encoder.Finish();
  return compressed.Data();
}

Bytes Decompress(const Bytes& compressed) {
  MemoryStream source(compressed);
  Bytes plain;
  EXPECT_TRUE(DecodeZstd(source, [&](std::span<const std::uint8_t> bytes) {
    plain.insert(plain.end(), bytes.begin(), bytes.end());
  }));
  return plain;
}

TEST(ZstdStreamTest, EverySizeComesBackWithAndWithoutWorkers) {
  for (const int workers : {0, 2}) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{131'072}, std::size_t{9'000'000}}) {
      // Half random, half repeating: both stored and compressed blocks.
      Bytes plain = test_support::RandomBytes(size / 2, static_cast<std::uint32_t>(size));
      plain.resize(size, 'k');
      EXPECT_EQ(Decompress(Compress(plain, workers)), plain) << size << " with " << workers;
    }
  }
}

TEST(ZstdStreamTest, ADamagedFrameIsRefused) {
  const Bytes sound = Compress(Bytes(200'000, 'a'), 0);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
  };
  const Case cases[] = {
      {"cut short", [](Bytes& c) { c.resize(c.size() - 3); }},
      {"nothing at all", [](Bytes& c) { c.clear(); }},
      {"a byte behind the frame", [](Bytes& c) { c.push_back(0); }},
      {"a second frame behind", [&](Bytes& c) { c.insert(c.end(), sound.begin(), sound.end()); }},
      {"another magic number", [](Bytes& c) { c[0] ^= 1; }},
  };
  for (const Case& c : cases) {
    Bytes changed = sound;
    c.change(changed);
    MemoryStream source(changed);
    EXPECT_THROW((void)DecodeZstd(source, [](std::span<const std::uint8_t>) {}), EZstdError)
        << c.what;
  }
}

// A refused write of the destination reaches the caller as EZstdOutputRefused.
TEST(ZstdStreamTest, ARefusedWriteIsReported) {
  MemoryStream cramped(10);
  ZstdEncoder encoder(cramped, kZstdLevel, 0);
  const Bytes plain = test_support::RandomBytes(300'000, 3);
  EXPECT_THROW(
      {
        encoder.Write(plain);
        encoder.Finish();
      },
      EZstdOutputRefused);
}

}  // namespace
}  // namespace kestravuna
