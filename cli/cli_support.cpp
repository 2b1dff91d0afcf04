/*
 * Turns a command's raw arguments into options and operands, resolves folder arguments, makes
 * names and messages printable, and feeds the packer's and unpacker's callbacks into a RunReport.
 * Operands hands each option to a caller's OptionTaker, which uses ValueOption or ModeOption to
 * read a value and move the index past it. FileStatusProgress expects FileBegun for a file before
 * that file's status texts, and it keeps the running byte count between those calls.
 */
#include "cli/cli_support.h"

#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "archive/pack_folder.h"
#include "platform/folder_listing.h"
#include "platform/utf8_path.h"

namespace kestravuna::cli {

namespace {

namespace fs = std::filesystem;

// Matching is exact and case-sensitive, so "Good" is a UsageError.
TCompressMode ParseMode(std::string_view text) {
  if (text == "good") return TCompressMode::Good;
  if (text == "fast") return TCompressMode::Fast;
  if (text == "auto") return TCompressMode::Auto;
  throw UsageError("Unbekannte Methode: " + std::string(text) + " (good, fast oder auto)");
}

}  // namespace

std::string FailureText(const std::exception& error, std::string_view command) {
  // Running out of memory gets a fixed explanation naming the command; every other error shows its
  // what() text through PrintableText.
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return "Nicht genügend Arbeitsspeicher für " + std::string(command) +
           ": Das System gibt dem Befehl weniger, als er braucht (eine Grenze wie ulimit -v "
           "oder die eines cgroups?). Ein verschlüsselter Container braucht allein für den "
           "Schlüssel 256 MiB.";
  }
  return PrintableText(error.what());
}

std::string PrintableName(std::string_view name) { return platform::DisplayName(name); }

std::string PrintableText(std::string_view text) {
  std::string shown;
  // The text is split at each '\n', each line goes through DisplayName, and the newlines are kept.
  // "a\nb" becomes DisplayName("a") + "\n" + DisplayName("b"), and a trailing newline leaves an
  // empty last line.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    shown += platform::DisplayName(text.substr(start, end - start));
    if (end == std::string_view::npos) return shown;
    shown += '\n';
    start = end + 1;
  }
}

std::optional<TCompressMode> ModeOption(std::span<const std::string> args, std::size_t& i) {
  const std::optional<std::string> value = ValueOption(args, i, "--mode");
  if (!value) return std::nullopt;
  return ParseMode(*value);
}

std::optional<std::string> ValueOption(std::span<const std::string> args, std::size_t& i,
                                       std::string_view name) {
  // "--mode=fast" yields "fast" with i unchanged, while "--mode fast" yields "fast" with i moved
  // to the value. "--modex" matches neither form and yields nullopt.
  const std::string joined = std::string(name) + "=";
  if (args[i].starts_with(joined)) return args[i].substr(joined.size());
  if (args[i] != name) return std::nullopt;
  // A name given as the last argument has no value to take.
  if (i + 1 == args.size()) throw UsageError(std::string(name) + " braucht einen Wert.");
  return args[++i];
}

// A lone "-" is not an option, so it stays an operand (standard input or output).
bool IsOption(std::string_view arg) { return arg.size() > 1 && arg.starts_with('-'); }

std::vector<std::string> Operands(std::span<const std::string> args,
                                  const OptionTaker& takeOption) {
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Everything after "--" is copied verbatim as operands, even words beginning with '-'.
    if (args[i] == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      args.end());
      break;
    }
    if (!IsOption(args[i])) {
      operands.push_back(args[i]);
    } else if (!takeOption || !takeOption(args, i)) {
      throw UsageError("Unbekannte Option: " + args[i]);
    }
  }
  return operands;
}

void ExpectCount(std::span<const std::string> operands, std::size_t count,
                 std::string_view expected) {
  if (operands.size() != count) throw UsageError(std::string(expected));
}

fs::path ExistingFolder(std::string_view argument) {
  const fs::path given = platform::PathFromUtf8(argument);
  std::error_code error;
  // canonical fails on a missing path, which is reported as "Ordner nicht gefunden". An
  // is_directory that errors counts as not a folder.
  const fs::path resolved = fs::canonical(given, error);
  if (error) throw std::runtime_error("Ordner nicht gefunden: " + std::string(argument));
  if (!fs::is_directory(resolved, error)) {
    throw std::runtime_error("Kein Ordner: " + std::string(argument) +
                             " ist eine Datei, erwartet wird ein Ordner.");
  }
  return resolved;
}

FolderFiles FilesToPack(const fs::path& folder) {
  FolderFiles files;
  for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
    // Only entries that IsPacked accepts are counted, keyed by their name.
    if (!IsPacked(folder, entry)) continue;
    files.sizes[entry.name] = static_cast<std::int64_t>(entry.size);
    files.totalBytes += static_cast<std::int64_t>(entry.size);
  }
  return files;
}

// A file's size is added to the bytes done only when the next file begins, and a name missing from
// sizes counts as 0. With a=100 and b=50, FileBegun(a) sets done to 0, and FileBegun(b) sets done
// to 100. Without any sizes, SetDone is never called.
void FileStatusProgress::FileBegun(std::string_view name) {
  bytesBefore_ += lastSize_;
  const auto known = sizes_.find(std::string(name));
  lastSize_ = known != sizes_.end() ? known->second : 0;
  names_.emplace_back(name);
  if (!sizes_.empty()) report_.SetDone(bytesBefore_);
  fileTextDue_ = true;
}

void FileStatusProgress::Status(std::string_view text) {
  // Only the first status text after a FileBegun is shown with that file's name through
  // FileStarted; later texts, and texts before any file, replace the item.
  if (fileTextDue_ && !names_.empty()) {
    fileTextDue_ = false;
    report_.FileStarted(names_.back(), text);
    return;
  }
  report_.SetItem(text);
}

}  // namespace kestravuna::cli
