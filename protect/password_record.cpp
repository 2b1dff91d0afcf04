/*
 * Writes and reads the fixed-size password record. The record holds two identification texts, six
 * filler texts of random bytes, three random numbers, the password XOR-scrambled with a keystream
 * seeded from its length, and, for an encrypted folder, the folder identifier laid over the first
 * filler. All randomness comes from one generator whose state, RandomSeed, is global. ScrambleText
 * resets that state, so WriteRecord seeds from the clock and draws fillers and numbers before it
 * scrambles. The readers either unscramble the password, validate the layout, or pull out the
 * folder identifier.
 */
#include "protect/password_record.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/io_error.h"

namespace kestravuna {

// Shared by NextRandom, SeedFromClock and ScrambleText. Every NextRandom call advances it, so any
// call made between seeding and use changes every later value.
std::uint32_t RandomSeed = 0;

namespace {

using Record = std::array<std::uint8_t, kPasswordRecordSize>;

constexpr std::size_t kFirstIdentificationAt = 0;
constexpr std::string_view kFirstIdentification = "Travun";
// Six fillers of 31 bytes starting at 11 end at 11 + 6 × 31 = 197, exactly where the password
// field begins.
constexpr std::size_t kFirstFillerAt = 11;
constexpr int kFillerCount = 6;
constexpr int kFillerLength = 30;
constexpr std::size_t kFillerFieldSize = 1 + kFillerLength;
constexpr std::size_t kPasswordAt = 197;
// The three 32-bit numbers take bytes 228 to 239, before the second identification at 244.
constexpr std::size_t kNumbersAt = 228;
constexpr std::size_t kSecondIdentificationAt = 244;
constexpr std::string_view kSecondIdentification = "TRAVUN";

// Generator constants of the record format (a linear congruential generator mod 2^32).
constexpr std::uint32_t kMultiplier = 134775813;  // 0x08088405
constexpr std::uint32_t kIncrement = 1;

// A length byte followed by the text's bytes.
void PutText(Record& record, std::size_t at, std::string_view text) {
  record[at] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(at) + 1);
}

void PutInt32(Record& record, std::size_t at, std::uint32_t value) {
  platform::StoreLe32(std::span(record).subspan(at).first<4>(), value);
}

}  // namespace

std::uint32_t NextRandom(std::uint32_t range) {
  // The new state is state × 134775813 + 1 mod 2^32. The high 32 bits of state × range then give a
  // value below range: with range 256 and state 0x80000000, the result is 2^39 >> 32 = 128. A
  // range of 0 always yields 0.
  RandomSeed = RandomSeed * kMultiplier + kIncrement;  // wraps modulo 2^32
  return static_cast<std::uint32_t>((std::uint64_t{RandomSeed} * range) >> 32);
}

void SeedFromClock() {
  const platform::TimeOfDay now = platform::UtcTimeOfDay();
  // Milliseconds since midnight UTC, at most 86,399,999, so the value fits in 32 bits;
  // 01:00:00.500 gives 3,600,500.
  RandomSeed = static_cast<std::uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 1000 +
                                          now.millisecond);
}

std::string RandomFiller(int count) {
  std::string filler;
  // NextRandom(255) + 1 lies in 1..255, so a filler never holds a zero byte.
  for (int i = 0; i < count; ++i) filler.push_back(static_cast<char>(NextRandom(255) + 1));
  return filler;
}

std::string ScrambleText(std::string_view text) {
  // The keystream depends only on the text's length, so scrambling twice returns the original
  // text; ReadPasswordRecord relies on this. The call also overwrites the shared seed.
  RandomSeed = static_cast<std::uint32_t>(text.size());
  std::string scrambled(text);
  for (char& byte : scrambled) {
    byte = static_cast<char>(static_cast<std::uint8_t>(byte) ^ NextRandom(256));
  }
  return scrambled;
}

std::span<const std::uint8_t> PasswordRecordIdentification() {
  // Built once; the span covers the length byte plus the identification text, 7 bytes, which
  // IsMissingOrOwnFile looks for at a file's start.
  static const Record kBeginning = [] {
    Record record{};
    PutText(record, kFirstIdentificationAt, kFirstIdentification);
    return record;
  }();
  return std::span(kBeginning).first(1 + kFirstIdentification.size());
}

namespace {

// The encrypted folder's identifier stands in the first filler text.
constexpr std::size_t kFolderIdAt = kFirstFillerAt + 1;

void WriteRecord(const std::filesystem::path& path, std::string_view password,
                 const SealFolderId* folderId) {
  // The file is replaced before the record is built, so a failed write below deletes what was
  // created.
  platform::File file = platform::File::Replace(path);
  Record record{};
  PutText(record, kFirstIdentificationAt, kFirstIdentification);
  PutText(record, kSecondIdentificationAt, kSecondIdentification);
  // Must come before the fillers; ScrambleText reseeds afterwards, so fillers and numbers use the
  // clock seed and the password uses its length.
  SeedFromClock();
  for (int i = 0; i < kFillerCount; ++i) {
    PutText(record, kFirstFillerAt + static_cast<std::size_t>(i) * kFillerFieldSize,
            RandomFiller(kFillerLength));
  }
  PutInt32(record, kNumbersAt, NextRandom(32368));
  // The three numbers lie in 0..32367, 2..32367 and 3..32366.
  PutInt32(record, kNumbersAt + 4, NextRandom(32366) + 2);
  PutInt32(record, kNumbersAt + 8, NextRandom(32364) + 3);
  // The password is cut to the field's capacity before scrambling, so the length byte and the
  // bytes stay within the field.
  PutText(record, kPasswordAt, ScrambleText(password.substr(0, kPasswordCapacity)));
  // Written after the fillers, over the first filler's bytes from 12 onward; its length byte at 11
  // is left as it was.
  if (folderId != nullptr) std::ranges::copy(*folderId, record.begin() + kFolderIdAt);
  try {
    file.Write(record);
    // The protect sequence deletes the plain files right after this; the record must be on disk.
    file.Sync();
    file.Close();
  } catch (...) {
    // An empty or cut record would make the folder look protected by a record of nothing.
    platform::DeleteCreatedFile(std::move(file), path);
    throw;
  }
}

}  // namespace

void WritePasswordRecord(const std::filesystem::path& path, std::string_view password) {
  WriteRecord(path, password, nullptr);
}

void WriteEncryptedFolderRecord(const std::filesystem::path& path, const SealFolderId& folderId) {
  WriteRecord(path, "", &folderId);
}

// Only the record's size is checked here; the identification texts are not. Any file of exactly
// the record's size yields the bytes found at 12.
std::optional<SealFolderId> ReadRecordFolderId(const std::filesystem::path& path) {
  Record record{};
  try {
    platform::File file = platform::File::OpenRead(path);
    if (file.Size() != static_cast<std::int64_t>(kPasswordRecordSize)) return std::nullopt;
    file.ReadExact(record);
  } catch (const platform::EInOutError&) {
    return std::nullopt;
  }
  SealFolderId id{};
  std::copy_n(record.begin() + kFolderIdAt, id.size(), id.begin());
  return id;
}

std::string ReadPasswordRecord(const std::filesystem::path& path) {
  Record record{};
  try {
    platform::File file = platform::File::OpenRead(path);
    file.ReadExact(record);
    file.Close();
  } catch (const platform::EInOutError&) {
    // A missing or unreadable record stores no password, which no restore accepts.
    return {};
  }
  // A damaged length byte above the field's capacity reads no further than the field.
  const std::size_t length = std::min<std::size_t>(record[kPasswordAt], kPasswordCapacity);
  const auto stored = std::span(record).subspan(kPasswordAt + 1, length);
  // Scrambling again undoes the scramble, because the same length gives the same keystream.
  return ScrambleText(
      std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()));
}

// Wrong size, a missing identification, and a password length of 0 or above capacity all report
// Damaged. Read failures report Unreadable, and a non-file entry reports NotAFile.
RecordState CheckPasswordRecord(const std::filesystem::path& path) {
  switch (platform::KindOfEntry(path)) {
    case platform::EntryKind::Missing:
      return RecordState::Missing;
    case platform::EntryKind::Other:
      return RecordState::NotAFile;
    case platform::EntryKind::PlainFile:
      break;
  }
  Record record{};
  try {
    platform::File file = platform::File::OpenRead(path);
    if (file.Size() != static_cast<std::int64_t>(kPasswordRecordSize)) return RecordState::Damaged;
    file.ReadExact(record);
  } catch (const platform::EInOutError&) {
    return RecordState::Unreadable;
  }
  // Compares a length-prefixed text: the length byte must equal the text's size and the following
  // bytes must match it.
  const auto holds = [&record](std::size_t at, std::string_view text) {
    return record[at] == text.size() &&
           std::equal(text.begin(), text.end(),
                      record.begin() + static_cast<std::ptrdiff_t>(at + 1),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  const std::uint8_t passwordLength = record[kPasswordAt];
  const bool sound = holds(kFirstIdentificationAt, kFirstIdentification) &&
                     holds(kSecondIdentificationAt, kSecondIdentification) && passwordLength >= 1 &&
                     passwordLength <= kPasswordCapacity;
  return sound ? RecordState::Sound : RecordState::Damaged;
}

// Comparing in UTF-8 is the same test as in the code page, and needs no conversion of an entry
// the code page cannot hold.
bool PasswordAccepted(std::string_view entered, std::string_view storedCodePage) {
  // An empty stored password never accepts. Otherwise the entry is accepted when it contains the
  // stored password once converted to UTF-8: a stored "abc" accepts "xabcx".
  return !storedCodePage.empty() &&
         entered.find(platform::CodePageToUtf8(storedCodePage)) != std::string_view::npos;
}

}  // namespace kestravuna
