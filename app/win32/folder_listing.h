// What the folder tree and the drive list show, apart from their windows: the subfolders a
// folder lists (by the core's listing rule) and the drives with their pictures' types.
#pragma once

#include "app/win32/windows_api.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace kestravuna::app::win32 {

// The subfolders the tree lists under `folder` (platform::ListedSubfolders), by name in the
// file system's case, sorted without regard to case. A folder that cannot be read lists none.
std::vector<std::wstring> ListedSubfolders(const std::filesystem::path& folder);

struct DriveEntry {
  std::filesystem::path root;  // "X:\"
  std::wstring label;          // "X:", in upper case
};

struct DriveChoice {
  std::vector<DriveEntry> entries;
  std::size_t selected;  // the entry of the shown drive
};

// The drive list's entries for the system's drives, with `shown` selected; a shown drive the
// system does not report (it went away) is added at the end, so the list always names it.
// Whether `a` is listed before `b`: by name without regard to case.
bool ListedBefore(const std::wstring& a, const std::wstring& b);

DriveChoice ListDrives(const std::vector<std::filesystem::path>& drives,
                       const std::filesystem::path& shown);

}  // namespace kestravuna::app::win32
