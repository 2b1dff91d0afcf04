// Where kestravuna-cli takes a password from. A script names its source: a file, standard
// input ("--password-file -"), a pipe or FIFO, an inherited descriptor, or the environment
// variable; an empty password is only ever taken when asked for. Otherwise the password is
// typed at the terminal the program was started from, without echo; with no terminal and no
// source the command refuses, rather than protect a folder with a password nobody chose.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/console.h"

namespace kestravuna::cli {

// The environment variable a password may be given in.
inline constexpr char kPasswordVariable[] = "KESTRAVUNA_PASSWORD";

// The password options of a command line.
struct PasswordOptions {
  std::optional<std::filesystem::path> file;  // --password-file; "-" is standard input
  std::optional<int> descriptor;              // --password-fd
  bool empty = false;                         // --empty-password
  bool ask = false;                           // --password: ask at the terminal

  // Whether an option names the source (the environment variable aside).
  bool Explicit() const { return file || descriptor || empty || ask; }
  // Takes the password option at args[i], with i moved to its last word; false for another
  // argument. `withAsk`: the command knows --password. A wrong value is a UsageError.
  bool Take(std::span<const std::string> args, std::size_t& i, bool withAsk);
};

struct Password {
  std::string text;  // without its line end; wiped by the caller
  // The file it was read from, to be kept out of the files a run deletes.
  std::optional<FileIdentity> readFrom;
};

enum class PasswordUse {
  New,      // protect: typed twice at the terminal, a mismatch refused
  Existing  // restore, verify, list: typed once
};

// Whether the options or the environment name a source other than the terminal.
bool PasswordGiven(const PasswordOptions& options);

// The password from the source the options or the environment name, else typed at the
// terminal. Without either a UsageError (exit 2) explains what to give, as it does for an empty
// new password from a file, a descriptor or the environment (only --empty-password asks for
// that; typed at the terminal it is the person's choice, as in the dialog).
// Cancelling at the prompt, a mismatch, an unreadable source and one whose first line is no
// password (it holds a NUL byte, or does not end within 64 KiB) raise std::runtime_error.
Password ObtainPassword(const PasswordOptions& options, PasswordUse use);

// The password typed once at the terminal; nullopt when there is none.
std::optional<Password> AskPasswordIfTerminal();

}  // namespace kestravuna::cli
