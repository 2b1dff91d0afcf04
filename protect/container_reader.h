// The archive inside a container, whichever kind the container is. One reader per kind knows
// its layout; the restore, the check and the listing read every kind through this interface:
//   - the legacy container: the compressor's output (compress/container_format.h), holding a
//     legacy archive;
//   - the encrypted container of version 1, read only: a legacy container enciphered;
//   - the encrypted container of version 2: zstd inside the cipher, the stream holding the
//     archive's size (8 bytes, little-endian) and the archive in the wide layout, which counts
//     any number of files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "archive/archive_record.h"
#include "archive/pack_folder.h"
#include "compress/zarlz.h"
#include "protect/container_kind.h"
#include "seal/sealed_container.h"

namespace kestravuna {

// The bytes of a version 2 container's stream that give the archive's size.
inline constexpr std::size_t kArchiveSizeFieldSize = 8;

class ContainerReader {
 public:
  // `read` of the container file's `total` bytes are read.
  using FileProgress = std::function<void(std::int64_t read, std::int64_t total)>;

  // Opens `container`, a legacy or encrypted container as KindOfContainer tells, and reads the
  // header of an encrypted one. ESealError for an encrypted header that is damaged,
  // ESealUnsupported for one that asks what this program does not do; std::invalid_argument for
  // a file of any other kind; platform::EInOutError when the file is missing or cannot be read.
  static std::unique_ptr<ContainerReader> Open(const std::filesystem::path& container);
  virtual ~ContainerReader() = default;

  virtual ContainerKind Kind() const = 0;
  // Whether `password` opens the container. The legacy container leaves the password to its
  // record: true. An encrypted one derives the key (about a second) and tests it; ESealError
  // when it ends before its contents begin, which proves nothing and opens nothing.
  virtual bool Unlock(std::string_view password) = 0;
  // The identifier binding a version 2 container to its folder's record; nullopt for the others.
  virtual std::optional<SealFolderId> FolderId() const { return std::nullopt; }
  virtual ArchiveLayout Layout() const { return ArchiveLayout::Legacy; }

  // Decodes the archive, once unlocked: `archiveSize` is told its size before the first byte,
  // `sink` is given every byte in order; then the container must end with it. Raises what the
  // sink raises; ELzrw1Exception for a legacy code stream the decoder refuses (naming the
  // container where the component's text names a file), ESealError, EZstdError for encrypted
  // contents that are damaged or altered; platform::EInOutError when the file cannot be read.
  // The legacy kinds decode with `decoder`, whose observers the caller has set.
  virtual void Decode(const std::function<void(std::int64_t)>& archiveSize, const ArchiveSink& sink,
                      TZarLZ& decoder) = 0;
  // Of the legacy kinds, the bytes behind the code stream that no decode used (a sound container
  // has none); 0 for version 2, whose decode refuses any.
  virtual std::int64_t UnusedBytes() const { return 0; }

  void SetFileProgress(FileProgress progress) { fileProgress_ = std::move(progress); }

 protected:
  FileProgress fileProgress_;
};

// The files `container` holds, of any kind, read no further than its directory and written
// nowhere. An encrypted container is opened with `password`; std::nullopt when the password
// does not open it. Raises what ContainerReader raises, EArchiveError for a damaged directory.
std::optional<std::vector<ArchiveEntry>> ReadContainerDirectory(
    const std::filesystem::path& container, std::string_view password);

}  // namespace kestravuna
