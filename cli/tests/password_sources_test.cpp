// Where a script gives kestravuna-cli its password: each source protects with exactly the
// password a restore then needs, a password file the run would delete is refused with nothing
// changed, and without any source and without a terminal nothing is protected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support/cli_runner.h"
#include "test_support/environment.h"
#include "test_support/temp_folder.h"

namespace kestravuna {
namespace {

using test_support::CliOutcome;
using test_support::Fault;
using test_support::ReadFile;
using test_support::RunCli;
using test_support::Snapshot;
using test_support::TempFolder;
using test_support::WriteFile;
namespace fs = std::filesystem;

constexpr char kPassword[] = "Kennwört";

class PasswordSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(folder / "brief.txt", "Sehr geehrte Damen und Herren,\n");
    WriteFile(folder / "key.txt", std::string(kPassword) + "\n");
    WriteFile(area / "passwort", std::string(kPassword) + "\n");
    before = Snapshot(folder);
  }

  CliOutcome Protect(const std::vector<std::string>& options, std::string_view input = {}) {
    std::vector<std::string> args = {"protect"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(folder.string());
    return RunCli(args, area / "cache", Fault::None, 0, input);
  }

  // Whether the folder is protected with kPassword: a restore with it brings the folder back.
  bool RestoresWithThePassword() {
    const CliOutcome restore =
        RunCli({"restore", "--password-file", (area / "passwort").string(), folder.string()},
               area / "cache");
    return restore.exitCode == 0 && Snapshot(folder) == before;
  }

  TempFolder area;
  fs::path folder = area / "ordner";
  std::map<std::string, std::string> before;
};

// A descriptor the program inherits, as "3<file" or a pipe gives one; closed when the case ends.
class InheritedDescriptor {
 public:
  explicit InheritedDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~InheritedDescriptor() { close(descriptor_); }
  InheritedDescriptor(const InheritedDescriptor&) = delete;
  InheritedDescriptor& operator=(const InheritedDescriptor&) = delete;
  std::string Number() const { return std::to_string(descriptor_); }

 private:
  int descriptor_;
};

InheritedDescriptor PipeHolding(const std::string& text) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(ends[1]);
  return InheritedDescriptor(ends[0]);
}

TEST_F(PasswordSourcesTest, EverySourceGivesThePasswordAsWritten) {
  // A byte-order mark and the line end are no part of the password; the second line is not read.
  WriteFile(area / "mit-bom", "\xEF\xBB\xBF" + std::string(kPassword) + "\r\nzweite Zeile\n");
  const struct Case {
    const char* source;
    std::function<CliOutcome()> protect;
  } cases[] = {
      {"file with BOM and CR LF",
       [&] {
         return Protect({"--password-file", (area / "mit-bom").string()});
       }},
      {"standard input",
       [&] {
         return Protect({"--password-file", "-"}, std::string(kPassword) + "\n");
       }},
      {"pipe as descriptor",
       [&] {
         const InheritedDescriptor pipe = PipeHolding(std::string(kPassword) + "\n");
         return Protect({"--password-fd", pipe.Number()});
       }},
      {"file as descriptor",
       [&] {
         const InheritedDescriptor file(open((area / "mit-bom").c_str(), O_RDONLY));
         return Protect({"--password-fd", file.Number()});
       }},
      {"pipe by name, as <(cmd) gives it",
       [&] {
         const InheritedDescriptor pipe = PipeHolding(std::string(kPassword));
         return Protect({"--password-file", "/dev/fd/" + pipe.Number()});
       }},
      {"FIFO",
       [&] {
         const fs::path fifo = area / "fifo";
         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
         // Opening a FIFO waits for the other end: the writer runs beside the program.
         std::thread writer([&fifo] { WriteFile(fifo, std::string(kPassword) + "\n"); });
         const CliOutcome outcome = Protect({"--password-file", fifo.string()});
         // Should the program have ended without opening the FIFO, the writer is let go.
         const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
         writer.join();
         close(reader);
         fs::remove(fifo);
         return outcome;
       }},
      {"environment variable",
       [&] {
         setenv("KESTRAVUNA_PASSWORD", kPassword, 1);
         const CliOutcome outcome = Protect({});
         unsetenv("KESTRAVUNA_PASSWORD");
         return outcome;
       }},
  };
  for (const Case& c : cases) {
    const CliOutcome protect = c.protect();
    ASSERT_EQ(protect.exitCode, 0) << c.source << "\n" << protect.output;
    EXPECT_TRUE(RestoresWithThePassword()) << c.source;
  }
}

// Without a terminal and without a source, nothing is protected with a password nobody chose;
// the empty password is taken only when asked for.
TEST_F(PasswordSourcesTest, NoSourceAndNoTerminalIsRefused) {
  for (const std::string& input : {std::string(), std::string("Kennwort\n")}) {
    const CliOutcome outcome = Protect({}, input);
    EXPECT_EQ(outcome.exitCode, 2) << outcome.output;
    EXPECT_NE(outcome.err.find("Kein Passwort: Es gibt kein Terminal"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(Snapshot(folder), before);
  }
  const CliOutcome empty = Protect({"--empty-password"});
  EXPECT_EQ(empty.exitCode, 0) << empty.output;
  EXPECT_NE(empty.err.find("Sicherheitshinweis"), std::string::npos) << empty.err;

  const CliOutcome twoSources = Protect({"--empty-password", "--password-file", "-"});
  EXPECT_EQ(twoSources.exitCode, 2) << twoSources.output;
  const CliOutcome badDescriptor = Protect({"--password-fd", "drei"});
  EXPECT_EQ(badDescriptor.exitCode, 2) << badDescriptor.output;
}

// Sources that do not give a password stop the run before anything changes.
TEST_F(PasswordSourcesTest, UnreadableSourcesChangeNothing) {
  const InheritedDescriptor writeOnly(open((area / "passwort").c_str(), O_WRONLY | O_APPEND));
  const struct {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--password-file", (area / "fehlt").string()}, "nicht lesbar: Datei nicht gefunden"},
      {{"--password-file", area.path().string()}, "ist ein Ordner."},
      {{"--password-fd", "57"},
       "Passwort aus Deskriptor 57 nicht lesbar: Der Deskriptor ist nicht geöffnet; ein Skript "
       "übergibt ihn etwa mit N<DATEI"},
      {{"--password-fd", writeOnly.Number()},
       "Passwort aus Deskriptor " + writeOnly.Number() +
           " nicht lesbar: Der Deskriptor ist nicht zum Lesen geöffnet"},
  };
  for (const auto& c : cases) {
    const CliOutcome outcome = Protect(c.options);
    EXPECT_EQ(outcome.exitCode, 1) << c.options[1] << "\n" << outcome.output;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(Snapshot(folder), before);
  }
}

// A source that gives no password stops the run before anything changes, also with -q: an
// empty one (a command that failed, a file not yet written) is refused as no password at all,
// since only --empty-password asks for one; a first line holding a NUL byte or not ending
// within 64 KiB is no password either.
TEST_F(PasswordSourcesTest, SourcesWithoutAPasswordChangeNothing) {
  WriteFile(area / "leer", "");
  WriteFile(area / "leere-zeile", "\nKennwort\n");
  WriteFile(area / "nur-bom-und-cr-lf", "\xEF\xBB\xBF\r\n");
  WriteFile(area / "mit-nullbyte", std::string("Kenn\0wort\n", 10));
  WriteFile(area / "ohne-zeilenende", std::string(64 * 1024, 'a'));
  const struct Case {
    std::vector<std::string> options;
    std::string input;
    const char* variable;  // KESTRAVUNA_PASSWORD, when set
    int exitCode;
    std::string message;
  } cases[] = {
      {{"--password-file", (area / "leer").string()},
       "",
       nullptr,
       2,
       "Passwortdatei " + (area / "leer").string() + " abgelehnt: leeres Passwort."},
      {{"--password-file", "/dev/null"}, "", nullptr, 2, "abgelehnt: leeres Passwort."},
      {{"--password-file", "-"},
       "",
       nullptr,
       2,
       "Passwort aus der Standardeingabe abgelehnt: leeres Passwort. Ohne Passwort schützt "
       "nur ausdrücklich --empty-password; es wurde nichts verändert."},
      {{"--password-file", (area / "leere-zeile").string()},
       "",
       nullptr,
       2,
       "abgelehnt: leeres Passwort."},
      {{"--password-file", (area / "nur-bom-und-cr-lf").string()},
       "",
       nullptr,
       2,
       "abgelehnt: leeres Passwort."},
      {{"--password-fd", "0"}, "\n", nullptr, 2, "Passwort aus Deskriptor 0 abgelehnt"},
      {{}, "", "", 2, "Passwort aus KESTRAVUNA_PASSWORD abgelehnt: leeres Passwort."},
      {{"-q"}, "", "", 2, "Passwort aus KESTRAVUNA_PASSWORD abgelehnt"},
      {{"--password-file", "/dev/zero"},
       "",
       nullptr,
       1,
       "Passwortdatei /dev/zero abgelehnt: Die erste Zeile enthält ein Nullbyte"},
      {{"--password-file", (area / "mit-nullbyte").string()}, "", nullptr, 1, "ein Nullbyte"},
      {{"--password-file", (area / "ohne-zeilenende").string()},
       "",
       nullptr,
       1,
       "abgelehnt: Die erste Zeile endet nicht innerhalb von 64 KiB; es wurde nichts verändert."},
  };
  for (const Case& c : cases) {
    const std::string shown = c.options.empty() ? "KESTRAVUNA_PASSWORD=" : c.options.back();
    const test_support::ScopedEnvironment variable(
        "KESTRAVUNA_PASSWORD", c.variable ? std::optional<std::string>(c.variable) : std::nullopt);
    const CliOutcome outcome = Protect(c.options, c.input);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << shown << "\n" << outcome.output;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << shown << "\n" << outcome.err;
    EXPECT_EQ(outcome.err.find("Sicherheitshinweis"), std::string::npos) << outcome.err;
    EXPECT_EQ(Snapshot(folder), before) << shown;
  }
  // A line just within the bound is a password.
  WriteFile(area / "lang", std::string(64 * 1024 - 1, 'a'));
  EXPECT_EQ(Protect({"--password-file", (area / "lang").string()}).exitCode, 0);
}

constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGTERM};

// Starts the program with the stop signals ignored and blocked, as nohup and a script's
// background job leave them; the test's own process is as before when it returns.
test_support::CliRun StartWithStopSignalsIgnored(const std::vector<std::string>& args,
                                                 const fs::path& cache) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous[std::size(kStopSignals)]{};
  sigset_t stops;
  sigset_t previousMask;
  sigemptyset(&stops);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &ignore, &previous[i]);
    sigaddset(&stops, kStopSignals[i]);
  }
  sigprocmask(SIG_BLOCK, &stops, &previousMask);
  const test_support::CliRun run = test_support::StartCli(args, cache);
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &previous[i], nullptr);
  }
  return run;
}

// Waiting for a password on a FIFO that nobody writes to ends at once with SIGHUP, SIGINT or
// SIGTERM, by the signal (as the shells report it: 128 + its number), with nothing changed;
// also where the program was started with the signals ignored and blocked.
TEST_F(PasswordSourcesTest, StopSignalsEndTheWaitForAPassword) {
  const fs::path fifo = area / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const int signal : kStopSignals) {
    const test_support::CliRun run = StartWithStopSignalsIgnored(
        {"protect", "--password-file", fifo.string(), folder.string()}, area / "cache");
    // Once the program has opened the FIFO, a writer that stays silent holds it in its read.
    int writer = -1;
    const auto openBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
           std::chrono::steady_clock::now() < openBy) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(writer, 0) << "the program never opened the FIFO";
    kill(run.process, signal);
    int status = 0;
    pid_t ended = 0;
    const auto endBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((ended = waitpid(run.process, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < endBy) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == 0) {
      kill(run.process, SIGKILL);
      waitpid(run.process, &status, 0);
    }
    close(writer);
    EXPECT_TRUE(ended == run.process && WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << strsignal(signal) << ": still waiting 10 s later, or ended otherwise (" << status << ")";
    EXPECT_EQ(Snapshot(folder), before);
  }
}

// A password read from a file the run would delete would lock the folder for good: refused
// however the file is reached.
TEST_F(PasswordSourcesTest, PasswordFileInsideTheFolderIsRefused) {
  fs::create_symlink(folder / "key.txt", area / "verweis");
  fs::create_hard_link(folder / "key.txt", area / "harter-link");
  const InheritedDescriptor descriptor(open((folder / "key.txt").c_str(), O_RDONLY));
  const std::vector<std::string> cases[] = {
      {"--password-file", (folder / "key.txt").string()},
      {"--password-file", (folder / ".." / "ordner" / "key.txt").string()},
      {"--password-file", (area / "verweis").string()},
      {"--password-file", (area / "harter-link").string()},
      {"--password-fd", descriptor.Number()},
  };
  before = Snapshot(folder);
  for (const auto& options : cases) {
    const CliOutcome outcome = Protect(options);
    EXPECT_EQ(outcome.exitCode, 1) << options[1] << "\n" << outcome.output;
    EXPECT_NE(outcome.err.find("Das Passwort stammt aus key.txt, einer Datei des Ordners"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(Snapshot(folder), before) << options[1];
  }
}

// A relative password file is found from the directory the command was started in, not from
// inside the folder the run works on.
TEST_F(PasswordSourcesTest, RelativePasswordFileIsFoundFromTheStartingDirectory) {
  const fs::path started = fs::current_path();
  fs::current_path(area.path());
  const CliOutcome inside = Protect({"--password-file", "ordner/key.txt"});
  const CliOutcome beside = Protect({"--password-file", "passwort"});
  fs::current_path(started);
  EXPECT_EQ(inside.exitCode, 1) << inside.output;
  EXPECT_EQ(beside.exitCode, 0) << beside.output;
  EXPECT_TRUE(RestoresWithThePassword());
}

}  // namespace
}  // namespace kestravuna
