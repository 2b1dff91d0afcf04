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
  CliOutcome Cli(const std::vector<std::string>& args) { return RunCli(args, area / "cache"); }
  CliOutcome Restore(const fs::path& folder) {
    return Cli({"restore", "--password-file", (area / "passwort").string(), folder.string()});
  }

  TempFolder area;
};

TEST_P(VolumeNamesTest, EveryFileComesBackUnderTheReportedName) {
  const Volume& volume = GetParam();
  const fs::path plain = area / "ordner";
  for (const std::string& name : kFiles)
    WriteFile(plain / platform::PathFromUtf8(name), name + name);
  WriteFile(area / "passwort", "Kennwort\n");
  const CliOutcome protect =
      Cli({"protect", "--password-file", (area / "passwort").string(), plain.string()});
  ASSERT_EQ(protect.exitCode, 0) << protect.output;

  std::optional<FuseVolume> mounted;
  fs::path target = plain;
  if (volume.kind) {
    mounted.emplace(*volume.kind, area.path());
    if (!mounted->Mounted()) GTEST_SKIP() << "needs " << mounted->Missing();
    target = mounted->MountPoint() / "ordner";
    fs::create_directory(target);
    for (const char* name : {"CHIFF.CRY", "CHIFF.CRD"}) {
      fs::copy_file(plain / name, target / name);
      fs::copy_file(plain / name, area / name);
    }
  } else {
    for (const char* name : {"CHIFF.CRY", "CHIFF.CRD"}) fs::copy_file(plain / name, area / name);
  }

  std::map<std::string, std::string> firstSubstitutes;
  // The second restore meets every file in place, as a restore run again after a stop would.
  for (const int attempt : {1, 2}) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    if (attempt == 2) {
      for (const char* name : {"CHIFF.CRY", "CHIFF.CRD"}) fs::copy_file(area / name, target / name);
    }
    const CliOutcome restore = Restore(target);
    const bool renames = !volume.refused.empty() || volume.foldsCase;
    EXPECT_EQ(restore.exitCode, renames ? 1 : 0) << restore.output;

    const std::map<std::string, std::string> substitutes = ReportedSubstitutes(restore.output);
    std::set<std::string> renamed;
    for (const auto& [name, stored] : substitutes) renamed.insert(name);
    std::set<std::string> expected = volume.refused;
    // Of two names the volume takes for one, one keeps it, whichever the archive has first.
    if (volume.foldsCase) expected.insert(renamed.contains("a.txt") ? "a.txt" : "A.TXT");
    EXPECT_EQ(renamed, expected) << restore.output;
    if (attempt == 1) firstSubstitutes = substitutes;
    EXPECT_EQ(substitutes, firstSubstitutes);

    for (const std::string& name : kFiles) {
      const auto substitute = substitutes.find(name);
      const std::string stored = substitute == substitutes.end() ? name : substitute->second;
      EXPECT_EQ(ReadFile(target / platform::PathFromUtf8(stored)), name + name) << name;
    }
    // Nothing beside them: no copy kept as changed, no container, no scratch folder.
    EXPECT_EQ(EntryCount(target), kFiles.size()) << restore.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeNamesTest, testing::ValuesIn(kVolumes),
                         [](const testing::TestParamInfo<Volume>& volume) {
                           return std::string(volume.param.label);
                         });

}  // namespace
}  // namespace kestravuna
