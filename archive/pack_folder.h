// Packs the plain files of one folder level into an archive (see archive_record.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_progress.h"
#include "archive/archive_record.h"
#include "archive/unpack_archive.h"
#include "platform/file.h"
#include "platform/folder_listing.h"

namespace kestravuna {

// Packs every regular file of `folder` into the archive `target`, replacing a plain file of
// that name (anything else there is refused with error 5). Skipped: directories, names
// containing "TEMP1.CRY" or "TEMP2.CRY" and the program's own file. The archive is created
// owner-only and finally opened to others no further than the narrowest of its files.
// Raises EArchiveError before anything is written when the folder does not fit the format
// (also a name the unpacker would refuse), and when a file changes size while it is packed;
// platform::EInOutError on I/O failures. Its temporary file in platform::PrivateTempDir() (in
// the target's folder where the user has no private temporary folder) has no name and never
// outlives the call.
// Whether PackFolder packs this entry of `folder`.
bool IsPacked(const std::filesystem::path& folder, const platform::FolderEntry& entry);

void PackFolder(const std::filesystem::path& folder, const std::filesystem::path& target,
                const ArchiveProgress& progress);

// Where PackFolderInto hands the archive's bytes, in order, as they are made.
using ArchiveSink = std::function<void(std::span<const std::uint8_t>)>;

// What a folder's archive will be, from one listing: its entries and every byte it will have.
struct ArchivePlan {
  struct File;
  std::vector<File> files;
  std::int64_t archiveSize = 0;
  ArchiveLayout layout = ArchiveLayout::Legacy;

  std::vector<ArchiveEntry> Entries() const;
};
struct ArchivePlan::File {
  std::string name;          // as the platform names it
  std::string codePageName;  // as the archive stores it
  std::uint32_t attributes;
  std::uint32_t size;
};

// Lists `folder` as PackFolder does and refuses, before anything is written, what `layout`
// cannot hold (the legacy layout more than 255 files, either more than 2^31 bytes in all).
ArchivePlan PlanArchive(const std::filesystem::path& folder, ArchiveLayout layout);

// Packs the files of `plan` into `sink`: header, directory, then each file's contents, each of
// exactly its listed size (a file that changed size meanwhile raises EArchiveError). Nothing
// of the archive is written anywhere else, no temporary file included. Returns who may read the
// archive: no one who could not read every file in it (nullopt for an empty folder).
std::optional<platform::FileAccess> PackPlannedFiles(const std::filesystem::path& folder,
                                                     const ArchivePlan& plan,
                                                     const ArchiveSink& sink,
                                                     const ArchiveProgress& progress);

}  // namespace kestravuna
