#include <string>

#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/name_claims.h"
#include "platform/utf8_path.h"
#include "platform/win32/win32_support.h"

namespace kestravuna::platform {

NameClaims::NameClaims(const std::filesystem::path& folder) : folder_(folder) {}

NameClaims::~NameClaims() = default;

NameClaims::Outcome NameClaims::Claim(std::string_view name) {
  if (!WindowsAcceptsName(name) || !NameFits(folder_, name)) return Outcome::Refused;
  const std::wstring wide = PathFromUtf8(name).wstring();
  // Upper case as the file systems of Windows fold names: letter by letter, the same for every
  // language.
  std::wstring upper(wide.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(),
                    static_cast<int>(wide.size()), upper.data(), static_cast<int>(upper.size()),
                    nullptr, nullptr, 0) == 0) {
    ThrowIoErrorFromWindows(folder_ / PathFromUtf8(name));
  }
  return claimed_.insert(upper).second ? Outcome::Claimed : Outcome::Taken;
}

}  // namespace kestravuna::platform
