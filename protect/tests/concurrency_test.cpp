// Two runs at once, through kestravuna-cli as separate processes: of two folders, of the same
// folder, and a restore started while a protect is held at a chosen file change. The same on POSIX
// and Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/folder_lock.h"
#include "test_support/cli_runner.h"
#include "test_support/held_run.h"
#include "test_support/temp_folder.h"

namespace kestravuna {
namespace {

using test_support::CliOutcome;
using test_support::Fault;
using test_support::FinishCli;
using test_support::RunCli;
using test_support::Snapshot;
using test_support::StartCli;
using test_support::TempFolder;
using test_support::WriteFile;
namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Where the runs keep their temporary files, below the test's cache folder.
#ifdef _WIN32
constexpr const char* kPrivateFolder = "Kestravuna";  // %LOCALAPPDATA%\Kestravuna
#else
constexpr const char* kPrivateFolder = "kestravuna";  // $XDG_CACHE_HOME/kestravuna
#endif

// Part of what a run says when it is refused because another run holds the folder.
constexpr const char* kBusy = "wird gerade von einem anderen Kestravuna-Vorgang bearbeitet";

class ConcurrencyTest : public testing::Test {
 protected:
  void SetUp() override { WriteFile(area / "password", "Kennwort\n"); }

  std::vector<std::string> ArgsFor(std::string_view command, const fs::path& folder) {
    return {std::string(command), "--password-file", (area / "password").string(), folder.string()};
  }
  CliOutcome Run(std::string_view command, const fs::path& folder) {
    return RunCli(ArgsFor(command, folder), area / "cache");
  }
  fs::path MakeFolder(std::string_view name, unsigned seed = 1, std::size_t size = 5000) {
    const fs::path folder = area / name;
    WriteFile(folder / "brief.txt", "Sehr geehrte Damen und Herren");
    WriteFile(folder / "daten.bin", test_support::TextOf(test_support::RandomBytes(size, seed)));
    return folder;
  }

  fs::path CopyOf(const fs::path& start, std::string_view name) {
    const fs::path folder = area / name;
    fs::copy(start, folder, fs::copy_options::recursive);
    return folder;
  }

  // The number of file changes an undisturbed protect of `start` makes: the first kill point
  // that is never reached, found by bisection.
  long CountProtectFileChanges(const fs::path& start) {
    long reached = 0;
    long missed = 4096;
    while (missed - reached > 1) {
      const long at = (reached + missed) / 2;
      const fs::path folder = CopyOf(start, "zaehlen" + std::to_string(at));
      const bool killed =
          RunCli(ArgsFor("protect", folder), area / "cache", Fault::Kill, at).killed;
      (killed ? reached : missed) = at;
      TempFolder::RemoveEverything(folder);
    }
    return reached;
  }

  TempFolder area;
};

// Two protects of two folders at the same time share the private temporary folder; each
// container must hold its own folder's files.
TEST_F(ConcurrencyTest, ProtectsOfTwoFoldersAtOnceKeepTheirOwnFiles) {
  for (int round = 0; round < 3; ++round) {
    const std::string suffix = std::to_string(round);
    const fs::path first = MakeFolder("erster" + suffix, 10 + round, 3'000'000);
    const fs::path second = MakeFolder("zweiter" + suffix, 20 + round, 3'000'000);
    const Files firstFiles = Snapshot(first);
    const Files secondFiles = Snapshot(second);
    const auto a = StartCli(ArgsFor("protect", first), area / "cache");
    const auto b = StartCli(ArgsFor("protect", second), area / "cache");
    ASSERT_EQ(FinishCli(a).exitCode, 0);
    ASSERT_EQ(FinishCli(b).exitCode, 0);
    ASSERT_EQ(Run("restore", first).exitCode, 0);
    ASSERT_EQ(Run("restore", second).exitCode, 0);
    EXPECT_EQ(Snapshot(first), firstFiles) << "round " << round;
    EXPECT_EQ(Snapshot(second), secondFiles) << "round " << round;
  }
  EXPECT_TRUE(fs::is_empty(area / "cache" / kPrivateFolder)) << "no temporary file stays";
}

// While another process holds the folder (here the test itself), protect of a plain folder
// and restore of a protected one are refused as busy and change nothing; the lock ends with its
// holder.
TEST_F(ConcurrencyTest, ASecondRunOfTheSameFolderIsRefused) {
  const fs::path plain = MakeFolder("ordner");
  const fs::path locked = MakeFolder("verschlossen", 2);
  const Files original = Snapshot(locked);
  ASSERT_EQ(Run("protect", locked).exitCode, 0);
  for (const auto& [command, folder] :
       {std::pair{"protect", plain}, std::pair{"restore", locked}}) {
    SCOPED_TRACE(command);
    const Files before = Snapshot(folder);
    {
      const auto lock = platform::FolderLock::TryLock(folder);
      ASSERT_TRUE(lock.has_value());
      const CliOutcome run = Run(command, folder);
      EXPECT_EQ(run.exitCode, 1) << run.output;
      EXPECT_NE(run.err.find(kBusy), std::string::npos) << run.err;
      EXPECT_EQ(Snapshot(folder), before);
    }
    EXPECT_EQ(Run(command, folder).exitCode, 0) << "the lock ends with its holder";
  }
  EXPECT_EQ(Snapshot(locked), original);
}

// A restore started while a protect of the same folder is held at one of its file changes
// once the container is in the folder (half-way, three quarters, the last) is refused as busy
// and changes nothing; the protect then finishes and the folder restores completely.
TEST_F(ConcurrencyTest, ARestoreDuringAProtectIsRefusedAndLosesNothing) {
  const fs::path start = MakeFolder("vorlage", 7, 200'000);
  const Files original = Snapshot(start);
  const long changes = CountProtectFileChanges(start);
  ASSERT_GT(changes, 3);
  for (const long at : {changes / 2, changes * 3 / 4, changes}) {
    const std::string point =
        "held at file change " + std::to_string(at) + " of " + std::to_string(changes);
    SCOPED_TRACE(point);
    const fs::path folder = CopyOf(start, "ordner" + std::to_string(at));
    const fs::path signal = area / "angehalten";
    std::optional<test_support::CliRun> protect;
    {
      const test_support::HoldAt hold(at, signal);
      protect = StartCli(ArgsFor("protect", folder), area / "cache");
    }
    const bool held = test_support::WaitUntilHeld(signal, std::chrono::seconds(120));
    EXPECT_TRUE(held) << "the protect never reached the change it was to wait at";
    if (held) {
      const Files whileHeld = Snapshot(folder);
      // A container is there: without the lock the restore would go to work on it.
      EXPECT_TRUE(whileHeld.contains("CHIFF.CRY"));
      const CliOutcome restore = Run("restore", folder);
      EXPECT_EQ(restore.exitCode, 1) << restore.output;
      EXPECT_NE(restore.err.find(kBusy), std::string::npos) << restore.err;
      EXPECT_EQ(Snapshot(folder), whileHeld) << "the refused restore changed the folder";
      fs::remove(signal);
    }
    const CliOutcome protected_ = FinishCli(*protect);
    ASSERT_EQ(protected_.exitCode, 0) << protected_.output;
    ASSERT_FALSE(fs::exists(folder / "brief.txt"));
    ASSERT_EQ(Run("restore", folder).exitCode, 0);
    EXPECT_EQ(Snapshot(folder), original);
  }
}

}  // namespace
}  // namespace kestravuna
