/*
 * Checks decoded output against the expected file: each write reads as many of its bytes and
 * compares them.
 */
#include "protect/detail/comparing_stream.h"

#include <algorithm>

namespace kestravuna {

ComparingStream::ComparingStream(const std::filesystem::path& expected)
    : expected_(platform::File::OpenRead(expected)) {}

std::int64_t ComparingStream::Write(std::span<const std::uint8_t> data) {
  if (differs_) return 0;
  buffer_.resize(data.size());
  const std::size_t got = expected_.Read(buffer_);
  // A short read means more arrived than the file holds; from then on, every write returns 0.
  if (got != data.size() || !std::equal(data.begin(), data.end(), buffer_.begin())) {
    differs_ = true;
    return 0;
  }
  position_ += static_cast<std::int64_t>(got);
  return static_cast<std::int64_t>(got);
}

}  // namespace kestravuna
