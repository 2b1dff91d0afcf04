// Where the window program starts when no folder is named on its command line: in the folder
// it was started in (a terminal's, a file manager's), as its folder tree presents the working
// directory. Only a folder nobody means to protect is passed over for the documents folder: the
// program's own (a menu starts it there), a drive's root, or a folder of the system.
#pragma once

#include <filesystem>
#include <vector>

namespace kestravuna::app {

struct StartPlaces {
  std::filesystem::path workingDirectory;
  std::filesystem::path ownFolder;  // the program file's folder
  std::vector<std::filesystem::path> drives;
  std::vector<std::filesystem::path> systemFolders;  // each with everything below it
  std::filesystem::path documents;
};

std::filesystem::path StartFolder(const StartPlaces& places);

// The places of this system, with `documents` as the documents folder.
StartPlaces ThisSystemsStartPlaces(const std::filesystem::path& documents);

}  // namespace kestravuna::app
