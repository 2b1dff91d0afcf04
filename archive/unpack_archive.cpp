#include "archive/unpack_archive.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_error.h"
#include "archive/archive_record.h"
#include "archive/detail/archive_io.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "platform/io_error.h"
#include "platform/name_claims.h"
#include "platform/staging_folder.h"
#include "platform/utf8_path.h"

namespace kestravuna {

namespace {

namespace fs = std::filesystem;

// How many copies of one file may stand beside it before the restore gives up on that file.
constexpr int kMaxArchivedCopies = 99;
// How many substitute names a file whose own name the folder cannot hold may try.
constexpr int kMaxSubstitutes = 99;

using RecordBytes = std::array<std::uint8_t, kArchiveRecordSize>;

// The header and the N directory records behind it, as stored. A directory cut short
// raises the I/O error "Lesen nach Dateiende (EOF)".
std::vector<RecordBytes> ReadRawDirectory(platform::File& archive) {
  std::vector<RecordBytes> records(1);
  archive.ReadExact(records.front());
  records.resize(1 + ArchiveRecord::Parse(records.front()).DirectoryCount());
  for (auto it = records.begin() + 1; it != records.end(); ++it) archive.ReadExact(*it);
  return records;
}

// The name as a message shows it: a NUL would end the message early.
std::string QuotedName(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '\0' ? std::string("\\0") : std::string(1, c);
  return quoted + "\"";
}

// The whole records of a header and directory held as one run of bytes.
std::vector<RecordBytes> RecordsOf(std::span<const std::uint8_t> raw) {
  std::vector<RecordBytes> records(raw.size() / kArchiveRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(i * kArchiveRecordSize),
                kArchiveRecordSize, records[i].begin());
  }
  return records;
}

struct CheckedEntry {
  ArchiveEntry entry;
  std::string codePageName;
};

// Checks the whole directory before anything is written: sizes from offsets that never
// shrink, data that lies within the archive, names that stay inside the folder.
std::vector<CheckedEntry> CheckDirectory(std::span<const RecordBytes> rawDirectory,
                                         std::int64_t archiveSize, bool dataMayBeCutShort = false) {
  std::vector<CheckedEntry> entries;
  // The records are all there: their number is the count, whatever the layout.
  std::int64_t previousEnd = DataAreaStart(rawDirectory.size() - 1, ArchiveLayout::Wide);
  for (const RecordBytes& raw : rawDirectory.subspan(1)) {
    const ArchiveRecord record = ArchiveRecord::Parse(raw);
    const std::string codePageName(record.Name());
    std::string name = platform::CodePageToUtf8(codePageName);
    if (!IsSafeFileName(codePageName)) {
      throw EArchiveError(ArchiveFault::UnsafeName, QuotedName(name));
    }
    const std::int64_t size = std::int64_t{record.offset} - previousEnd;
    if (size < 0) throw EArchiveError(ArchiveFault::NegativeSize, name);
    previousEnd = record.offset;
    entries.push_back(
        {{std::move(name), record.Attributes(), static_cast<std::uint32_t>(size)}, codePageName});
  }
  if (previousEnd > archiveSize && !dataMayBeCutShort) {
    throw EArchiveError(ArchiveFault::DataEndsEarly);
  }
  return entries;
}

// Whether the folder's file `existing` holds what the staged file does.
bool SameContents(platform::File staged, const fs::path& existing, std::span<std::uint8_t> buffer) {
  platform::File other = platform::File::OpenRead(existing);
  if (staged.Size() != other.Size()) return false;
  const auto half = buffer.size() / 2;
  const auto left = buffer.first(half);
  const auto right = buffer.subspan(half, half);
  for (;;) {
    const std::size_t count = staged.Read(left);
    if (other.Read(right.first(count)) != count ||
        !std::ranges::equal(left.first(count), right.first(count))) {
      return false;
    }
    if (count < left.size()) return true;
  }
}

// `name` with `suffix` behind it, its end cut off as far as needed for the whole to fit into
// the folder (never within a character).
std::optional<std::string> FittingNameWith(const fs::path& folder, std::string_view name,
                                           std::string_view suffix) {
  std::string stem(name);
  for (;;) {
    const std::string candidate = stem + std::string(suffix);
    if (platform::NameFits(folder, candidate)) return candidate;
    if (stem.empty()) return std::nullopt;
    // One character off the end: its continuation bytes (10xxxxxx), then its first byte.
    while ((static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80 && stem.size() > 1) {
      stem.pop_back();
    }
    stem.pop_back();
  }
}

// `name` as a substitute for a name the folder cannot hold, or takes for another file's:
// the name as Windows can hold it (forbidden characters and a trailing dot or blank as "_", a
// device name with "_" behind it), from the second candidate on with " (2)", " (3)" ... before
// its extension, shortened where needed to fit. A readable rule, so the user finds the file.
std::optional<std::string> SubstituteName(const fs::path& folder, std::string_view name,
                                          int candidate) {
  const std::string acceptable = platform::WindowsAcceptableName(name);
  const std::size_t dot = acceptable.rfind('.');
  const std::size_t stemEnd = dot == std::string::npos || dot == 0 ? acceptable.size() : dot;
  const std::string extension = acceptable.substr(stemEnd);
  const std::string suffix =
      candidate == 1 ? extension : " (" + std::to_string(candidate) + ")" + extension;
  return FittingNameWith(folder, std::string_view(acceptable).substr(0, stemEnd), suffix);
}

// Where an archived file goes, and under which name.
struct Placement {
  enum class As {
    OwnName,     // its archived name
    Beside,      // beside a file that stays under its name
    Substitute,  // a name the folder can hold, since it cannot hold the archived one
  };
  fs::path where;
  As as = As::OwnName;
  bool dropStaged = false;  // the file is there already, from an earlier stopped run
};

// A file of the archive while it waits in the staging folder.
struct StagedEntry {
  platform::StagingFolder& staging;
  std::size_t index;
};

// Whether a file may go under `where`: nothing stands there, or a file with its contents that
// an earlier stopped run placed.
std::optional<Placement> FreePlace(const StagedEntry& staged, const fs::path& where,
                                   Placement::As as, std::span<std::uint8_t> buffer) {
  switch (platform::KindOfEntry(where)) {
    case platform::EntryKind::Missing:
      return Placement{where, as};
    case platform::EntryKind::PlainFile:
      if (SameContents(staged.staging.OpenFile(staged.index), where, buffer)) {
        return Placement{where, as, true};
      }
      return std::nullopt;
    case platform::EntryKind::Other:
      return std::nullopt;
  }
  return std::nullopt;
}

// Where a file goes whose archived name `name` the folder holds, claimed for it. What the folder
// already holds under the name is never replaced: it stays when it has the archived contents,
// and the staged copy is dropped; otherwise (changed since it was archived, not a plain file, or
// a name the run itself removes at its end) the archived copy goes beside it under a name that
// says so, shortened where needed to fit, or is dropped when an earlier stopped run put the same
// copy there already.
Placement PlanPlacement(const StagedEntry& staged, const fs::path& folder, const std::string& name,
                        bool reserved, platform::NameClaims& claims,
                        std::span<std::uint8_t> buffer) {
  const fs::path target = folder / platform::PathFromUtf8(name);
  if (!reserved) {
    if (const std::optional<Placement> own =
            FreePlace(staged, target, Placement::As::OwnName, buffer)) {
      return *own;
    }
  }
  for (int copy = 1; copy <= kMaxArchivedCopies; ++copy) {
    const std::string suffix =
        copy == 1 ? std::string(" (archiviert)") : " (archiviert " + std::to_string(copy) + ")";
    const std::optional<std::string> besideName = FittingNameWith(folder, name, suffix);
    if (!besideName) break;
    if (claims.Claim(*besideName) != platform::NameClaims::Outcome::Claimed) continue;
    if (const std::optional<Placement> beside = FreePlace(
            staged, folder / platform::PathFromUtf8(*besideName), Placement::As::Beside, buffer)) {
      return *beside;
    }
  }
  throw platform::EInOutError(platform::io_error::kAccessDenied, target);
}

// Where a file goes whose archived name `name` the folder cannot hold, or takes for the name of
// another file of the archive: the first substitute name that the folder holds, that no other
// file claimed, and under which the folder holds nothing else.
Placement PlanSubstitute(const StagedEntry& staged, const fs::path& folder, const std::string& name,
                         platform::NameClaims& claims, std::span<std::uint8_t> buffer) {
  for (int candidate = 1; candidate <= kMaxSubstitutes; ++candidate) {
    const std::optional<std::string> substitute = SubstituteName(folder, name, candidate);
    if (!substitute) break;
    if (claims.Claim(*substitute) != platform::NameClaims::Outcome::Claimed) continue;
    if (const std::optional<Placement> place =
            FreePlace(staged, folder / platform::PathFromUtf8(*substitute),
                      Placement::As::Substitute, buffer)) {
      return *place;
    }
  }
  throw platform::EInOutError(platform::io_error::kInvalidFileName,
                              folder / platform::PathFromUtf8(name));
}

// Where each file of the archive goes, `staging` holding their contents in archive order.
// `reservedNames`: names the run removes at its end (see ArchiveUnpacker).
std::vector<Placement> PlanPlacements(const fs::path& folder, std::span<const ArchiveEntry> entries,
                                      platform::StagingFolder& staging,
                                      std::span<const std::string> reservedNames) {
  const auto isReserved = [&](const std::string& name) {
    return std::ranges::find(reservedNames, name) != reservedNames.end();
  };
  // The names are claimed in the staging folder, which nobody else can read, and the scratch
  // folder of the claims is gone again before the first file takes its name.
  platform::NameClaims claims(staging.ScratchPlace());
  // The run's own names first: a file of exactly such a name comes back beside it, one that the
  // folder takes for such a name ("chiff.crd" where case does not count) under a substitute.
  for (const std::string& name : reservedNames) claims.Claim(name);
  // Then the archived names, in archive order: a substitute never takes the name of a file that
  // comes later, and of two names the folder takes for one, the first keeps it.
  std::vector<bool> ownNameHeld;
  for (const ArchiveEntry& entry : entries) {
    ownNameHeld.push_back(isReserved(entry.name) ||
                          claims.Claim(entry.name) == platform::NameClaims::Outcome::Claimed);
  }
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  std::vector<Placement> placements;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    const StagedEntry staged{staging, i};
    placements.push_back(ownNameHeld[i]
                             ? PlanPlacement(staged, folder, name, isReserved(name), claims, buffer)
                             : PlanSubstitute(staged, folder, name, claims, buffer));
  }
  return placements;
}

}  // namespace

std::vector<ArchiveEntry> ReadArchiveDirectory(const fs::path& archive, bool dataMayBeCutShort) {
  platform::File file = platform::File::OpenRead(archive);
  const std::vector<RecordBytes> rawDirectory = ReadRawDirectory(file);
  std::vector<ArchiveEntry> entries;
  for (CheckedEntry& checked : CheckDirectory(rawDirectory, file.Size(), dataMayBeCutShort)) {
    entries.push_back(std::move(checked.entry));
  }
  file.Close();
  return entries;
}

void ArchiveSplitter::Receiver::HeaderArrived(std::span<const std::uint8_t>) {}
void ArchiveSplitter::Receiver::DirectoryChecked(std::span<const ArchiveEntry>) {}

ArchiveSplitter::ArchiveSplitter(std::int64_t archiveSize, Receiver& receiver, ArchiveLayout layout)
    : archiveSize_(archiveSize), receiver_(receiver), layout_(layout) {}

void ArchiveSplitter::Write(std::span<const std::uint8_t> bytes) {
  if (!directoryChecked_) TakeDirectory(bytes);
  if (directoryChecked_) TakeData(bytes);
}

bool ArchiveSplitter::GatherDirectory(std::span<const std::uint8_t>& bytes, std::size_t wanted) {
  const std::size_t taken = std::min(bytes.size(), wanted - rawDirectory_.size());
  rawDirectory_.insert(rawDirectory_.end(), bytes.begin(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  bytes = bytes.subspan(taken);
  return rawDirectory_.size() == wanted;
}

void ArchiveSplitter::TakeDirectory(std::span<const std::uint8_t>& bytes) {
  // The header first: it says how many records follow it.
  if (rawDirectory_.size() < kArchiveRecordSize && !GatherDirectory(bytes, kArchiveRecordSize)) {
    return;
  }
  const auto header = std::span(rawDirectory_).first<kArchiveRecordSize>();
  if (!headerArrived_) {
    headerArrived_ = true;
    receiver_.HeaderArrived(header);
  }
  const std::size_t recordCount = 1 + ArchiveRecord::Parse(header).DirectoryCount(layout_);
  // A wide count may claim billions of records: a directory larger than the archive, or than
  // any packer writes, is never gathered. The legacy count is small enough to gather.
  if (layout_ == ArchiveLayout::Wide &&
      (recordCount > kWideArchiveMaxFiles + 1 ||
       static_cast<std::int64_t>(recordCount * kArchiveRecordSize) > archiveSize_)) {
    throw EArchiveError(ArchiveFault::DataEndsEarly);
  }
  if (!GatherDirectory(bytes, recordCount * kArchiveRecordSize)) return;

  for (CheckedEntry& checked : CheckDirectory(RecordsOf(rawDirectory_), archiveSize_)) {
    entries_.push_back(std::move(checked.entry));
    codePageNames_.push_back(std::move(checked.codePageName));
  }
  rawDirectory_ = {};
  directoryChecked_ = true;
  receiver_.DirectoryChecked(entries_);
  StartFile();
}

void ArchiveSplitter::TakeData(std::span<const std::uint8_t>& bytes) {
  while (current_ < entries_.size() && !bytes.empty()) {
    const auto chunk = bytes.first(std::min<std::size_t>(remaining_, bytes.size()));
    receiver_.FileBytes(chunk);
    remaining_ -= static_cast<std::uint32_t>(chunk.size());
    bytes = bytes.subspan(chunk.size());
    if (remaining_ == 0) {
      receiver_.FileEnds();
      ++current_;
      StartFile();
    }
  }
  // What follows the last file is not part of any file.
}

void ArchiveSplitter::StartFile() {
  for (; current_ < entries_.size(); ++current_) {
    receiver_.FileBegins(current_);
    remaining_ = entries_[current_].size;
    if (remaining_ > 0) return;
    receiver_.FileEnds();  // an empty file is complete at once
  }
}

ArchiveUnpacker::ArchiveUnpacker(fs::path folder, std::int64_t archiveSize,
                                 const platform::FileAccess& access, ArchiveProgress progress,
                                 std::vector<std::string> reservedNames, ArchiveLayout layout)
    : folder_(std::move(folder)),
      access_(access),
      progress_(std::move(progress)),
      reservedNames_(std::move(reservedNames)),
      splitter_(archiveSize, *this, layout) {}

ArchiveUnpacker::~ArchiveUnpacker() = default;

void ArchiveUnpacker::Write(std::span<const std::uint8_t> bytes) { splitter_.Write(bytes); }

void ArchiveUnpacker::FileBegins(std::size_t index) {
  ReportFile(progress_, "Dekodiere ", splitter_.CodePageNames()[index]);
  if (!staging_) staging_.emplace(folder_);
  writing_ = &staging_->BeginFile();
}

void ArchiveUnpacker::FileBytes(std::span<const std::uint8_t> bytes) { writing_->Write(bytes); }

void ArchiveUnpacker::FileEnds() {
  writing_->ShareAccessOf(access_);
  // The caller flushes every file before it deletes what the archive came from; started now,
  // most of that work is done by then.
  writing_->StartFlush();
  writing_ = nullptr;
  staging_->EndFile();
}

UnpackedFiles ArchiveUnpacker::Finish() {
  if (!splitter_.Complete()) throw platform::EInOutError(platform::io_error::kReadBeyondEnd);
  const std::vector<ArchiveEntry>& entries = splitter_.Entries();
  // Every file's place is settled before the first takes its name, so no name can stop the
  // restore halfway: where the folder cannot hold a name, or takes two names of the archive for
  // one, a file comes back under a substitute name.
  if (entries.empty()) return {};
  const std::vector<Placement> placements =
      PlanPlacements(folder_, entries, *staging_, reservedNames_);
  UnpackedFiles placed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ArchiveEntry& entry = entries[i];
    const Placement& placement = placements[i];
    if (!placement.dropStaged) staging_->Publish(i, placement.where);
    const std::string storedName = platform::Utf8Of(placement.where.filename());
    switch (placement.as) {
      case Placement::As::OwnName:
        break;
      case Placement::As::Beside:
        placed.kept.push_back({entry.name, storedName});
        break;
      case Placement::As::Substitute:
        placed.renamed.push_back({entry.name, storedName});
        break;
    }
    try {
      platform::SetAttributes(placement.where, entry.attributes);
    } catch (const platform::EInOutError&) {
      // The contents are what matters; a file left without its attributes is still restored.
    }
    placed.files.push_back(placement.where);
  }
  staging_.reset();
  return placed;
}

UnpackedFiles UnpackArchive(const fs::path& folder, const fs::path& archive,
                            const ArchiveProgress& progress,
                            std::vector<std::string> reservedNames) {
  platform::File archiveFile = platform::File::OpenRead(archive);
  ArchiveUnpacker unpacker(folder, archiveFile.Size(), archiveFile.Access(), progress,
                           std::move(reservedNames));
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  for (;;) {
    const std::size_t count = archiveFile.Read(buffer);
    if (count == 0) break;
    unpacker.Write(std::span(buffer).first(count));
  }
  archiveFile.Close();
  return unpacker.Finish();
}

}  // namespace kestravuna
