#include "platform/staging_folder.h"

#include <windows.h>

#include "platform/io_error.h"
#include "platform/win32/win32_support.h"

namespace kestravuna::platform {

StagingFolder::StagingFolder(const std::filesystem::path& folder) : folder_(folder) {}

// Each file still open is marked for deletion and goes with its handle.
StagingFolder::~StagingFolder() = default;

File& StagingFolder::BeginFile() {
  files_.push_back(StagedFile::Create(folder_));
  return files_.back().Contents();
}

// The handle stays open: closing it would delete the file.
void StagingFolder::EndFile() {}

std::size_t StagingFolder::Count() const noexcept { return files_.size(); }

// A file marked for deletion cannot be opened again by its name: a second handle of the same
// file serves instead.
File StagingFolder::OpenFile(std::size_t index) {
  const HANDLE own = reinterpret_cast<HANDLE>(files_[index].Contents().handle_);
  HANDLE reading = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &reading, GENERIC_READ, FALSE,
                       0)) {
    ThrowIoErrorFromWindows(folder_);
  }
  File file(reinterpret_cast<std::intptr_t>(reading), false);
  file.Seek(0);
  return file;
}

const std::filesystem::path& StagingFolder::ScratchPlace() const noexcept { return folder_; }

void StagingFolder::Publish(std::size_t index, const std::filesystem::path& target) {
  files_[index].Publish(target);
}

}  // namespace kestravuna::platform
