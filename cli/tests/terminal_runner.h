// Runs kestravuna-cli on a pseudo-terminal, as a user at a terminal sees it: standard input,
// output and error are all the terminal, so the output is what the screen received.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/held_run.h"

namespace kestravuna::test_support {

struct TerminalOutcome {
  int exitCode = -1;         // when the program exited
  int waitStatus = 0;        // as waitpid gave it, for an ending by a signal
  std::string screen;        // every byte the program sent to the terminal
  bool echoesAfter = false;  // the terminal echoes what is typed once the program has ended
};

// What is typed once `prompt` has appeared on the screen (after the prompts answered before)
// and the program has turned the echo off for it: a password and Enter, or Ctrl-C.
struct TerminalAnswer {
  std::string prompt;
  std::string keys;
  // When set: typed once this file exists, without waiting for the echo to go off, and the file
  // is then removed. It is the failure hook's hold file, so the keys come while the run is held
  // at one of its file changes.
  std::filesystem::path held = {};
};

// `errLog`: standard error goes to this file instead of the terminal, as with "2>log".
inline TerminalOutcome RunCliOnTerminal(const std::vector<std::string>& args,
                                        const std::filesystem::path& cache,
                                        const std::vector<TerminalAnswer>& answers,
                                        const std::filesystem::path& errLog = {}) {
  std::filesystem::create_directories(cache);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 100;
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    if (!errLog.empty()) {
      const int err = open(errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err < 0) _exit(127);
      dup2(err, STDERR_FILENO);
    }
    std::vector<std::string> copies = args;
    std::vector<char*> argv{const_cast<char*>(KESTRAVUNA_CLI)};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(KESTRAVUNA_CLI, argv.data());
    _exit(127);
  }
  TerminalOutcome outcome;
  if (child < 0) return outcome;
  std::size_t answered = 0;
  std::size_t searchFrom = 0;  // the screen after the last prompt answered
  for (;;) {
    char buffer[4096];
    const ssize_t count = read(terminal, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;  // EIO once the program has ended and closed the terminal
    outcome.screen.append(buffer, static_cast<std::size_t>(count));
    if (answered == answers.size()) continue;
    const std::size_t found = outcome.screen.find(answers[answered].prompt, searchFrom);
    if (found == std::string::npos) continue;
    searchFrom = found + answers[answered].prompt.size();
    const TerminalAnswer& answer = answers[answered++];
    if (!answer.held.empty()) {
      WaitUntilHeld(answer.held, std::chrono::seconds(60));
    } else {
      // The program silences the terminal after its prompt and drops what was typed before
      // (as a terminal does): the answer is typed once the echo is off.
      for (termios mode{}; tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ECHO) != 0;) {
        usleep(1000);
      }
    }
    if (write(terminal, answer.keys.data(), answer.keys.size()) < 0) break;
    if (!answer.held.empty()) std::filesystem::remove(answer.held);
  }
  termios mode{};
  outcome.echoesAfter = tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
  close(terminal);
  if (waitpid(child, &outcome.waitStatus, 0) == child && WIFEXITED(outcome.waitStatus)) {
    outcome.exitCode = WEXITSTATUS(outcome.waitStatus);
  }
  return outcome;
}

inline TerminalOutcome RunCliOnTerminal(const std::vector<std::string>& args,
                                        const std::filesystem::path& cache,
                                        std::string_view prompt = {}, std::string_view keys = {}) {
  if (prompt.empty()) return RunCliOnTerminal(args, cache, std::vector<TerminalAnswer>{});
  return RunCliOnTerminal(args, cache, {{std::string(prompt), std::string(keys)}});
}

}  // namespace kestravuna::test_support
