/*
 * Converts the archive record between its fields and its fixed 276-byte form, and derives header
 * values from a file count. Flags are stored as raw bytes and read back as attribute bits; counts
 * and offsets pass through little-endian 32-bit fields as unsigned values. The packer builds the
 * header with MakeArchiveHeader and then reuses the same record for each entry, so leftover name
 * bytes from SetName reach Serialize.
 */
#include "archive/archive_record.h"

#include <algorithm>

#include "platform/byte_order.h"
#include "platform/folder_listing.h"

namespace kestravuna {

namespace {

// Field offsets of the serialised record.
constexpr std::size_t kNameLengthAt = 0;
constexpr std::size_t kNameAt = 1;
constexpr std::size_t kSystemAt = 256;
constexpr std::size_t kHiddenAt = 257;
constexpr std::size_t kArchiveAt = 258;
constexpr std::size_t kReadOnlyAt = 259;
constexpr std::size_t kDirectoryAt = 260;
constexpr std::size_t kCountAt = 264;
constexpr std::size_t kSecondCountAt = 268;
constexpr std::size_t kOffsetAt = 272;

void PutInt32(std::span<std::uint8_t, kArchiveRecordSize> bytes, std::size_t at,
              std::int32_t value) noexcept {
  // Stored as unsigned so a negative value keeps its two's-complement bits, e.g. -1 as FF FF FF
  // FF; GetInt32 turns them back.
  platform::StoreLe32(bytes.subspan(at).first<4>(), static_cast<std::uint32_t>(value));
}

std::int32_t GetInt32(std::span<const std::uint8_t, kArchiveRecordSize> bytes,
                      std::size_t at) noexcept {
  return static_cast<std::int32_t>(platform::LoadLe32(bytes.subspan(at).first<4>()));
}

std::uint8_t FlagFor(std::uint32_t attributes, std::uint32_t bit) noexcept {
  return (attributes & bit) != 0 ? 1 : 0;
}

// A flag byte other than 1 counts as clear, whatever the writer put there.
std::uint32_t BitFor(std::uint8_t flag, std::uint32_t bit) noexcept { return flag == 1 ? bit : 0; }

}  // namespace

std::string_view ArchiveRecord::Name() const noexcept {
  return {reinterpret_cast<const char*>(name.data()), nameLength};
}

void ArchiveRecord::SetName(std::string_view codePageName) noexcept {
  // Longer names are cut to 255 bytes, so nameLength never overflows its byte; e.g. after "abcd",
  // SetName("ab") leaves "cd" in name bytes 2 and 3.
  const std::size_t length = std::min(codePageName.size(), kArchiveNameCapacity);
  std::copy_n(codePageName.begin(), length, name.begin());
  nameLength = static_cast<std::uint8_t>(length);
}

void ArchiveRecord::SetFlags(std::uint32_t attributes) noexcept {
  namespace attr = platform::attr;
  systemFlag = FlagFor(attributes, attr::kSystem);
  hiddenFlag = FlagFor(attributes, attr::kHidden);
  archiveFlag = FlagFor(attributes, attr::kArchive);
  readOnlyFlag = FlagFor(attributes, attr::kReadOnly);
  directoryFlag = FlagFor(attributes, attr::kDirectory);
}

std::uint32_t ArchiveRecord::Attributes() const noexcept {
  namespace attr = platform::attr;
  return BitFor(archiveFlag, attr::kArchive) | BitFor(systemFlag, attr::kSystem) |
         BitFor(hiddenFlag, attr::kHidden) | BitFor(readOnlyFlag, attr::kReadOnly);
}

std::size_t ArchiveRecord::DirectoryCount(ArchiveLayout layout) const noexcept {
  // A negative count field turns into a large value here, e.g. -1 gives 4294967295.
  if (layout == ArchiveLayout::Wide) return static_cast<std::uint32_t>(count);
  // Both fields are made unsigned before adding, so the sum wraps instead of overflowing a signed
  // int; e.g. count 300 and second count 0 give 300 & 0xFF = 44.
  return (static_cast<std::uint32_t>(count) + static_cast<std::uint32_t>(secondCount)) & 0xFF;
}

std::array<std::uint8_t, kArchiveRecordSize> ArchiveRecord::Serialize() const noexcept {
  // Value-initialised, so the three padding bytes 261 to 263 stay zero.
  std::array<std::uint8_t, kArchiveRecordSize> bytes{};
  bytes[kNameLengthAt] = nameLength;
  // All 255 name bytes are written, including those behind nameLength.
  std::copy(name.begin(), name.end(), bytes.begin() + kNameAt);
  bytes[kSystemAt] = systemFlag;
  bytes[kHiddenAt] = hiddenFlag;
  bytes[kArchiveAt] = archiveFlag;
  bytes[kReadOnlyAt] = readOnlyFlag;
  bytes[kDirectoryAt] = directoryFlag;
  PutInt32(bytes, kCountAt, count);
  PutInt32(bytes, kSecondCountAt, secondCount);
  PutInt32(bytes, kOffsetAt, offset);
  return bytes;
}

ArchiveRecord ArchiveRecord::Parse(
    std::span<const std::uint8_t, kArchiveRecordSize> bytes) noexcept {
  ArchiveRecord record;
  record.nameLength = bytes[kNameLengthAt];
  // The whole field is kept whatever nameLength says; Name() exposes only the first nameLength
  // bytes.
  std::copy_n(bytes.begin() + kNameAt, kArchiveNameCapacity, record.name.begin());
  // Flag bytes are kept as read; Attributes() counts only a value of 1.
  record.systemFlag = bytes[kSystemAt];
  record.hiddenFlag = bytes[kHiddenAt];
  record.archiveFlag = bytes[kArchiveAt];
  record.readOnlyFlag = bytes[kReadOnlyAt];
  record.directoryFlag = bytes[kDirectoryAt];
  record.count = GetInt32(bytes, kCountAt);
  record.secondCount = GetInt32(bytes, kSecondCountAt);
  record.offset = GetInt32(bytes, kOffsetAt);
  return record;
}

std::int64_t DataAreaStart(std::size_t count, ArchiveLayout layout) noexcept {
  const std::size_t counted = layout == ArchiveLayout::Wide ? count : count & 0xFF;
  // The header plus one record per file: e.g. 3 files start data at 276 * 4 = 1104; in the legacy
  // layout 256 files count as 0 and give 276.
  return static_cast<std::int64_t>(kArchiveRecordSize * (counted + 1));
}

ArchiveRecord MakeArchiveHeader(std::size_t count) noexcept {
  ArchiveRecord header;
  header.SetName(kArchiveIdentification);
  header.count = static_cast<std::int32_t>(count);
  // Below 2^31 for every count a packer accepts.
  header.offset = static_cast<std::int32_t>(DataAreaStart(count, ArchiveLayout::Wide));
  return header;
}

std::array<std::uint8_t, 1 + kArchiveIdentification.size()> ArchiveBeginning() noexcept {
  // Only the length byte 10 and the identification are taken, and no count or flag affects them.
  const auto header = MakeArchiveHeader(0).Serialize();
  std::array<std::uint8_t, 1 + kArchiveIdentification.size()> beginning{};
  std::copy_n(header.begin(), beginning.size(), beginning.begin());
  return beginning;
}

}  // namespace kestravuna
