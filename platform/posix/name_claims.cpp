#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/detail/fault_injection.h"
#include "platform/io_error.h"
#include "platform/name_claims.h"
#include "platform/utf8_path.h"

namespace kestravuna::platform {

namespace {

// How the file systems say that they cannot hold a name: Linux itself and ntfs-3g with EINVAL,
// exfat-fuse with ENOENT, others with EILSEQ for characters they cannot store.
bool RefusesName(int error) {
  return error == EINVAL || error == ENOENT || error == EILSEQ || error == ENAMETOOLONG;
}

}  // namespace

NameClaims::NameClaims(const std::filesystem::path& folder) {
  BeforeMutatingFileOperation();
  std::string pattern = (folder / ".CHIFF.NAMEN-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) ThrowIoErrorFromErrno(folder);
  scratch_ = pattern;
}

NameClaims::~NameClaims() {
  for (const std::filesystem::path& name : claimed_) ::unlink(name.c_str());
  ::rmdir(scratch_.c_str());
}

NameClaims::Outcome NameClaims::Claim(std::string_view name) {
  const std::filesystem::path path = scratch_ / PathFromUtf8(name);
  BeforeMutatingFileOperation();
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == EEXIST) return Outcome::Taken;
    if (RefusesName(errno)) return Outcome::Refused;
    ThrowIoErrorFromErrno(path);
  }
  ::close(fd);
  claimed_.push_back(path);
  return Outcome::Claimed;
}

}  // namespace kestravuna::platform
