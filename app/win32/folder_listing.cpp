/*
 * Turns the platform's UTF-8 subfolder names into wide names sorted without regard to case, and
 * builds the drive list's entries with the index of the shown drive. Drives are matched by their
 * upper-cased root name, so "c:\x" and "C:\" match.
 */
#include "app/win32/folder_listing.h"

#include <algorithm>
#include <cwctype>

#include "platform/folder_listing.h"
#include "platform/utf8_path.h"

namespace kestravuna::app::win32 {

namespace {

std::wstring UpperCase(std::wstring text) {
  std::ranges::transform(text, text.begin(),
                         [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  return text;
}

}  // namespace

std::vector<std::wstring> ListedSubfolders(const std::filesystem::path& folder) {
  std::vector<std::wstring> names;
  for (const std::string& name : platform::ListedSubfolders(folder)) {
    names.push_back(platform::PathFromUtf8(name).native());
  }
  // Sorting here gives ReadSubfolders the order it merges the tree's rows against.
  std::ranges::sort(names, ListedBefore);
  return names;
}

bool ListedBefore(const std::wstring& a, const std::wstring& b) {
  // A TRUE last argument ignores case, so "alpha" sorts before "Beta".
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
}

DriveChoice ListDrives(const std::vector<std::filesystem::path>& drives,
                       const std::filesystem::path& shown) {
  DriveChoice choice{{}, 0};
  const auto entryOf = [](const std::filesystem::path& root) {
    return DriveEntry{root, UpperCase(root.root_name().native())};
  };
  const std::wstring shownLabel = entryOf(shown).label;
  bool found = false;
  for (const std::filesystem::path& drive : drives) {
    choice.entries.push_back(entryOf(drive));
    // Only the first entry with a matching label is selected if labels repeat.
    if (!found && choice.entries.back().label == shownLabel) {
      choice.selected = choice.entries.size() - 1;
      found = true;
    }
  }
  // The shown drive is appended when unreported, so `selected` stays a valid index even for an
  // empty `drives`.
  if (!found) {
    choice.entries.push_back(entryOf(shown));
    choice.selected = choice.entries.size() - 1;
  }
  return choice;
}

}  // namespace kestravuna::app::win32
