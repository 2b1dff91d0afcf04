// New files that take their names in a folder all together or not at all, as a restore writes
// them: each is written whole, then the caller decides where every one goes, then each takes its
// name. However many there are, the run holds only a few files open at once, so a folder of
// thousands of files restores under the usual limit of open files (often 1024, or 256).
//
// On Linux the files wait, each under its number, in a hidden folder of the run's own beside the
// folder's files (".CHIFF.NEU-" and six characters), created owner-only (0700), so no one else
// can read or replace them, and reached through its descriptor, so a folder moved into its place
// is never written to. Each file is closed once written. A killed process leaves that folder; the
// next restore removes what in it is the beginning of a file it restored.
// On Windows each file is a hidden file marked for deletion, held open until it takes its name
// (platform::StagedFile): the system gives a process millions of handles, and a killed process
// leaves nothing behind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/file.h"

namespace kestravuna::platform {

class StagingFolder {
 public:
  // On Linux makes the staging folder in `folder`; EInOutError when it cannot be made.
  explicit StagingFolder(const std::filesystem::path& folder);
  // Removes every file that did not take its name, and on Linux the staging folder. Never
  // raises.
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // Creates the next file, numbered Count() - 1 from then on, open for writing until EndFile.
  File& BeginFile();
  // The file begun last is complete: on Linux it is closed (a checked close).
  void EndFile();
  std::size_t Count() const noexcept;

  // File `index`, open for reading from its start; it may be read while the others wait.
  File OpenFile(std::size_t index);
  // Gives file `index` the name `target`. Anything already under `target` stays and raises
  // error 5 instead, as RenameFile does.
  void Publish(std::size_t index, const std::filesystem::path& target);

  // Where the run may make scratch entries of its own (platform::NameClaims) on the folder's
  // file system, as private as the staged files and removed with them when a run is killed: on
  // Linux the staging folder; on Windows, where a run makes none, the folder itself.
  const std::filesystem::path& ScratchPlace() const noexcept;

 private:
#ifdef _WIN32
  std::filesystem::path folder_;
  std::vector<StagedFile> files_;  // every file begun, open, in order
#else
  std::filesystem::path where_;   // the staging folder's path in the folder, to remove it
  int descriptor_ = -1;           // of the staging folder
  std::filesystem::path pinned_;  // the staging folder through its descriptor
  std::optional<File> current_;   // the file begun last, until it ends
  std::vector<bool> published_;   // per file begun
#endif
};

}  // namespace kestravuna::platform
