// The output stream of a checking decode: instead of storing what the decoder gives it, it
// reads as many bytes of the expected file and refuses the write at the first difference.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/file.h"

namespace kestravuna {

class ComparingStream final : public OneWayStream {
 public:
  explicit ComparingStream(const std::filesystem::path& expected);

  std::int64_t Read(std::span<std::uint8_t>) override { return -1; }
  std::int64_t Write(std::span<const std::uint8_t> data) override;

  // Every byte of the expected file arrived, and nothing else.
  bool MatchedAll() const { return !differs_ && position_ == expected_.Size(); }
  // What arrived is a beginning of the expected file.
  bool MatchedSoFar() const { return !differs_; }

 private:
  platform::File expected_;
  std::vector<std::uint8_t> buffer_;
  bool differs_ = false;
};

}  // namespace kestravuna
