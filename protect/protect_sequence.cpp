// The protect run. Its order is chosen so that a run stopped at any point, by an error or by
// the process being killed, leaves the user's files intact or restorable:
//   0. the folder is locked against other runs and pinned: every step acts on the folder that
//      was locked and checked, wherever its path leads meanwhile; what would stop the run
//      halfway (an entry of someone else's under one of the program's names, a file that may
//      not be deleted) is refused before anything is written;
//   1. a CHIFF.CRD without container (a restore's last leftover) goes;
//   2. the legacy container: the folder is packed into CHIFF.CRY, compressed into CHIFF.TMP, and
//      CHIFF.TMP is decoded again and compared with the archive; the encrypted container: the
//      folder is packed, compressed and enciphered in one pass into a staged file without a
//      name, decoded again on a second thread and compared with a digest of what was packed,
//      so that no plain archive reaches any disk;
//   3. the container and the password record reach the disk, and the record reads back;
//   4. the container takes the name CHIFF.CRY in one step (CHIFF.TMP replaces the plain
//      archive; the staged file is given its name), and the folder's entries reach the disk;
//   5. only then are the plain files deleted, and only those the archive holds, each only while
//      it is as it was packed: a file written to since stays, and the run says so.
// Until step 4 every user file is in place, and a run that fails there removes what it made;
// from then on the container and its record are.
#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "archive/pack_folder.h"
#include "archive/unpack_archive.h"
#include "platform/byte_stream.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "platform/folder_lock.h"
#include "platform/io_error.h"
#include "platform/utf8_path.h"
#include "protect/compress_and_verify.h"
#include "protect/container_kind.h"
#include "protect/detail/packed_contents.h"
#include "protect/detail/run_support.h"
#include "protect/encrypted_container_writer.h"
#include "protect/folder_protector.h"
#include "protect/password_record.h"
#include "protect/protect_error.h"
#include "protect/staging_leftovers.h"
#include "seal/sealed_container.h"

namespace kestravuna {

namespace {

// Names holding this text are the program's own files and survive the deletion.
constexpr std::string_view kSurvivorMark = "CHIFF.CR";

// The names an archive holds, looked up once per file of the folder: a folder of many
// thousand files must not cost the square of their number.
class ArchivedNames {
 public:
  explicit ArchivedNames(std::span<const ArchiveEntry> archived) {
    for (const ArchiveEntry& entry : archived) names_.insert(entry.name);
  }
  bool Holds(const std::string& name) const { return names_.contains(name); }

 private:
  std::unordered_set<std::string> names_;
};

// A listing of the folder by name.
class ListingByName {
 public:
  explicit ListingByName(std::span<const platform::FolderEntry> listed) {
    for (const platform::FolderEntry& entry : listed) entries_.emplace(entry.name, &entry);
  }
  const platform::FolderEntry* Find(const std::string& name) const {
    const auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<std::string, const platform::FolderEntry*> entries_;
};

// A plain file that is not one of the program's own; DeletePlainFiles removes it when the
// archive holds it.
bool IsDeletable(const platform::FolderEntry& entry) {
  return platform::IsPlainFile(entry.attributes) &&
         entry.name.find(kSurvivorMark) == std::string::npos;
}

bool SameFileState(const platform::FolderEntry& a, const platform::FolderEntry& b) {
  return a.size == b.size && a.fileId == b.fileId && a.modifiedNs == b.modifiedNs;
}

// Whether the file `now` is as the listing before packing saw it.
bool IsAsPacked(const ListingByName& packed, const std::optional<platform::FolderEntry>& now) {
  if (!now) return false;
  const platform::FolderEntry* before = packed.Find(now->name);
  return before != nullptr && SameFileState(*before, *now);
}

// Whether every archived file still lies in the folder, none deleted yet.
bool FolderHoldsEveryFile(const std::filesystem::path& folder,
                          std::span<const ArchiveEntry> archived) {
  return std::ranges::all_of(archived, [&](const ArchiveEntry& entry) {
    return platform::FileExists(folder / platform::PathFromUtf8(entry.name));
  });
}

std::string JoinedNames(std::span<const std::string> names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

// The first archived file that was written to or replaced since the folder was listed for
// packing: its archived copy is older than what the folder holds, so deleting it would lose
// the change. A file removed meanwhile loses nothing and does not count.
std::optional<std::string> FirstFileChangedSince(std::span<const platform::FolderEntry> listed,
                                                 std::span<const ArchiveEntry> archived,
                                                 const std::filesystem::path& folder) {
  const ArchivedNames archivedNames(archived);
  const ListingByName listedByName(listed);
  for (const platform::FolderEntry& now : platform::ListFolder(folder)) {
    if (!archivedNames.Holds(now.name)) continue;
    const platform::FolderEntry* before = listedByName.Find(now.name);
    if (before == nullptr || !SameFileState(*before, now)) return now.name;
  }
  return std::nullopt;
}

// Whether `container` is an encrypted container bound to `folderId`.
bool BearsFolderId(const std::filesystem::path& container, const SealFolderId& folderId) {
  try {
    if (KindOfContainer(container) != ContainerKind::EncryptedV2) return false;
    FileStream file(container, FileStream::Mode::Read);
    return ReadSealHeader(file).folderId == folderId;
  } catch (const ESealError&) {
    return false;
  } catch (const platform::EInOutError&) {
    return false;
  }
}

}  // namespace

// The files a protect run has made in the folder: only names the run itself has created. Unless
// the run keeps them, they go again when it ends, so that a failed run leaves the folder as it
// found it. The compressor's output goes first and the record last, and a deletion that fails
// ends the cleanup: every state it leaves is one a later run recognises (CHIFF.TMP only beside
// the plain archive it came from, a record only beside a container or alone).
class FolderProtector::FilesOfThisRun {
 public:
  enum Output { kArchive, kCompressed, kRecord };

  explicit FilesOfThisRun(const std::filesystem::path& folder)
      : paths_{folder / kContainerName, folder / kCompressorOutputName, folder / kRecordName},
        folder_(folder) {}
  FilesOfThisRun(const FilesOfThisRun&) = delete;
  FilesOfThisRun& operator=(const FilesOfThisRun&) = delete;
  ~FilesOfThisRun() {
    if (!made_[kArchive] && !made_[kCompressed] && !made_[kRecord]) return;
    try {
      DeleteCompressorOutput();
      for (const Output output : {kArchive, kRecord}) {
        if (made_[output]) DeleteIfPresent(paths_[output]);
      }
      platform::SyncDirectory(folder_);
    } catch (const platform::EInOutError&) {
      // The error that ended the run is on its way.
    }
  }

  void Made(Output output) { made_[output] = true; }
  // The compressor's output now stands under the archive's name, as the container.
  void CompressedBecameContainer() { made_[kCompressed] = false; }
  void Keep() { made_ = {}; }

 private:
  // A full volume (seen on ntfs-3g) can refuse even to remove a file. The plain archive's
  // removal makes room, and the compressor's output is removed once more: left behind alone, it
  // would be someone else's file to every later run.
  void DeleteCompressorOutput() {
    if (!made_[kCompressed]) return;
    try {
      DeleteIfPresent(paths_[kCompressed]);
      return;
    } catch (const platform::EInOutError&) {
      if (!made_[kArchive]) throw;
    }
    DeleteIfPresent(paths_[kArchive]);
    made_[kArchive] = false;
    DeleteIfPresent(paths_[kCompressed]);
  }

  std::array<std::filesystem::path, 3> paths_;
  std::array<bool, 3> made_{};
  std::filesystem::path folder_;
};

void FolderProtector::EncodeFolder(std::string_view password, const ProtectOptions& options) {
  if (busy_) return;
  const platform::FolderLock lock = LockFolder(currentFolder_);
  const std::filesystem::path& folder = lock.Folder();
  // The program's own folder (an install folder, started from the menu) would lose the files
  // the program needs to run and to restore it.
  std::error_code notComparable;
  if (std::filesystem::equivalent(folder, platform::OwnExecutable().parent_path(), notComparable)) {
    throw EProtectError(ProtectFault::ProgramFolder);
  }
  Run run(*this);
  view_.ShowStatus("Kodierung läuft...");
  const std::filesystem::path container = folder / kContainerName;
  const std::filesystem::path record = folder / kRecordName;
  const std::filesystem::path compressed = folder / kCompressorOutputName;

  // The legacy record keeps the password; the record of an encrypted folder keeps nothing of it,
  // so that it cannot be tried offline, and a program that knows only legacy containers opens
  // the folder with no password at all.
  const std::optional<std::string> storedPassword =
      options.encrypt ? std::optional<std::string>("") : platform::Utf8ToCodePage(password);
  if (!storedPassword) throw EProtectError(ProtectFault::PasswordNotStorable);
  // Packing would replace an existing container and with it the files it holds.
  if (platform::FileExists(container)) throw EProtectError(ProtectFault::AlreadyProtected);
  RefuseForeignFile(container);
  // A run of this program leaves CHIFF.TMP only beside a CHIFF.CRY, so one found without it is
  // someone else's file, however much it looks like a container.
  if (platform::KindOfEntry(compressed) != platform::EntryKind::Missing) {
    throw EProtectError(ProtectFault::ForeignFile, std::string(kCompressorOutputName));
  }
  RefuseForeignFile(record);
  // On a file system without unnamed files, a protect stopped while it wrote an encrypted
  // container left it under a staging name; gone now, it is not packed with the folder's files.
  RemoveStoppedProtectsContainers(folder, password);
  const std::int64_t listedAtNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
  const std::vector<platform::FolderEntry> listedForPacking = platform::ListFolder(folder);
  for (const platform::FolderEntry& entry : listedForPacking) {
    if (IsDeletable(entry) && IsPacked(folder, entry)) {
      RefuseUndeletable(folder / platform::PathFromUtf8(entry.name),
                        ProtectFault::FileNotDeletable);
    }
  }
  DeleteIfPresent(record);

  FilesOfThisRun made(folder);
  PackedContents packedContents(listedForPacking, listedAtNs);
  ArchiveProgress packing = ProgressFor(view_, runProgress_);
  packing.packedContents = [&packedContents](std::string_view name,
                                             std::span<const std::uint8_t> bytes) {
    packedContents.TakePacked(name, bytes);
  };
  const std::vector<ArchiveEntry> archived =
      options.encrypt ? WriteEncryptedFolder(folder, password, packing, made)
                      : WriteLegacyFolder(folder, options.method, *storedPassword, packing, made);
  platform::SyncDirectory(folder);

  if (const auto changed = FirstFileChangedSince(listedForPacking, archived, folder)) {
    // Every file is still in place: going back to the plain folder keeps the change.
    throw EProtectError(ProtectFault::ChangedWhileProtected, *changed);
  }
  // The last point where the run may stop: once the deletion has begun, it finishes.
  StopIfAsked();
  std::vector<std::string> changedSinceCheck;
  try {
    changedSinceCheck = DeletePlainFiles(folder, archived, listedForPacking, packedContents);
  } catch (...) {
    // Once a file is gone, the container is the only place that holds it.
    if (!FolderHoldsEveryFile(folder, archived)) made.Keep();
    throw;
  }
  made.Keep();
  view_.ShowStatus("Kodierung abgeschlossen.");
  run.HideWaitWindow();
  scan_.ResetStatistics();
  scan_.ScanFolder(folder);
  view_.ShowProgress(100);
  if (!changedSinceCheck.empty()) {
    throw EProtectError(ProtectFault::ChangedWhileDeleting, JoinedNames(changedSinceCheck));
  }
}

std::vector<ArchiveEntry> FolderProtector::WriteLegacyFolder(const std::filesystem::path& folder,
                                                             TCompressMode method,
                                                             std::string_view storedPassword,
                                                             const ArchiveProgress& packing,
                                                             FilesOfThisRun& made) {
  const std::filesystem::path container = folder / kContainerName;
  const std::filesystem::path compressed = folder / kCompressorOutputName;
  const std::filesystem::path record = folder / kRecordName;
  runProgress_.BeginStep(0, kProgressPacked);
  PackFolder(folder, container, packing);
  made.Made(FilesOfThisRun::kArchive);

  view_.ShowStatus("Prüfung...");
  pack_.Visible = false;
  runProgress_.BeginStep(kProgressPacked, kProgressCoded);
  // The run's own from its first byte: the compressor removes what it wrote when it fails, but
  // on a full volume that removal can fail too.
  made.Made(FilesOfThisRun::kCompressed);
  CompressAndVerify(pack_, container, compressed, method);
  platform::SyncFiles({compressed});

  platform::NamingPathOnError(record, [&] { WritePasswordRecord(record, storedPassword); });
  made.Made(FilesOfThisRun::kRecord);
  if (ReadPasswordRecord(record) != storedPassword.substr(0, kPasswordCapacity)) {
    throw EProtectError(ProtectFault::RecordUnreadable);
  }

  std::vector<ArchiveEntry> archived = ReadArchiveDirectory(container);
  platform::ReplaceFile(compressed, container);
  made.CompressedBecameContainer();
  return archived;
}

std::vector<ArchiveEntry> FolderProtector::WriteEncryptedFolder(const std::filesystem::path& folder,
                                                                std::string_view password,
                                                                const ArchiveProgress& packing,
                                                                FilesOfThisRun& made) {
  const std::filesystem::path record = folder / kRecordName;
  const ArchivePlan plan = PlanArchive(folder, ArchiveLayout::Wide);
  // Derived before the work starts, so that the derivation's memory is given back before the
  // packer and the compressor take theirs.
  const SealKey key =
      WhilePumping(view_, [password] { return SealKey::ForNewContainer(password); });
  const SealFolderId folderId = NewFolderId();

  runProgress_.BeginStep(0, kProgressCoded);
  // The container has no name until it is whole; a failed write names the one it will have.
  const std::filesystem::path container = folder / kContainerName;
  platform::StagedFile sealed = platform::NamingPathOnError(container, [&] {
    platform::StagedFile written = WriteEncryptedContainer(folder, plan, key, folderId, packing);
    view_.ShowStatus("Prüfung...");
    written.Contents().Sync();
    return written;
  });

  platform::NamingPathOnError(record, [&] { WriteEncryptedFolderRecord(record, folderId); });
  made.Made(FilesOfThisRun::kRecord);
  if (ReadRecordFolderId(record) != folderId) throw EProtectError(ProtectFault::RecordUnreadable);

  try {
    sealed.Publish(container);
  } catch (...) {
    // Given its name, the file may still have failed to close: it is this run's container, which
    // the run removes again, when it bears this run's folder identifier.
    if (BearsFolderId(container, folderId)) made.Made(FilesOfThisRun::kArchive);
    throw;
  }
  made.Made(FilesOfThisRun::kArchive);
  return plan.Entries();
}

std::vector<std::string> FolderProtector::DeletePlainFiles(
    const std::filesystem::path& folder, std::span<const ArchiveEntry> archived,
    std::span<const platform::FolderEntry> packed, PackedContents& contents) {
  view_.ShowStatus("Moment...");
  const ArchivedNames archivedNames(archived);
  const ListingByName packedByName(packed);
  std::vector<std::string> changed;
  for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
    if (!platform::IsPlainFile(entry.attributes)) continue;
    // Files the packer leaves out (its temporary names, the program itself) are not in the
    // archive, so a restore could not bring them back.
    if (IsDeletable(entry) && archivedNames.Holds(entry.name)) {
      const std::filesystem::path file = folder / platform::PathFromUtf8(entry.name);
      // Looked at once more right before it goes: a file written to since it was packed holds
      // what the container does not.
      if (IsAsPacked(packedByName, platform::EntryOf(file)) &&
          contents.HoldsPacked(file, entry.name)) {
        platform::DeleteFile(file);
      } else {
        changed.push_back(entry.name);
      }
    }
    view_.PumpMessages();
  }
  view_.ShowStatus("bereit");
  return changed;
}

}  // namespace kestravuna
