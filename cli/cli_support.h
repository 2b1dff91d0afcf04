// What every command of kestravuna-cli shares: the command table, the exit-status
// conventions, the arguments they take and the progress of a run through its status texts.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/run_report.h"
#include "compress/zarlz.h"

namespace kestravuna::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;     // an error of the program, a refused password, damage
inline constexpr int kExitUsage = 2;       // wrong arguments, or no password source at all
inline constexpr int kExitNotChecked = 3;  // encrypted, and without its password not checked or
                                           // read
// A protect or restore stopped by a signal, the folder as before: 128 + the signal's number, as
// the shells report a process that the signal ended (130 for Ctrl-C, also on Windows).
inline constexpr int kExitStoppedBase = 128;

// Thrown for wrong arguments; main prints the message and the command's usage, exit 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Command {
  std::string_view name;
  std::string_view usage;    // arguments, e.g. "[--mode good|fast|auto] IN OUT"
  std::string_view summary;  // one line for the overview of --help
  std::string_view details;  // what "BEFEHL --help" adds: the options, what is read and written
  int (*run)(std::span<const std::string> args);  // args without the command name
};

std::span<const Command> CompressCommands();
std::span<const Command> ArchiveCommands();
std::span<const Command> ProtectCommands();

// The option "--mode good|fast|auto" (or "--mode=...") at args[i]: its method, with i moved to
// the option's last word; nullopt when args[i] is another argument. A wrong value is a
// UsageError.
std::optional<TCompressMode> ModeOption(std::span<const std::string> args, std::size_t& i);
// The option "NAME VALUE" (or "NAME=VALUE") at args[i]: its value, with i moved to the
// option's last word; nullopt when args[i] is another argument. A missing value is a UsageError.
std::optional<std::string> ValueOption(std::span<const std::string> args, std::size_t& i,
                                       std::string_view name);
// Whether `arg` looks like an option: "-" followed by something ("-" alone is an argument).
bool IsOption(std::string_view arg);
// Takes the option at args[i] (moving i to its last word) and says whether it knew it.
using OptionTaker = std::function<bool(std::span<const std::string> args, std::size_t& i)>;
// The operands of a command's arguments: every option before "--" goes to `takeOption`, and one
// it does not know is a UsageError; "--" ends the options, so that a name beginning with "-"
// can be given.
std::vector<std::string> Operands(std::span<const std::string> args,
                                  const OptionTaker& takeOption = {});
// Refuses a command's wrong number of operands.
void ExpectCount(std::span<const std::string> operands, std::size_t count,
                 std::string_view expected);

// What a command that failed with `error` says on standard error (and under "error" with
// --json): the error's text made printable, and for memory that ran out what ran out and what
// a user can do about it instead of the library's "std::bad_alloc".
std::string FailureText(const std::exception& error, std::string_view command);

// `name` (UTF-8, as a file system gives it) safe to print: control characters and bytes that
// are no UTF-8 appear as \xNN, as in every message of the program, so that a name can neither
// retitle nor redraw the terminal nor forge a line of output.
std::string PrintableName(std::string_view name);
// A text that may hold names (a message, an error): as PrintableName, line by line.
std::string PrintableText(std::string_view text);

// The folder an argument names as the folder tree would give it: absolute, without "." and
// "..", links resolved, so that the refusal of the first disk's root cannot be talked around.
// A missing folder and a file raise std::runtime_error saying which.
std::filesystem::path ExistingFolder(std::string_view argument);

// The plain files a packer takes from `folder`, by name, with their sizes.
struct FolderFiles {
  std::map<std::string, std::int64_t> sizes;
  std::int64_t totalBytes = 0;
};
FolderFiles FilesToPack(const std::filesystem::path& folder);

// Follows the files the packer and unpacker begin and their status texts: each file begun
// becomes the progress line's item (its status text the verbose line), and where the files'
// sizes are known, every file begun adds the size of the one before it to the bytes done.
class FileStatusProgress {
 public:
  FileStatusProgress(RunReport& report, std::map<std::string, std::int64_t> sizes = {})
      : report_(report), sizes_(std::move(sizes)) {}
  // A file begun, by its name in the archive; its status text comes next.
  void FileBegun(std::string_view name);
  // Takes one status text: a begun file's, or any other, which is shown as the item itself.
  void Status(std::string_view text);
  std::size_t FilesBegun() const { return names_.size(); }
  // The names of the files begun, in order.
  const std::vector<std::string>& Names() const { return names_; }
  // The bytes of every file begun, the last one counted as done.
  std::int64_t BytesBegun() const { return bytesBefore_ + lastSize_; }

 private:
  RunReport& report_;
  std::map<std::string, std::int64_t> sizes_;
  std::vector<std::string> names_;
  std::int64_t bytesBefore_ = 0;
  std::int64_t lastSize_ = 0;
  bool fileTextDue_ = false;  // the status text of the file begun last is still to come
};

}  // namespace kestravuna::cli
