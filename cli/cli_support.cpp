#include "cli/cli_support.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "archive/pack_folder.h"
#include "platform/code_page.h"
#include "platform/folder_listing.h"
#include "platform/utf8_path.h"

namespace kestravuna::cli {

namespace {

namespace fs = std::filesystem;

TCompressMode ParseMode(std::string_view text) {
  if (text == "good") return TCompressMode::Good;
  if (text == "fast") return TCompressMode::Fast;
  if (text == "auto") return TCompressMode::Auto;
  throw UsageError("Unbekannte Methode: " + std::string(text) + " (good, fast oder auto)");
}

// The name in a packer's or unpacker's status text; nullopt for any other text.
std::optional<std::string_view> FileOfStatus(std::string_view text) {
  for (const std::string_view prefix : {"Kodiere ", "Dekodiere "}) {
    if (!text.starts_with(prefix)) continue;
    text.remove_prefix(prefix.size());
    // A long name's text is cut short and then has no "..." behind it.
    if (text.ends_with("...")) text.remove_suffix(3);
    return text;
  }
  return std::nullopt;
}

// Whether `character` is one a terminal acts on instead of showing it.
bool IsControl(char32_t character) {
  return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

// Surrogates and values beyond U+10FFFF decode, but are no characters a name can hold.
bool IsCharacter(char32_t character) {
  return (character < 0xD800 || character > 0xDFFF) && character <= 0x10FFFF;
}

std::string Escaped(std::string_view text, bool keepLineBreaks) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t next = i;
    const std::optional<char32_t> character = platform::NextUtf8Character(text, next);
    if (character && IsCharacter(*character) &&
        (!IsControl(*character) || (keepLineBreaks && *character == '\n'))) {
      shown.append(text.substr(i, next - i));
      i = next;
      continue;
    }
    // A C1 control is two bytes in UTF-8; both are shown, so the name can be told exactly.
    const std::size_t end = character && IsCharacter(*character) ? next : i + 1;
    for (; i < end; ++i) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[i]));
      shown += escaped;
    }
  }
  return shown;
}

}  // namespace

std::string PrintableName(std::string_view name) { return Escaped(name, false); }
std::string PrintableText(std::string_view text) { return Escaped(text, true); }

std::optional<TCompressMode> ModeOption(std::span<const std::string> args, std::size_t& i) {
  const std::optional<std::string> value = ValueOption(args, i, "--mode");
  if (!value) return std::nullopt;
  return ParseMode(*value);
}

std::optional<std::string> ValueOption(std::span<const std::string> args, std::size_t& i,
                                       std::string_view name) {
  const std::string joined = std::string(name) + "=";
  if (args[i].starts_with(joined)) return args[i].substr(joined.size());
  if (args[i] != name) return std::nullopt;
  if (i + 1 == args.size()) throw UsageError(std::string(name) + " braucht einen Wert.");
  return args[++i];
}

bool IsOption(std::string_view arg) { return arg.size() > 1 && arg.starts_with('-'); }

std::vector<std::string> Operands(std::span<const std::string> args,
                                  const OptionTaker& takeOption) {
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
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
    if (!IsPacked(folder, entry)) continue;
    files.sizes[entry.name] = static_cast<std::int64_t>(entry.size);
    files.totalBytes += static_cast<std::int64_t>(entry.size);
  }
  return files;
}

void FileStatusProgress::Status(std::string_view text) {
  const std::optional<std::string_view> name = FileOfStatus(text);
  if (!name) {
    report_.SetItem(text);
    return;
  }
  bytesBefore_ += lastSize_;
  const auto known = sizes_.find(std::string(*name));
  lastSize_ = known != sizes_.end() ? known->second : 0;
  ++filesBegun_;
  if (!sizes_.empty()) report_.SetDone(bytesBefore_);
  report_.FileStarted(*name, text);
}

}  // namespace kestravuna::cli
