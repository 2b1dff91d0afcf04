#include "cli/file_arguments.h"

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/utf8_path.h"

namespace kestravuna::cli {

namespace {

constexpr std::size_t kCopyBufferSize = 1 << 20;

// A new, empty file of this run's own in the private temporary directory.
std::pair<platform::File, std::filesystem::path> TemporaryFile(std::string_view prefix) {
  return platform::File::CreateUnique(platform::PrivateTempDir(), prefix);
}

void DeleteQuietly(const std::filesystem::path& path) {
  try {
    platform::DeleteFile(path);
  } catch (const platform::EInOutError&) {
    // Already gone; nothing else can be done about it on the way out.
  }
}

}  // namespace

InputFileArgument::InputFileArgument(std::string_view argument)
    : temporary_(IsStandardStream(argument)) {
  if (!temporary_) {
    path_ = platform::PathFromUtf8(argument);
    return;
  }
  auto [file, path] = TemporaryFile("stdin-");
  path_ = std::move(path);
  InputSource input = InputSource::OfDescriptor(0, "Standardeingabe");
  std::vector<char> buffer(kCopyBufferSize);
  for (std::size_t count; (count = input.Read(buffer)) > 0;) {
    file.Write(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), count));
  }
}

InputFileArgument::~InputFileArgument() {
  if (temporary_) DeleteQuietly(path_);
}

OutputFileArgument::OutputFileArgument(std::string_view argument)
    : temporary_(IsStandardStream(argument)) {
  if (!temporary_) {
    path_ = platform::PathFromUtf8(argument);
    return;
  }
  // The name is taken now and the file left empty; the command replaces it with its output.
  path_ = TemporaryFile("stdout-").second;
}

OutputFileArgument::~OutputFileArgument() {
  if (temporary_) DeleteQuietly(path_);
}

void OutputFileArgument::Deliver() const {
  if (!temporary_) return;
  platform::File file = platform::File::OpenRead(path_);
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  for (std::size_t count; (count = file.Read(buffer)) > 0;) {
    WriteBytes(stdout, std::string_view(reinterpret_cast<const char*>(buffer.data()), count));
  }
}

}  // namespace kestravuna::cli
