// Thousands of files protect, verify and restore under a low limit of open files (desktops
// give programs 1024, some 256), through kestravuna-cli as a user runs it; and a restore of
// them killed at random file changes under that limit loses nothing: the next restore finishes
// it and leaves nothing of the stopped one behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/cli_runner.h"
#include "test_support/open_file_limit.h"
#include "test_support/temp_folder.h"

namespace kestravuna {
namespace {

using test_support::CliOutcome;
using test_support::Fault;
using test_support::RunCli;
using test_support::Snapshot;
using test_support::TempFolder;
using test_support::WriteFile;
namespace fs = std::filesystem;

constexpr int kFiles = 5'000;
constexpr rlim_t kOpenFileLimit = 256;
// Far more file changes than a restore of kFiles makes: the bound of the search for their count.
constexpr long kMaxFileChanges = 1'000'000;
constexpr int kKillPoints = 6;

class OpenFileLimitTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(area / "password", "Kennwort\n");
    const fs::path original = area / "original";
    for (int i = 0; i < kFiles; ++i) {
      // Empty, small and a few of several blocks, so that files end inside the container's chunks.
      const std::string contents = i % 997 == 0 ? std::string(70'000 + i, 'g')
                                   : i % 7 == 0 ? std::string()
                                                : "Inhalt " + std::to_string(i);
      WriteFile(original / ("datei " + std::to_string(i) + ".txt"), contents);
    }
    files = Snapshot(original);
  }

  CliOutcome Run(std::string_view command, const fs::path& folder, Fault fault = Fault::None,
                 long at = 0) {
    std::vector<std::string> args{std::string(command)};
    if (command == "protect") args.emplace_back("--encrypt");
    args.insert(args.end(), {"--password-file", (area / "password").string(), folder.string()});
    // The program inherits the limit from the test process.
    const test_support::ScopedOpenFileLimit limit(kOpenFileLimit);
    return RunCli(args, area / "cache", fault, at);
  }

  // A copy of `from` under `name`, anything there before removed.
  fs::path CopyOf(const fs::path& from, std::string_view name) {
    const fs::path folder = area / name;
    TempFolder::RemoveEverything(folder);
    fs::copy(from, folder, fs::copy_options::recursive);
    return folder;
  }

  // Protects a copy of the original folder; the folder then holds only the container and record.
  fs::path ProtectedFolder() {
    const fs::path folder = CopyOf(area / "original", "protected");
    const CliOutcome protect = Run("protect", folder);
    EXPECT_EQ(protect.exitCode, 0) << protect.output;
    EXPECT_EQ(Snapshot(folder).size(), 2u);
    return folder;
  }

  // Restores until no container is left, then expects exactly the original files: nothing lost,
  // and nothing of a stopped restore left behind.
  void RecoverAndCheck(const fs::path& folder, const std::string& point) {
    for (int attempt = 0; fs::exists(folder / "CHIFF.CRY"); ++attempt) {
      ASSERT_LT(attempt, 2) << point << ": restore does not finish";
      const CliOutcome restore = Run("restore", folder);
      ASSERT_EQ(restore.exitCode, 0) << point << ": restore failed:\n" << restore.output;
    }
    std::map<std::string, std::string> now = Snapshot(folder);
    // Without a container, the record is an interrupted run's own; the next protect clears it.
    now.erase("CHIFF.CRD");
    ASSERT_EQ(now.size(), files.size()) << point;
    ASSERT_EQ(now, files) << point;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      ASSERT_FALSE(entry.is_directory()) << point << ": left " << entry.path();
    }
  }

  TempFolder area{fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()};
  std::map<std::string, std::string> files;
};

TEST_F(OpenFileLimitTest, ThousandsOfFilesProtectVerifyAndRestore) {
  const fs::path folder = ProtectedFolder();
  const CliOutcome verify = Run("verify", folder);
  EXPECT_EQ(verify.exitCode, 0) << verify.output;
  const CliOutcome restore = Run("restore", folder);
  ASSERT_EQ(restore.exitCode, 0) << restore.output;
  EXPECT_EQ(Snapshot(folder), files);
}

// The points are drawn anew on each run and printed, so that a failing one can be run again.
TEST_F(OpenFileLimitTest, ARestoreKilledAtRandomFileChangesLosesNothing) {
  const fs::path start = ProtectedFolder();
  if (HasFailure()) return;
  // The number of file changes of an undisturbed restore: the first kill point it never reaches.
  long reached = 0;
  long missed = kMaxFileChanges;
  while (missed - reached > 1) {
    const long at = (reached + missed) / 2;
    (Run("restore", CopyOf(start, "run"), Fault::Kill, at).killed ? reached : missed) = at;
  }
  ASSERT_GT(reached, kFiles);
  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> points(1, reached);
  std::printf("restore of %d files: %ld file changes; kill points drawn with seed %u\n", kFiles,
              reached, seed);
  for (int i = 0; i < kKillPoints; ++i) {
    const long at = points(random);
    const std::string point = "restore killed at file change " + std::to_string(at) + " of " +
                              std::to_string(reached) + " (seed " + std::to_string(seed) + ")";
    const fs::path folder = CopyOf(start, "run");
    ASSERT_TRUE(Run("restore", folder, Fault::Kill, at).killed) << point;
    RecoverAndCheck(folder, point);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace kestravuna
