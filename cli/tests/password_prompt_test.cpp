// The password prompt on a terminal: protect asks twice and a mismatch changes nothing, the
// prompt is on the terminal itself when standard error goes elsewhere, verify asks for the
// password of an encrypted folder, and what ends a prompt early (Ctrl-D, Ctrl-C) changes nothing
// and leaves the terminal as it was. The program runs on a pseudo-terminal, as a user types.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/tests/terminal_runner.h"
#include "test_support/cli_runner.h"
#include "test_support/held_run.h"
#include "test_support/temp_folder.h"

namespace kestravuna {
namespace {

using test_support::RunCliOnTerminal;
using test_support::Snapshot;
using test_support::TempFolder;
using test_support::TerminalAnswer;
using test_support::TerminalOutcome;
using test_support::WriteFile;
namespace fs = std::filesystem;

class PasswordPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(folder / "brief.txt", "Sehr geehrte Damen und Herren,\n");
    before = Snapshot(folder);
  }

  TempFolder area;
  fs::path folder = area / "ordner";
  fs::path cache = area / "cache";
  std::map<std::string, std::string> before;

  // Whether the folder is protected with `password`: a restore with it brings the folder back.
  bool RestoresWith(const std::string& password) {
    WriteFile(area / "passwort", password + "\n");
    const test_support::CliOutcome restore = test_support::RunCli(
        {"restore", "--password-file", (area / "passwort").string(), folder.string()}, cache);
    return restore.exitCode == 0 && Snapshot(folder) == before;
  }
};

const TerminalAnswer kFirst{"Passwort: ", "Kennwört\n"};
const TerminalAnswer kAgain{"Passwort wiederholen: ", "Kennwört\n"};

// A new password is typed twice; what was typed is never echoed. Standard input named as the
// source is typed at the same way when it is the terminal.
TEST_F(PasswordPromptTest, ProtectAsksTwiceAndRefusesAMismatch) {
  const std::vector<std::string> variants[] = {{}, {"--encrypt"}, {"--password-file", "-"}};
  for (const std::vector<std::string>& options : variants) {
    std::vector<std::string> args = {"protect"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(folder.string());
    const std::string variant = options.empty() ? "" : options[0];
    const TerminalOutcome typo =
        RunCliOnTerminal(args, cache, {kFirst, {"Passwort wiederholen: ", "Kennwort\n"}});
    EXPECT_EQ(typo.exitCode, 1) << variant << typo.screen;
    EXPECT_NE(typo.screen.find("Die Passwörter stimmen nicht überein; es wurde nichts verändert."),
              std::string::npos)
        << typo.screen;
    EXPECT_EQ(Snapshot(folder), before);

    const TerminalOutcome run = RunCliOnTerminal(args, cache, {kFirst, kAgain});
    EXPECT_EQ(run.exitCode, 0) << run.screen;
    EXPECT_EQ(run.screen.find("Kennw"), std::string::npos) << run.screen;
    EXPECT_TRUE(run.echoesAfter);
    EXPECT_TRUE(RestoresWith("Kennwört")) << variant;
  }
}

// With standard error in a log, the prompt still reaches the user, and the log gets the result.
TEST_F(PasswordPromptTest, PromptIsOnTheTerminalWhenStandardErrorIsRedirected) {
  const fs::path log = area / "fehler.log";
  const TerminalOutcome run =
      RunCliOnTerminal({"protect", folder.string()}, cache, {kFirst, kAgain}, log);
  EXPECT_EQ(run.exitCode, 0) << run.screen;
  EXPECT_NE(run.screen.find("Passwort wiederholen: "), std::string::npos) << run.screen;
  const std::string logged = test_support::ReadFile(log);
  EXPECT_EQ(logged.find("Passwort"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Geschützt: 1 Datei, "), std::string::npos) << logged;
  EXPECT_TRUE(RestoresWith("Kennwört"));
}

// Only the password checks an encrypted container beyond its header: at a terminal verify asks.
TEST_F(PasswordPromptTest, VerifyAsksForThePasswordOfAnEncryptedFolder) {
  WriteFile(area / "passwort", "Kennwört\n");
  ASSERT_EQ(test_support::RunCli({"protect", "--encrypt", "--password-file",
                                  (area / "passwort").string(), folder.string()},
                                 cache)
                .exitCode,
            0);
  const TerminalOutcome right =
      RunCliOnTerminal({"verify", folder.string()}, cache, "Passwort: ", "Kennwört\n");
  EXPECT_EQ(right.exitCode, 0) << right.screen;
  EXPECT_NE(right.screen.find("; verschlüsselt; das Passwort ist richtig"), std::string::npos)
      << right.screen;
  const TerminalOutcome wrong =
      RunCliOnTerminal({"verify", folder.string()}, cache, "Passwort: ", "Kennwort\n");
  EXPECT_EQ(wrong.exitCode, 1) << wrong.screen;
}

// Ctrl-D at the prompt is no password at all: the run is cancelled, and the folder is not
// protected with the empty password's stand-in.
TEST_F(PasswordPromptTest, CtrlDCancelsAndChangesNothing) {
  const TerminalOutcome run =
      RunCliOnTerminal({"protect", folder.string()}, cache, "Passwort: ", "\x04");
  EXPECT_EQ(run.exitCode, 1) << run.screen;
  EXPECT_EQ(Snapshot(folder), before);
}

// Ctrl-C while the echo is off ends the program with the echo back on.
TEST_F(PasswordPromptTest, CtrlCLeavesTheTerminalEchoing) {
  const TerminalOutcome run =
      RunCliOnTerminal({"protect", folder.string()}, cache, "Passwort: ", "\x03");
  // Ended by the signal; under ThreadSanitizer, which defers signals, the interrupted read
  // returns first and the program cancels (exit 1) instead. Either way the echo is back.
  const int status = run.waitStatus;
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) || run.exitCode == 1)
      << status << "\n"
      << run.screen;
  EXPECT_TRUE(run.echoesAfter);
  EXPECT_EQ(Snapshot(folder), before);
}

// Ctrl-C typed at the terminal while the run works (held at its third file change): the run
// stops, says so, and leaves the folder as it was; the echo is back on.
TEST_F(PasswordPromptTest, CtrlCDuringTheRunStopsItWithTheFolderAsItWas) {
  const std::filesystem::path held = cache / "angehalten";
  const test_support::HoldAt holdAt(3, held);
  const TerminalOutcome run = RunCliOnTerminal({"protect", "--encrypt", folder.string()}, cache,
                                               {kFirst, kAgain, {"", "\x03", held}});
  EXPECT_EQ(run.exitCode, 130) << run.screen;
  EXPECT_NE(run.screen.find("Abgebrochen. Es wurde nichts verändert."), std::string::npos)
      << run.screen;
  EXPECT_TRUE(run.echoesAfter);
  EXPECT_EQ(Snapshot(folder), before);
}

}  // namespace
}  // namespace kestravuna
