#include "platform/staging_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/io_error.h"
#include "platform/tests/test_support.h"
#ifndef _WIN32
#include "test_support/open_file_limit.h"
#endif

namespace kestravuna::platform {
namespace {

using test_support::IoErrorNumberOf;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;
namespace fs = std::filesystem;

// More files than the limit of open files the test sets allows at once.
constexpr int kFiles = 300;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string ContentsOf(File file) {
  std::string contents(static_cast<std::size_t>(file.Size()), '\0');
  file.ReadExact({reinterpret_cast<std::uint8_t*>(contents.data()), contents.size()});
  return contents;
}

void Stage(StagingFolder& staging, const std::string& contents) {
  staging.BeginFile().Write(
      {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()});
  staging.EndFile();
}

class StagingFolderTest : public testing::Test {
 protected:
  TempFolder folder_;
};

// However many files wait, the folder shows none of them under a name of theirs, each reads
// back as written, and each takes its name when published.
TEST_F(StagingFolderTest, ManyFilesWaitUnseenAndTakeTheirNames) {
#ifndef _WIN32
  const kestravuna::test_support::ScopedOpenFileLimit limit(64);
#endif
  {
    StagingFolder staging(folder_.path());
    for (int i = 0; i < kFiles; ++i) Stage(staging, "Inhalt " + std::to_string(i));
    ASSERT_EQ(staging.Count(), static_cast<std::size_t>(kFiles));
    for (const std::string& name : Names(folder_.path())) {
      EXPECT_TRUE(name.starts_with(".CHIFF.NEU-")) << name;
    }
    EXPECT_EQ(ContentsOf(staging.OpenFile(17)), "Inhalt 17");
    for (int i = 0; i < kFiles; ++i) {
      staging.Publish(static_cast<std::size_t>(i), folder_ / ("datei " + std::to_string(i)));
    }
  }
  EXPECT_EQ(Names(folder_.path()).size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(ReadFile(folder_ / "datei 299"), "Inhalt 299");
}

// A name already taken stays with what it holds; whatever was not published goes with the
// staging folder, and so does the staging folder itself.
TEST_F(StagingFolderTest, ATakenNameStaysAndTheRestGoes) {
  WriteFile(folder_ / "belegt", "meins");
  {
    StagingFolder staging(folder_.path());
    Stage(staging, "neu");
    Stage(staging, "auch neu");
    EXPECT_EQ(IoErrorNumberOf([&] { staging.Publish(0, folder_ / "belegt"); }),
              io_error::kAccessDenied);
    staging.Publish(1, folder_ / "frei");
  }
  EXPECT_EQ(ReadFile(folder_ / "belegt"), "meins");
  EXPECT_EQ(ReadFile(folder_ / "frei"), "auch neu");
  EXPECT_EQ(Names(folder_.path()).size(), 2u);
}

}  // namespace
}  // namespace kestravuna::platform
