// A protect or restore run may be stopped at any file operation, by a power cut or a kill,
// or have that operation fail. Whatever the point, every file of the folder must either
// still be there or come back with a restore, and the folder must then protect and restore
// as usual. The runs go through kestravuna-cli; the platform's test hook kills the process
// (or fails the operation) at the N-th file change, for every N the undisturbed run reaches.
// Every sweep runs for the legacy container and for the encrypted one; with
// KESTRAVUNA_SWEEPS_ON_EXFAT set (a test entry of its own) on an exFAT image as well, a file
// system without unnamed files, modes or case, where a killed restore leaves its staged files
// under names.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protect/own_files.h"
#include "protect/tests/container_kinds.h"
#include "test_support/cli_runner.h"
#include "test_support/environment.h"
#include "test_support/held_run.h"
#include "test_support/temp_folder.h"
#ifndef _WIN32
#include "test_support/fuse_volume.h"
#endif

namespace kestravuna {
namespace {

using test_support::CliOutcome;
using test_support::Fault;
using test_support::RunCli;
using test_support::Snapshot;
using test_support::TempFolder;
using test_support::WriteFile;
namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// No run of this folder takes anywhere near as many file changes; reaching it means the
// hook never fired and the loop would not end.
constexpr long kMaxFaultPoints = 2000;

// A kill keeps whatever the process handed to the kernel, so a memory-backed file system
// shows the same states as a disk, without the waits of a few hundred runs' fsync calls.
fs::path FastTemporaryBase() {
#ifdef _WIN32
  return fs::temp_directory_path();
#endif
  std::error_code error;
  return fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

#ifndef _WIN32
// The exFAT image the sweeps run on when the environment asks for it, made in `area`.
std::unique_ptr<test_support::FuseVolume> ExfatVolumeIfAsked(const fs::path& area) {
  if (std::getenv("KESTRAVUNA_SWEEPS_ON_EXFAT") == nullptr) return nullptr;
  return std::make_unique<test_support::FuseVolume>(test_support::FuseVolume::Kind::Exfat, area,
                                                    64);
}
#endif

// The parameter: whether protect encrypts. Restore tells the containers apart by itself.
class InterruptionTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
#ifndef _WIN32
    if (exfat && !exfat->Mounted()) GTEST_SKIP() << "needs " << exfat->Missing();
#endif
    WriteFile(area / "password", "Kennwort\n");
    MakeFolder(area / "original");
    original = Snapshot(area / "original");
  }

  // A dozen files as users have them: empty, tiny, text, noise, more than one 32 KiB
  // block, umlauts in names (u8: a narrow path is not UTF-8 on Windows), read-only, hidden,
  // and a subfolder.
  static void MakeFolder(const fs::path& folder) {
    WriteFile(folder / "leer", "");
    WriteFile(folder / "eins.txt", "1");
    WriteFile(folder / "brief.txt", "Sehr geehrte Damen und Herren,\nanbei die Unterlagen.\n");
    std::string report;
    for (int i = 0; i < 200; ++i) report += "Zeile " + std::to_string(i) + ": Äpfel und Birnen\n";
    WriteFile(folder / u8"Bericht über Äpfel.txt", report);
    WriteFile(folder / "zufall.bin", test_support::TextOf(test_support::RandomBytes(40'000, 7)));
    WriteFile(folder / "gemischt.bin", test_support::TextOf(test_support::RandomBytes(20'000, 8)) +
                                           std::string(30'000, 'g'));
    WriteFile(folder / "daten.dat", std::string(33'000, 'd'));
    WriteFile(folder / u8"Grüße.md", "# Grüße\n");
    WriteFile(folder / u8"schreibgeschützt.txt", "nur lesen");
    fs::permissions(folder / u8"schreibgeschützt.txt",
                    fs::perms::owner_read | fs::perms::group_read);
    WriteFile(folder / ".versteckt", "versteckt");
    WriteFile(folder / "unter" / "innen.txt", "im Unterordner");
  }

  fs::path Fresh(std::string_view name) {
    const fs::path folder = area / name;
    TempFolder::RemoveEverything(folder);
    fs::copy(area / "original", folder, fs::copy_options::recursive);
    return folder;
  }

  std::vector<std::string> ArgsFor(std::string_view command, const fs::path& folder) const {
    std::vector<std::string> args{std::string(command)};
    if (command == "protect" && GetParam()) args.emplace_back("--encrypt");
    args.insert(args.end(), {"--password-file", (area / "password").string(), folder.string()});
    return args;
  }

  CliOutcome Run(std::string_view command, const fs::path& folder, Fault fault = Fault::None,
                 long at = 0) {
    return RunCli(ArgsFor(command, folder), cache, fault, at);
  }

  // Protects `folder` undisturbed, with the container of this test's kind.
  void Protect(const fs::path& folder, const std::string& point = "protect") {
    const CliOutcome protect = Run("protect", folder);
    ASSERT_EQ(protect.exitCode, 0) << point << ":\n" << protect.output;
    ASSERT_EQ(IsSealedFile(folder / "CHIFF.CRY"), GetParam()) << point << ": the wrong container";
  }

  // Every file below `folder`; after a killed encrypted protect on a file system without unnamed
  // files, less the unfinished container it left under a staging name (".CHIFF.NEU-" and six
  // characters), which stays until the next protect. It must hold nothing in plain.
  Files SnapshotOf(const fs::path& folder, bool afterKilledProtect) const {
    Files files = Snapshot(folder);
    if (!afterKilledProtect || !GetParam() || !OnVolumeWithoutUnnamedFiles()) return files;
    std::erase_if(files, [](const auto& file) {
      const bool staged = file.first.starts_with(".CHIFF.NEU-");
      EXPECT_FALSE(staged && file.second.find("Äpfel und Birnen") != std::string::npos)
          << file.first << " holds a file in plain";
      return staged;
    });
    return files;
  }

  bool OnVolumeWithoutUnnamedFiles() const {
#ifdef _WIN32
    return false;
#else
    return exfat != nullptr;
#endif
  }

  // Restore until no container is left, then check every file and run one more round.
  // `afterKilledProtect`: the run stopped was a protect, killed.
  void RecoverAndCheck(const fs::path& folder, const std::string& point,
                       bool afterKilledProtect = false) {
    for (int attempt = 0; fs::exists(folder / "CHIFF.CRY"); ++attempt) {
      ASSERT_LT(attempt, 2) << point << ": restore does not finish";
      const CliOutcome restore = Run("restore", folder);
      ASSERT_EQ(restore.exitCode, 0) << point << ": restore failed:\n" << restore.output;
    }
    Files now = SnapshotOf(folder, afterKilledProtect);
    for (const auto& [name, contents] : original) {
      ASSERT_EQ(now[name], contents) << point << ": " << name << " lost or damaged";
      now.erase(name);
    }
    for (const auto& [name, contents] : now) {
      // Without a container these are an interrupted run's own output; the next protect
      // clears them away.
      EXPECT_TRUE(name == "CHIFF.TMP" || name == "CHIFF.CRD") << point << ": stray " << name;
    }
    Protect(folder, point + ": protect afterwards");
    if (HasFatalFailure()) return;
    ASSERT_FALSE(fs::exists(folder / "brief.txt")) << point;
    const CliOutcome restore = Run("restore", folder);
    ASSERT_EQ(restore.exitCode, 0) << point << ": restore afterwards:\n" << restore.output;
    // The protect afterwards removed what the stopped one left.
    ASSERT_EQ(Snapshot(folder), original) << point;
  }

  fs::path CopyOf(const fs::path& start) {
    const fs::path folder = area / "run";
    TempFolder::RemoveEverything(folder);
    fs::copy(start, folder, fs::copy_options::recursive);
    return folder;
  }

  // The file changes a sweep interrupts of a run that makes `changes`: every one. (Builds with
  // the failure hook derive encrypted keys at the least cost Argon2id allows, so an encrypted
  // run costs no more than a legacy one.)
  std::vector<long> PointsOf(long changes) const {
    std::vector<long> points;
    for (long at = 1; at <= changes; ++at) points.push_back(at);
    return points;
  }

  // Kills `command` at the sweep's points of its run; returns the number of file changes the
  // run makes.
  long KillAtEveryPoint(std::string_view command, const fs::path& start) {
    const long changes = CountFileChanges(command, start);
    for (const long at : PointsOf(changes)) {
      const fs::path folder = CopyOf(start);
      const std::string point = std::string(command) + " killed at file change " +
                                std::to_string(at) + " of " + std::to_string(changes);
      const CliOutcome outcome = Run(command, folder, Fault::Kill, at);
      EXPECT_TRUE(outcome.killed) << point << ":\n" << outcome.output;
      RecoverAndCheck(folder, point, command == "protect");
      if (HasFatalFailure()) break;
    }
    return changes;
  }

  // Fails each of the sweep's points of the `changes` file changes of `command` in turn.
  void FailAtEveryPoint(std::string_view command, const fs::path& start, long changes) {
    for (const long at : PointsOf(changes)) {
      const fs::path folder = CopyOf(start);
      const std::string point = std::string(command) + " failed at file change " +
                                std::to_string(at) + " of " + std::to_string(changes);
      const CliOutcome outcome = Run(command, folder, Fault::Fail, at);
      EXPECT_FALSE(outcome.killed) << point;
      RecoverAndCheck(folder, point);
      if (HasFatalFailure()) break;
    }
  }

  // The number of file changes of an undisturbed run: the first kill point that is never
  // reached, found by bisection.
  long CountFileChanges(std::string_view command, const fs::path& start) {
    long reached = 0;
    long missed = kMaxFaultPoints;
    while (missed - reached > 1) {
      const long at = (reached + missed) / 2;
      (Run(command, CopyOf(start), Fault::Kill, at).killed ? reached : missed) = at;
    }
    return reached;
  }

  fs::path Protected() {
    const fs::path folder = Fresh("protected");
    Protect(folder);
    return folder;
  }

#ifndef _WIN32
  TempFolder imageArea;
  std::unique_ptr<test_support::FuseVolume> exfat = ExfatVolumeIfAsked(imageArea.path());
  TempFolder area{exfat && exfat->Mounted() ? exfat->MountPoint() : FastTemporaryBase()};
  // The private cache stays on a file system that keeps modes: a run refuses one open to all.
  fs::path cache = (exfat ? imageArea.path() : area.path()) / "cache";
#else
  TempFolder area{FastTemporaryBase()};
  fs::path cache = area / "cache";
#endif
  Files original;
};

TEST_P(InterruptionTest, ProtectKilledAtEveryFileChangeLosesNothing) {
  const long changes = KillAtEveryPoint("protect", Fresh("start"));
  std::printf("protect killed at %zu of its %ld file changes\n", PointsOf(changes).size(), changes);
  // The encrypted protect writes no plain archive, and so makes fewer file changes.
  EXPECT_GT(changes, GetParam() ? 15 : 20);
}

TEST_P(InterruptionTest, RestoreKilledAtEveryFileChangeLosesNothing) {
  const long changes = KillAtEveryPoint("restore", Protected());
  std::printf("restore killed at %zu of its %ld file changes\n", PointsOf(changes).size(), changes);
  EXPECT_GT(changes, 20);
}

// Protect compresses on one thread while a second decodes the container behind it; restore
// decodes the container's code bits on one thread while the other writes the files. Killed at
// file changes that fall while both threads work, well into the output of the run, neither
// loses anything.
TEST_P(InterruptionTest, KilledWhileBothThreadsWorkNothingIsLost) {
  const fs::path start = Fresh("start");
  // About 1.5 MB of container: dozens of writes while both threads work.
  WriteFile(start / "gross.bin", test_support::TextOf(test_support::RandomBytes(1'000'000, 9)) +
                                     std::string(1'000'000, 'w'));
  original = Snapshot(start);
  Protect(CopyOf(start));
  if (HasFatalFailure()) return;
  const fs::path protectedStart = area / "protected";
  TempFolder::RemoveEverything(protectedStart);
  fs::rename(area / "run", protectedStart);

  if (GetParam()) {
    // The encrypted protect writes its container without a name to measure, and nearly all its
    // file changes are writes of the container while the check decodes behind them.
    const long protectChanges = CountFileChanges("protect", start);
    ASSERT_GT(protectChanges, 15);
    for (const long percent : {30, 45, 60, 75}) {
      const long at = protectChanges * percent / 100;
      const fs::path folder = CopyOf(start);
      ASSERT_TRUE(Run("protect", folder, Fault::Kill, at).killed);
      RecoverAndCheck(folder,
                      "protect killed at file change " + std::to_string(at) + " of " +
                          std::to_string(protectChanges),
                      true);
      if (HasFatalFailure()) return;
    }
  }
  // The legacy protect: killed as its CHIFF.TMP passes 256, 384, 512 and 640 KiB, while the
  // compressor writes and the check decodes behind it.
  constexpr std::uintmax_t kWellUnderWay = 256 * 1024;
  constexpr std::uintmax_t kApart = 128 * 1024;
  std::uintmax_t next = kWellUnderWay;
  int pointsWhileBothWork = GetParam() ? 4 : 0;
  for (long at = 1; at < kMaxFaultPoints && pointsWhileBothWork < 4; ++at) {
    const fs::path folder = CopyOf(start);
    const CliOutcome outcome = Run("protect", folder, Fault::Kill, at);
    ASSERT_TRUE(outcome.killed) << "protect finished before its output grew:\n" << outcome.output;
    std::error_code missing;
    const std::uintmax_t size = fs::file_size(folder / "CHIFF.TMP", missing);
    if (missing || size < next) continue;
    ++pointsWhileBothWork;
    next += kApart;
    RecoverAndCheck(folder,
                    "protect killed at file change " + std::to_string(at) + " with " +
                        std::to_string(size) + " bytes written",
                    true);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(pointsWhileBothWork, 4);

  // Restore: its staged files have no names to measure, but nearly all its file changes are
  // writes of decoded bytes, so the middle of its run falls while both decoder threads work.
  const long restoreChanges = CountFileChanges("restore", protectedStart);
  ASSERT_GT(restoreChanges, 40);
  for (const long percent : {30, 45, 60, 75}) {
    const long at = restoreChanges * percent / 100;
    const fs::path folder = CopyOf(protectedStart);
    const CliOutcome outcome = Run("restore", folder, Fault::Kill, at);
    ASSERT_TRUE(outcome.killed) << "restore finished before file change " << at;
    RecoverAndCheck(folder, "restore killed at file change " + std::to_string(at) + " of " +
                                std::to_string(restoreChanges));
    if (HasFatalFailure()) return;
  }
}

TEST_P(InterruptionTest, ProtectAndRestoreWithAFailingFileChangeLoseNothing) {
  const fs::path plain = Fresh("start");
  const long protectChanges = CountFileChanges("protect", plain);
  FailAtEveryPoint("protect", plain, protectChanges);
  const fs::path protectedFolder = Protected();
  const long restoreChanges = CountFileChanges("restore", protectedFolder);
  FailAtEveryPoint("restore", protectedFolder, restoreChanges);
  std::printf("failed file changes: %zu of protect's %ld, %zu of restore's %ld\n",
              PointsOf(protectChanges).size(), protectChanges, PointsOf(restoreChanges).size(),
              restoreChanges);
  EXPECT_GT(protectChanges, GetParam() ? 15 : 20);
  EXPECT_GT(restoreChanges, 20);
}

// A disk that stays full: the failing change and the next ones fail, so the run's own clean-up
// after the failure (the compressor removing its output, the run removing what it made) meets a
// refusal as well. Whatever is left, the next runs must recognise and clear.
// Three in a row reach the run's own removal of the compressor's output too: a protect that
// could not write its CHIFF.TMP must still leave the folder as it found it.
TEST_P(InterruptionTest, ProtectAndRestoreWithFailingFileChangesInARowLoseNothing) {
  const fs::path plain = Fresh("start");
  const long protectChanges = CountFileChanges("protect", plain);
  const fs::path protectedFolder = Protected();
  const long restoreChanges = CountFileChanges("restore", protectedFolder);
  int outputWriteFailures = 0;
  for (const char* inARow : {"2", "3"}) {
    SCOPED_TRACE(std::string(inARow) + " failing file changes in a row");
    const test_support::ScopedEnvironment failing("KESTRAVUNA_FAILING_FILE_OPS", inARow);
    for (const long at : PointsOf(protectChanges)) {
      const fs::path folder = CopyOf(plain);
      const std::string point = "protect failed at file change " + std::to_string(at);
      const CliOutcome outcome = Run("protect", folder, Fault::Fail, at);
      if (outcome.err.find("Fehler beim Schreiben der Zieldatei") != std::string::npos) {
        ++outputWriteFailures;
        EXPECT_EQ(Snapshot(folder), original) << point << ":\n" << outcome.output;
      }
      RecoverAndCheck(folder, point);
      if (HasFatalFailure()) return;
    }
    FailAtEveryPoint("restore", protectedFolder, restoreChanges);
    if (HasFatalFailure()) return;
  }
  // Only the legacy protect writes a CHIFF.TMP.
  EXPECT_EQ(outputWriteFailures > 0, !GetParam());
}

#ifndef _WIN32
// Ctrl-C, SIGTERM or SIGHUP while a run is held at one of its file changes, for every change
// of the run: it either stops with the folder exactly as it was, or, when the signal came once
// it had begun to delete or to place files, finishes; never anything in between.
TEST_P(InterruptionTest, StoppedBySignalAtEveryFileChangeLeavesTheFolderWholeOrDone) {
  constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
  for (const std::string_view command : {"protect", "restore"}) {
    const bool protect = command == "protect";
    const fs::path start = protect ? Fresh("start") : Protected();
    const Files before = Snapshot(start);
    const long changes = CountFileChanges(command, start);
    int stopped = 0;
    int finished = 0;
    for (long at = 1; at <= changes; ++at) {
      const int signal = kStopSignals[at % 3];
      const std::string point = std::string(command) + " given signal " + std::to_string(signal) +
                                " at file change " + std::to_string(at) + " of " +
                                std::to_string(changes);
      const fs::path folder = CopyOf(start);
      const fs::path hold = area / "angehalten";
      std::optional<test_support::CliRun> run;
      {
        const test_support::HoldAt holdAt(at, hold);
        run = test_support::StartCli(ArgsFor(command, folder), cache);
      }
      ASSERT_TRUE(test_support::WaitUntilHeld(hold, std::chrono::seconds(60)))
          << point << ": never held";
      ASSERT_EQ(::kill(run->process, signal), 0);
      fs::remove(hold);
      const CliOutcome outcome = test_support::FinishCli(*run);
      if (outcome.exitCode == 128 + signal) {
        ++stopped;
        EXPECT_NE(outcome.err.find("Abgebrochen. Es wurde nichts verändert."), std::string::npos)
            << point << ":\n"
            << outcome.output;
        ASSERT_EQ(Snapshot(folder), before) << point << ": the folder changed";
      } else {
        ++finished;
        // Whether the note that the stop came too late is there depends on when the handler
        // ran: the signal may be handled only once the run is past its last look (under
        // ThreadSanitizer, which defers signals, it often is).
        ASSERT_EQ(outcome.exitCode, 0) << point << ":\n" << outcome.output;
        if (protect) {
          ASSERT_TRUE(fs::exists(folder / "CHIFF.CRY")) << point;
          ASSERT_FALSE(fs::exists(folder / "brief.txt")) << point;
          RecoverAndCheck(folder, point);
        } else {
          ASSERT_EQ(Snapshot(folder), original) << point;
        }
      }
      if (HasFatalFailure()) return;
    }
    std::printf("%s: stopped at %d, finished at %d of %ld file changes\n",
                std::string(command).c_str(), stopped, finished, changes);
    // The sweep reaches both sides of the point from which a run finishes.
    EXPECT_GT(stopped, 0) << command;
    EXPECT_GT(finished, 0) << command;
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(Containers, InterruptionTest, testing::Bool(),
                         test_support::ContainerKindName);

}  // namespace
}  // namespace kestravuna
