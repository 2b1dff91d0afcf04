// The remembered state of the encryption check box: kept per user across starts, and a profile
// where nothing can be kept leaves the box unchecked without an error.
#include "protect/user_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_system.h"
#include "test_support/environment.h"
#include "test_support/temp_folder.h"

namespace kestravuna {
namespace {

using test_support::ScopedEnvironment;
using test_support::TempFolder;

// The configuration folder lies in XDG_CONFIG_HOME on Linux, in APPDATA on Windows.
class UserSettingsTest : public testing::Test {
 protected:
  TempFolder home;
  ScopedEnvironment configVariable{"XDG_CONFIG_HOME", home.path().string()};
  ScopedEnvironment appDataVariable{"APPDATA", home.path().string()};
};

TEST_F(UserSettingsTest, TheLastChoiceIsKept) {
  EXPECT_FALSE(RememberedEncryption());  // nothing kept yet
  RememberEncryption(true);
  EXPECT_TRUE(RememberedEncryption());
  RememberEncryption(false);
  EXPECT_FALSE(RememberedEncryption());
  RememberEncryption(true);
  EXPECT_TRUE(RememberedEncryption());
  // One file, replaced each time, and nothing written aside stays behind.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
    files += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(UserSettingsTest, AProfileThatKeepsNothingLeavesTheBoxUnchecked) {
  // A file where the program's configuration folder belongs: it can be neither made nor used.
  test_support::WriteFile(home / "kestravuna", "kein Ordner");
  test_support::WriteFile(home / "Kestravuna", "kein Ordner");
  RememberEncryption(true);
  EXPECT_FALSE(RememberedEncryption());
}

// A settings file edited by hand: keys are matched whole, a last line needs no line break, and
// the last line of the key holds.
TEST_F(UserSettingsTest, TheFileIsReadLineByLineWithWholeKeys) {
  const struct {
    const char* contents;
    bool checked;
  } cases[] = {
      {"encrypt=true\n", true},
      {"encrypt=true", true},
      {"encrypt=true\r\n", true},
      {"dontencrypt=true\n", false},
      {"encrypt=trueish\n", false},
      {"farbe=blau\nencrypt=true", true},
      {"encrypt=true\nencrypt=false\n", false},
      {"encrypt=false\nencrypt=true\n", true},
      {"", false},
  };
  for (const auto& c : cases) {
    RememberEncryption(false);  // makes the folder
    test_support::WriteFile(platform::UserConfigDir() / "kestravuna.conf", c.contents);
    EXPECT_EQ(RememberedEncryption(), c.checked) << testing::PrintToString(c.contents);
  }
}

}  // namespace
}  // namespace kestravuna
