/*
 * Adapts the exception-raising file layer to the component's convention of counts and negative
 * results, and implements the memory-backed and replaying streams. FileStream holds an optional
 * platform::File that is empty when opening failed or after Close. Each of its methods answers
 * that empty state with its failure value before touching the file. MemoryStream keeps one
 * read/write position over a vector it owns, with writes bounded by a capacity. ReplayingStream
 * hands out a borrowed span of bytes first, then reads on from the wrapped stream, counting both
 * in one position.
 */
#include "platform/byte_stream.h"

#include <algorithm>

#include "platform/io_error.h"

namespace kestravuna {

// ---------------------------------------------------------------------------------------------
// FileStream
//
// The component's conventions are counts and negative results; the file layer's exceptions end
// here. What went wrong reaches the user as the component's message, which names the file.

namespace {

// Read mode opens an existing file; Create goes to Replace. An EInOutError becomes an empty
// optional, which every method below treats as not open.
std::optional<platform::File> OpenFile(const std::filesystem::path& path, FileStream::Mode mode) {
  try {
    return mode == FileStream::Mode::Read ? platform::File::OpenRead(path)
                                          : platform::File::Replace(path);
  } catch (const platform::EInOutError&) {
    return std::nullopt;
  }
}

}  // namespace

FileStream::FileStream(const std::filesystem::path& path, Mode mode)
    : file_(OpenFile(path, mode)) {}

std::int64_t FileStream::Read(std::span<std::uint8_t> buffer) {
  if (!file_) return -1;
  try {
    return static_cast<std::int64_t>(file_->Read(buffer));
  } catch (const platform::EInOutError&) {
    return -1;
  }
}

std::int64_t FileStream::Write(std::span<const std::uint8_t> data) {
  if (!file_) return 0;
  try {
    file_->Write(data);
    return static_cast<std::int64_t>(data.size());
  } catch (const platform::EInOutError&) {
    return 0;  // how much reached the file is unknown; less than asked is the failure
  }
}

std::int64_t FileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  if (!file_) return -1;
  try {
    std::int64_t base = 0;
    if (origin == SeekOrigin::Current) base = file_->Position();
    if (origin == SeekOrigin::End) base = file_->Size();
    // Guards base + offset against overflow. A negative sum reaches File::Seek, which raises on
    // it, so it also ends as -1.
    if (offset > std::numeric_limits<std::int64_t>::max() - base) return -1;
    file_->Seek(base + offset);
    return base + offset;
  } catch (const platform::EInOutError&) {
    return -1;
  }
}

std::int64_t FileStream::Size() {
  if (!file_) return -1;
  try {
    return file_->Size();
  } catch (const platform::EInOutError&) {
    return -1;
  }
}

bool FileStream::ShareAccessOf(const FileStream& source) {
  if (!file_ || !source.file_) return false;
  try {
    file_->ShareAccessOf(source.file_->Access());
    return true;
  } catch (const platform::EInOutError&) {
    return false;
  }
}

bool FileStream::Close() {
  if (!file_) return false;
  try {
    file_->Close();
    file_.reset();
    return true;
  } catch (const platform::EInOutError&) {
    // Reset here too, because File::Close has already given up the handle even when it fails, so
    // the stream counts as closed either way.
    file_.reset();
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// MemoryStream

std::int64_t MemoryStream::Read(std::span<std::uint8_t> buffer) {
  // A position at or past the end, including one Seek set beyond the data, reads nothing.
  if (position_ >= data_.size()) return 0;
  const std::size_t count = std::min(buffer.size(), data_.size() - position_);
  std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
  position_ += count;
  return static_cast<std::int64_t>(count);
}

std::int64_t MemoryStream::Write(std::span<const std::uint8_t> data) {
  // Only up to capacity_ is stored: with capacity 10 and position 8, a 5-byte write stores 2 and
  // returns 2, which callers take as a failed write.
  if (position_ >= capacity_) return 0;
  const std::size_t count = std::min(data.size(), capacity_ - position_);
  // A position behind the end, reached by Seek, leaves a gap of zero bytes as in a file.
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::copy_n(data.begin(), count, data_.begin() + static_cast<std::ptrdiff_t>(position_));
  position_ += count;
  return static_cast<std::int64_t>(count);
}

std::int64_t MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) base = static_cast<std::int64_t>(position_);
  if (origin == SeekOrigin::End) base = static_cast<std::int64_t>(data_.size());
  // A target before the start or beyond the int64 range is refused, but a target past the end is
  // allowed: End over 4 bytes with offset -5 gives -1, with offset 6 gives 10.
  if (offset < -base || offset > std::numeric_limits<std::int64_t>::max() - base) return -1;
  position_ = static_cast<std::size_t>(base + offset);
  return base + offset;
}

std::int64_t ReadFully(ByteStream& source, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::int64_t got = source.Read(buffer.subspan(filled));
    // A count above what was asked counts as failure, so filled never passes the buffer size.
    if (got < 0 || got > static_cast<std::int64_t>(buffer.size() - filled)) return -1;
    // The end of the stream stops the loop and returns the shorter count, not an error.
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(filled);
}

std::int64_t ReplayingStream::Read(std::span<std::uint8_t> buffer) {
  const auto taken = static_cast<std::int64_t>(taken_.size());
  // replayed is what remains of taken_ past position_, clamped to the buffer: with 8 taken bytes,
  // position 5 and a 10-byte buffer, 3 are copied and the other 7 are asked of rest_.
  const auto replayed = static_cast<std::size_t>(
      std::clamp<std::int64_t>(taken - position_, 0, static_cast<std::int64_t>(buffer.size())));
  std::copy_n(taken_.begin() + position_, replayed, buffer.begin());
  position_ += static_cast<std::int64_t>(replayed);
  // A request served wholly from taken_ never reads from rest_.
  if (replayed == buffer.size()) return static_cast<std::int64_t>(replayed);
  const std::int64_t got = rest_.Read(buffer.subspan(replayed));
  if (got < 0) return got;
  position_ += got;
  return static_cast<std::int64_t>(replayed) + got;
}

std::int64_t ReplayingStream::Seek(std::int64_t offset, SeekOrigin origin) {
  // Reports position_, the bytes given out from both sources so far; any real move is refused.
  return origin == SeekOrigin::Current && offset == 0 ? position_ : -1;
}

}  // namespace kestravuna
