/*
 * Chooses the folder the window program starts in: the working directory, unless it is empty, a
 * drive's root, the program's own folder, or at or below a system folder, which all give the
 * documents folder. Every comparison goes through Comparable. StartFolder only compares the places
 * it is handed, so tests can pass their own; ThisSystemsStartPlaces gathers this system's.
 */
#include "app/start_folder.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "platform/file_system.h"

namespace kestravuna::app {

namespace {

namespace fs = std::filesystem;

// A path as it is compared: normal form, no separator at its end, and on Windows, whose file
// system ignores case, in lower case.
fs::path Comparable(const fs::path& path) {
  fs::path::string_type text = path.lexically_normal().native();
  // The root's own separator stays: "C:\" keeps its three characters and "/" stays whole, while
  // "/usr/" becomes "/usr".
  while (text.size() > 1 && text.back() == fs::path::preferred_separator &&
         text.size() > path.root_path().native().size()) {
    text.pop_back();
  }
#ifdef _WIN32
  std::ranges::transform(text, text.begin(), [](wchar_t c) { return std::towlower(c); });
#endif
  return text;
}

bool IsAtOrBelow(const fs::path& folder, const fs::path& ancestor) {
  const fs::path a = Comparable(ancestor);
  const fs::path f = Comparable(folder);
  // Compares whole path elements, so "/usrx" is not below "/usr"; the ancestor itself counts as at
  // or below.
  return std::mismatch(a.begin(), a.end(), f.begin(), f.end()).first == a.end();
}

bool IsDriveRoot(const fs::path& folder, const std::vector<fs::path>& drives) {
  const fs::path compared = Comparable(folder);
  // A folder equal to its own root path, such as "/" or "C:\", counts as a root even when it is
  // not among the drives.
  if (compared == Comparable(folder.root_path())) return true;
  return std::ranges::any_of(drives,
                             [&](const fs::path& drive) { return Comparable(drive) == compared; });
}

#ifdef _WIN32
void AddFromEnvironment(std::vector<fs::path>& folders, const wchar_t* variable) {
  // An unset or empty variable is skipped: an empty path has no elements, so IsAtOrBelow would
  // find every folder below it.
  if (const wchar_t* value = _wgetenv(variable); value != nullptr && *value != L'\0') {
    folders.emplace_back(value);
  }
}
#endif

std::vector<fs::path> SystemFolders() {
#ifdef _WIN32
  std::vector<fs::path> folders;
  for (const wchar_t* variable :
       {L"SystemRoot", L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432", L"ProgramData"}) {
    AddFromEnvironment(folders, variable);
  }
  return folders;
#else
  return {"/bin", "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64", "/libx32",
          "/opt", "/proc", "/run", "/sbin", "/srv", "/sys",   "/usr",   "/var"};
#endif
}

}  // namespace

fs::path StartFolder(const StartPlaces& places) {
  const fs::path& folder = places.workingDirectory;
  const bool passedOver =
      folder.empty() || IsDriveRoot(folder, places.drives) ||
      (!places.ownFolder.empty() && Comparable(folder) == Comparable(places.ownFolder)) ||
      std::ranges::any_of(places.systemFolders,
                          [&](const fs::path& system) { return IsAtOrBelow(folder, system); });
  return passedOver ? places.documents : folder;
}

StartPlaces ThisSystemsStartPlaces(const fs::path& documents) {
  return {platform::WorkingDirectory(), platform::OwnExecutable().parent_path(), platform::Drives(),
          SystemFolders(), documents};
}

}  // namespace kestravuna::app
