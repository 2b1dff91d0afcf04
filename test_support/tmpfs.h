// A small tmpfs mounted for the lifetime of the object: a disk that fills up, or a volume of
// its own. Mounting needs root (as the tests have in CI); a test without it skips. POSIX only.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

namespace kestravuna::test_support {

class Tmpfs {
 public:
  // Creates `mountPoint` if needed and mounts a tmpfs with `options` ("size=64k") there.
  Tmpfs(std::filesystem::path mountPoint, const std::string& options)
      : mountPoint_(std::move(mountPoint)) {
    std::filesystem::create_directories(mountPoint_);
    mounted_ = ::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~Tmpfs() { Unmount(); }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  // Why the mount failed, for the skip message.
  const std::string& Error() const { return error_; }
  // Unmounts before the end of the object (lazily, so an open file does not keep it).
  void Unmount() {
    if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    mounted_ = false;
  }

 private:
  std::filesystem::path mountPoint_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace kestravuna::test_support
