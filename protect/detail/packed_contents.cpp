/*
 * Keeps a running digest of the bytes the packer gives for each plain file listed inside the doubt
 * window of the listing time, and later compares a digest of that file on disk with it; files
 * outside the window pass unread.
 */
#include "protect/detail/packed_contents.h"

#include <optional>
#include <vector>

#include "platform/file.h"
#include "platform/io_error.h"
#include "seal/sealed_container.h"

namespace kestravuna {

using Digest = std::array<std::uint8_t, 32>;

struct PackedContents::Doubtful {
  ContentDigest running;
  std::optional<Digest> packed;  // once the packing of every file is over

  // The digest is finalized at the first call and cached, so every later call returns the same
  // value.
  const Digest& Packed() {
    if (!packed) packed = running.Final();
    return *packed;
  }
};

namespace {

Digest DigestOfFile(const std::filesystem::path& file) {
  platform::File source = platform::File::OpenRead(file);
  ContentDigest digest;
  std::vector<std::uint8_t> buffer(64 * 1024);
  while (const std::size_t read = source.Read(buffer)) digest.Update(std::span(buffer).first(read));
  return digest.Final();
}

}  // namespace

PackedContents::PackedContents() = default;
PackedContents::~PackedContents() = default;

PackedContents::PackedContents(std::span<const platform::FolderEntry> listed,
                               std::int64_t listedAtNs) {
  for (const platform::FolderEntry& entry : listed) {
    if (platform::IsPlainFile(entry.attributes) &&
        entry.modifiedNs >= listedAtNs - kTimestampDoubtNs) {
      doubtful_.emplace(entry.name, std::make_unique<Doubtful>());
    }
  }
}

void PackedContents::TakePacked(std::string_view name, std::span<const std::uint8_t> bytes) {
  if (doubtful_.empty()) return;  // the usual case: no name to look up for every piece
  const auto found = doubtful_.find(std::string(name));
  if (found != doubtful_.end()) found->second->running.Update(bytes);
}

bool PackedContents::HoldsPacked(const std::filesystem::path& file, const std::string& name) {
  const auto found = doubtful_.find(name);
  if (found == doubtful_.end()) return true;
  try {
    return DigestOfFile(file) == found->second->Packed();
  } catch (const platform::EInOutError&) {
    return false;
  }
}

}  // namespace kestravuna
