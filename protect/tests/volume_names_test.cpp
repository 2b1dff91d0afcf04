// Restores onto file systems whose rules for names are not Linux's: exFAT (through exfat-fuse,
// which refuses Windows' forbidden characters and folds case, umlauts included) and NTFS through
// ntfs-3g with Windows' names (which refuses those characters, device names and a trailing dot or
// blank). A folder protected on the temporary directory's file system is restored there: every
// file comes back, the ones the volume cannot hold under the substitute names the run reports,
// the restore ends with 1, and a second restore of the same container agrees with the first.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "test_support/cli_runner.h"
#include "test_support/fuse_volume.h"
#include "test_support/temp_folder.h"

namespace kestravuna {
namespace {

using test_support::CliOutcome;
using test_support::Fault;
using test_support::FuseVolume;
using test_support::ReadFile;
using test_support::RunCli;
using test_support::TempFolder;
using test_support::WriteFile;
namespace fs = std::filesystem;

struct Volume {
  const char* label;
  std::optional<FuseVolume::Kind> kind;  // none: the temporary directory's own file system
  std::set<std::string> refused;         // the names of kFiles the volume cannot hold
  bool foldsCase;                        // "a.txt" and "A.TXT" are one name there
};

// The label alone names a case in the test's output.
void PrintTo(const Volume& volume, std::ostream* out) { *out << volume.label; }

const Volume kVolumes[] = {
    {"Ext4", std::nullopt, {}, false},
    {"Exfat", FuseVolume::Kind::Exfat, {"a:b.txt", "frage?.txt", "chiff.crd"}, true},
    {"Ntfs",
     FuseVolume::Kind::Ntfs,
     {"a:b.txt", "frage?.txt", "CON", "nul.txt", "aux", "name.", "name "},
     false},
};

// Each file's contents are its name, twice, so no two are alike. "chiff.crd" is the password
// record's name where case does not count.
const std::vector<std::string> kFiles = {
    "Ärger über Öl.txt", "a.txt", "A.TXT", "a:b.txt", "frage?.txt", "CON",
    "nul.txt",           "aux",   "name.", "name ",   "chiff.crd",
};

// The "name → stored name" lines of the restore's report, which follow its box's first line.
std::map<std::string, std::string> ReportedSubstitutes(const std::string& output) {
  static const std::string kBox = "Unter anderem Namen wiederhergestellt: ";
  static const std::string kArrow = " → ";
  std::map<std::string, std::string> substitutes;
  const std::size_t box = output.find(kBox);
  if (box == std::string::npos) return substitutes;
  std::size_t start = output.find('\n', box) + 1;
  while (start > 0 && start < output.size()) {
    const std::size_t end = std::min(output.find('\n', start), output.size());
    const std::string line = output.substr(start, end - start);
    const std::size_t arrow = line.find(kArrow);
    if (arrow == std::string::npos || line.starts_with("Wiederhergestellt: ")) break;
    substitutes[line.substr(0, arrow)] = line.substr(arrow + kArrow.size());
    start = end + 1;
  }
  return substitutes;
}

std::size_t EntryCount(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class VolumeNamesTest : public testing::TestWithParam<Volume> {
 protected:
  // Protects kFiles on the temporary directory's file system and puts the container and the
  // record into the folder under test, keeping a copy of both. Skips where the volume cannot be
  // mounted.
  void SetUp() override {
    for (const std::string& name : kFiles) {
      WriteFile(plain / platform::PathFromUtf8(name), name + name);
    }
    WriteFile(area / "passwort", "Kennwort\n");
    const CliOutcome protect = Cli({"protect", "--password-file", Password(), plain.string()});
    ASSERT_EQ(protect.exitCode, 0) << protect.output;
    for (const char* name : {"CHIFF.CRY", "CHIFF.CRD"}) fs::copy_file(plain / name, area / name);
    target = plain;
    if (const std::optional<FuseVolume::Kind> kind = GetParam().kind) {
      mounted.emplace(*kind, area.path());
      if (!mounted->Mounted()) GTEST_SKIP() << "needs " << mounted->Missing();
      target = mounted->MountPoint() / "ordner";
      fs::create_directory(target);
      PutContainerBack();
    }
  }

  std::string Password() const { return (area / "passwort").string(); }
  CliOutcome Cli(const std::vector<std::string>& args, Fault fault = Fault::None, long at = 0) {
    return RunCli(args, area / "cache", fault, at);
  }
  CliOutcome Restore(Fault fault = Fault::None, long at = 0) {
    return Cli({"restore", "--password-file", Password(), target.string()}, fault, at);
  }
  void PutContainerBack() {
    for (const char* name : {"CHIFF.CRY", "CHIFF.CRD"}) {
      fs::copy_file(area / name, target / name, fs::copy_options::overwrite_existing);
    }
  }
  // The folder under test as it was before the first restore: the container and record alone.
  void StartAgain() {
    for (const auto& entry : fs::directory_iterator(target)) fs::remove_all(entry.path());
    PutContainerBack();
  }
  bool Renames() const { return !GetParam().refused.empty() || GetParam().foldsCase; }

  // What a restore reported as renamed, checked to be the names this volume cannot hold.
  std::map<std::string, std::string> CheckedSubstitutes(const CliOutcome& restore) {
    const std::map<std::string, std::string> substitutes = ReportedSubstitutes(restore.output);
    std::set<std::string> renamed;
    for (const auto& [name, stored] : substitutes) renamed.insert(name);
    std::set<std::string> expected = GetParam().refused;
    // Of two names the volume takes for one, one keeps it, whichever the archive has first.
    if (GetParam().foldsCase) expected.insert(renamed.contains("a.txt") ? "a.txt" : "A.TXT");
    EXPECT_EQ(renamed, expected) << restore.output;
    return substitutes;
  }

  // Every file under its name or substitute, and nothing beside them: no copy kept as changed,
  // no container, no scratch folder; a record only where `recordMayStay` (a run stopped
  // between removing the container and the record).
  void ExpectEveryFile(const std::map<std::string, std::string>& substitutes,
                       bool recordMayStay = false) {
    for (const std::string& name : kFiles) {
      const auto substitute = substitutes.find(name);
      const std::string stored = substitute == substitutes.end() ? name : substitute->second;
      EXPECT_EQ(ReadFile(target / platform::PathFromUtf8(stored)), name + name) << name;
    }
    const bool recordStayed = recordMayStay && fs::exists(target / "CHIFF.CRD");
    EXPECT_EQ(EntryCount(target), kFiles.size() + (recordStayed ? 1 : 0));
  }

  TempFolder area;
  fs::path plain = area / "ordner";
  std::optional<FuseVolume> mounted;
  fs::path target;  // the folder restored
};

TEST_P(VolumeNamesTest, EveryFileComesBackUnderTheReportedName) {
  const CliOutcome restore = Restore();
  EXPECT_EQ(restore.exitCode, Renames() ? 1 : 0) << restore.output;
  const std::map<std::string, std::string> substitutes = CheckedSubstitutes(restore);
  ExpectEveryFile(substitutes);

  // Restored again over what it placed, as a restore run again after a stop would be: the same
  // names, every file found in place.
  PutContainerBack();
  const CliOutcome again = Restore();
  EXPECT_EQ(again.exitCode, Renames() ? 1 : 0) << again.output;
  EXPECT_EQ(ReportedSubstitutes(again.output), substitutes);
  ExpectEveryFile(substitutes);
}

#ifdef KESTRAVUNA_FAULT_INJECTION
// A restore killed while its files take their names, or while it removes its own files: the
// next restore finishes it under the same names, and takes none of the files placed already for
// a file changed since. Killed at each of its last 45 file changes, which is where a restore of
// these files places them, sets their attributes, flushes them and removes its own files.
TEST_P(VolumeNamesTest, ARestoreKilledWhileItPlacesTheFilesIsFinishedByTheNext) {
  const std::map<std::string, std::string> substitutes = CheckedSubstitutes(Restore());
  // The number of file changes of an undisturbed restore: the first kill point never reached.
  long reached = 0;
  long missed = 2000;
  while (missed - reached > 1) {
    const long at = (reached + missed) / 2;
    StartAgain();
    (Restore(Fault::Kill, at).killed ? reached : missed) = at;
  }
  ASSERT_GT(reached, 45);
  for (long at = reached - 44; at <= reached; ++at) {
    SCOPED_TRACE("killed at file change " + std::to_string(at) + " of " + std::to_string(reached));
    StartAgain();
    ASSERT_TRUE(Restore(Fault::Kill, at).killed);
    if (fs::exists(target / "CHIFF.CRY")) {
      const CliOutcome again = Restore();
      EXPECT_EQ(again.exitCode, Renames() ? 1 : 0) << again.output;
      EXPECT_EQ(ReportedSubstitutes(again.output), substitutes);
    }
    ExpectEveryFile(substitutes, true);
    if (HasFailure()) break;
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeNamesTest, testing::ValuesIn(kVolumes),
                         [](const testing::TestParamInfo<Volume>& volume) {
                           return std::string(volume.param.label);
                         });

}  // namespace
}  // namespace kestravuna
