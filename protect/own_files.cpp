/*
 * Recognises files the program wrote by their first bytes. The base test is BeginsWithPrefixOf,
 * which also accepts a file that ends early but agrees as far as it goes, so a file cut short
 * while being written still counts. IsMissingOrOwnFile combines that test for the archive, the
 * encrypted identifier and the password record with IsContainerFile. IsSealedFile demands the
 * whole identifier instead. CheckSealedKey then reads the version and header before trying the
 * key.
 */
#include "protect/own_files.h"

#include <algorithm>
#include <array>
#include <vector>

#include "archive/archive_record.h"
#include "compress/container_format.h"
#include "platform/byte_order.h"
#include "platform/byte_stream.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/io_error.h"
#include "protect/password_record.h"
#include "seal/sealed_container.h"

namespace kestravuna {

bool BeginsWithPrefixOf(const std::filesystem::path& file, std::span<const std::uint8_t> expected) {
  try {
    // Read may return fewer bytes than asked. Only those bytes are compared, so a file of 3 bytes
    // matching the first 3 of a 6-byte identifier gives true, and an empty file (got is 0) gives
    // true for any expected.
    std::vector<std::uint8_t> bytes(expected.size());
    const std::size_t got = platform::File::OpenRead(file).Read(bytes);
    return std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got),
                      expected.begin());
  } catch (const platform::EInOutError&) {
    return false;
  }
}

std::uint16_t SealVersionOf(const std::filesystem::path& file) {
  // The version is the last two bytes of the preamble, little-endian. A file shorter than the
  // preamble yields 0. Open errors are not caught here.
  std::array<std::uint8_t, kSealPreambleSize> preamble{};
  if (platform::File::OpenRead(file).Read(preamble) < preamble.size()) return 0;
  return platform::LoadLe16(std::span(preamble).last<2>());
}

bool BeginsLikeArchive(const std::filesystem::path& file) {
  return BeginsWithPrefixOf(file, ArchiveBeginning());
}

bool IsMissingOrOwnFile(const std::filesystem::path& file) {
  switch (platform::KindOfEntry(file)) {
    // A missing file counts as the program's own, so callers may create one under that name.
    case platform::EntryKind::Missing:
      return true;
    case platform::EntryKind::PlainFile:
      return IsContainerFile(file) || BeginsLikeArchive(file) ||
             BeginsWithPrefixOf(file, SealIdentifier()) ||
             BeginsWithPrefixOf(file, PasswordRecordIdentification());
    case platform::EntryKind::Other:
      break;
  }
  return false;  // a link, folder or FIFO is never the program's own
}

// Unlike BeginsWithPrefixOf, this needs the whole identifier: a file shorter than it is not
// sealed.
bool IsSealedFile(const std::filesystem::path& file) {
  if (platform::KindOfEntry(file) != platform::EntryKind::PlainFile) return false;
  try {
    std::vector<std::uint8_t> beginning(SealIdentifier().size());
    return platform::File::OpenRead(file).Read(beginning) == beginning.size() &&
           BeginsLikeSealedContainer(beginning);
  } catch (const platform::EInOutError&) {
    return false;
  }
}

SealedKeyCheck CheckSealedKey(const std::filesystem::path& file, std::string_view password) {
  if (!IsSealedFile(file)) return SealedKeyCheck::NotSealed;
  // The stream is opened outside the try, so an open failure reaches the caller rather than
  // turning into NotSealed.
  FileStream source(file, FileStream::Mode::Read);
  try {
    // The size is checked against the contents start for the file's own version before any header
    // is parsed.
    if (source.Size() < static_cast<std::int64_t>(SealContentsStart(SealVersionOf(file)))) {
      return SealedKeyCheck::Unproven;  // stopped before its key check: it proves nothing
    }
    const SealHeader header = ReadSealHeader(source);
    const SealKey key = SealKey::ForContainer(password, header);
    return UnsealingStream(source, header, key).Unlock() ? SealedKeyCheck::Opens
                                                         : SealedKeyCheck::Refuses;
  } catch (const ESealError&) {
    return SealedKeyCheck::NotSealed;  // damaged: nobody's key opens it
  }
}

}  // namespace kestravuna
