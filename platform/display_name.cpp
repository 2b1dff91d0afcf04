#include <cstdio>
#include <optional>
#include <string>

#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/utf8_path.h"

namespace kestravuna::platform {

namespace {

// Surrogates and values beyond U+10FFFF decode, but are no characters a name can hold.
bool IsCharacter(char32_t character) {
  return (character < 0xD800 || character > 0xDFFF) && character <= 0x10FFFF;
}

// C0, DEL and C1: characters a terminal acts on (a new line, a title, a cursor move) instead of
// showing them, and a window shows as nothing or as a box.
bool IsControl(char32_t character) {
  return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

void AppendEscaped(std::string& shown, std::string_view bytes) {
  for (const char byte : bytes) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(byte));
    shown += escaped;
  }
}

}  // namespace

std::string DisplayName(std::string_view raw) {
  std::string shown;
  for (std::size_t i = 0; i < raw.size();) {
    std::size_t next = i;
    const std::optional<char32_t> character = NextUtf8Character(raw, next);
    if (!character || !IsCharacter(*character)) {
      AppendEscaped(shown, raw.substr(i, 1));
      ++i;
      continue;
    }
    // A control character is shown by all its bytes (two for C1), so the name can be told.
    if (IsControl(*character)) {
      AppendEscaped(shown, raw.substr(i, next - i));
    } else {
      shown.append(raw.substr(i, next - i));
    }
    i = next;
  }
  return shown;
}

std::string DisplayPath(const std::filesystem::path& path) {
  return DisplayName(Utf8Of(PathAsUserKnowsIt(path)));
}

}  // namespace kestravuna::platform
