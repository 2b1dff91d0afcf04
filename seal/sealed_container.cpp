/*
 * Writes and reads encrypted containers: a header followed by chunks sealed with libsodium's
 * secretstream. ReadSealHeader reads the preamble, the header of its version, its BLAKE2b checksum
 * and its costs. SealKey derives the password key with Argon2id from the costs and salt that
 * header names. UnsealingStream::Unlock then checks that key (version 1 through a key-check chunk,
 * version 2 by opening the file key in the key slot) before Read pulls and authenticates chunk
 * after chunk. SealingStream builds a header in the version 2 layout, writes it on the first
 * Write, pushes each chunk as it fills and ends with a final chunk in Finish; all secret state
 * lives in sodium_malloc memory through InSecretMemory.
 */
#include "seal/sealed_container.h"

#include <sodium.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/byte_order.h"

namespace kestravuna {

namespace {

// The first six bytes of every container; the 16-bit version follows at kVersionAt, making the
// eight-byte preamble the static_assert below checks.
constexpr std::array<std::uint8_t, 6> kIdentifier{'K', 'V', 'S', 'E', 'A', 'L'};
constexpr std::size_t kKeySize = crypto_secretstream_xchacha20poly1305_KEYBYTES;
constexpr std::size_t kStreamHeaderSize = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr std::size_t kCheckSize = 16;
constexpr std::size_t kVersionAt = 6;
static_assert(kSealPreambleSize == kVersionAt + 2);
static_assert(kSealTagSize == crypto_secretstream_xchacha20poly1305_ABYTES);
static_assert(kSealSaltSize == crypto_pwhash_SALTBYTES);

// Where the fields of version 1 lie.
namespace v1 {
// Version 1 holds passes, memory and chunk size as little-endian 32-bit values, then a 16-byte
// salt and the 24-byte stream header, and ends with the 16-byte checksum at 60..75; its key-check
// chunk follows the header.
constexpr std::size_t kPassesAt = 8;
constexpr std::size_t kMemoryAt = 12;
constexpr std::size_t kChunkSizeAt = 16;
constexpr std::size_t kSaltAt = 20;
constexpr std::size_t kStreamHeaderAt = 36;
constexpr std::size_t kCheckAt = 60;
constexpr std::size_t kHeaderSize = 76;
static_assert(kStreamHeaderAt + kStreamHeaderSize == kCheckAt);
static_assert(kCheckAt + kCheckSize == kHeaderSize);
}  // namespace v1

// Where the fields of version 2 lie.
namespace v2 {
// Version 2 puts chunk size, folder id and stream header first (bytes 0..51, the file part), then
// passes, memory, salt, slot nonce and key slot, and ends with the checksum at 148..163.
constexpr std::size_t kChunkSizeAt = 8;
constexpr std::size_t kFolderIdAt = 12;
constexpr std::size_t kStreamHeaderAt = 28;
// Everything before this offset is bound into every chunk and into the key slot as additional
// data; the password fields after it are covered only by the checksum.
constexpr std::size_t kFilePartSize = 52;
constexpr std::size_t kPassesAt = 52;
constexpr std::size_t kMemoryAt = 56;
constexpr std::size_t kSaltAt = 60;
constexpr std::size_t kNonceAt = 76;
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kSlotAt = 100;
// The key slot is the 32-byte file key encrypted with the password key plus its 16-byte
// authentication tag: 48 bytes, at 100..147.
constexpr std::size_t kSlotSize = kKeySize + crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kCheckAt = 148;
constexpr std::size_t kHeaderSize = 164;
static_assert(kFolderIdAt + kSealFolderIdSize == kStreamHeaderAt);
static_assert(kStreamHeaderAt + kStreamHeaderSize == kFilePartSize);
static_assert(kSaltAt + kSealSaltSize + kNonceSize == kSlotAt);
static_assert(kSlotAt + kSlotSize == kCheckAt);
static_assert(kCheckAt + kCheckSize == kHeaderSize);
}  // namespace v2

// A chunk size no writer exceeds: a forged header cannot make a reader take gigabytes.
constexpr std::uint32_t kMostChunkSize = 16 * 1024 * 1024;

ESealError Damaged(std::string_view detail) {
  return ESealError("Der verschlüsselte Container ist beschädigt oder wurde verändert: " +
                    std::string(detail) + ".");
}

// libsodium is made ready once per process; it fails only where the system offers no random
// source.
void RequireSodium() {
  // sodium_init returns 1 once already started, so calling this before every use of libsodium
  // costs little; only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium kann nicht gestartet werden.");
}

// The checksum of a header: BLAKE2b-128 of every byte before the checksum, which ends it.
std::array<std::uint8_t, kCheckSize> HeaderCheck(std::span<const std::uint8_t> header) {
  std::array<std::uint8_t, kCheckSize> check{};
  // Unkeyed and 16 bytes long, over all but the last 16 bytes; the header must hold at least
  // kCheckSize bytes.
  crypto_generichash(check.data(), check.size(), header.data(), header.size() - kCheckSize, nullptr,
                     0);
  return check;
}

// The additional data of a version 2 container's chunks and key slot.
std::span<const std::uint8_t> FilePart(std::span<const std::uint8_t> header) {
  // Needs a header of at least 52 bytes, which holds for every version 2 header.
  return header.first(v2::kFilePartSize);
}

// Memory for secrets: kept out of swap where the system allows it, guarded against overruns
// and wiped when it is given back.
template <typename T>
struct InSecretMemory {
  // Any struct deriving from this is allocated with sodium_malloc, so libsodium is started first;
  // a null result becomes std::bad_alloc as operator new requires.
  static void* operator new(std::size_t size) {
    RequireSodium();
    void* memory = sodium_malloc(size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  }
  static void operator delete(void* memory) noexcept { sodium_free(memory); }
};

// Overwrites the stack below its caller, where the key derivation leaves copies of its blocks
// and of the key once it has returned. Never inlined, so that its area is the caller's unused
// stack.
__attribute__((noinline)) void WipeStackBelow() {
  // 32 KiB left uninitialized and then zeroed with sodium_memzero, a write the compiler keeps.
  std::array<std::uint8_t, 32 * 1024> area;
  sodium_memzero(area.data(), area.size());
}

}  // namespace

// The hash state is kept in secret memory because it absorbs the contents being digested.
struct ContentDigest::State : InSecretMemory<ContentDigest::State> {
  crypto_generichash_state hash;
};

ContentDigest::ContentDigest() : state_(new State) {
  // Unkeyed BLAKE2b with a 32-byte result, matching the array Final returns.
  crypto_generichash_init(&state_->hash, nullptr, 0, 32);
}

ContentDigest::~ContentDigest() = default;

void ContentDigest::Update(std::span<const std::uint8_t> bytes) {
  crypto_generichash_update(&state_->hash, bytes.data(), bytes.size());
}

std::array<std::uint8_t, 32> ContentDigest::Final() {
  std::array<std::uint8_t, 32> digest{};
  crypto_generichash_final(&state_->hash, digest.data(), digest.size());
  return digest;
}

void WipeSecret(std::span<std::uint8_t> bytes) noexcept {
  sodium_memzero(bytes.data(), bytes.size());
}

void WipeSecret(std::string& text) noexcept {
  sodium_memzero(text.data(), text.size());
  text.clear();
}

std::span<const std::uint8_t> SealIdentifier() { return kIdentifier; }

// Compares only the bytes present: an empty span or a matching prefix such as "KVS" counts as
// beginning like a container, so a caller can test a short first read.
bool BeginsLikeSealedContainer(std::span<const std::uint8_t> bytes) {
  const std::size_t compared = std::min(bytes.size(), kIdentifier.size());
  return std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(compared),
                    kIdentifier.begin());
}

SealCosts NewContainerCosts() {
#ifdef KESTRAVUNA_FAULT_INJECTION
  // Fault-injection builds derive keys at Argon2id's minimum costs, memory given in KiB, so that
  // runs killed at many points stay quick.
  return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN / 1024};
#else
  // Three passes over 256 MiB (262144 KiB).
  return {3, 256 * 1024};
#endif
}

SealFolderId NewFolderId() {
  RequireSodium();
  SealFolderId id{};
  // randombytes_uniform(255) gives 0..254, so every byte lies in 1..255 and none is zero.
  for (std::uint8_t& byte : id) byte = static_cast<std::uint8_t>(1 + randombytes_uniform(255));
  return id;
}

// Zero marks a version this code cannot read; ReadSealHeader turns it into ESealUnsupported.
std::size_t SealHeaderSize(std::uint16_t version) {
  switch (version) {
    case 1:
      return v1::kHeaderSize;
    case 2:
      return v2::kHeaderSize;
    default:
      return 0;
  }
}

std::size_t SealContentsStart(std::uint16_t version) {
  switch (version) {
    case 1:
      // Version 1 contents start after the header and its key-check chunk, which holds only a tag:
      // 76 + 17 = 93.
      return v1::kHeaderSize + kSealTagSize;
    case 2:
      return v2::kHeaderSize;
    default:
      // Not known, or not all there: no contents before the largest header's end.
      return v2::kHeaderSize;
  }
}

SealHeader ReadSealHeader(ByteStream& source) {
  SealHeader header;
  header.bytes.resize(kSealPreambleSize);
  const std::int64_t got = ReadFully(source, header.bytes);
  if (got < 0) throw Damaged("er lässt sich nicht lesen");
  // Fewer than six bytes that still match the identifier count as no container, not as a damaged
  // one; six or seven bytes that match reach the next check and count as damaged.
  if (!BeginsLikeSealedContainer(std::span(header.bytes).first(static_cast<std::size_t>(got))) ||
      got < static_cast<std::int64_t>(kIdentifier.size())) {
    throw ESealError("Die Datei ist kein verschlüsselter Container.");
  }
  if (got < static_cast<std::int64_t>(kSealPreambleSize)) throw Damaged("er endet in seinem Kopf");
  // The version is read before the rest, because it fixes how many more header bytes to read.
  header.version = platform::LoadLe16(std::span(header.bytes).subspan<kVersionAt, 2>());
  const std::size_t size = SealHeaderSize(header.version);
  if (size == 0) {
    throw ESealUnsupported("Der Container ist mit der Formatversion " +
                           std::to_string(header.version) +
                           " verschlüsselt, die dieses Programm nicht kennt.");
  }
  // Growing the buffer keeps the eight preamble bytes in front; the rest of the header is read
  // into the tail.
  header.bytes.resize(size);
  const auto rest = std::span(header.bytes).subspan(kSealPreambleSize);
  const std::int64_t more = ReadFully(source, rest);
  if (more < 0) throw Damaged("er lässt sich nicht lesen");
  if (more < static_cast<std::int64_t>(rest.size())) throw Damaged("er endet in seinem Kopf");
  const auto bytes = std::span<const std::uint8_t>(header.bytes);
  // A header with a changed byte is refused here, before any of its values sizes an allocation or
  // a key derivation.
  const auto check = HeaderCheck(bytes);
  if (!std::ranges::equal(check, bytes.last(kCheckSize))) {
    throw Damaged("sein Kopf stimmt nicht mit seiner Prüfsumme überein");
  }
  const bool first = header.version == 1;
  header.costs.passes =
      platform::LoadLe32(bytes.subspan(first ? v1::kPassesAt : v2::kPassesAt).first<4>());
  header.costs.memoryKiB =
      platform::LoadLe32(bytes.subspan(first ? v1::kMemoryAt : v2::kMemoryAt).first<4>());
  header.chunkSize =
      platform::LoadLe32(bytes.subspan(first ? v1::kChunkSizeAt : v2::kChunkSizeAt).first<4>());
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(first ? v1::kSaltAt : v2::kSaltAt),
              kSealSaltSize, header.salt.begin());
  // Version 1 has no folder id, so header.folderId keeps its initial value.
  if (!first)
    std::copy_n(bytes.begin() + v2::kFolderIdAt, kSealFolderIdSize, header.folderId.begin());
  // Costs below Argon2id's minimums and chunk sizes of 0 or above 16 MiB count as damage; costs
  // above kMostSealCosts are refused as unsupported below.
  const bool costsPossible = header.costs.passes >= crypto_pwhash_argon2id_OPSLIMIT_MIN &&
                             header.costs.memoryKiB >= crypto_pwhash_argon2id_MEMLIMIT_MIN / 1024;
  if (!costsPossible || header.chunkSize == 0 || header.chunkSize > kMostChunkSize) {
    throw Damaged("sein Kopf nennt unmögliche Werte");
  }
  if (header.costs.passes > kMostSealCosts.passes ||
      header.costs.memoryKiB > kMostSealCosts.memoryKiB) {
    // memoryKiB / 1024 rounds down to whole MiB: 262144 KiB reads as 256 MiB.
    throw ESealUnsupported("Der Container verlangt für die Prüfung des Passworts " +
                           std::to_string(header.costs.passes) + " Durchgänge mit " +
                           std::to_string(header.costs.memoryKiB / 1024) +
                           " MiB Speicher; dieses Programm lässt höchstens " +
                           std::to_string(kMostSealCosts.passes) + " Durchgänge mit " +
                           std::to_string(kMostSealCosts.memoryKiB / 1024) +
                           " MiB zu und öffnet ihn nicht.");
  }
  return header;
}

// ---------------------------------------------------------------------------------------------
// The key

struct SealKey::Secret : InSecretMemory<SealKey::Secret> {
  std::array<std::uint8_t, kKeySize> key;
};

SealKey SealKey::ForNewContainer(std::string_view password) {
  RequireSodium();
  SealSalt salt{};
  // Each new container gets a fresh random salt, so one password yields a different key per
  // container.
  randombytes_buf(salt.data(), salt.size());
  return SealKey(password, NewContainerCosts(), salt);
}

SealKey SealKey::ForContainer(std::string_view password, const SealHeader& header) {
  return SealKey(password, header.costs, header.salt);
}

SealKey::SealKey(std::string_view password, const SealCosts& costs, const SealSalt& salt)
    : secret_(new Secret), costs_(costs), salt_(salt) {
  // The KiB count is widened to size_t before multiplying: 4194304 KiB times 1024 would overflow
  // 32 bits.
  if (crypto_pwhash(secret_->key.data(), secret_->key.size(), password.data(), password.size(),
                    salt.data(), costs.passes, std::size_t{costs.memoryKiB} * 1024,
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    // The stack is wiped on the failing path too, before the exception leaves.
    WipeStackBelow();
    throw std::bad_alloc();  // the only way it fails with costs in range: no memory for it
  }
  WipeStackBelow();
}

SealKey::~SealKey() = default;
SealKey::SealKey(SealKey&& other) noexcept = default;

std::span<const std::uint8_t> SealKey::Bytes() const noexcept { return secret_->key; }

// ---------------------------------------------------------------------------------------------
// Sealing

struct SealingStream::State : InSecretMemory<SealingStream::State> {
  crypto_secretstream_xchacha20poly1305_state stream;
  std::array<std::uint8_t, kKeySize> fileKey;
};

SealingStream::SealingStream(ByteStream& destination, const SealKey& key,
                             const SealFolderId& folderId)
    : destination_(destination), state_(new State), header_(v2::kHeaderSize) {
  chunk_.reserve(kSealChunkSize);
  const std::span<std::uint8_t> bytes(header_);
  std::ranges::copy(kIdentifier, bytes.begin());
  platform::StoreLe16(bytes.subspan<kVersionAt, 2>(), kSealVersion);
  platform::StoreLe32(bytes.subspan<v2::kChunkSizeAt, 4>(),
                      static_cast<std::uint32_t>(kSealChunkSize));
  std::ranges::copy(folderId, bytes.begin() + v2::kFolderIdAt);
  // Every container gets its own random file key for its chunks; the password key only encrypts it
  // into the slot.
  crypto_secretstream_xchacha20poly1305_keygen(state_->fileKey.data());
  // init_push writes the 24-byte stream header into bytes 28..51, completing the file part before
  // it serves as additional data for the slot and chunks.
  crypto_secretstream_xchacha20poly1305_init_push(&state_->stream, &bytes[v2::kStreamHeaderAt],
                                                  state_->fileKey.data());
  platform::StoreLe32(bytes.subspan<v2::kPassesAt, 4>(), key.Costs().passes);
  platform::StoreLe32(bytes.subspan<v2::kMemoryAt, 4>(), key.Costs().memoryKiB);
  std::ranges::copy(key.Salt(), bytes.begin() + v2::kSaltAt);
  randombytes_buf(&bytes[v2::kNonceAt], v2::kNonceSize);
  const auto filePart = FilePart(bytes);
  // The slot is the file key encrypted under the password key with a random nonce, bound to the
  // file part; Unlock undoes exactly this.
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      &bytes[v2::kSlotAt], nullptr, state_->fileKey.data(), state_->fileKey.size(), filePart.data(),
      filePart.size(), nullptr, &bytes[v2::kNonceAt], key.Bytes().data());
  // The checksum is computed last, once every other field is in place.
  const auto check = HeaderCheck(bytes);
  std::ranges::copy(check, bytes.begin() + v2::kCheckAt);
}

SealingStream::~SealingStream() = default;

bool SealingStream::PushChunk(bool final) {
  // A sealed chunk is its plaintext plus the 17-byte tag.
  sealed_.resize(chunk_.size() + kSealTagSize);
  const unsigned char tag = final ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                  : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
  const auto filePart = FilePart(header_);
  crypto_secretstream_xchacha20poly1305_push(&state_->stream, sealed_.data(), nullptr,
                                             chunk_.data(), chunk_.size(), filePart.data(),
                                             filePart.size(), tag);
  chunk_.clear();
  return destination_.Write(sealed_) == static_cast<std::int64_t>(sealed_.size());
}

std::int64_t SealingStream::Write(std::span<const std::uint8_t> data) {
  if (!failed_ && !begun_) {
    begun_ = true;
    failed_ = destination_.Write(header_) != static_cast<std::int64_t>(header_.size());
  }
  std::size_t taken = 0;
  while (!failed_ && taken < data.size()) {
    const std::size_t piece = std::min(data.size() - taken, kSealChunkSize - chunk_.size());
    chunk_.insert(chunk_.end(), data.begin() + static_cast<std::ptrdiff_t>(taken),
                  data.begin() + static_cast<std::ptrdiff_t>(taken + piece));
    taken += piece;
    // Only a full chunk is pushed here; a partial chunk waits for Finish, so contents that fill
    // whole chunks end with an empty final chunk.
    if (chunk_.size() == kSealChunkSize) failed_ = !PushChunk(false);
  }
  // Once a write fails, failed_ stays set: every later Write returns 0 and Finish returns false.
  if (failed_) return 0;
  written_ += static_cast<std::int64_t>(data.size());
  return static_cast<std::int64_t>(data.size());
}

std::int64_t SealingStream::Seek(std::int64_t offset, SeekOrigin origin) {
  // Only the current position can be asked for; any origin other than Begin counts from written_,
  // and every other target gets -1.
  const std::int64_t target = origin == SeekOrigin::Begin ? offset : written_ + offset;
  return target == written_ ? written_ : -1;
}

bool SealingStream::Finish() {
  // A stream never written still gets its header, so empty contents seal to a header and one empty
  // final chunk.
  if (!failed_ && !begun_) Write({});
  if (!failed_) failed_ = !PushChunk(true);
  return !failed_;
}

// ---------------------------------------------------------------------------------------------
// Unsealing

struct UnsealingStream::State : InSecretMemory<UnsealingStream::State> {
  crypto_secretstream_xchacha20poly1305_state stream;
  std::array<std::uint8_t, kKeySize> fileKey;
};

UnsealingStream::UnsealingStream(ByteStream& source, const SealHeader& header, const SealKey& key)
    : source_(source), header_(header), key_(key), state_(new State) {}

UnsealingStream::~UnsealingStream() = default;

// Returns false when the password key does not open the container; damage found along the way
// throws instead.
bool UnsealingStream::Unlock() {
  const std::span<const std::uint8_t> bytes(header_.bytes);
  if (header_.version == 1) {
    // Fails only for a stream header no writer makes; the key check then fails as well.
    crypto_secretstream_xchacha20poly1305_init_pull(&state_->stream, &bytes[v1::kStreamHeaderAt],
                                                    key_.Bytes().data());
    std::array<std::uint8_t, kSealTagSize> keyCheck{};
    // Version 1's key check is a chunk of tag alone right after the header, authenticated with the
    // whole header as additional data.
    if (ReadFully(source_, keyCheck) != static_cast<std::int64_t>(keyCheck.size())) {
      throw Damaged("er endet vor dem Ende seines Kopfes");
    }
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&state_->stream, nullptr, nullptr, &tag,
                                                   keyCheck.data(), keyCheck.size(), bytes.data(),
                                                   bytes.size()) != 0) {
      return false;
    }
    // A key check must be tagged as an ordinary message; a final tag there would mean a container
    // with no contents chunk.
    if (tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) {
      throw Damaged("er hat keinen Inhalt");
    }
  } else {
    const auto filePart = FilePart(bytes);
    // Authentication fails when the password gives a different key or the slot or file part differ
    // from what was sealed; on success the file key opens the chunk stream.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            state_->fileKey.data(), nullptr, nullptr, &bytes[v2::kSlotAt], v2::kSlotSize,
            filePart.data(), filePart.size(), &bytes[v2::kNonceAt], key_.Bytes().data()) != 0) {
      return false;
    }
    crypto_secretstream_xchacha20poly1305_init_pull(&state_->stream, &bytes[v2::kStreamHeaderAt],
                                                    state_->fileKey.data());
  }
  unlocked_ = true;
  return true;
}

bool UnsealingStream::PullChunk() {
  // Asks for a full sealed chunk; ReadFully returns less only where the source ends.
  sealed_.resize(std::size_t{header_.chunkSize} + kSealTagSize);
  const std::int64_t got = ReadFully(source_, sealed_);
  // A negative count is a read error of the source, reported as false rather than as damage.
  if (got < 0) return false;
  ++chunkNumber_;
  // No bytes at all means the contents stopped before any final chunk.
  if (got == 0) throw Damaged("er endet vor seinem letzten Block");
  plain_.resize(sealed_.size());
  unsigned long long length = 0;
  unsigned char tag = 0;
  // Version 1 authenticates its chunks alone, version 2 each with the file part of its header.
  const auto additional =
      header_.version == 1 ? std::span<const std::uint8_t>() : FilePart(header_.bytes);
  if (crypto_secretstream_xchacha20poly1305_pull(&state_->stream, plain_.data(), &length, &tag,
                                                 sealed_.data(), static_cast<std::size_t>(got),
                                                 additional.data(), additional.size()) != 0) {
    throw Damaged("Block " + std::to_string(chunkNumber_) + " ist nicht echt");
  }
  plain_.resize(static_cast<std::size_t>(length));
  plainOffset_ = 0;
  // After the final chunk one more byte is asked for, so bytes appended after it are caught.
  if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
    finished_ = true;
    std::array<std::uint8_t, 1> behind{};
    const std::int64_t more = ReadFully(source_, behind);
    if (more < 0) return false;
    if (more > 0) throw Damaged("hinter seinem letzten Block folgen weitere Bytes");
    return true;
  }
  // The writer fills every chunk but the final one.
  if (tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE ||
      got != static_cast<std::int64_t>(sealed_.size())) {
    throw Damaged("er endet vor seinem letzten Block");
  }
  return true;
}

std::int64_t UnsealingStream::Read(std::span<std::uint8_t> buffer) {
  // Read works only after Unlock succeeded and until a fault is stored; RaiseFault then rethrows
  // the stored error.
  if (!unlocked_ || fault_) return -1;
  // As a file does, a read gives all it was asked for unless the contents end: the decoder takes
  // a shorter count for a read error.
  std::size_t filled = 0;
  try {
    while (filled < buffer.size()) {
      // A used-up chunk is replaced before copying; continue re-checks because a pulled chunk may
      // be empty.
      if (plainOffset_ == plain_.size()) {
        if (finished_) break;
        if (!PullChunk()) return -1;
        continue;
      }
      const std::size_t count = std::min(buffer.size() - filled, plain_.size() - plainOffset_);
      std::copy_n(plain_.begin() + static_cast<std::ptrdiff_t>(plainOffset_), count,
                  buffer.begin() + static_cast<std::ptrdiff_t>(filled));
      plainOffset_ += count;
      filled += count;
    }
  } catch (const ESealError&) {
    // A damaged chunk is stored rather than thrown, so Read keeps the byte-count contract of a
    // stream.
    fault_ = std::current_exception();
    return -1;
  }
  position_ += static_cast<std::int64_t>(filled);
  return static_cast<std::int64_t>(filled);
}

std::int64_t UnsealingStream::Seek(std::int64_t offset, SeekOrigin origin) {
  const std::int64_t target = origin == SeekOrigin::Begin ? offset : position_ + offset;
  return origin != SeekOrigin::End && target == position_ ? position_ : -1;
}

// Skips whatever has not been read but still pulls and authenticates every remaining chunk, so the
// whole container is checked; damage throws here, a source read error returns false.
bool UnsealingStream::ReadToEnd() {
  RaiseFault();
  if (!unlocked_) throw std::logic_error("an encrypted container read before it was unlocked");
  for (;;) {
    position_ += static_cast<std::int64_t>(plain_.size() - plainOffset_);
    plainOffset_ = plain_.size();
    if (finished_) return true;
    if (!PullChunk()) return false;
  }
}

void UnsealingStream::RaiseFault() const {
  if (fault_) std::rethrow_exception(fault_);
}

}  // namespace kestravuna
