// What the protect and the restore run share.
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "archive/archive_progress.h"
#include "platform/file_system.h"
#include "platform/folder_lock.h"
#include "platform/process.h"
#include "platform/utf8_path.h"
#include "protect/folder_protector.h"
#include "protect/own_files.h"
#include "protect/protect_error.h"

namespace kestravuna {

// One run as the window sees it: busy from start to end, the wait window up while the work
// goes on. Both end on every path, also when an error ends the run, so a failed run leaves
// neither a disabled window nor a wait window behind. A scan cancelled before the run does not
// cancel the run's closing count.
class FolderProtector::Run {
 public:
  enum WaitWindow { kWaitWindowNow, kWaitWindowLater };

  // kWaitWindowLater: busy at once, the wait window only at ShowWaitWindow (a restore shows it
  // once the password has opened the folder).
  explicit Run(FolderProtector& protector, WaitWindow wait = kWaitWindowNow)
      : protector_(protector) {
    protector_.scan_.Resume();
    protector_.busy_ = true;
    protector_.view_.SetBusy(true);
    if (wait == kWaitWindowNow) ShowWaitWindow();
  }
  ~Run() {
    protector_.runProgress_.End();
    HideWaitWindow();
    protector_.busy_ = false;
    protector_.view_.SetBusy(false);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  void ShowWaitWindow() {
    waitShown_ = true;
    protector_.view_.ShowWaitWindow();
  }
  void HideWaitWindow() {
    if (!waitShown_) return;
    waitShown_ = false;
    protector_.view_.HideWaitWindow();
  }

 private:
  FolderProtector& protector_;
  bool waitShown_ = false;
};

// Runs `work` on a worker thread while the window goes on pumping its messages, and gives its
// result or raises its exception. For a key derivation, which takes a second or more: the
// window draws what it was told before and stays alive meanwhile. The caller has made the
// window busy, so nothing the messages do starts other work.
template <typename Work>
std::invoke_result_t<Work&> WhilePumping(FolderView& view, Work work) {
  constexpr std::chrono::milliseconds kPumpInterval{15};
  std::future<std::invoke_result_t<Work&>> result = std::async(std::launch::async, std::move(work));
  view.PumpMessages();  // what was shown before is drawn at once
  while (result.wait_for(kPumpInterval) != std::future_status::ready) view.PumpMessages();
  return result.get();
}

// The program's own files of a folder go only where they exist.
inline void DeleteIfPresent(const std::filesystem::path& file) {
  if (platform::FileExists(file)) platform::DeleteFile(file);
}

// A run holds its folder from its first look to its last change; a second run of the same
// folder, in this process or another, is refused before it looks at anything.
inline platform::FolderLock LockFolder(const std::filesystem::path& folder) {
  std::optional<platform::FolderLock> lock = platform::FolderLock::TryLock(folder);
  if (!lock) throw EProtectError(ProtectFault::FolderBusy);
  // On Linux the run reaches the folder through its descriptor's entry in /proc; without /proc
  // every step would fail with a puzzling "not found".
  std::error_code error;
  if (!std::filesystem::is_directory(lock->Folder(), error)) {
    throw EProtectError(ProtectFault::NoProcFileSystem);
  }
  return std::move(*lock);
}

// The program writes and removes its own file names in the user's folder; an entry of someone
// else's that happens to carry one of them (a file of other contents, a link, a folder) stops
// the run before anything is written.
inline void RefuseForeignFile(const std::filesystem::path& file) {
  if (!IsMissingOrOwnFile(file)) {
    throw EProtectError(ProtectFault::ForeignFile, platform::Utf8Of(file.filename()));
  }
}

// A run that would stop at a file it may not delete (someone else's file in a shared folder,
// a read-only folder) is refused before it writes anything, naming the file.
inline void RefuseUndeletable(const std::filesystem::path& file, ProtectFault fault) {
  if (!platform::CanDeleteFile(file)) {
    throw EProtectError(fault, platform::Utf8Of(file.filename()));
  }
}

// A run asked to stop by a signal stops here, as it would at a failure, and cleans up after
// itself on the way out. Called only where the user's files are all still in place: between
// the pieces of packing, coding, checking and decoding, never once files are being deleted or
// placed, which a run finishes.
inline void StopIfAsked() {
  if (platform::StopSignal() != 0) throw EProtectError(ProtectFault::Stopped);
}

// What the packer and unpacker report goes to the status line; each report is a point where
// the run may stop.
inline ArchiveProgress ProgressFor(FolderView& view) {
  ArchiveProgress progress{[&view](std::string_view text) { view.ShowStatus(text); },
                           [&view] {
                             view.PumpMessages();
                             StopIfAsked();
                           }};
  progress.fileBegun = [&view](std::string_view name) { view.FileBegun(name); };
  return progress;
}

// The same, with the bytes packed moving the progress bar; the window draws the bar as it moves,
// also within one large file.
inline ArchiveProgress ProgressFor(FolderView& view, RunProgress& bar) {
  ArchiveProgress progress = ProgressFor(view);
  progress.bytesPacked = [&view, &bar](std::int64_t done, std::int64_t total) {
    if (bar.Advance(done, total)) view.PumpMessages();
    StopIfAsked();
  };
  return progress;
}

}  // namespace kestravuna
