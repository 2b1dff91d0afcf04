#include "protect/folder_protector.h"

#include <algorithm>
#include <vector>

#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/process.h"
#include "protect/detail/run_support.h"
#include "seal/sealed_container.h"

namespace kestravuna {

namespace {

bool IsWithin(const std::filesystem::path& folder, const std::filesystem::path& drive) {
  return std::mismatch(drive.begin(), drive.end(), folder.begin(), folder.end()).first ==
         drive.end();
}

// The mount point that holds `folder`: the deepest one on its path. Drive roots on Windows
// are all as long as the first disk's, so the first disk is only the fallback.
std::filesystem::path DriveOf(const std::filesystem::path& folder) {
  std::filesystem::path drive;
  for (const std::filesystem::path& candidate : platform::Drives()) {
    if (IsWithin(folder, candidate) && candidate.native().size() > drive.native().size()) {
      drive = candidate;
    }
  }
  return drive.empty() ? platform::FirstDiskRoot() : drive;
}

}  // namespace

std::optional<MessageBox> RefusalOfTypedPassword(std::string_view typed, std::string_view repeated,
                                                 bool encrypt) {
  if (!encrypt) return std::nullopt;
  // A fixed text everybody knows would keep no secret, and a typo would lock the files away.
  if (typed.empty()) return EncryptionNeedsPasswordBox();
  if (typed != repeated) return PasswordsDifferBox();
  return std::nullopt;
}

void WipeTypedPassword(std::string& text) noexcept { WipeSecret(text); }

FolderProtector::FolderProtector(FolderView& view)
    : view_(view),
      scan_(view),
      currentFolder_(platform::WorkingDirectory()),
      lastDrive_(DriveOf(currentFolder_)) {
  pack_.SetEventPump([this] {
    const TZarLZ::Progress coded = pack_.CurrentProgress();
    runProgress_.Advance(coded.done, coded.total);
    view_.PumpMessages();
    StopIfAsked();
  });
}

void FolderProtector::StartIn(const std::filesystem::path& folder) {
  platform::SetWorkingDirectory(folder);
}

bool FolderProtector::ChooseFolder(const std::filesystem::path& folder) {
  if (busy_) return false;
  // The runs and the packer work in the chosen folder; one that cannot be entered is not chosen.
  platform::SetWorkingDirectory(folder);
  AnnounceFolder(folder);
  return true;
}

void FolderProtector::AnnounceFolder(const std::filesystem::path& folder) {
  currentFolder_ = folder;
  scan_.StartNewFolder();
  view_.ShowFolder(folder);
  view_.ShowProgress(0);
  if (folder.native() == platform::FirstDiskRoot().native()) {
    view_.ShowMessage(RootFolderRefusedBox());
    view_.EnableAction(Action::Protect, false);
    view_.EnableAction(Action::Restore, false);
    scan_.Cancel();
    return;
  }
  scan_.ScanFolder(folder);
  view_.ShowProgress(0);
}

void FolderProtector::ChooseDrive(const std::filesystem::path& drive) {
  if (busy_) return;
  if (ChangeDrive(drive)) return;
  view_.ShowMessage(DriveUnreachableBox());
  // Going back is a drive change of its own; should the last drive fail as well, the
  // report is given once more instead of going back and forth for ever.
  if (lastDrive_ == drive) return;
  if (!ChangeDrive(lastDrive_)) view_.ShowMessage(DriveUnreachableBox());
}

bool FolderProtector::ChangeDrive(const std::filesystem::path& drive) {
  try {
    // The drive's root becomes the working directory, as any chosen folder does.
    platform::SetWorkingDirectory(drive);
  } catch (const platform::EInOutError&) {
    return false;
  }
  view_.ShowDrive(drive);
  AnnounceFolder(drive);
  lastDrive_ = drive;
  Rescan();
  return true;
}

bool FolderProtector::ProtectWithTypedPassword(std::string_view typed,
                                               const ProtectOptions& options) {
  if (busy_) return false;
  if (const std::optional<MessageBox> refusal =
          RefusalOfTypedPassword(typed, typed, options.encrypt)) {
    view_.ShowMessage(*refusal);
    return false;
  }
  if (typed.empty()) view_.ShowMessage(EmptyPasswordBox());
  ShowingTheFolderAfter([&] { EncodeFolder(PasswordAsTyped(typed), options); });
  return true;
}

void FolderProtector::RestoreWithTypedPassword(std::string_view typed) {
  if (busy_) return;
  // A restore writes only into the folder: an I/O error that knows no file (a full disk) names
  // the folder, so that the user knows where room is missing.
  const std::filesystem::path folder = currentFolder_;
  ShowingTheFolderAfter(
      [&] { platform::NamingPathOnError(folder, [&] { DecodeFolder(PasswordAsTyped(typed)); }); });
}

void FolderProtector::ShowingTheFolderAfter(const std::function<void()>& run) {
  const std::uint64_t restartsBefore = scan_.Restarts();
  // A count of the run's own that met its container in a state it has left since (on Windows a
  // deleted file stays listed until its last handle closes) is stale as well.
  const auto countIfStale = [&] {
    const bool counted = scan_.Restarts() != restartsBefore;
    if (!counted ||
        scan_.Statistics().isProtected != platform::FileExists(currentFolder_ / kContainerName)) {
      Rescan();
    }
  };
  try {
    run();
  } catch (...) {
    // The run's error is the one the user is shown; a count that fails after it would only hide
    // it. A run stopped by a signal ends the program: nothing is counted.
    if (platform::StopSignal() == 0) {
      try {
        countIfStale();
      } catch (...) {  // see above
      }
    }
    throw;
  }
  countIfStale();
}

void FolderProtector::WindowActivated() {
  lastDrive_ = DriveOf(platform::WorkingDirectory());
  // A run under way rescans at its end; counting now would only mix into its status line.
  if (busy_) return;
  Rescan();
}

void FolderProtector::Rescan() {
  scan_.ResetStatistics();
  scan_.ScanFolder(currentFolder_);
  view_.ShowProgress(0);
  // A folder removed or moved away since it was chosen holds nothing to protect or restore;
  // counted, it would look like an empty folder ready to protect.
  std::error_code notThere;
  if (!std::filesystem::is_directory(currentFolder_, notThere)) {
    view_.EnableAction(Action::Protect, false);
    view_.EnableAction(Action::Restore, false);
  }
}

}  // namespace kestravuna
