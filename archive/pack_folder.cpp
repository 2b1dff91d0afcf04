#include "archive/pack_folder.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "archive/archive_record.h"
#include "archive/detail/archive_io.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "platform/io_error.h"
#include "platform/utf8_path.h"

namespace kestravuna {

namespace {

namespace fs = std::filesystem;

// The names the packer's temporary files once had in the folder; a file under one of them may
// be such a leftover, so none is ever packed.
constexpr std::string_view kDirectoryTempName = "TEMP1.CRY";
constexpr std::string_view kDataTempName = "TEMP2.CRY";

// The folder the archive is gathered in: the private temporary folder, or where the user has
// none to be had (no home, a home that may not be written to, as for a service account; one
// refused as not the user's own), the target's folder, which must take the archive anyway.
// The gathering is a file without a name and owner-only either way.
fs::path GatheringFolder(const fs::path& target) {
  try {
    return platform::PrivateTempDir();
  } catch (const platform::EInOutError&) {
    // Not a failure of the run: the target's folder serves instead.
    return target.parent_path();
  }
}

}  // namespace

// Directories, the packer's own temporary files (by a case-sensitive substring test, as
// the folder scan tests names) and the running program are never packed.
bool IsPacked(const fs::path& folder, const platform::FolderEntry& entry) {
  if ((entry.attributes & platform::attr::kDirectory) != 0) return false;
  if (entry.name.find(kDirectoryTempName) != std::string::npos ||
      entry.name.find(kDataTempName) != std::string::npos) {
    return false;
  }
  return !platform::IsOwnExecutable(folder / platform::PathFromUtf8(entry.name));
}

namespace {

// One listing serves as both the count and the contents, so the header's count always
// matches the directory. Everything the format cannot hold is refused here, before the
// first byte is written.
ArchivePlan ListFilesToPack(const fs::path& folder, ArchiveLayout layout) {
  const std::size_t mostFiles =
      layout == ArchiveLayout::Legacy ? kArchiveMaxFiles : kWideArchiveMaxFiles;
  ArchivePlan plan;
  plan.layout = layout;
  std::vector<ArchivePlan::File>& files = plan.files;
  for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
    if (!IsPacked(folder, entry)) continue;
    if (files.size() == mostFiles) throw EArchiveError(ArchiveFault::TooManyFiles);
    if (entry.size >= static_cast<std::uint64_t>(kArchiveSizeLimit)) {
      throw EArchiveError(ArchiveFault::FileTooLarge, entry.name);
    }
    // A name the unpacker would refuse (one holding "\\", which Windows takes for a
    // separator) must never reach an archive whose files are then deleted.
    std::optional<std::string> codePageName = platform::Utf8ToCodePage(entry.name);
    if (!codePageName || codePageName->size() > kArchiveNameCapacity ||
        !IsSafeFileName(*codePageName)) {
      throw EArchiveError(ArchiveFault::NameNotStorable, entry.name);
    }
    files.push_back({entry.name, std::move(*codePageName), entry.attributes,
                     static_cast<std::uint32_t>(entry.size)});
  }
  plan.archiveSize = DataAreaStart(files.size(), layout);
  for (const ArchivePlan::File& file : files) plan.archiveSize += file.size;
  if (plan.archiveSize >= kArchiveSizeLimit) throw EArchiveError(ArchiveFault::ArchiveTooLarge);
  return plan;
}

// Appends exactly the listed size: the directory already promises it, so a file that
// shrank or grew since it was listed stops the packing. Each piece copied is told to `copied`.
// Returns who may read the file.
platform::FileAccess AppendFileData(const fs::path& path, const ArchivePlan::File& file,
                                    const ArchiveSink& data, std::span<std::uint8_t> buffer,
                                    const ArchiveSink& copied) {
  platform::File source = platform::File::OpenRead(path);
  std::uint32_t remaining = file.size;
  while (remaining > 0) {
    const std::size_t read =
        source.Read(buffer.first(std::min<std::size_t>(remaining, buffer.size())));
    if (read == 0) throw EArchiveError(ArchiveFault::FileChanged, file.name);
    data(buffer.first(read));
    remaining -= static_cast<std::uint32_t>(read);
    copied(buffer.first(read));
  }
  if (source.Read(buffer.first(1)) != 0) throw EArchiveError(ArchiveFault::FileChanged, file.name);
  const platform::FileAccess access = source.Access();
  source.Close();
  return access;
}

void AppendWholeFile(platform::File& source, platform::File& target,
                     std::span<std::uint8_t> buffer) {
  source.Seek(0);
  while (const std::size_t read = source.Read(buffer)) target.Write(buffer.first(read));
}

}  // namespace

ArchivePlan PlanArchive(const fs::path& folder, ArchiveLayout layout) {
  return ListFilesToPack(folder, layout);
}

std::vector<ArchiveEntry> ArchivePlan::Entries() const {
  std::vector<ArchiveEntry> entries;
  entries.reserve(files.size());
  for (const File& file : files) entries.push_back({file.name, file.attributes, file.size});
  return entries;
}

namespace {

// The header and the directory records of `plan`, each handed to `record` in archive order.
// One record buffer serves the header and every entry, so the unused bytes of a name field hold
// what a longer name before it left there. Readers ignore them; reusing the buffer keeps every
// archive byte for byte what other readers and writers of the format produce.
void WriteDirectory(const ArchivePlan& plan, const ArchiveSink& sink) {
  ArchiveRecord record = MakeArchiveHeader(plan.files.size());
  sink(record.Serialize());
  std::int64_t runningOffset = record.offset;
  for (const ArchivePlan::File& file : plan.files) {
    record.SetName(file.codePageName);
    record.SetFlags(file.attributes);
    record.count = 0;
    record.secondCount = 0;
    runningOffset += file.size;
    record.offset = static_cast<std::int32_t>(runningOffset);  // below 2^31, checked when listing
    sink(record.Serialize());
  }
}

}  // namespace

std::optional<platform::FileAccess> PackPlannedFiles(const fs::path& folder,
                                                     const ArchivePlan& plan,
                                                     const ArchiveSink& sink,
                                                     const ArchiveProgress& progress) {
  WriteDirectory(plan, sink);
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  std::optional<platform::FileAccess> narrowest;
  std::int64_t bytesToPack = 0;
  for (const ArchivePlan::File& file : plan.files) bytesToPack += file.size;
  std::int64_t bytesPacked = 0;
  const ArchivePlan::File* packing = nullptr;
  const ArchiveSink copied = [&](std::span<const std::uint8_t> bytes) {
    if (progress.packedContents) progress.packedContents(packing->name, bytes);
    bytesPacked += static_cast<std::int64_t>(bytes.size());
    if (progress.bytesPacked) progress.bytesPacked(bytesPacked, bytesToPack);
  };
  for (const ArchivePlan::File& file : plan.files) {
    packing = &file;
    ReportFile(progress, "Kodiere ", file.codePageName);
    const platform::FileAccess access =
        AppendFileData(folder / platform::PathFromUtf8(file.name), file, sink, buffer, copied);
    narrowest = narrowest ? platform::NarrowestAccess(*narrowest, access) : access;
  }
  return narrowest;
}

void PackFolder(const fs::path& folder, const fs::path& target, const ArchiveProgress& progress) {
  const ArchivePlan plan = ListFilesToPack(folder, ArchiveLayout::Legacy);

  // The archive is gathered in a file without a name and copied under its name only once every
  // file is in it: whatever ends the run, the gathering vanishes with it, and packers of other
  // folders running at the same time never meet it.
  // A write that fails names where it went: a full disk says which disk to free.
  const fs::path gatheringFolder = GatheringFolder(target);
  platform::File gathered = platform::NamingPathOnError(
      gatheringFolder, [&] { return platform::File::CreateAnonymous(gatheringFolder); });
  const std::optional<platform::FileAccess> narrowest = PackPlannedFiles(
      folder, plan,
      [&](std::span<const std::uint8_t> bytes) {
        platform::NamingPathOnError(gatheringFolder, [&] { gathered.Write(bytes); });
      },
      progress);

  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  platform::File archive = platform::File::Replace(target);
  try {
    platform::NamingPathOnError(target, [&] {
      AppendWholeFile(gathered, archive, buffer);
      // Nobody may read the archive who could not read every file in it.
      if (narrowest) archive.ShareAccessOf(*narrowest);
      archive.Close();
    });
  } catch (...) {
    // A full disk, say: the half-written archive is this call's own and goes.
    platform::DeleteCreatedFile(std::move(archive), target);
    throw;
  }
}

}  // namespace kestravuna
