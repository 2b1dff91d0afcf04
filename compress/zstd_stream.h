// zstd over the program's byte streams: the codec inside the encrypted container, which no
// legacy reader opens and so need not be one of the legacy codecs. It codes on worker threads
// beside the caller, so a protect keeps every core busy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>

#include "platform/byte_stream.h"

namespace kestravuna {

// zstd refused what it was given: a damaged or cut-short stream. No memory for its work is
// std::bad_alloc.
class EZstdError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The destination refused a write; the destination itself knows why.
class EZstdOutputRefused : public std::runtime_error {
 public:
  EZstdOutputRefused() : std::runtime_error("zstd output refused") {}
};

// The level new containers are written with: about the speed of reading a disk, with most of
// the gain a slower level would give.
inline constexpr int kZstdLevel = 3;

// Compresses what it is given into one zstd frame in `destination`.
class ZstdEncoder {
 public:
  // `workers`: threads that compress beside the caller; 0 compresses on the caller's thread.
  ZstdEncoder(ByteStream& destination, int level, int workers);
  ~ZstdEncoder();
  ZstdEncoder(const ZstdEncoder&) = delete;
  ZstdEncoder& operator=(const ZstdEncoder&) = delete;

  void Write(std::span<const std::uint8_t> data);
  // Ends the frame; nothing may be written after.
  void Finish();

 private:
  struct Context;
  void Drain(std::span<const std::uint8_t> data, bool last);

  ByteStream& destination_;
  std::unique_ptr<Context> context_;
  std::vector<std::uint8_t> output_;
};

// Decodes the one zstd frame that `source` holds, handing its contents to `sink` as they come,
// and requires the source to end with the frame. EZstdError for a stream that is damaged, cut
// short or followed by more bytes; false when the source failed (a negative read).
[[nodiscard]] bool DecodeZstd(ByteStream& source,
                              const std::function<void(std::span<const std::uint8_t>)>& sink);

}  // namespace kestravuna
