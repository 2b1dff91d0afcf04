// What a protect run packed of the files whose time stamps cannot tell a later edit: before such
// a file is deleted, its contents are compared with a digest of the bytes packed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/folder_listing.h"

namespace kestravuna {

class ContentDigest;

// A file's time stamp tells an edit made after it was packed only when the file was last
// written well before: FAT keeps even seconds (rounded up on Windows), exFAT and many network
// shares whole ones, and a file system's clock may run a little apart from ours. An edit of the
// same size within that tick leaves size, identity and time as they were.
inline constexpr std::int64_t kTimestampDoubtNs = 5'000'000'000;

class PackedContents {
 public:
  // No file needs its contents compared.
  PackedContents();
  // The files of `listed`, the listing taken at `listedAtNs` (nanoseconds since the epoch) that
  // the archive is packed from, written too close to it for their time stamps to tell.
  PackedContents(std::span<const platform::FolderEntry> listed, std::int64_t listedAtNs);
  ~PackedContents();
  PackedContents(const PackedContents&) = delete;
  PackedContents& operator=(const PackedContents&) = delete;

  // Takes the packer's bytes of the file `name`, in order.
  void TakePacked(std::string_view name, std::span<const std::uint8_t> bytes);
  // Whether `file`, listed as `name`, holds exactly the bytes packed; true for a file whose time
  // stamp tells (its contents were not kept). False when it cannot be read.
  bool HoldsPacked(const std::filesystem::path& file, const std::string& name);

 private:
  struct Doubtful;
  std::unordered_map<std::string, std::unique_ptr<Doubtful>> doubtful_;
};

}  // namespace kestravuna
