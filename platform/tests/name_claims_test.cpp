/*
 * Tests the Windows name rules and NameClaims, which hands out names within one folder.
 * WindowsAcceptableName turns a name into one Windows can hold, and WindowsAcceptsName tells
 * whether a name already is one; each case checks that the two agree. NameClaims answers each name
 * with Claimed, Taken or Refused. On Linux the folder's file system decides, and on Windows the
 * Windows rules do.
 */
#include "platform/name_claims.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support/temp_folder.h"

namespace kestravuna::platform {
namespace {

struct NameCase {
  std::string name;
  std::string acceptable;  // as Windows can hold it
};

// Reserved device names get an underscore after the stem, before the first dot, even with a
// trailing space or a superscript digit, while COM10, CONSOLE or AUX-Liste pass. Each trailing dot
// or space, each of <>:"|?* and each control character becomes one underscore.
TEST(WindowsNamesTest, RefusedNamesAndTheirAcceptableForms) {
  const NameCase cases[] = {
      {"Ärger über Öl.txt", "Ärger über Öl.txt"},
      {"CON", "CON_"},
      {"con.txt", "con_.txt"},
      {"aux", "aux_"},
      {"Nul.tar.gz", "Nul_.tar.gz"},
      {"CON .txt", "CON _.txt"},
      {"CONIN$", "CONIN$_"},
      {"COM1", "COM1_"},
      {"lpt9.log", "lpt9_.log"},
      {"COM\xC2\xB9", "COM\xC2\xB9_"},  // COM¹
      {"COM10", "COM10"},
      {"CONSOLE", "CONSOLE"},
      {"AUX-Liste", "AUX-Liste"},
      {"name.", "name_"},
      {"name ", "name_"},
      {"name. .", "name___"},
      {".versteckt", ".versteckt"},
      {"a:b.txt", "a_b.txt"},
      {"<>:\"|?*", "_______"},
      {"zeile\nzwei\x01", "zeile_zwei_"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowsAcceptableName(c.name), c.acceptable);
    EXPECT_EQ(WindowsAcceptsName(c.name), c.name == c.acceptable);
    // The acceptable form must itself be accepted, so applying WindowsAcceptableName once is
    // always enough.
    EXPECT_TRUE(WindowsAcceptsName(c.acceptable));
  }
  EXPECT_FALSE(WindowsAcceptsName(""));
}

// On Linux the folder's file system answers (the temporary directory's holds any name but one
// too long); Windows answers with its own rules.
TEST(NameClaimsTest, TheFolderSaysWhatItHolds) {
  const test_support::TempFolder folder;
  {
    // The claims live only for this block; afterwards the folder must be empty again, so whatever
    // NameClaims put into it, such as the scratch folder on Linux, is gone once it is destroyed.
    NameClaims claims(folder.path());
    EXPECT_EQ(claims.Claim("a.txt"), NameClaims::Outcome::Claimed);
    EXPECT_EQ(claims.Claim("a.txt"), NameClaims::Outcome::Taken);
    EXPECT_EQ(claims.Claim(std::string(300, 'n')), NameClaims::Outcome::Refused);
#ifdef _WIN32
    EXPECT_EQ(claims.Claim("A.TXT"), NameClaims::Outcome::Taken);
    EXPECT_EQ(claims.Claim("\xC3\xA4"), NameClaims::Outcome::Claimed);  // ä
    EXPECT_EQ(claims.Claim("\xC3\x84"), NameClaims::Outcome::Taken);    // Ä
    EXPECT_EQ(claims.Claim("CON"), NameClaims::Outcome::Refused);
    EXPECT_EQ(claims.Claim("a:b"), NameClaims::Outcome::Refused);
    EXPECT_EQ(claims.Claim("name."), NameClaims::Outcome::Refused);
#else
    EXPECT_EQ(claims.Claim("A.TXT"), NameClaims::Outcome::Claimed);
    EXPECT_EQ(claims.Claim("CON"), NameClaims::Outcome::Claimed);
    EXPECT_EQ(claims.Claim("a:b"), NameClaims::Outcome::Claimed);
    EXPECT_FALSE(std::filesystem::is_empty(folder.path()));  // the scratch folder
#endif
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace kestravuna::platform
