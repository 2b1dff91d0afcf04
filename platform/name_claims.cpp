#include "platform/name_claims.h"

#include <algorithm>
#include <array>

namespace kestravuna::platform {

namespace {

constexpr std::string_view kForbiddenCharacters = "<>:\"/\\|?*";

bool IsForbiddenCharacter(char c) {
  return static_cast<unsigned char>(c) < 0x20 ||
         kForbiddenCharacters.find(c) != std::string_view::npos;
}

bool IsTrailingPadding(char c) { return c == '.' || c == ' '; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// The part of a name a device name is matched against: up to the first dot, without the blanks
// before it ("CON .txt" names the console too).
std::string_view DeviceStem(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  return stem;
}

bool IsDeviceName(std::string_view stem) {
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (EqualIgnoringAsciiCase(stem, device)) return true;
  }
  // COM1 to COM9 and LPT1 to LPT9, and with a superscript digit ¹ ² ³ (UTF-8) as well.
  static constexpr std::array<std::string_view, 12> kPortNumbers = {
      "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  if (stem.size() < 4) return false;
  const std::string_view port = stem.substr(0, 3);
  return (EqualIgnoringAsciiCase(port, "COM") || EqualIgnoringAsciiCase(port, "LPT")) &&
         std::ranges::find(kPortNumbers, stem.substr(3)) != kPortNumbers.end();
}

}  // namespace

bool WindowsAcceptsName(std::string_view name) {
  return !name.empty() && std::ranges::none_of(name, IsForbiddenCharacter) &&
         !IsTrailingPadding(name.back()) && !IsDeviceName(DeviceStem(name));
}

std::string WindowsAcceptableName(std::string_view name) {
  std::string acceptable(name);
  std::ranges::replace_if(acceptable, IsForbiddenCharacter, '_');
  for (auto it = acceptable.rbegin(); it != acceptable.rend() && IsTrailingPadding(*it); ++it) {
    *it = '_';
  }
  if (IsDeviceName(DeviceStem(acceptable))) {
    acceptable.insert(std::min(acceptable.find('.'), acceptable.size()), 1, '_');
  }
  return acceptable;
}

}  // namespace kestravuna::platform
