// How the packer and the unpacker reach the window: the status line, the event pump and, from
// the packer, the bytes packed so far and the packed contents themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace kestravuna {

struct ArchiveProgress {
  std::function<void(std::string_view)> status;  // UTF-8, e.g. "Kodiere brief.txt..."
  std::function<void()> pumpMessages;            // lets pending window events run
  // The packer: `done` of the `total` bytes of file contents copied into the archive, after
  // every piece copied.
  std::function<void(std::int64_t done, std::int64_t total)> bytesPacked = {};
  // The packer and the unpacker: each file as it is begun, by its name in the archive (UTF-8),
  // just before the status text that names it, so that no caller need read names from texts.
  std::function<void(std::string_view name)> fileBegun = {};
  // The packer: every piece of a file's contents as it goes into the archive, with the file's
  // name as the platform names it, so that the caller can tell later whether the file still
  // holds what was packed.
  std::function<void(std::string_view name, std::span<const std::uint8_t> bytes)> packedContents =
      {};
};

}  // namespace kestravuna
