// Pieces of bytes handed from one thread to another in order, a bounded number at a time, so
// that the second thread reads what the first writes without either keeping all of it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/byte_stream.h"

namespace kestravuna {

class ChunkHandOff {
 public:
  explicit ChunkHandOff(std::size_t mostWaiting = 16) : mostWaiting_(mostWaiting) {}

  // Hands on a copy of `bytes`; waits while the reader is that many pieces behind. Once the
  // reader has given up, the bytes are dropped.
  void Push(std::span<const std::uint8_t> bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < mostWaiting_ || abandoned_; });
    if (abandoned_) return;
    waiting_.emplace_back(bytes.begin(), bytes.end());
    changed_.notify_all();
  }
  // No more pieces come.
  void Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  // The next piece, waiting for it; nullopt once the writer has closed and all were taken.
  std::optional<std::vector<std::uint8_t>> Pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !waiting_.empty() || closed_; });
    if (waiting_.empty()) return std::nullopt;
    std::vector<std::uint8_t> piece = std::move(waiting_.front());
    waiting_.pop_front();
    changed_.notify_all();
    return piece;
  }
  // The reader stops reading: the writer is never held up by it again.
  void Abandon() {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    waiting_.clear();
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<std::uint8_t>> waiting_;
  std::size_t mostWaiting_;
  bool closed_ = false;
  bool abandoned_ = false;
};

// The reading end of a hand-off as a stream: a read waits for the next piece and gives 0 once
// the writer has closed.
class HandOffStream final : public OneWayStream {
 public:
  explicit HandOffStream(ChunkHandOff& handOff) : handOff_(handOff) {}

  std::int64_t Read(std::span<std::uint8_t> buffer) override {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      if (offset_ == piece_.size()) {
        std::optional<std::vector<std::uint8_t>> next = handOff_.Pop();
        if (!next) break;
        piece_ = std::move(*next);
        offset_ = 0;
        continue;
      }
      const std::size_t count = std::min(buffer.size() - filled, piece_.size() - offset_);
      std::copy_n(piece_.begin() + static_cast<std::ptrdiff_t>(offset_), count,
                  buffer.begin() + static_cast<std::ptrdiff_t>(filled));
      offset_ += count;
      filled += count;
    }
    position_ += static_cast<std::int64_t>(filled);
    return static_cast<std::int64_t>(filled);
  }
  std::int64_t Write(std::span<const std::uint8_t>) override { return -1; }

 private:
  ChunkHandOff& handOff_;
  std::vector<std::uint8_t> piece_;
  std::size_t offset_ = 0;
};

}  // namespace kestravuna
