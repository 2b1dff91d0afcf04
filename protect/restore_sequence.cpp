// The restore run. The container and the password record stay until every file has been
// recreated and has reached the disk, so a restore stopped at any point can be run again.
// Every step acts on the folder that was locked, wherever its path leads meanwhile.
// The container is decoded straight into the unpacker: each file is written as a staged file
// as its bytes come, and only once the whole container has decoded without a fault, and every
// file's place is settled, do the files take their names, so a damaged or cut-off container
// never touches a file of the folder. A file the folder holds under an archived name is never
// overwritten unless it has the archived contents: a file changed since the protect keeps its
// name and the archived copy goes beside it, which the user is told at the end. An archived
// file under one of the program's own names comes back beside it the same way, since the run
// removes those names at its end.
//
// A CHIFF.CRY that is not a container is a plain archive: the packer's output of a protect
// run that stopped before it deleted anything. It is a leftover, removed without a password,
// only when it begins as the packer's archives do and every file it holds is in the folder as
// archived, so removing it loses nothing; a CHIFF.TMP beside it goes with it only when it is
// that archive's compressor output, whole or cut short. Otherwise, with a record, the plain
// archive is unpacked directly after the password test; without one it is someone else's
// archive, and the run is refused. A CHIFF.TMP found otherwise is not the run's, and stays.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/unpack_archive.h"
#include "compress/container_format.h"
#include "compress/zarlz.h"
#include "platform/byte_stream.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/utf8_path.h"
#include "protect/container_kind.h"
#include "protect/container_reader.h"
#include "protect/detail/run_support.h"
#include "protect/folder_protector.h"
#include "protect/leftover_check.h"
#include "protect/own_files.h"
#include "protect/password_record.h"
#include "protect/staging_leftovers.h"
#include "seal/sealed_container.h"

namespace kestravuna {

namespace {

// The container first: whatever a stop leaves behind then no longer looks protected, and
// the next protect clears it away. Beside a plain archive, CHIFF.TMP goes before it when it is
// that archive's compressor output, which only the archive can tell.
void DeleteRunFiles(const std::filesystem::path& folder, bool plainArchive,
                    std::string_view password) {
  const std::filesystem::path compressed = folder / kCompressorOutputName;
  if (plainArchive && IsCompressionOf(compressed, folder / kContainerName, password)) {
    platform::DeleteFile(compressed);
  }
  DeleteIfPresent(folder / kContainerName);
  DeleteIfPresent(folder / kRecordName);
  platform::SyncDirectory(folder);
}

// The names a restore removes at its end; an archived file of such a name comes back beside.
std::vector<std::string> RunFileNames() {
  return {std::string(kContainerName), std::string(kRecordName),
          std::string(kCompressorOutputName)};
}

void SyncRecreatedFiles(const std::filesystem::path& folder, const UnpackedFiles& unpacked) {
  platform::SyncFiles(unpacked.files);
  platform::SyncDirectory(folder);
}

bool IsLeftoverOfProtect(const std::filesystem::path& folder) {
  const std::filesystem::path container = folder / kContainerName;
  return BeginsLikeArchive(container) && FolderHoldsArchive(folder, container);
}

// Every way through a restore ends by removing the container and the record.
void RefuseUnfinishableRestore(const std::filesystem::path& folder) {
  for (const std::string_view name : {kContainerName, kRecordName}) {
    if (platform::FileExists(folder / name)) {
      RefuseUndeletable(folder / name, ProtectFault::RestoreNotFinishable);
    }
  }
}

// One line of a restore's closing list: a file's name and the name it went under.
void AppendNamePair(std::string& list, std::string_view name, std::string_view placedAs) {
  // Appended piece by piece: gcc 12 at -O3 warns falsely (-Wrestrict) of "\n" + a temporary.
  list += '\n';
  list += platform::DisplayName(name);
  list += " → ";
  list += platform::DisplayName(placedAs);
}

// One line per kept file: its name and where its archived copy went.
std::string KeptFilesList(const std::vector<KeptFile>& kept) {
  std::string list;
  for (const KeptFile& file : kept) AppendNamePair(list, file.name, file.archivedCopy);
  return list;
}

// One line per renamed file: its archived name and the name it has in the folder.
std::string RenamedFilesList(const std::vector<RenamedFile>& renamed) {
  std::string list;
  for (const RenamedFile& file : renamed) AppendNamePair(list, file.name, file.storedName);
  return list;
}

}  // namespace

void FolderProtector::DecodeFolder(std::string_view password) {
  if (busy_) return;
  const platform::FolderLock lock = LockFolder(currentFolder_);
  const std::filesystem::path& folder = lock.Folder();
  const std::filesystem::path container = folder / kContainerName;
  const std::filesystem::path compressed = folder / kCompressorOutputName;
  if (platform::KindOfEntry(container) == platform::EntryKind::Other) {
    throw EProtectError(ProtectFault::ForeignFile, std::string(kContainerName));
  }
  RefuseUnfinishableRestore(folder);
  const ContainerKind kind = KindOfContainer(container);
  const bool plainArchive = kind == ContainerKind::Foreign;

  // Busy from the first password test that derives a key: it takes a second or more, and the
  // window stays alive meanwhile (the windows show their wait window while a run is busy; a view
  // without one gets it once the password has opened the folder).
  std::optional<Run> run;
  const auto beginRun = [&] {
    if (!run) run.emplace(*this, Run::kWaitWindowLater);
  };
  const auto sealedKeyCheck = [&] {
    beginRun();
    return WhilePumping(view_, [&] { return CheckSealedKey(compressed, password); });
  };
  if (plainArchive && IsLeftoverOfProtect(folder)) {
    // An encrypted compressor output goes only with the password that made it.
    if (sealedKeyCheck() == SealedKeyCheck::Refuses) {
      view_.ShowMessage(WrongPasswordBox());
      return;
    }
    run->ShowWaitWindow();
    view_.ShowStatus("Dekodierung läuft...");
    DeleteRunFiles(folder, true, password);
    FinishRestore(*run, folder, {});
    return;
  }
  if (plainArchive && BeginsLikeArchive(container) && !platform::FileExists(folder / kRecordName)) {
    throw EProtectError(ProtectFault::UnknownPlainArchive);
  }

  // An encrypted container tests the password itself; its record holds nothing of it.
  std::unique_ptr<ContainerReader> reader;
  // The files are opened to others no further than the container is. Taken before the reader
  // opens the container: fusefat gives a handle zeros once another handle of its file closed.
  std::optional<platform::FileAccess> containerAccess;
  if (!plainArchive) {
    containerAccess = platform::File::OpenRead(container).Access();
    reader = ContainerReader::Open(container);
  }
  if (reader && IsEncrypted(reader->Kind())) {
    beginRun();
    view_.ShowStatus("Dekodierung läuft...");
    if (!WhilePumping(view_, [&] { return reader->Unlock(password); })) {
      view_.ShowMessage(WrongPasswordBox());
      return;
    }
    // The identifier the record and the container share: a container of another folder, or
    // an older one of this folder, put beside this record is not restored.
    if (reader->FolderId() && ReadRecordFolderId(folder / kRecordName) != reader->FolderId()) {
      throw EProtectError(ProtectFault::ContainerNotOfRecord);
    }
  } else if (!PasswordAccepted(password, ReadPasswordRecord(folder / kRecordName)) &&
             !(plainArchive && sealedKeyCheck() == SealedKeyCheck::Opens)) {
    // Beside the plain archive of an encrypted protect, its compressor output tests it.
    view_.ShowMessage(WrongPasswordBox());
    return;
  }

  beginRun();
  run->ShowWaitWindow();
  view_.ShowStatus("Dekodierung läuft...");
  const UnpackedFiles unpacked =
      plainArchive ? UnpackArchive(folder, container, ProgressFor(view_), RunFileNames())
                   : DecodeContainer(folder, *reader, *containerAccess);
  // Closed before it is deleted: Windows keeps listing a deleted file while a handle of it is
  // open, and the closing count would see the folder still protected.
  reader.reset();
  SyncRecreatedFiles(folder, unpacked);
  // Before the container goes, so that a run stopped now leaves them to the next restore.
  RemoveStagingLeftovers(folder, unpacked.files);
  DeleteRunFiles(folder, plainArchive, password);
  FinishRestore(*run, folder, unpacked);
}

UnpackedFiles FolderProtector::DecodeContainer(const std::filesystem::path& folder,
                                               ContainerReader& reader,
                                               const platform::FileAccess& access) {
  std::optional<ArchiveUnpacker> unpacker;
  pack_.Visible = false;
  runProgress_.BeginStep(0, kProgressDecoded);
  if (reader.Kind() == ContainerKind::EncryptedV2) {
    // Its codec is not the component: the bar follows the container file as it is read.
    reader.SetFileProgress([this](std::int64_t read, std::int64_t total) {
      if (runProgress_.Advance(read, total)) view_.PumpMessages();
      StopIfAsked();
    });
  }
  reader.Decode(
      [&](std::int64_t archiveSize) {
        unpacker.emplace(folder, archiveSize, access, ProgressFor(view_), RunFileNames(),
                         reader.Layout());
      },
      [&](std::span<const std::uint8_t> bytes) { unpacker->Write(bytes); }, pack_);
  // No file takes its name before the whole container has decoded and authenticated. The last
  // point where the run may stop: once the files take their names, it finishes.
  StopIfAsked();
  return unpacker->Finish();
}

void FolderProtector::FinishRestore(Run& run, const std::filesystem::path& folder,
                                    const UnpackedFiles& unpacked) {
  run.HideWaitWindow();
  view_.ShowStatus("Dekodierung abgeschlossen.");
  scan_.ResetStatistics();
  scan_.ScanFolder(folder);
  view_.ShowProgress(100);
  if (!unpacked.kept.empty()) {
    view_.ShowMessage(KeptFilesBox(KeptFilesList(unpacked.kept)));
  }
  renamedByLastRestore_ = unpacked.renamed;
  if (!unpacked.renamed.empty()) {
    view_.ShowMessage(RenamedFilesBox(RenamedFilesList(unpacked.renamed)));
  }
}

}  // namespace kestravuna
