/*
 * Tests the POSIX file-system helpers: deleting and renaming without following or replacing,
 * FileExists, the working directory, recognising the program's own executable, the list of drives,
 * and the private cache directory. FileSystemTest and PrivateTempDirTest give each test a fresh
 * TempFolder. Tests that need failing system calls run in a death-test child, so the seccomp
 * filter never reaches the test process. PrivateTempDirTest points XDG_CACHE_HOME at a nested path
 * in its folder, so PrivateTempDir never touches the user's real cache.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "platform/io_error.h"
#include "platform/tests/test_support.h"
#include "test_support/environment.h"
#include "test_support/tmpfs.h"

namespace kestravuna::platform {
namespace {

using test_support::IoErrorNumberOf;
using test_support::ModeOf;
using test_support::ReadFile;
using test_support::ScopedEnvironment;
using test_support::TempFolder;
using test_support::WriteFile;

class FileSystemTest : public testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(FileSystemTest, DeleteFileRemovesTheNameOnly) {
  WriteFile(folder_ / "ziel", "bleibt");
  WriteFile(folder_ / "weg", "x");
  std::filesystem::create_symlink("ziel", folder_ / "link");
  std::filesystem::create_directory(folder_ / "ordner");

  DeleteFile(folder_ / "weg");
  DeleteFile(folder_ / "link");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "weg"));
  EXPECT_FALSE(std::filesystem::is_symlink(folder_ / "link"));
  EXPECT_EQ(ReadFile(folder_ / "ziel"), "bleibt") << "the link's target must survive";

  // "weg" is already gone after the first delete, so deleting it again reports file-not-found. A
  // directory is refused with access-denied and left in place.
  EXPECT_EQ(IoErrorNumberOf([&] { DeleteFile(folder_ / "weg"); }), io_error::kFileNotFound);
  EXPECT_EQ(IoErrorNumberOf([&] { DeleteFile(folder_ / "ordner"); }), io_error::kAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "ordner"));
}

TEST_F(FileSystemTest, RenameFileMovesAndNeverReplaces) {
  WriteFile(folder_ / "alt", "inhalt");
  RenameFile(folder_ / "alt", folder_ / "neu");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "alt"));
  EXPECT_EQ(ReadFile(folder_ / "neu"), "inhalt");

  WriteFile(folder_ / "zweite", "andere");
  // The existing target makes the rename fail with access-denied, and both files keep their
  // content.
  EXPECT_EQ(IoErrorNumberOf([&] { RenameFile(folder_ / "zweite", folder_ / "neu"); }),
            io_error::kAccessDenied);
  EXPECT_EQ(ReadFile(folder_ / "neu"), "inhalt");
  EXPECT_EQ(ReadFile(folder_ / "zweite"), "andere");

  std::filesystem::create_symlink("nirgends", folder_ / "link");
  EXPECT_EQ(IoErrorNumberOf([&] { RenameFile(folder_ / "zweite", folder_ / "link"); }),
            io_error::kAccessDenied)
      << "a dangling link is an existing name too";

  // A missing source reports file-not-found, not access-denied.
  EXPECT_EQ(IoErrorNumberOf([&] { RenameFile(folder_ / "fehlt", folder_ / "x"); }),
            io_error::kFileNotFound);
}

// Makes the given system calls fail with `error` in this process from now on, as they do
// on a file system without support for them.
void FailSystemCalls(std::initializer_list<long> numbers, int error) {
  // The first instruction loads the system call number. Then each listed call gets a pair: if
  // equal, fall through to return `error`, else skip the return. For two numbers the program is 1
  // + 2*2 + 1 = 6 instructions, ending in allow.
  std::vector<sock_filter> filter{{BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)}};
  for (const long number : numbers) {
    filter.push_back({BPF_JMP | BPF_JEQ | BPF_K, 0, 1, static_cast<std::uint32_t>(number)});
    filter.push_back(
        {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)});
  }
  filter.push_back({BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW});
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  // PR_SET_NO_NEW_PRIVS must be set first, or an unprivileged process may not install a filter. A
  // second call stacks another filter on the first.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    // Exit code 99 ends the child, so the test's expected exit code does not match and the test
    // fails.
    std::_Exit(99);
  }
}

// File systems without RENAME_NOREPLACE: renaming by a link, and where links fail too,
// by a check before the rename. Either way an existing target is never replaced.
TEST_F(FileSystemTest, RenameFileWithoutNoReplaceSupportStillNeverReplaces) {
  const struct {
    const char* what;
    bool withoutLinks;
  } cases[] = {{"renaming by a hard link", false}, {"checking, then renaming", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(folder_ / "alt", "alt");
    WriteFile(folder_ / "vorhanden", "vorhanden");
    const auto renameInChild = [&] {
      // EINVAL from renameat2 forces the fallback. Failing link and linkat as well forces the
      // second fallback, a check and then a plain rename.
      FailSystemCalls({SYS_renameat2}, EINVAL);
      if (c.withoutLinks) {
        FailSystemCalls({SYS_link, SYS_linkat}, EPERM);
      }
      RenameFile(folder_ / "alt", folder_ / "neu");
      const int refused =
          IoErrorNumberOf([&] { RenameFile(folder_ / "neu", folder_ / "vorhanden"); });
      // The child reports the refused rename's error number as its exit code, which the parent
      // compares with access-denied.
      std::_Exit(refused);
    };
    EXPECT_EXIT(renameInChild(), testing::ExitedWithCode(io_error::kAccessDenied), "");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "alt"));
    EXPECT_EQ(ReadFile(folder_ / "neu"), "alt");
    EXPECT_EQ(ReadFile(folder_ / "vorhanden"), "vorhanden");
    // The child's first rename really happened on disk, so "neu" is removed before the next case
    // writes "alt" again.
    std::filesystem::remove(folder_ / "neu");
  }
}

TEST_F(FileSystemTest, FileExistsOnlyForRegularFiles) {
  WriteFile(folder_ / "datei", "x");
  std::filesystem::create_directory(folder_ / "ordner");
  std::filesystem::create_symlink("datei", folder_ / "link");
  ::mkfifo((folder_ / "fifo").c_str(), 0600);
  const struct {
    const char* name;
    bool exists;
  } cases[] = {
      {"datei", true}, {"ordner", false}, {"link", false}, {"fifo", false}, {"fehlt", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(folder_ / c.name), c.exists) << c.name;
  }
}

TEST_F(FileSystemTest, WorkingDirectoryFollowsSetWorkingDirectory) {
  // putBack restores the test process's working directory when the test ends.
  const kestravuna::test_support::ScopedWorkingDirectory putBack;
  SetWorkingDirectory(folder_.path());
  const std::filesystem::path now = WorkingDirectory();
  EXPECT_EQ(IoErrorNumberOf([&] { SetWorkingDirectory(folder_ / "fehlt"); }),
            io_error::kFileNotFound);
  const std::filesystem::path afterFailure = WorkingDirectory();
  // The working directory is compared with the folder's canonical path, since the folder's path
  // may pass through links. A failed change must leave it as it was.
  EXPECT_EQ(now, std::filesystem::canonical(folder_.path()));
  EXPECT_EQ(afterFailure, now);
}

TEST_F(FileSystemTest, RecognisesTheOwnExecutableByIdentityNotName) {
  const std::filesystem::path own = OwnExecutable();
  ASSERT_TRUE(own.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(own));
  EXPECT_TRUE(IsOwnExecutable(own));

  std::filesystem::copy_file(own, folder_ / "kopie");
  std::filesystem::create_symlink(own, folder_ / "link");
  // A file named like the executable, a copy and a link all fail, so the match is by file
  // identity, not by name or content.
  WriteFile(folder_ / own.filename().string(), "gleicher Name");
  const struct {
    std::filesystem::path path;
    bool own;
  } cases[] = {
      {folder_ / "kopie", false},
      {folder_ / "link", false},  // links are never followed
      {folder_ / own.filename().string(), false},
      {folder_ / "fehlt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsOwnExecutable(c.path), c.own) << c.path;
  }

  // The same file under another name, where the file system and its owner allow a link.
  std::error_code linkError;
  std::filesystem::create_hard_link(own, folder_ / "andere-name", linkError);
  // A hard link can fail, for example across file systems. The check for the same file under
  // another name runs only where the link was made.
  if (!linkError) {
    EXPECT_TRUE(IsOwnExecutable(folder_ / "andere-name"));
  }
}

TEST(DrivesTest, RootFirstThenDistinctOpenableVolumes) {
  EXPECT_EQ(FirstDiskRoot(), "/");
  const auto drives = Drives();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives.front(), "/");
  // Putting the drives in a set drops duplicates, so a smaller set means a volume was listed
  // twice.
  EXPECT_EQ(std::set(drives.begin(), drives.end()).size(), drives.size())
      << "a volume listed twice";
  for (const auto& drive : drives) {
    const std::string text = drive.string();
    EXPECT_TRUE(std::filesystem::is_directory(drive)) << text;
    for (const char* system : {"/proc", "/sys", "/dev"}) {
      EXPECT_FALSE(text.starts_with(system)) << text;
    }
  }
}

TEST(DrivesTest, AMountedVolumeAppearsUnderItsOwnName) {
  const TempFolder folder;
  const auto mountPoint = folder / "USB Stick";  // the table writes the blank as "\040"
  kestravuna::test_support::Tmpfs volume(mountPoint, "size=64k");
  if (!volume.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << volume.Error();
  // Drives is read while the volume is mounted. The mount point's blank must come back decoded, as
  // the path it was mounted at.
  const auto drives = Drives();
  volume.Unmount();
  EXPECT_NE(std::find(drives.begin(), drives.end(), mountPoint), drives.end());
}

class PrivateTempDirTest : public testing::Test {
 protected:
  TempFolder folder_;
  // Members are initialised in declaration order, so folder_ exists before these paths use it, and
  // the variable is set only after they are known.
  const std::filesystem::path cacheHome_ = folder_ / "cache" / "tief";
  const std::filesystem::path expected_ = cacheHome_ / "kestravuna";
  ScopedEnvironment cacheVariable_{"XDG_CACHE_HOME", cacheHome_.string()};
};

TEST_F(PrivateTempDirTest, CreatedPrivateWithItsParents) {
  EXPECT_EQ(PrivateTempDir(), expected_);
  EXPECT_EQ(ModeOf(expected_), 0700u);
  // Neither level exists beforehand; the missing parent is created with 0700 as well.
  EXPECT_EQ(ModeOf(cacheHome_), 0700u);
  EXPECT_EQ(PrivateTempDir(), expected_) << "an existing directory is used again";
}

TEST_F(PrivateTempDirTest, HomeCacheWhenTheVariableIsMissingOrRelative) {
  const ScopedEnvironment home("HOME", folder_.path().string());
  const std::optional<std::string> values[] = {std::nullopt, "relativ/cache"};
  for (const std::optional<std::string>& value : values) {
    // This inner variable overrides the fixture's for one iteration. Unset or relative, the cache
    // falls back to HOME's ".cache".
    const ScopedEnvironment cache("XDG_CACHE_HOME", value);
    EXPECT_EQ(PrivateTempDir(), folder_ / ".cache" / "kestravuna");
  }
}

// The user's own directory open for others to read is made 0700 again instead of being refused.
TEST_F(PrivateTempDirTest, ReadableForOthersIsMadePrivate) {
  std::filesystem::create_directories(expected_);
  ::chmod(expected_.c_str(), 0755);
  EXPECT_EQ(PrivateTempDir(), expected_);
  EXPECT_EQ(ModeOf(expected_), 0700u);
}

TEST_F(PrivateTempDirTest, RefusesWhatIsNotTheUsersOwnPrivateDirectory) {
  std::filesystem::create_directories(cacheHome_);
  std::filesystem::create_directory(folder_ / "anderswo");
  const struct {
    const char* what;
    void (*prepare)(const std::filesystem::path& place, const std::filesystem::path& elsewhere);
  } cases[] = {
      {"symbolic link to a directory",
       [](const auto& place, const auto& elsewhere) {
         std::filesystem::create_directory_symlink(elsewhere, place);
       }},
      {"regular file", [](const auto& place, const auto&) { WriteFile(place, "x"); }},
      {"writable for others",
       [](const auto& place, const auto&) {
         std::filesystem::create_directory(place);
         ::chmod(place.c_str(), 0777);
       }},
      {"writable for the group",
       [](const auto& place, const auto&) {
         std::filesystem::create_directory(place);
         ::chmod(place.c_str(), 0770);
       }},
  };
  // remove() takes away the link itself, the file or the empty directory, so each case starts with
  // nothing at the place. Group- or world-writable is refused, unlike the 0755 case above.
  for (const auto& c : cases) {
    c.prepare(expected_, folder_ / "anderswo");
    EXPECT_EQ(IoErrorNumberOf([] { PrivateTempDir(); }), io_error::kAccessDenied) << c.what;
    std::filesystem::remove(expected_);
  }
}

TEST_F(PrivateTempDirTest, RefusesADirectoryOfAnotherUser) {
  if (!test_support::RunningAsRoot()) {
    GTEST_SKIP() << "only root can give a directory to another user";
  }
  std::filesystem::create_directories(expected_);
  ASSERT_EQ(::chmod(expected_.c_str(), 0700), 0);
  // Even with mode 0700, a directory owned by another user id is refused.
  ASSERT_EQ(::chown(expected_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(IoErrorNumberOf([] { PrivateTempDir(); }), io_error::kAccessDenied);
}

}  // namespace
}  // namespace kestravuna::platform
