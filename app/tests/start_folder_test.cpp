// Where the window program starts without a folder on its command line.
#include "app/start_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kestravuna::app {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
const fs::path kRoot = "C:\\";
const fs::path kSecondDrive = "D:\\";
const fs::path kSystem = "C:\\Windows";
const fs::path kPrograms = "C:\\Program Files";
const fs::path kOwnFolder = "C:\\Program Files\\Kestravuna";
const fs::path kDocuments = "C:\\Users\\anna\\Documents";
const fs::path kProject = "C:\\Users\\anna\\Projekt";
#else
const fs::path kRoot = "/";
const fs::path kSecondDrive = "/media/anna/STICK";
const fs::path kSystem = "/usr";
const fs::path kPrograms = "/opt";
const fs::path kOwnFolder = "/home/anna/bin";
const fs::path kDocuments = "/home/anna/Dokumente";
const fs::path kProject = "/home/anna/Projekt";
#endif

TEST(StartFolderTest, TheWorkingDirectoryUnlessNobodyMeansToProtectIt) {
  struct Case {
    fs::path workingDirectory;
    fs::path expected;
  };
  const Case cases[] = {
      {kProject, kProject},
      {kProject / "unter", kProject / "unter"},
      {kDocuments, kDocuments},
      {kSecondDrive / "Fotos", kSecondDrive / "Fotos"},
      {kRoot, kDocuments},                      // a drive's root
      {kSecondDrive, kDocuments},               // a mounted drive's root
      {kOwnFolder, kDocuments},                 // the program's own folder, where a menu starts it
      {kSystem, kDocuments},                    // a system folder
      {kSystem / "share" / "doc", kDocuments},  // and what lies below it
      {kPrograms, kDocuments},
      {kSystem.native() + fs::path("x").native(), kSystem.native() + fs::path("x").native()},
      {fs::path(), kDocuments},  // no working directory at all
  };
  for (const Case& c : cases) {
    const StartPlaces places{
        c.workingDirectory, kOwnFolder, {kRoot, kSecondDrive}, {kSystem, kPrograms}, kDocuments};
    EXPECT_EQ(StartFolder(places), c.expected) << c.workingDirectory;
  }
}

#ifdef _WIN32
TEST(StartFolderTest, WindowsPathsCompareWithoutCaseAndWithoutTheirLastSeparator) {
  const StartPlaces places{"c:\\WINDOWS\\System32\\", kOwnFolder, {kRoot}, {kSystem}, kDocuments};
  EXPECT_EQ(StartFolder(places), kDocuments);
}
#endif

}  // namespace
}  // namespace kestravuna::app
