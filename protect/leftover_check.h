// What a run stopped halfway left behind, and whether removing it can lose a byte: a
// container the compressor did not finish, an archive whose files are still in the folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace kestravuna {

// Whether `candidate` is the compressor's output for `archive`, whole or cut short where a
// compressor stopped: it decodes, as far as it goes, to the archive's first bytes. Only then
// is every byte of it safe in the archive, and a file found under the compressor's name may go.
// An encrypted candidate is read with `password`; one the password does not open is not.
bool IsCompressionOf(const std::filesystem::path& candidate, const std::filesystem::path& archive,
                     std::string_view password);

// Whether every byte of a file that `archive` holds is in `folder` as archived, so that
// removing the archive loses nothing: each file lies there with exactly the archived
// contents. Of an archive cut short (a packer stopped while writing), only what it holds
// counts. False when the archive cannot be read or is damaged.
bool FolderHoldsArchive(const std::filesystem::path& folder, const std::filesystem::path& archive);

// Whether every byte of a file that the encrypted container `candidate` holds, whole or cut short
// where a protect stopped writing it, is in `folder` as it holds it, read with `password`: each
// file lies there with the same contents (of a file the container holds only in part, with those
// as its beginning). True for one cut short before its contents begin (empty, say). False where
// the password does not open it, where it is damaged or of another kind, and where it cannot be
// read.
bool FolderHoldsSealedContainer(const std::filesystem::path& folder,
                                const std::filesystem::path& candidate, std::string_view password);

}  // namespace kestravuna
