// Reading a file behind the thread that writes it: the writer tells how far it has written,
// and the reader's stream waits for more and ends where the writer has finished. Reading the
// file itself, not the writer's memory, checks what is on the disk.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>

#include "platform/byte_stream.h"
#include "platform/file.h"

namespace kestravuna {

// How far one thread has written a file, for another that reads it behind the writer.
class WriteProgress {
 public:
  void Advance(std::size_t bytes) {
    {
      const std::lock_guard lock(mutex_);
      written_ += static_cast<std::int64_t>(bytes);
    }
    changed_.notify_one();
  }
  void Finish() {
    {
      const std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_one();
  }
  // Waits until more than `position` bytes are written or the writer has finished, and
  // returns how many are written.
  std::int64_t WaitBeyond(std::int64_t position) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return written_ > position || finished_; });
    return written_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t written_ = 0;
  bool finished_ = false;
};

// The file as far as its writer has written it: a read waits for the writer and ends where the
// writer has finished. The file is opened at the first read, once it exists.
class FollowingStream final : public OneWayStream {
 public:
  FollowingStream(std::filesystem::path file, WriteProgress& progress)
      : path_(std::move(file)), progress_(progress) {}

  std::int64_t Read(std::span<std::uint8_t> data) override {
    const std::int64_t written = progress_.WaitBeyond(position_);
    if (written <= position_) return 0;
    if (!file_) file_.emplace(platform::File::OpenRead(path_));
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(written - position_, static_cast<std::int64_t>(data.size())));
    const std::size_t got = file_->Read(data.first(wanted));
    position_ += static_cast<std::int64_t>(got);
    return static_cast<std::int64_t>(got);
  }
  std::int64_t Write(std::span<const std::uint8_t>) override { return -1; }

 private:
  std::filesystem::path path_;
  WriteProgress& progress_;
  std::optional<platform::File> file_;
};

}  // namespace kestravuna
