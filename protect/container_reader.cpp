#include "protect/container_reader.h"

#include <array>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "archive/unpack_archive.h"
#include "compress/container_format.h"
#include "compress/zstd_stream.h"
#include "platform/byte_order.h"
#include "platform/byte_stream.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "platform/utf8_path.h"

namespace kestravuna {

namespace {

// The container file as the decoders read it, telling how far they have got. A failed read is
// kept and raised again once the decoder has given up, so that an unreadable disk is not taken
// for a damaged container.
class ContainerFile final : public ByteStream {
 public:
  ContainerFile(const std::filesystem::path& path, const ContainerReader::FileProgress& progress)
      : path_(path),
        file_(platform::File::OpenRead(path)),
        size_(file_.Size()),
        progress_(progress) {}

  std::int64_t Read(std::span<std::uint8_t> buffer) override {
    try {
      const std::size_t got = file_.Read(buffer);
      position_ += static_cast<std::int64_t>(got);
      if (progress_) progress_(position_, size_);
      return static_cast<std::int64_t>(got);
    } catch (const platform::EInOutError&) {
      readError_ = std::current_exception();
      return -1;
    }
  }
  std::int64_t Write(std::span<const std::uint8_t>) override { return -1; }
  // The decoders only ask where they stand.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    return offset == 0 && origin == SeekOrigin::Current ? position_ : -1;
  }
  std::int64_t Size() override { return size_; }

  void RaiseReadError() const {
    if (readError_) std::rethrow_exception(readError_);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  platform::File file_;
  std::int64_t size_;
  std::int64_t position_ = 0;
  const ContainerReader::FileProgress& progress_;
  std::exception_ptr readError_;
};

// The decoder's output handed to the sink. The sink's failures are exceptions, which pass
// through the decoder unchanged.
class SinkStream final : public ByteStream {
 public:
  explicit SinkStream(const ArchiveSink& sink) : sink_(sink) {}

  std::int64_t Read(std::span<std::uint8_t>) override { return -1; }
  std::int64_t Write(std::span<const std::uint8_t> data) override {
    sink_(data);
    written_ += static_cast<std::int64_t>(data.size());
    return static_cast<std::int64_t>(data.size());
  }
  // Only where it stands: the end of what was written.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    const std::int64_t target = origin == SeekOrigin::Begin ? offset : written_ + offset;
    return target == written_ ? written_ : -1;
  }
  std::int64_t Size() override { return written_; }

 private:
  const ArchiveSink& sink_;
  std::int64_t written_ = 0;
};

// Decodes the legacy container that `input` holds: its size field first, then the code stream.
// Returns the bytes of `input` the code stream used, header included.
std::int64_t DecodeLegacy(ByteStream& input, const std::function<void()>& raiseSourceFault,
                          const std::filesystem::path& container,
                          const std::function<void(std::int64_t)>& archiveSize,
                          const ArchiveSink& sink, TZarLZ& decoder) {
  std::array<std::uint8_t, kContainerHeaderSize> header{};
  if (ReadFully(input, header) != static_cast<std::int64_t>(header.size())) {
    raiseSourceFault();
    throw platform::EInOutError(platform::io_error::kReadBeyondEnd, container);
  }
  archiveSize(ContainerSize(std::span(header).last<kContainerFieldSize>()));
  ReplayingStream replayed(header, input);
  SinkStream output(sink);
  try {
    decoder.Decompress(replayed, output);
  } catch (const ELzrw1Exception& error) {
    // The real cause first: a disk that failed, or a chunk that failed its check.
    raiseSourceFault();
    // In stream mode the component names no file: the user learns which file could not be
    // read or written.
    if (error.Code() != Lzrw1Error::ReadFailed && error.Code() != Lzrw1Error::WriteFailed) throw;
    throw ELzrw1Exception(error.Code(), error.what() + platform::Utf8Of(container.filename()));
  }
  return static_cast<std::int64_t>(kContainerHeaderSize) + decoder.BodyBytesUsed();
}

class LegacyReader final : public ContainerReader {
 public:
  explicit LegacyReader(std::filesystem::path container) : path_(std::move(container)) {}

  ContainerKind Kind() const override { return ContainerKind::Legacy; }
  bool Unlock(std::string_view) override { return true; }

  void Decode(const std::function<void(std::int64_t)>& archiveSize, const ArchiveSink& sink,
              TZarLZ& decoder) override {
    ContainerFile file(path_, fileProgress_);
    const std::int64_t used = DecodeLegacy(
        file, [&file] { file.RaiseReadError(); }, path_, archiveSize, sink, decoder);
    unused_ = file.Size() - used;
  }
  std::int64_t UnusedBytes() const override { return unused_; }

 private:
  std::filesystem::path path_;
  std::int64_t unused_ = 0;
};

// The encrypted kinds share the file, the header and the key.
class EncryptedReader : public ContainerReader {
 public:
  explicit EncryptedReader(const std::filesystem::path& container)
      : file_(container, fileProgress_), header_(ReadSealHeader(file_)) {}

  bool Unlock(std::string_view password) override {
    key_.emplace(SealKey::ForContainer(password, header_));
    contents_.emplace(file_, header_, *key_);
    return contents_->Unlock();
  }

 protected:
  UnsealingStream& Contents() {
    if (!contents_) throw std::logic_error("an encrypted container read before it was unlocked");
    return *contents_;
  }
  void RaiseFaults() {
    file_.RaiseReadError();
    Contents().RaiseFault();
  }
  // The contents must end with the final chunk and nothing behind it.
  void RequireEnd() {
    if (!Contents().ReadToEnd()) {
      file_.RaiseReadError();
      throw platform::EInOutError(platform::io_error::kDeviceError, file_.Path());
    }
  }

  ContainerFile file_;
  SealHeader header_;
  std::optional<SealKey> key_;
  std::optional<UnsealingStream> contents_;
};

class EncryptedV1Reader final : public EncryptedReader {
 public:
  using EncryptedReader::EncryptedReader;

  ContainerKind Kind() const override { return ContainerKind::EncryptedV1; }

  void Decode(const std::function<void(std::int64_t)>& archiveSize, const ArchiveSink& sink,
              TZarLZ& decoder) override {
    const std::int64_t used = DecodeLegacy(
        Contents(), [this] { RaiseFaults(); }, file_.Path(), archiveSize, sink, decoder);
    RequireEnd();
    unused_ = Contents().Size() - used;
  }
  std::int64_t UnusedBytes() const override { return unused_; }

 private:
  std::int64_t unused_ = 0;
};

class EncryptedV2Reader final : public EncryptedReader {
 public:
  using EncryptedReader::EncryptedReader;

  ContainerKind Kind() const override { return ContainerKind::EncryptedV2; }
  std::optional<SealFolderId> FolderId() const override { return header_.folderId; }
  ArchiveLayout Layout() const override { return ArchiveLayout::Wide; }

  void Decode(const std::function<void(std::int64_t)>& archiveSize, const ArchiveSink& sink,
              TZarLZ&) override {
    std::array<std::uint8_t, kArchiveSizeFieldSize> sizeField{};
    std::size_t sizeFieldFilled = 0;
    std::int64_t expected = -1;
    std::int64_t handed = 0;
    const auto take = [&](std::span<const std::uint8_t> bytes) {
      if (sizeFieldFilled < sizeField.size()) {
        const std::size_t piece = std::min(bytes.size(), sizeField.size() - sizeFieldFilled);
        std::copy_n(bytes.begin(), piece,
                    sizeField.begin() + static_cast<std::ptrdiff_t>(sizeFieldFilled));
        sizeFieldFilled += piece;
        bytes = bytes.subspan(piece);
        if (sizeFieldFilled < sizeField.size()) return;
        const std::uint64_t size = platform::LoadLe32(std::span(sizeField).first<4>()) |
                                   std::uint64_t{platform::LoadLe32(std::span(sizeField).last<4>())}
                                       << 32;
        if (size >= std::uint64_t{1} << 62) throw Altered("seine Größe ist unmöglich");
        expected = static_cast<std::int64_t>(size);
        archiveSize(expected);
      }
      if (bytes.empty()) return;
      if (handed + static_cast<std::int64_t>(bytes.size()) > expected) {
        throw Altered("er enthält mehr, als er angibt");
      }
      handed += static_cast<std::int64_t>(bytes.size());
      sink(bytes);
    };
    try {
      if (!DecodeZstd(Contents(), take)) RaiseFaults();
    } catch (const EZstdError&) {
      RaiseFaults();
      throw;
    }
    RequireEnd();
    if (handed != expected) throw Altered("er enthält weniger, als er angibt");
  }

 private:
  // Only a writer that is not ours, with the key, makes such contents.
  static ESealError Altered(std::string_view detail) {
    return ESealError("Der verschlüsselte Container ist beschädigt oder wurde verändert: " +
                      std::string(detail) + ".");
  }
};

// Takes the archive's directory and stops the decoder once it is checked.
class DirectoryTaker final : public ArchiveSplitter::Receiver {
 public:
  struct Taken {};  // thrown through the decoder to stop it

  void DirectoryChecked(std::span<const ArchiveEntry> entries) override {
    entries_.assign(entries.begin(), entries.end());
    throw Taken();
  }
  void FileBegins(std::size_t) override {}
  void FileBytes(std::span<const std::uint8_t>) override {}
  void FileEnds() override {}

  std::vector<ArchiveEntry>& Entries() { return entries_; }

 private:
  std::vector<ArchiveEntry> entries_;
};

}  // namespace

std::optional<std::vector<ArchiveEntry>> ReadContainerDirectory(
    const std::filesystem::path& container, std::string_view password) {
  const std::unique_ptr<ContainerReader> reader = ContainerReader::Open(container);
  if (!reader->Unlock(password)) return std::nullopt;
  DirectoryTaker taker;
  std::optional<ArchiveSplitter> splitter;
  TZarLZ decoder;
  try {
    reader->Decode(
        [&](std::int64_t archiveSize) { splitter.emplace(archiveSize, taker, reader->Layout()); },
        [&](std::span<const std::uint8_t> bytes) { splitter->Write(bytes); }, decoder);
  } catch (const DirectoryTaker::Taken&) {
    return std::move(taker.Entries());
  }
  // The container ended before the directory was whole.
  throw platform::EInOutError(platform::io_error::kReadBeyondEnd, container);
}

std::unique_ptr<ContainerReader> ContainerReader::Open(const std::filesystem::path& container) {
  switch (KindOfContainer(container)) {
    case ContainerKind::Legacy:
      return std::make_unique<LegacyReader>(container);
    case ContainerKind::EncryptedV1:
      return std::make_unique<EncryptedV1Reader>(container);
    case ContainerKind::EncryptedV2:
      return std::make_unique<EncryptedV2Reader>(container);
    case ContainerKind::Missing:
      throw platform::EInOutError(platform::io_error::kFileNotFound, container);
    case ContainerKind::Foreign:
      break;
  }
  throw std::invalid_argument("not a container");
}

}  // namespace kestravuna
