/*
 * Builds folder listings on top of ForEachFolderEntry: ListFolder collects every entry, while
 * ListedSubfolders keeps only the folders a tree walk shows and gives an empty list when the
 * folder cannot be read.
 */
#include "platform/folder_listing.h"

#include "platform/io_error.h"

namespace kestravuna::platform {

bool IsPlainFile(std::uint32_t attributes) noexcept {
  // Read-only and archive bits do not matter here: 33 (archive plus read-only) is plain, while 34
  // (archive plus hidden) is not.
  constexpr std::uint32_t kNotPlain =
      attr::kHidden | attr::kSystem | attr::kVolumeLabel | attr::kDirectory;
  return (attributes & kNotPlain) == 0;
}

std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder) {
  std::vector<FolderEntry> entries;
  ForEachFolderEntry(folder, [&entries](const FolderEntry& entry) { entries.push_back(entry); });
  return entries;
}

bool IsListedFolder(const FolderEntry& entry) noexcept {
  return (entry.attributes & attr::kDirectory) != 0 &&
         (entry.attributes & (attr::kHidden | attr::kSystem)) == 0 && !entry.name.starts_with('.');
}

std::vector<std::string> ListedSubfolders(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  try {
    ForEachFolderEntry(folder, [&names](const FolderEntry& entry) {
      if (IsListedFolder(entry)) names.push_back(entry.name);
    });
  } catch (const EInOutError&) {
    names.clear();  // gone or closed to us: nothing to open below it
  }
  return names;
}

}  // namespace kestravuna::platform
