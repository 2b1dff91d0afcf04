// What list, scan and verify print about a container, for a user and for a script: the kind of
// the file, the directory of an encrypted container read with its password, names with control
// characters escaped, "--" before names that begin with "-", and --json read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/tests/json_reader.h"
#include "test_support/cli_runner.h"
#include "test_support/temp_folder.h"

namespace kestravuna {
namespace {

using test_support::CliOutcome;
using test_support::JsonReader;
using test_support::JsonValue;
using test_support::RunCli;
using test_support::TempFolder;
using test_support::WriteFile;
namespace fs = std::filesystem;

// A name that would retitle the terminal and one that would forge a line of its own.
const std::string kTitleName = "a\x1B]0;Titel\x07.txt";
const std::string kLineName = "zeile\nGeschützt: 0 Dateien.txt";
const std::string kTitleShown = "a\\x1B]0;Titel\\x07.txt";
const std::string kLineShown = "zeile\\x0AGeschützt: 0 Dateien.txt";

class NamesAndJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(folder / kTitleName, "1234");
    WriteFile(folder / kLineName, "56");
    WriteFile(area / "passwort", "Kennwort\n");
    WriteFile(area / "falsch", "Kennwart\n");
  }

  CliOutcome Cli(const std::vector<std::string>& args) { return RunCli(args, area / "cache"); }
  CliOutcome Protect(bool encrypt) {
    std::vector<std::string> args = {"protect", "--verbose", "--password-file", PasswordFile()};
    if (encrypt) args.push_back("--encrypt");
    args.push_back(folder.string());
    return Cli(args);
  }
  std::string PasswordFile() const { return (area / "passwort").string(); }
  std::string Container() const { return (folder / "CHIFF.CRY").string(); }

  TempFolder area;
  fs::path folder = area / "ordner";
};

// No byte a terminal acts on, other than the line ends of the lines themselves.
bool HasNoControlBytes(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\n') || byte == 0x7F;
  });
}

TEST_F(NamesAndJsonTest, ListSaysWhatAFileIsAndReadsAnEncryptedOneWithItsPassword) {
  const CliOutcome protect = Protect(true);
  ASSERT_EQ(protect.exitCode, 0) << protect.output;
  const struct {
    std::vector<std::string> options;
    int exitCode;
    std::vector<std::string> printed;  // each in the output (the files come in folder order)
  } cases[] = {
      {{}, 3, {"CHIFF.CRY: verschlüsselter Container: mit --password lesbar\n"}},
      {{"--password-file", (area / "falsch").string()}, 1, {"Das Passwort ist falsch."}},
      {{"--password-file", PasswordFile()},
       0,
       {"A---          4 " + kTitleShown + "\n", "A---          2 " + kLineShown + "\n",
        "\n2 Dateien, 6 Bytes; verschlüsselt\n"}},
      {{"--password"}, 2, {"Kein Passwort: Es gibt kein Terminal"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"list"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Container());
    const CliOutcome list = Cli(args);
    EXPECT_EQ(list.exitCode, c.exitCode) << list.output;
    for (const std::string& printed : c.printed) {
      EXPECT_NE(list.output.find(printed), std::string::npos) << list.output;
    }
    EXPECT_TRUE(HasNoControlBytes(list.output)) << list.output;
  }
  // Only the directory is read: nothing is decoded into the cache.
  const fs::path cache = area / "cache" / "kestravuna";
  EXPECT_TRUE(!fs::exists(cache) || fs::is_empty(cache));

  WriteFile(area / "fremd.txt", "Dies ist kein Archiv, sondern ein Brief.\n");
  const CliOutcome foreign = Cli({"list", (area / "fremd.txt").string()});
  EXPECT_EQ(foreign.exitCode, 1);
  EXPECT_NE(foreign.err.find("fremd.txt: kein Archiv\n"), std::string::npos) << foreign.err;
}

// Every line that names a file, in protect, restore, list and their errors, shows the
// name escaped.
TEST_F(NamesAndJsonTest, ControlCharactersInNamesAreEscapedEverywhere) {
  const CliOutcome protect = Protect(false);
  ASSERT_EQ(protect.exitCode, 0) << protect.output;
  EXPECT_NE(protect.err.find("Kodiere " + kLineShown + "...\n"), std::string::npos) << protect.err;
  EXPECT_NE(protect.err.find("; nur komprimiert\n"), std::string::npos) << protect.err;
  const CliOutcome list = Cli({"list", Container()});
  EXPECT_NE(list.out.find(kTitleShown), std::string::npos) << list.out;
  // A file edited since is kept and named in the note.
  const CliOutcome restore =
      Cli({"restore", "--verbose", "--password-file", PasswordFile(), folder.string()});
  EXPECT_EQ(restore.exitCode, 0) << restore.output;
  const CliOutcome missing = Cli({"list", (area / kLineName).string()});
  EXPECT_EQ(missing.exitCode, 1);
  for (const CliOutcome* outcome : {&protect, &list, &restore, &missing}) {
    EXPECT_TRUE(HasNoControlBytes(outcome->output)) << outcome->output;
    EXPECT_EQ(outcome->output.find(kLineName), std::string::npos) << outcome->output;
  }
}

// One object per run, read back as a script would; names escaped as in the lines.
TEST_F(NamesAndJsonTest, JsonOutputReadsBack) {
  ASSERT_EQ(Protect(true).exitCode, 0);
  const JsonValue scan = JsonReader::Parse(Cli({"scan", "--json", folder.string()}).out);
  EXPECT_EQ(scan["files"].Number(), 2);  // the container and the record
  EXPECT_EQ(scan["subfolders"].Number(), 0);
  EXPECT_GT(scan["bytes"].Number(), 0);
  EXPECT_TRUE(scan["protected"].Bool());
  EXPECT_EQ(scan["kind"].Text(), "encrypted");

  const JsonValue list = JsonReader::Parse(
      Cli({"list", "--json", "--password-file", PasswordFile(), Container()}).out);
  EXPECT_EQ(list["kind"].Text(), "encrypted");
  EXPECT_EQ(list["count"].Number(), 2);
  EXPECT_EQ(list["bytes"].Number(), 6);
  std::map<std::string, std::int64_t> sizes;
  for (const JsonValue& file : list["files"].Elements()) {
    sizes[file["name"].Text()] = file["size"].Number();
    EXPECT_EQ(file["attributes"].Text(), "A---");
  }
  EXPECT_EQ(sizes, (std::map<std::string, std::int64_t>{{kTitleShown, 4}, {kLineShown, 2}}));

  const struct {
    std::vector<std::string> options;
    int exitCode;
    const char* result;
    bool passwordChecked;
  } verifyCases[] = {
      {{}, 3, "not-checked", false},
      {{"--password-file", PasswordFile()}, 0, "sound", true},
      {{"--password-file", (area / "falsch").string()}, 1, "wrong-password", true},
  };
  for (const auto& c : verifyCases) {
    std::vector<std::string> args = {"verify", "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(folder.string());
    const CliOutcome verify = Cli(args);
    EXPECT_EQ(verify.exitCode, c.exitCode) << verify.output;
    const JsonValue object = JsonReader::Parse(verify.out);
    EXPECT_EQ(object["result"].Text(), c.result) << verify.out;
    EXPECT_EQ(object["kind"].Text(), "encrypted");
    EXPECT_EQ(object["password_checked"].Bool(), c.passwordChecked);
    EXPECT_EQ(object["target"].Text(), folder.string());
    if (c.exitCode == 0) {
      EXPECT_EQ(object["files"].Number(), 2);
    }
  }
}

// With --json a script always finds an object, also when the command fails: what it looked at
// and, under "error", the message standard error has too.
TEST_F(NamesAndJsonTest, JsonObjectAlsoWhenTheCommandFails) {
  ASSERT_EQ(Protect(true).exitCode, 0);
  const std::string missing = (area / "fehlt").string();
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* key;  // what the command looked at
    std::string target;
    std::string error;
  } cases[] = {
      {{"scan", "--json", missing}, 1, "folder", missing, "Ordner nicht gefunden: " + missing},
      {{"scan", "--json", "/"},
       1,
       "folder",
       "/",
       "Verbotener Zugriff: Das Hauptverzeichnis der ersten Festplatte"},
      {{"verify", "--json", missing}, 1, "target", missing, "Ordner nicht gefunden: " + missing},
      {{"verify", "--json", "--password-fd", "57", folder.string()},
       1,
       "target",
       folder.string(),
       "Passwort aus Deskriptor 57 nicht lesbar: Der Deskriptor ist nicht geöffnet"},
      {{"list", "--json", missing}, 1, "file", missing, "Datei nicht gefunden"},
      {{"list", "--json", Container()},
       3,
       "file",
       Container(),
       "verschlüsselter Container: mit --password lesbar"},
  };
  for (const auto& c : cases) {
    const CliOutcome outcome = Cli(c.args);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.args[0] << "\n" << outcome.output;
    JsonValue object;
    ASSERT_NO_THROW(object = JsonReader::Parse(outcome.out)) << c.args[0] << "\n" << outcome.out;
    EXPECT_EQ(object[c.key].Text(), c.target);
    EXPECT_NE(object["error"].Text().find(c.error), std::string::npos) << object["error"].Text();
    EXPECT_NE(outcome.err.find(c.error), std::string::npos) << outcome.err;
    if (c.args[0] == "verify") {
      EXPECT_EQ(object["result"].Text(), "error");
    }
  }
}

// "--" ends the options: a folder named like an option can be given, and no word after "--"
// is taken for an option, not even a general one.
TEST_F(NamesAndJsonTest, DoubleDashEndsTheOptions) {
  fs::create_directories(area / "-ordner");
  const fs::path started = fs::current_path();
  fs::current_path(area.path());
  const CliOutcome asOption = Cli({"scan", "-ordner"});
  const CliOutcome asName = Cli({"scan", "--", "-ordner"});
  const CliOutcome verbose = Cli({"scan", "--", "-v"});
  fs::current_path(started);
  EXPECT_EQ(asOption.exitCode, 2);
  EXPECT_NE(asOption.err.find("Unbekannte Option: -ordner"), std::string::npos) << asOption.err;
  EXPECT_EQ(asName.exitCode, 0) << asName.output;
  EXPECT_NE(asName.out.find("Geschützt (CHIFF.CRY): nein"), std::string::npos) << asName.out;
  EXPECT_EQ(verbose.exitCode, 1);
  EXPECT_NE(verbose.err.find("Ordner nicht gefunden: -v"), std::string::npos) << verbose.err;
}

}  // namespace
}  // namespace kestravuna
