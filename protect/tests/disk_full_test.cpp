// Protect and restore on a disk that runs full: the run stops with the error of the write
// that failed, and every file is still there or comes back once there is room again. The
// disk is a small tmpfs, and once a full NTFS image through its FUSE driver, which need root (as
// the tests have in CI); without the right to mount, the tests are skipped. Each test runs for the
// legacy container and for the encrypted one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "protect/folder_protector.h"
#include "protect/own_files.h"
#include "protect/tests/container_kinds.h"
#include "protect/tests/recording_view.h"
#include "test_support/environment.h"
#include "test_support/fuse_volume.h"
#include "test_support/temp_folder.h"

namespace kestravuna {
namespace {

using test_support::RecordingView;
using test_support::Snapshot;
using test_support::TempFolder;
using test_support::WriteFile;
namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The error of a full disk, followed by the file or folder that the failed write went to.
constexpr const char* kDiskFullAt = "Kapazität der Diskette/Festplatte erschöpft: ";

// A 2 MiB tmpfs at `mountPoint` for the lifetime of the object.
class SmallDisk {
 public:
  explicit SmallDisk(fs::path mountPoint) : mountPoint_(std::move(mountPoint)) {
    fs::create_directories(mountPoint_);
    mounted_ = mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=2m,mode=0700") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }

 private:
  fs::path mountPoint_;
  bool mounted_ = false;
  std::string error_;
};

class DiskFullTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs: " << disk.Error();
  }

  void Protect() { protector.EncodeFolder("Kennwort", {.encrypt = GetParam()}); }

  // What `run` raised, or "" when it raised nothing.
  template <class Run>
  static std::string ErrorOf(Run run) {
    try {
      run();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  // Restores (or clears the leftovers of a stopped protect) and checks every file.
  void ExpectEveryFileBack(const fs::path& folder, const Files& original) {
    if (fs::exists(folder / "CHIFF.CRY")) {
      protector.ChooseFolder(folder);
      protector.DecodeFolder("Kennwort");
    }
    EXPECT_EQ(Snapshot(folder), original);
  }

  TempFolder area;
  SmallDisk disk{area / "disk"};
  test_support::ScopedEnvironment cacheVariable{"XDG_CACHE_HOME", (area / "cache").string()};
  RecordingView view;
  FolderProtector protector{view};
  // Choosing a folder enters it; the working directory leaves the small disk before it goes.
  test_support::ScopedWorkingDirectory workingDirectoryPutBack;
};

TEST_P(DiskFullTest, ProtectOnAFullDiskStopsAndKeepsEveryFile) {
  struct Case {
    const char* what;
    std::size_t fileCount;
    // The error of the write that fails first, of the legacy and of the encrypted protect,
    // followed by the path of `file`, the file it wrote.
    const char* legacyError;
    const char* encryptedError;
    const char* file;
  } cases[] = {
      // 1.2 MB of files leave no room for their archive (the encrypted container's, before it
      // takes its name).
      {"archive", 3, kDiskFullAt, kDiskFullAt, "CHIFF.CRY"},
      // 0.8 MB of files and their archive fit, the compressor's output does not. The compressor
      // reports its own write error. The encrypted protect writes no archive into the folder,
      // so its container fits: it protects (nullptr).
      {"container", 2, "Fehler beim Schreiben der Zieldatei: ", nullptr, "CHIFF.TMP"},
  };
  for (const Case& c : cases) {
    const fs::path folder = area / "disk" / c.what;
    for (std::size_t i = 0; i < c.fileCount; ++i) {
      WriteFile(folder / ("rauschen" + std::to_string(i)),
                test_support::TextOf(test_support::RandomBytes(400'000, static_cast<unsigned>(i))));
    }
    const Files original = Snapshot(folder);
    protector.ChooseFolder(folder);

    const std::string error = ErrorOf([&] { Protect(); });

    const char* expectedError = GetParam() ? c.encryptedError : c.legacyError;
    if (expectedError == nullptr) {
      EXPECT_EQ(error, "") << c.what;
      EXPECT_TRUE(fs::exists(folder / "CHIFF.CRY")) << c.what;
      ExpectEveryFileBack(folder, original);
      fs::remove_all(folder);
      continue;
    }
    EXPECT_EQ(error, expectedError + (folder / c.file).string()) << c.what;
    // Nothing of the failed run stays: the folder neither looks protected nor refuses the
    // next protect.
    EXPECT_EQ(Snapshot(folder), original) << c.what;
    fs::remove_all(folder);
  }
}

// A full NTFS volume (ntfs-3g) refuses even to remove a name until it has room again: what the
// failed protect wrote gives its space back first, and nothing of the run stays.
TEST_P(DiskFullTest, ProtectOnAFullNtfsVolumeLeavesNothingOfItsOwn) {
  test_support::FuseVolume ntfs(test_support::FuseVolume::Kind::Ntfs, area / "ntfs");
  if (!ntfs.Mounted()) GTEST_SKIP() << "needs " << ntfs.Missing();
  const fs::path folder = ntfs.MountPoint() / "ordner";
  for (unsigned i = 0; i < 40; ++i) {
    WriteFile(folder / ("rauschen" + std::to_string(i)),
              test_support::TextOf(test_support::RandomBytes(200'000, i)));
  }
  const Files original = Snapshot(folder);
  // All but 100 KiB of the volume taken.
  struct statvfs volume {};
  ASSERT_EQ(statvfs(ntfs.MountPoint().c_str(), &volume), 0);
  const std::uintmax_t free = std::uintmax_t{volume.f_bavail} * volume.f_frsize;
  ASSERT_GT(free, 100'000u);
  WriteFile(ntfs.MountPoint() / "belegt", std::string(free - 100 * 1024, 'f'));
  protector.ChooseFolder(folder);

  EXPECT_EQ(ErrorOf([&] { Protect(); }), kDiskFullAt + (folder / "CHIFF.CRY").string());

  EXPECT_EQ(Snapshot(folder), original);
  protector.ChooseFolder(area.path());  // the volume is unmounted before the test ends
}

TEST_P(DiskFullTest, ProtectWithAFullTemporaryDirectoryStopsAndKeepsEveryFile) {
  const test_support::ScopedEnvironment fullCache("XDG_CACHE_HOME", (area / "disk").string());
  const fs::path folder = area / "ordner";
  for (unsigned i = 0; i < 3; ++i) {
    WriteFile(folder / ("rauschen" + std::to_string(i)),
              test_support::TextOf(test_support::RandomBytes(800'000, i)));
  }
  const Files original = Snapshot(folder);
  protector.ChooseFolder(folder);

  // The legacy packer gathers its archive in the temporary directory, which the message names;
  // the encrypted protect writes nothing there and protects.
  EXPECT_EQ(ErrorOf([&] { Protect(); }),
            GetParam() ? "" : kDiskFullAt + (area / "disk" / "kestravuna").string());

  ExpectEveryFileBack(folder, original);
}

TEST_P(DiskFullTest, RestoreOnAFullDiskStopsAndCompletesOnceThereIsRoom) {
  struct Case {
    const char* what;
    std::size_t filler;  // bytes taken by another file after protecting
  } cases[] = {
      {"room for some of the files", 1'300'000},
      {"room for none of them", 1'750'000},
  };
  for (const Case& c : cases) {
    const fs::path folder = area / "disk" / "ordner";
    std::string text;
    for (int line = 0; text.size() < 300'000; ++line) {
      text += "Zeile " + std::to_string(line) + " des Berichts\n";
    }
    for (const char* name : {"eins.txt", "zwei.txt", "drei.txt"}) WriteFile(folder / name, text);
    const Files original = Snapshot(folder);
    protector.ChooseFolder(folder);
    Protect();
    ASSERT_FALSE(fs::exists(folder / "eins.txt")) << c.what;
    ASSERT_EQ(IsSealedFile(folder / "CHIFF.CRY"), GetParam()) << c.what;
    const Files protectedFolder = Snapshot(folder);
    WriteFile(area / "disk" / "belegt", std::string(c.filler, 'f'));

    // The restore names the folder it writes into.
    EXPECT_EQ(ErrorOf([&] { protector.RestoreWithTypedPassword("Kennwort"); }),
              kDiskFullAt + folder.string())
        << c.what;

    // The files written so far are gone again, none took its name, and the container and its
    // record are as the protect left them.
    EXPECT_EQ(Snapshot(folder), protectedFolder) << c.what;
    fs::remove(area / "disk" / "belegt");
    ExpectEveryFileBack(folder, original);
    fs::remove_all(folder);
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, DiskFullTest, testing::Bool(),
                         test_support::ContainerKindName);

}  // namespace
}  // namespace kestravuna
