#include "protect/staging_leftovers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "platform/utf8_path.h"
#include "protect/leftover_check.h"

namespace kestravuna {

namespace {

constexpr std::string_view kStagingPrefix = ".CHIFF.NEU-";
// The scratch folder of the names a restore claims (platform::NameClaims): in the staging
// folder, and from older versions in the folder itself.
constexpr std::string_view kClaimsPrefix = ".CHIFF.NAMEN-";
constexpr std::size_t kRandomPartLength = 6;
// Files are told apart by their first bytes before any is read whole.
constexpr std::size_t kHeadSize = 64;

bool HasRunName(std::string_view name, std::string_view prefix) {
  return name.size() == prefix.size() + kRandomPartLength && name.starts_with(prefix);
}

bool IsFolder(const platform::FolderEntry& entry) {
  return (entry.attributes & platform::attr::kDirectory) != 0;
}

// The entries of `folder`, or none where it cannot be read: a folder that cannot be read is not
// known to hold anything of ours.
std::vector<platform::FolderEntry> EntriesOf(const std::filesystem::path& folder) {
  try {
    return platform::ListFolder(folder);
  } catch (const std::exception&) {
    return {};
  }
}

// A scratch folder of claimed names holds nothing but empty files: each goes, and then the
// folder. Anything else in it is someone else's and keeps the folder.
void RemoveClaimsScratch(const std::filesystem::path& scratch) {
  for (const platform::FolderEntry& entry : EntriesOf(scratch)) {
    if (IsFolder(entry) || entry.size != 0) continue;
    try {
      platform::DeleteFile(scratch / platform::PathFromUtf8(entry.name));
    } catch (const std::exception&) {
      // It keeps the folder, which waits for the next run.
    }
  }
  platform::RemoveEmptyFolder(scratch);
}

std::string HeadOf(const std::filesystem::path& file, std::size_t size) {
  std::string head(size, '\0');
  const std::size_t got = platform::File::OpenRead(file).Read(
      {reinterpret_cast<std::uint8_t*>(head.data()), head.size()});
  head.resize(got);
  return head;
}

// Whether all of `leftover` is the beginning of `file`.
bool IsBeginningOf(const std::filesystem::path& leftover, const std::filesystem::path& file) {
  platform::File part = platform::File::OpenRead(leftover);
  platform::File whole = platform::File::OpenRead(file);
  if (part.Size() > whole.Size()) return false;
  std::array<std::uint8_t, 64 * 1024> expected{};
  std::array<std::uint8_t, 64 * 1024> actual{};
  for (std::size_t got = 0; (got = part.Read(actual)) > 0;) {
    whole.ReadExact(std::span(expected).first(got));
    if (!std::equal(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(got),
                    expected.begin())) {
      return false;
    }
  }
  return true;
}

struct RestoredFile {
  std::filesystem::path path;
  std::string head;  // its first kHeadSize bytes, or all of a shorter one
};

// Deletes each of `leftovers` whose bytes are the beginning (or all) of a `restored` file.
void RemoveRestoredLeftovers(std::span<const std::filesystem::path> leftovers,
                             std::span<const std::filesystem::path> restored) {
  if (leftovers.empty()) return;
  std::vector<RestoredFile> files;
  std::unordered_multimap<std::string, const RestoredFile*> byFullHead;
  files.reserve(restored.size());
  for (const std::filesystem::path& file : restored) {
    try {
      files.push_back({file, HeadOf(file, kHeadSize)});
    } catch (const std::exception&) {
      // A restored file that cannot be read vouches for no leftover.
    }
  }
  for (const RestoredFile& file : files) {
    if (file.head.size() == kHeadSize) byFullHead.emplace(file.head, &file);
  }

  for (const std::filesystem::path& leftover : leftovers) {
    try {
      const std::string head = HeadOf(leftover, kHeadSize);
      std::vector<const RestoredFile*> candidates;
      if (head.size() == kHeadSize) {
        const auto [first, last] = byFullHead.equal_range(head);
        for (auto it = first; it != last; ++it) candidates.push_back(it->second);
      } else {
        for (const RestoredFile& file : files) {
          if (file.head.starts_with(head)) candidates.push_back(&file);
        }
      }
      if (std::ranges::any_of(candidates, [&](const RestoredFile* file) {
            return IsBeginningOf(leftover, file->path);
          })) {
        platform::DeleteFile(leftover);
      }
    } catch (const std::exception&) {
      // Kept: what cannot be compared is not known to be ours.
    }
  }
}

}  // namespace

void RemoveStagingLeftovers(const std::filesystem::path& folder,
                            std::span<const std::filesystem::path> restored) noexcept {
  try {
    std::vector<std::filesystem::path> leftovers;
    std::vector<std::filesystem::path> stagingFolders;
    for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
      const std::filesystem::path path = folder / platform::PathFromUtf8(entry.name);
      if (IsFolder(entry) && HasRunName(entry.name, kClaimsPrefix)) {
        RemoveClaimsScratch(path);
        continue;
      }
      if (!HasRunName(entry.name, kStagingPrefix) ||
          std::ranges::find(restored, path) != restored.end()) {
        continue;
      }
      if (!IsFolder(entry)) {
        leftovers.push_back(path);
        continue;
      }
      stagingFolders.push_back(path);
      for (const platform::FolderEntry& inner : EntriesOf(path)) {
        const std::filesystem::path innerPath = path / platform::PathFromUtf8(inner.name);
        if (!IsFolder(inner)) {
          leftovers.push_back(innerPath);
        } else if (HasRunName(inner.name, kClaimsPrefix)) {
          RemoveClaimsScratch(innerPath);
        }
      }
    }
    RemoveRestoredLeftovers(leftovers, restored);
    // Emptied, a staging folder goes too; one that still holds something stays with it.
    for (const std::filesystem::path& stagingFolder : stagingFolders) {
      platform::RemoveEmptyFolder(stagingFolder);
    }
  } catch (const std::exception&) {
    // The restore itself has succeeded; the leftovers wait for the next one.
  }
}

void RemoveStoppedProtectsContainers(const std::filesystem::path& folder,
                                     std::string_view password) noexcept {
  try {
    for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
      const std::filesystem::path path = folder / platform::PathFromUtf8(entry.name);
      if (IsFolder(entry) || !HasRunName(entry.name, kStagingPrefix)) continue;
      try {
        if (FolderHoldsSealedContainer(folder, path, password)) platform::DeleteFile(path);
      } catch (const std::exception&) {
        // Kept: it waits for the next run.
      }
    }
  } catch (const std::exception&) {
    // The folder cannot be listed: the run itself will say why.
  }
}

}  // namespace kestravuna
