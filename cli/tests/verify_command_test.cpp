// kestravuna-cli verify as a user runs it on protected folders, sound and damaged: its answer,
// its exit status, and that it leaves every byte and time stamp of the folder as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/folder_lock.h"
#include "test_support/cli_runner.h"
#include "test_support/ordinary_user.h"
#include "test_support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using kestravuna::test_support::CliOutcome;
using kestravuna::test_support::GiveToOrdinaryUser;
using kestravuna::test_support::ReadFile;
using kestravuna::test_support::RunCli;
using kestravuna::test_support::RunningAsRoot;
using kestravuna::test_support::TempFolder;
using kestravuna::test_support::WriteFile;

// Contents, modification and change times and mode of the folder and of every entry below it.
using EntryState = std::tuple<std::string, std::int64_t, std::int64_t, mode_t>;
std::map<std::string, EntryState> StateOf(const fs::path& folder) {
  std::map<std::string, EntryState> state;
  const auto take = [&state](const fs::path& path, const std::string& name) {
    struct stat status {};
    lstat(path.c_str(), &status);
    const auto ns = [](const timespec& time) {
      return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
    };
    state[name] = {S_ISREG(status.st_mode) ? ReadFile(path) : std::string(), ns(status.st_mtim),
                   ns(status.st_ctim), status.st_mode};
  };
  take(folder, ".");
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    take(entry.path(), fs::relative(entry.path(), folder).string());
  }
  return state;
}

void FlipByte(const fs::path& file, std::int64_t offset) {
  std::string bytes = ReadFile(file);
  bytes[static_cast<std::size_t>(offset)] ^= 0x5A;
  WriteFile(file, bytes);
}

// Public: the cases of a table make their folders through it.
class VerifyCommandTest : public ::testing::Test {
 public:
  VerifyCommandTest() {
    fs::permissions(area_.path(), fs::perms(0755));
    WriteFile(area_ / "richtig", "Kennwort\n");
    WriteFile(area_ / "falsch", "Kennwörter\n");
    WriteFile(area_ / "anderes", "Anderes\n");
    for (const char* name : {"richtig", "falsch", "anderes"}) {
      fs::permissions(area_ / name, fs::perms(0644));
    }
  }

  // A protected folder of text and data in mode `mode`, with the password `passwordFile`;
  // made once, then shared by the cases that do not change it.
  fs::path Protected(std::string_view name, std::string_view mode = "good",
                     std::string_view passwordFile = "richtig") {
    const fs::path folder = area_ / name;
    if (fs::exists(folder / "CHIFF.CRY")) return folder;
    std::string text;
    for (int line = 0; line < 30000; ++line) text += "Zeile " + std::to_string(line) + ": Grüße\n";
    WriteFile(folder / "brief.txt", text);
    WriteFile(folder / "daten.bin",
              kestravuna::test_support::TextOf(kestravuna::test_support::RandomBytes(60'000, 5)));
    WriteFile(folder / "leer", "");
    const CliOutcome protect = Cli({"protect", "--mode", std::string(mode), "--password-file",
                                    (area_ / passwordFile).string(), folder.string()});
    EXPECT_EQ(protect.exitCode, 0) << protect.output;
    return folder;
  }

  CliOutcome Cli(const std::vector<std::string>& args, bool asOrdinaryUser = false) {
    return RunCli(args, area_ / "cache", kestravuna::test_support::Fault::None, 0, {},
                  asOrdinaryUser);
  }

  TempFolder area_;
};

// Every damage a restore would stumble over is named, with exit 1; a sound folder and the
// right password give exit 0. Whatever the answer, the folder is left exactly as it was.
TEST_F(VerifyCommandTest, FindsEveryDamageAndChangesNothing) {
  const std::string right = (area_ / "richtig").string();
  const std::string wrong = (area_ / "falsch").string();
  struct Case {
    std::string name;
    std::function<fs::path(VerifyCommandTest&)> folder;  // made for the case
    std::vector<std::string> options;                    // before the folder
    int exitCode;
    std::string answer;  // a line standard error holds
  };
  const auto sound = [](VerifyCommandTest& t) { return t.Protected("heil"); };
  const Case cases[] = {
      {"sound", sound, {}, 0, "In Ordnung: 3 Dateien, "},
      {"right password", sound, {"--password-file", right}, 0, "; das Passwort ist richtig\n"},
      // The stored password is a part of the entered one, but not the other way round.
      {"wrong password", sound, {"--password-file", wrong}, 1, "Das Passwort ist falsch"},
      {"fast container",
       [](VerifyCommandTest& t) { return t.Protected("schnell", "fast"); },
       {},
       0,
       "In Ordnung: 3 Dateien, "},
      {"cut container",
       [](VerifyCommandTest& t) {
         const fs::path folder = t.Protected("abgeschnitten");
         fs::resize_file(folder / "CHIFF.CRY", fs::file_size(folder / "CHIFF.CRY") - 100);
         return folder;
       },
       {},
       1,
       "Beschädigt: Die komprimierten Daten sind beschädigt oder abgeschnitten"},
      {"cut fast container",
       [](VerifyCommandTest& t) {
         const fs::path folder = t.Protected("schnell-abgeschnitten", "fast");
         fs::resize_file(folder / "CHIFF.CRY", fs::file_size(folder / "CHIFF.CRY") - 1);
         return folder;
       },
       {},
       1,
       "Beschädigt: Die komprimierten Daten sind beschädigt oder abgeschnitten"},
      // The archive's header is the first thing coded: a changed byte there changes it.
      {"byte flipped at the start of the code",
       [](VerifyCommandTest& t) {
         const fs::path folder = t.Protected("kopf");
         FlipByte(folder / "CHIFF.CRY", 9);
         return folder;
       },
       {},
       1,
       "Beschädigt: "},
      {"bytes behind the container",
       [](VerifyCommandTest& t) {
         const fs::path folder = t.Protected("angehängt");
         WriteFile(folder / "CHIFF.CRY", ReadFile(folder / "CHIFF.CRY") + "xyz");
         return folder;
       },
       {},
       1,
       "Sie enden 3 Bytes vor dem Ende des Containers."},
      // A record holds nothing of its folder: another folder's record is found out by the
      // password it does not hold.
      {"record of another folder",
       [](VerifyCommandTest& t) {
         const fs::path folder = t.Protected("vertauscht");
         const fs::path other = t.Protected("anderer", "good", "anderes");
         fs::copy_file(other / "CHIFF.CRD", folder / "CHIFF.CRD",
                       fs::copy_options::overwrite_existing);
         return folder;
       },
       {"--password-file", right},
       1,
       "Das Passwort ist falsch"},
      {"record missing",
       [](VerifyCommandTest& t) {
         const fs::path folder = t.Protected("ohne-satz");
         fs::remove(folder / "CHIFF.CRD");
         return folder;
       },
       {},
       1,
       "Beschädigt: Der Passwort-Datensatz CHIFF.CRD fehlt"},
      {"record damaged",
       [](VerifyCommandTest& t) {
         const fs::path folder = t.Protected("satz-kaputt");
         FlipByte(folder / "CHIFF.CRD", 3);
         return folder;
       },
       {},
       1,
       "Beschädigt: Der Passwort-Datensatz CHIFF.CRD ist beschädigt."},
      // What a protect stopped after packing leaves: the plain archive beside every file.
      {"plain archive of a stopped protect",
       [](VerifyCommandTest& t) {
         WriteFile(t.area_ / "gestoppt" / "brief.txt", "Hallo");
         const CliOutcome pack = t.Cli({"pack", (t.area_ / "gestoppt").string(),
                                        (t.area_ / "gestoppt" / "CHIFF.CRY").string()});
         EXPECT_EQ(pack.exitCode, 0) << pack.output;
         return t.area_ / "gestoppt";
       },
       {},
       1,
       "Der Ordner ist nicht geschützt: CHIFF.CRY ist der Rest eines abgebrochenen Laufs"},
      {"not protected",
       [](VerifyCommandTest& t) {
         WriteFile(t.area_ / "offen" / "brief.txt", "Hallo");
         return t.area_ / "offen";
       },
       {},
       1,
       "Der Ordner ist nicht geschützt: Er enthält kein CHIFF.CRY.\n"},
  };
  for (const Case& c : cases) {
    const fs::path folder = c.folder(*this);
    const auto before = StateOf(folder);
    std::vector<std::string> args = {"verify"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(folder.string());
    const CliOutcome outcome = Cli(args);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << "\n" << outcome.output;
    EXPECT_NE(outcome.err.find(c.answer), std::string::npos) << c.name << "\n" << outcome.err;
    EXPECT_EQ(outcome.out, "") << c.name;
    EXPECT_EQ(StateOf(folder), before) << c.name;
  }
}

// The container has no checksum: a changed byte is found where the code loses its step, the
// sizes stop adding up or the directory breaks, but a changed literal or the plain low bits of
// a match position decode to other contents without a trace. Of bytes changed all over the
// body, most must be found; the fixture and the places are fixed, so the count is too.
TEST_F(VerifyCommandTest, MostChangedBytesInsideTheCompressedDataAreFound) {
  const fs::path folder = Protected("mitte");
  const fs::path container = area_ / "kopie.cry";
  const std::string original = ReadFile(folder / "CHIFF.CRY");
  constexpr int kChanges = 60;
  int found = 0;
  for (int i = 0; i < kChanges; ++i) {
    std::string changed = original;
    changed[8 + (changed.size() - 8) * static_cast<std::size_t>(i) / kChanges] ^= 0x5A;
    WriteFile(container, changed);
    const CliOutcome outcome = Cli({"verify", container.string()});
    if (outcome.exitCode == 1 && outcome.err.starts_with("Beschädigt: ")) ++found;
  }
  // 49 of 60 today; without the check that the code ends with the container, 40.
  EXPECT_GE(found, kChanges * 3 / 4) << found << " of " << kChanges << " found";
}

// A container by itself, without record; a password needs the folder.
TEST_F(VerifyCommandTest, ContainerByItself) {
  const fs::path folder = Protected("ordner");
  const std::string container = (folder / "CHIFF.CRY").string();
  const CliOutcome sound = Cli({"verify", container});
  EXPECT_EQ(sound.exitCode, 0) << sound.output;
  EXPECT_NE(sound.err.find("In Ordnung: 3 Dateien, "), std::string::npos) << sound.err;

  WriteFile(area_ / "fremd.bin", "kein Container, kein Archiv");
  const CliOutcome foreign = Cli({"verify", (area_ / "fremd.bin").string()});
  EXPECT_EQ(foreign.exitCode, 1);
  EXPECT_NE(foreign.err.find("fremd.bin ist weder ein Container noch ein Archiv"),
            std::string::npos)
      << foreign.err;

  const CliOutcome password =
      Cli({"verify", "--password-file", (area_ / "richtig").string(), container});
  EXPECT_EQ(password.exitCode, 2) << password.output;
}

// A folder the user may only read is checked all the same, and stays as it was.
TEST_F(VerifyCommandTest, ReadOnlyFolder) {
  const fs::path folder = Protected("nur-lesen");
  if (RunningAsRoot()) {
    fs::create_directories(area_ / "cache");
    for (const fs::path& path : {folder, folder / "CHIFF.CRY", folder / "CHIFF.CRD",
                                 area_ / "cache", area_ / "cache" / "kestravuna"}) {
      GiveToOrdinaryUser(path);
    }
  }
  for (const char* file : {"CHIFF.CRY", "CHIFF.CRD"}) {
    fs::permissions(folder / file, fs::perms(0400));
  }
  fs::permissions(folder, fs::perms(0500));
  const auto before = StateOf(folder);
  const CliOutcome outcome =
      Cli({"verify", "--password-file", (area_ / "richtig").string(), folder.string()},
          RunningAsRoot());
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_NE(outcome.err.find("das Passwort ist richtig"), std::string::npos) << outcome.err;
  EXPECT_EQ(StateOf(folder), before);
}

// While a run holds the folder, verify does not look at half-written files.
TEST_F(VerifyCommandTest, FolderOfARunningRunIsRefused) {
  const fs::path folder = Protected("besetzt");
  const auto lock = kestravuna::platform::FolderLock::TryLock(folder);
  ASSERT_TRUE(lock.has_value());
  const CliOutcome outcome = Cli({"verify", folder.string()});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_NE(outcome.err.find("von einem anderen Kestravuna-Vorgang bearbeitet"), std::string::npos)
      << outcome.err;
}

// verify --password-file - takes the first line of standard input; --password asks at the
// terminal, and without one there is nothing to check the folder with.
TEST_F(VerifyCommandTest, PasswordFromStandardInput) {
  const fs::path folder = Protected("eingabe");
  const struct {
    std::vector<std::string> options;
    std::string input;
    int exitCode;
  } cases[] = {{{"--password-file", "-"}, "Kennwort\n", 0},
               {{"--password-file", "-"}, "Kennw\n", 1},
               {{"--password"}, "Kennwort\n", 2}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"verify"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(folder.string());
    const CliOutcome outcome =
        RunCli(args, area_ / "cache", kestravuna::test_support::Fault::None, 0, c.input);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.options[0] << c.input << outcome.output;
  }
}

}  // namespace
