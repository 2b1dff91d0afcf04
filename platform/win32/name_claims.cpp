#include <string>

#include "platform/io_error.h"
#include "platform/name_claims.h"
#include "platform/utf8_path.h"
#include "platform/win32/win32_support.h"

namespace kestravuna::platform {

namespace {

bool RefusesName(DWORD error) {
  return error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME ||
         error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_DIRECTORY;
}

}  // namespace

NameClaims::NameClaims(const std::filesystem::path& folder) {
  for (;;) {
    std::filesystem::path scratch = folder / (L".CHIFF.NAMEN-" + RandomSuffix());
    if (CreateDirectoryW(scratch.c_str(), nullptr)) {
      SetFileAttributesW(scratch.c_str(), FILE_ATTRIBUTE_HIDDEN);
      scratch_ = std::move(scratch);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) ThrowIoErrorFromWindows(folder);
  }
}

NameClaims::~NameClaims() {
  for (const std::filesystem::path& name : claimed_) DeleteFileW(name.c_str());
  RemoveDirectoryW(scratch_.c_str());
}

NameClaims::Outcome NameClaims::Claim(std::string_view name) {
  // Windows opens a device under a device name in any folder instead of refusing it, and
  // drops a trailing dot or blank: its own rules are known, and asked first.
  if (!WindowsAcceptsName(name)) return Outcome::Refused;
  const std::filesystem::path path = scratch_ / PathFromUtf8(name);
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return Outcome::Taken;
    if (RefusesName(error)) return Outcome::Refused;
    ThrowIoErrorFromWindows(path);
  }
  CloseHandle(handle);
  claimed_.push_back(path);
  return Outcome::Claimed;
}

}  // namespace kestravuna::platform
