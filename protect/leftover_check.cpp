#include "protect/leftover_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "archive/archive_error.h"
#include "archive/archive_record.h"
#include "archive/unpack_archive.h"
#include "compress/container_format.h"
#include "compress/zarlz.h"
#include "platform/byte_order.h"
#include "platform/byte_stream.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/utf8_path.h"
#include "protect/container_reader.h"
#include "protect/detail/comparing_stream.h"
#include "protect/own_files.h"
#include "seal/sealed_container.h"

namespace kestravuna {

namespace {

constexpr std::size_t kCompareChunk = 64 * 1024;

// The legacy container that `source` holds: `source` itself, or for an encrypted container the
// one inside, read with `key`; the contents must then reach the final chunk with nothing
// behind it.
template <typename ReadContainer>
bool ReadThrough(ByteStream& source, const SealKey* key, ReadContainer&& read) {
  if (key == nullptr) return read(source);
  const SealHeader header = ReadSealHeader(source);
  UnsealingStream unsealing(source, header, *key);
  return unsealing.Unlock() && read(unsealing) && unsealing.ReadToEnd();
}

// Whether the folder's `file` holds the `size` archived bytes at the archive's position, of
// which only `available` are there when the archive was cut short: then a beginning of the
// file is all the archive holds of it.
bool HoldsArchivedBytes(platform::File& archive, const std::filesystem::path& file,
                        std::uint32_t size, std::uint32_t available) {
  if (platform::KindOfEntry(file) != platform::EntryKind::PlainFile) return available == 0;
  platform::File present = platform::File::OpenRead(file);
  if (available == size ? present.Size() != size : present.Size() < available) return false;
  std::vector<std::uint8_t> expected(kCompareChunk);
  std::vector<std::uint8_t> actual(kCompareChunk);
  for (std::uint32_t left = available; left > 0;) {
    const std::size_t chunk = std::min<std::size_t>(left, kCompareChunk);
    archive.ReadExact(std::span(expected).first(chunk));
    present.ReadExact(std::span(actual).first(chunk));
    if (!std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(chunk),
                    actual.begin())) {
      return false;
    }
    left -= static_cast<std::uint32_t>(chunk);
  }
  archive.Seek(archive.Position() + (size - available));
  return true;
}

// Compares the files of an archive as they arrive with the folder's files of their names.
class FolderComparison final : public ArchiveSplitter::Receiver {
 public:
  explicit FolderComparison(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Every byte that arrived so far is the folder's.
  bool MatchedSoFar() const noexcept { return matched_; }

 private:
  void DirectoryChecked(std::span<const ArchiveEntry> entries) override {
    entries_.assign(entries.begin(), entries.end());
  }
  // A file of the folder that cannot be read vouches for nothing.
  void FileBegins(std::size_t index) override {
    present_.reset();
    if (!matched_) return;
    const std::filesystem::path file = folder_ / platform::PathFromUtf8(entries_[index].name);
    try {
      matched_ = platform::KindOfEntry(file) == platform::EntryKind::PlainFile &&
                 present_.emplace(platform::File::OpenRead(file)).Size() >= entries_[index].size;
    } catch (const platform::EInOutError&) {
      matched_ = false;
    }
  }
  void FileBytes(std::span<const std::uint8_t> bytes) override {
    if (!matched_) return;
    buffer_.resize(bytes.size());
    try {
      matched_ = present_->Read(buffer_) == bytes.size() && std::ranges::equal(buffer_, bytes);
    } catch (const platform::EInOutError&) {
      matched_ = false;
    }
  }
  void FileEnds() override {
    // The whole file arrived: the folder's must end with it.
    if (matched_) matched_ = present_->Position() == present_->Size();
  }

  std::filesystem::path folder_;
  std::vector<ArchiveEntry> entries_;
  std::optional<platform::File> present_;
  std::vector<std::uint8_t> buffer_;
  bool matched_ = true;
};

// A container identifier as the container stores it.
std::array<std::uint8_t, kContainerFieldSize> IdentifierBytes(std::uint32_t identifier) {
  std::array<std::uint8_t, kContainerFieldSize> bytes{};
  platform::StoreLe32(bytes, identifier);
  return bytes;
}

}  // namespace

bool IsCompressionOf(const std::filesystem::path& candidate, const std::filesystem::path& archive,
                     std::string_view password) {
  if (platform::KindOfEntry(candidate) != platform::EntryKind::PlainFile) return false;
  try {
    FileStream source(candidate, FileStream::Mode::Read);
    const std::int64_t size = source.Size();
    const bool sealed = IsSealedFile(candidate);
    if (sealed && size < static_cast<std::int64_t>(SealContentsStart(SealVersionOf(candidate)))) {
      return true;  // stopped before its key check was whole: not one byte of contents yet
    }
    if (!sealed && size < static_cast<std::int64_t>(SealIdentifier().size()) &&
        !IsContainerFile(candidate)) {
      // Stopped before the identifier was whole: not one byte of contents yet.
      return BeginsWithPrefixOf(candidate, IdentifierBytes(LzrwIdentifier)) ||
             BeginsWithPrefixOf(candidate, IdentifierBytes(LzhIdentifier)) ||
             BeginsWithPrefixOf(candidate, SealIdentifier());
    }
    if (!sealed && !IsContainerFile(candidate)) return false;
    // Only the first encrypted version was ever written beside a plain archive.
    if (sealed && SealVersionOf(candidate) != 1) return false;
    ComparingStream comparison(archive);
    TZarLZ decoder;
    std::optional<SealKey> key;
    if (sealed) {
      FileStream headerSource(candidate, FileStream::Mode::Read);
      key.emplace(SealKey::ForContainer(password, ReadSealHeader(headerSource)));
    }
    try {
      return ReadThrough(source, key ? &*key : nullptr, [&](ByteStream& legacy) {
        decoder.Decompress(legacy, comparison);
        return comparison.MatchedAll();
      });
    } catch (const ELzrw1Exception&) {
      // Cut short, as a compressor stopped halfway leaves it: what it holds must be the
      // archive's beginning.
      return comparison.MatchedSoFar();
    } catch (const ESealError&) {
      // Cut short within a chunk: what authenticated before it must be the archive's beginning.
      return comparison.MatchedSoFar();
    }
  } catch (const platform::EInOutError&) {
    return false;
  } catch (const ESealError&) {
    return false;
  }
}

bool FolderHoldsSealedContainer(const std::filesystem::path& folder,
                                const std::filesystem::path& candidate, std::string_view password) {
  if (platform::KindOfEntry(candidate) != platform::EntryKind::PlainFile ||
      !BeginsWithPrefixOf(candidate, SealIdentifier())) {
    return false;
  }
  std::unique_ptr<ContainerReader> reader;
  try {
    // Cut short before its contents begin (empty, or within its header or key check): it holds
    // no byte of any file.
    if (!IsSealedFile(candidate) ||
        platform::File::OpenRead(candidate).Size() <
            static_cast<std::int64_t>(SealContentsStart(SealVersionOf(candidate)))) {
      return true;
    }
    reader = ContainerReader::Open(candidate);
    if (!reader->Unlock(password)) return false;
  } catch (const std::exception&) {
    return false;  // damaged, unreadable, or asking for what this program does not do
  }
  FolderComparison comparison(folder);
  std::optional<ArchiveSplitter> splitter;
  std::int64_t read = 0;
  std::int64_t total = -1;
  reader->SetFileProgress([&](std::int64_t now, std::int64_t size) {
    read = now;
    total = size;
  });
  try {
    TZarLZ decoder;
    reader->Decode(
        [&](std::int64_t archiveSize) {
          splitter.emplace(archiveSize, comparison, reader->Layout());
        },
        [&](std::span<const std::uint8_t> bytes) {
          if (comparison.MatchedSoFar()) splitter->Write(bytes);
        },
        decoder);
    return comparison.MatchedSoFar();
  } catch (const std::exception&) {
    // Cut short, as a protect stopped while writing leaves it, it fails once the whole file is
    // read: what authenticated before the cut must be the folder's. A fault before its end is
    // damage, behind which nothing is known.
    return read == total && comparison.MatchedSoFar();
  }
}

bool FolderHoldsArchive(const std::filesystem::path& folder, const std::filesystem::path& archive) {
  try {
    const std::vector<ArchiveEntry> entries = ReadArchiveDirectory(archive, true);
    platform::File in = platform::File::OpenRead(archive);
    const std::int64_t archiveSize = in.Size();
    std::int64_t position = DataAreaStart(entries.size());
    in.Seek(position);
    return std::ranges::all_of(entries, [&](const ArchiveEntry& entry) {
      const auto available = static_cast<std::uint32_t>(
          std::clamp<std::int64_t>(archiveSize - position, 0, entry.size));
      position += entry.size;
      return HoldsArchivedBytes(in, folder / platform::PathFromUtf8(entry.name), entry.size,
                                available);
    });
  } catch (const platform::EInOutError& error) {
    // Cut short within its header or directory, the archive holds no byte of any file.
    return error.ErrorNumber() == platform::io_error::kReadBeyondEnd;
  } catch (const EArchiveError&) {
    return false;
  }
}

}  // namespace kestravuna
