// Names as a folder's file system stores them. Which names a file system refuses (characters it
// forbids, device names, a trailing dot) and which two it takes for one (case folding, on some
// file systems of accented letters too) differ between file systems and even between folders of
// one. On Linux they are learned from the file system itself, never guessed from its kind: each
// name is claimed by creating an empty file under it in a scratch folder made in the folder the
// claims are given (a restore gives its private staging folder, on the same file system). On
// Windows the rules are Windows' own and known: its forbidden characters and device names, no
// trailing dot or blank, and case does not count.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestravuna::platform {

// Whether Windows can hold `name` as a file name: none of <>:"/\|?* or a control character, no
// dot or blank at its end, and no device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// CONIN$, CONOUT$, whatever the case, with or without an extension).
bool WindowsAcceptsName(std::string_view name);
// `name` (UTF-8) made one that Windows and the file systems it reads can hold: each forbidden
// character and each dot or blank at the end becomes "_", and a device name gets "_" behind its
// stem ("nul.txt" becomes "nul_.txt"). A name Windows accepts stays as it is.
std::string WindowsAcceptableName(std::string_view name);

// The names claimed so far in one folder, for the length of a run. The scratch folder on Linux
// is hidden and owner-only, and goes with the object; only a killed process leaves it, with
// nothing but empty files in it. Making it and each claim count as file changes for the fault
// hook, so that the sweeps stop a run in the middle of its claims too.
class NameClaims {
 public:
  // Makes the scratch folder in `folder` on Linux; EInOutError when it cannot be made.
  explicit NameClaims(const std::filesystem::path& folder);
  ~NameClaims();
  NameClaims(const NameClaims&) = delete;
  NameClaims& operator=(const NameClaims&) = delete;

  enum class Outcome {
    Claimed,  // the folder holds the name as it is, and no earlier claim is the same to it
    Taken,    // the folder takes it for a name claimed before (such as "a.txt" for "A.TXT")
    Refused,  // the folder cannot hold the name
  };
  // Claims the UTF-8 file name `name`. EInOutError when the file system fails otherwise (a
  // full disk, a device error).
  Outcome Claim(std::string_view name);

 private:
#ifdef _WIN32
  std::filesystem::path folder_;
  std::set<std::wstring> claimed_;  // in upper case, as Windows compares names
#else
  std::filesystem::path scratch_;
  std::vector<std::filesystem::path> claimed_;  // to be removed with the scratch folder
#endif
};

}  // namespace kestravuna::platform
