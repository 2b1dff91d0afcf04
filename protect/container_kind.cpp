#include "protect/container_kind.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "compress/container_format.h"
#include "platform/byte_order.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/io_error.h"
#include "seal/sealed_container.h"

namespace kestravuna {

ContainerKind KindOfContainer(const std::filesystem::path& file) {
  switch (platform::KindOfEntry(file)) {
    case platform::EntryKind::Missing:
      return ContainerKind::Missing;
    case platform::EntryKind::PlainFile:
      break;
    default:
      return ContainerKind::Foreign;
  }
  // The encrypted identifier and its version, or the legacy identifier.
  std::array<std::uint8_t, 8> beginning{};
  std::size_t got = 0;
  try {
    got = platform::File::OpenRead(file).Read(beginning);
  } catch (const platform::EInOutError&) {
    return ContainerKind::Foreign;
  }
  const auto read = std::span<const std::uint8_t>(beginning).first(got);
  const std::span<const std::uint8_t> sealId = SealIdentifier();
  if (read.size() >= sealId.size() && std::ranges::equal(read.first(sealId.size()), sealId)) {
    // A later version is read as far as its header, which names the version it needs; one that
    // ends before its version is read as far as it goes.
    return read.size() >= sealId.size() + 2 &&
                   platform::LoadLe16(read.subspan(sealId.size()).first<2>()) == 1
               ? ContainerKind::EncryptedV1
               : ContainerKind::EncryptedV2;
  }
  if (read.size() >= kContainerFieldSize &&
      IsContainerIdentifier(ContainerIdentifier(read.first<kContainerFieldSize>()))) {
    return ContainerKind::Legacy;
  }
  return ContainerKind::Foreign;
}

bool IsEncrypted(ContainerKind kind) {
  return kind == ContainerKind::EncryptedV1 || kind == ContainerKind::EncryptedV2;
}

std::string_view ContainerKindLabel(ContainerKind kind) {
  if (IsEncrypted(kind)) return "verschlüsselt";
  if (kind == ContainerKind::Legacy) return "nur komprimiert";
  return {};
}

}  // namespace kestravuna
