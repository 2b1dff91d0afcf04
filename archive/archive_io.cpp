/*
 * Helpers shared by the packer and the unpacker: the status line for a file, the test a stored
 * name must pass, and the per-file report to the window.
 */
#include "archive/detail/archive_io.h"

#include "platform/code_page.h"

namespace kestravuna {

namespace {
constexpr std::size_t kStatusTextCapacity = 255;
}

std::string FileStatusText(std::string_view prefix, std::string_view codePageName) {
  std::string text = std::string(prefix) + std::string(codePageName) + "...";
  // Cut in code-page bytes before conversion, so a long name loses its tail and the dots.
  if (text.size() > kStatusTextCapacity) text.resize(kStatusTextCapacity);
  return platform::CodePageToUtf8(text);
}

bool IsSafeFileName(std::string_view codePageName) {
  return !codePageName.empty() && codePageName != "." && codePageName != ".." &&
         codePageName.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void ReportFile(const ArchiveProgress& progress, std::string_view prefix,
                std::string_view codePageName) {
  if (progress.pumpMessages) progress.pumpMessages();
  if (progress.fileBegun) progress.fileBegun(platform::CodePageToUtf8(codePageName));
  if (progress.status) progress.status(FileStatusText(prefix, codePageName));
}

}  // namespace kestravuna
