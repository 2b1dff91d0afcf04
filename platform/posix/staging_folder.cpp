#include "platform/staging_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/detail/fault_injection.h"
#include "platform/file_system.h"
#include "platform/io_error.h"

namespace kestravuna::platform {

namespace {

// Each file waits under its number: nothing of its own name is on the disk before it takes it.
std::string NameOf(std::size_t index) { return std::to_string(index); }

// Whether the folder opened as `made` is the one mkdtemp made: owned by this user and open to no
// one else. A file system that keeps no owners or modes (FAT, exFAT) shows every entry as the
// mount says, the folder it was made in too; there no one's access is kept from anyone anyway.
bool IsOwnPrivateFolder(const struct stat& made, const std::filesystem::path& parent) {
  if (made.st_uid == ::geteuid() && (made.st_mode & 077) == 0) return true;
  struct stat folder {};
  return ::stat(parent.c_str(), &folder) == 0 && made.st_uid == folder.st_uid &&
         (made.st_mode & 07777) == (folder.st_mode & 07777);
}

// Removes a staged file that is not to be published. A full NTFS volume (ntfs-3g) refuses to
// remove a name until it has room again: the file's space is given back, and it is tried once
// more.
void RemoveStagedFile(int folder, const std::string& name) noexcept {
  if (::unlinkat(folder, name.c_str(), 0) == 0 || errno != ENOSPC) return;
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  ::unlinkat(folder, name.c_str(), 0);
}

}  // namespace

StagingFolder::StagingFolder(const std::filesystem::path& folder) {
  BeforeMutatingFileOperation();
  std::string pattern = (folder / ".CHIFF.NEU-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) ThrowIoErrorFromErrno(folder);
  where_ = pattern;
  descriptor_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status {};
  if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0) {
    const int error = errno;
    if (descriptor_ >= 0) ::close(descriptor_);
    ::rmdir(where_.c_str());
    throw EInOutError(IoErrorNumberFromErrno(error), where_);
  }
  // Someone who may write in the folder could have put a folder of theirs under the name since.
  if (!IsOwnPrivateFolder(status, folder)) {
    ::close(descriptor_);
    throw EInOutError(io_error::kAccessDenied, where_);
  }
  pinned_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

StagingFolder::~StagingFolder() {
  if (current_) current_->DiscardContents();
  current_.reset();
  for (std::size_t index = 0; index < published_.size(); ++index) {
    if (!published_[index]) RemoveStagedFile(descriptor_, NameOf(index));
  }
  ::close(descriptor_);
  ::rmdir(where_.c_str());
}

File& StagingFolder::BeginFile() {
  if (current_) EndFile();
  current_.emplace(File::Create(pinned_ / NameOf(published_.size())));
  published_.push_back(false);
  return *current_;
}

void StagingFolder::EndFile() {
  current_->Close();
  current_.reset();
}

std::size_t StagingFolder::Count() const noexcept { return published_.size(); }

File StagingFolder::OpenFile(std::size_t index) { return File::OpenRead(pinned_ / NameOf(index)); }

const std::filesystem::path& StagingFolder::ScratchPlace() const noexcept { return pinned_; }

void StagingFolder::Publish(std::size_t index, const std::filesystem::path& target) {
  RenameFile(pinned_ / NameOf(index), target);
  published_[index] = true;
}

}  // namespace kestravuna::platform
