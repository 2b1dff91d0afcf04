// A small file system image (16 to 64 MiB) mounted through the FUSE driver that Debian ships for
// it, for the lifetime of the object: exFAT through exfat-fuse on a loop device, NTFS through
// ntfs-3g with Windows' rules for names. These are the file systems whose rules for names differ
// from Linux's. Needs root and /dev/fuse (as the tests have in CI); what is missing is named, so
// that a test skips only where the driver truly cannot run. POSIX only.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace kestravuna::test_support {

class FuseVolume {
 public:
  enum class Kind { Exfat, Ntfs };

  // Makes the image and the mount point in `area` and mounts it; `sizeMiB` within 16 to 64.
  FuseVolume(Kind kind, const std::filesystem::path& area, int sizeMiB = 32)
      : image_(area / "volume.img"), mountPoint_(area / "volume") {
    std::filesystem::create_directories(mountPoint_);
    if (kind == Kind::Exfat) {
      MountExfat(sizeMiB);
    } else {
      MountNtfs(sizeMiB);
    }
  }
  ~FuseVolume() {
    // Lazily where something still holds it, so that no mount outlives the test.
    if (mounted_ && !Run("umount " + Quoted(mountPoint_))) Run("umount -l " + Quoted(mountPoint_));
    if (!loopDevice_.empty()) Run("losetup -d " + Quoted(loopDevice_));
  }
  FuseVolume(const FuseVolume&) = delete;
  FuseVolume& operator=(const FuseVolume&) = delete;

  bool Mounted() const { return mounted_; }
  // What kept the volume from being mounted (a missing tool, no /dev/fuse), for the skip.
  const std::string& Missing() const { return missing_; }
  const std::filesystem::path& MountPoint() const { return mountPoint_; }

 private:
  static std::string Quoted(const std::filesystem::path& path) {
    std::string quoted = "'";
    for (const char c : path.string())
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
  static bool Run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  static bool HasTool(const std::string& tool) { return Run("command -v " + tool); }

  // Whether the driver can run at all, and the image of `sizeMiB` was made by `mkfs`.
  bool Prepare(const std::string& driver, const std::string& mkfs, int sizeMiB) {
    for (const std::string& tool : {driver, mkfs.substr(0, mkfs.find(' '))}) {
      if (!HasTool(tool)) {
        missing_ = tool;
        return false;
      }
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      missing_ = "/dev/fuse";
      return false;
    }
    if (!Run("truncate -s " + std::to_string(sizeMiB) + "M " + Quoted(image_)) ||
        !Run(mkfs + " " + Quoted(image_))) {
      missing_ = mkfs + " (it failed)";
      return false;
    }
    return true;
  }

  // exfat-fuse mounts block devices only: the image goes through a loop device.
  void MountExfat(int sizeMiB) {
    if (!Prepare("mount.exfat-fuse", "mkfs.exfat", sizeMiB)) return;
    FILE* losetup =
        popen(("losetup --find --show " + Quoted(image_) + " 2>/dev/null").c_str(), "r");
    char device[256] = {};
    if (losetup != nullptr) {
      if (std::fgets(device, sizeof device, losetup) != nullptr) loopDevice_ = device;
      pclose(losetup);
    }
    while (!loopDevice_.empty() && loopDevice_.back() == '\n') loopDevice_.pop_back();
    if (loopDevice_.empty()) {
      missing_ = "losetup (a free loop device)";
      return;
    }
    mounted_ = Run("mount.exfat-fuse " + Quoted(loopDevice_) + " " + Quoted(mountPoint_));
    if (!mounted_) missing_ = "mount.exfat-fuse (it failed)";
  }

  void MountNtfs(int sizeMiB) {
    if (!Prepare("ntfs-3g", "mkfs.ntfs -F -q -f", sizeMiB)) return;
    mounted_ = Run("ntfs-3g -o windows_names " + Quoted(image_) + " " + Quoted(mountPoint_));
    if (!mounted_) missing_ = "ntfs-3g (it failed)";
  }

  std::filesystem::path image_;
  std::filesystem::path mountPoint_;
  std::string loopDevice_;
  bool mounted_ = false;
  std::string missing_;
};

}  // namespace kestravuna::test_support
