// Whether a file under one of the program's own names is the program's: only such files may be
// replaced or removed without asking, and the key check of an encrypted one decides whether a
// password opens it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace kestravuna {

// Whether `file` begins as the packer's archives do (the identification record), or is a
// shorter piece of that beginning, as a packer stopped early leaves it. Any other file under
// the container's name belongs to someone else and must never be taken for a leftover.
bool BeginsLikeArchive(const std::filesystem::path& file);

// Whether `file` is missing or could only have been written by this program under one of its
// own names: a plain file holding a container (legacy or encrypted), an archive or a password
// record, whole or cut short (a run stopped while writing it). Only such files may be replaced
// or removed without asking; a link, folder or FIFO under the name never is.
bool IsMissingOrOwnFile(const std::filesystem::path& file);

// Whether the plain file `file` begins with the encrypted container's identifier.
bool IsSealedFile(const std::filesystem::path& file);

// The version field of an encrypted file, as far as the file holds it (0 when it ends before).
std::uint16_t SealVersionOf(const std::filesystem::path& file);

// Whether the first bytes of `file` are `expected`, or all of the file is a beginning of it.
// False when the file cannot be read.
bool BeginsWithPrefixOf(const std::filesystem::path& file, std::span<const std::uint8_t> expected);

// What the key check of an encrypted file says to `password`: Opens or Refuses for an encrypted
// one; Unproven for one stopped before its key check was written, which holds no contents and
// proves nothing of any password; NotSealed for any other file, and for one whose header is
// damaged, which no key opens.
enum class SealedKeyCheck { NotSealed, Opens, Refuses, Unproven };
SealedKeyCheck CheckSealedKey(const std::filesystem::path& file, std::string_view password);

}  // namespace kestravuna
