// Writes a folder's encrypted container (version 2) in one pass: the files are packed, coded
// with zstd on worker threads and enciphered on their way into a staged file of the folder, so
// that the plain archive never reaches any disk, neither the folder's nor a temporary one.
#pragma once

#include <filesystem>

#include "archive/archive_progress.h"
#include "archive/pack_folder.h"
#include "platform/file.h"
#include "seal/sealed_container.h"

namespace kestravuna {

// Writes the container of `plan`'s files of `folder` under `key`, bound to `folderId`, into a
// staged file (platform::StagedFile) of `folder`, and meanwhile, on a second thread, decodes
// what was written and compares it with what was packed (a digest of the archive stream taken
// while packing). The staged file is opened to others no further than the narrowest file packed
// and has no name yet; a failed run leaves nothing. Raises EArchiveError for a file that changed
// while it was packed, EProtectError (VerifyFailed) when the check finds a difference, and
// platform::EInOutError when a file cannot be read or written.
platform::StagedFile WriteEncryptedContainer(const std::filesystem::path& folder,
                                             const ArchivePlan& plan, const SealKey& key,
                                             const SealFolderId& folderId,
                                             const ArchiveProgress& progress);

}  // namespace kestravuna
