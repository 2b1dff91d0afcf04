// kestravuna.exe: the window program. `kestravuna.exe FOLDER` starts with FOLDER chosen.
#include "app/win32/windows_api.h"
#include "platform/process.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <optional>

#include "app/start_folder.h"
#include "app/win32/main_window.h"
#include "app/win32/window_set.h"

namespace {

// The user's documents folder, or empty when the system names none.
std::filesystem::path DocumentsFolder() {
  wchar_t folder[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) {
    return {};
  }
  return folder;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  kestravuna::platform::PrepareProcess();
  // The shell's pictures and its "open" action work through COM.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const INITCOMMONCONTROLSEX controls{
      sizeof(INITCOMMONCONTROLSEX),
      ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_USEREX_CLASSES};
  InitCommonControlsEx(&controls);
  // A folder on the command line (the folder's "Mit Kestravuna öffnen") becomes the working
  // directory before the main window presents it. Without one the program starts where it was
  // started; the Start menu starts it in its install folder, which gives the documents folder.
  std::filesystem::path start;
  int count = 0;
  if (LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
    if (count > 1) start = arguments[1];
    LocalFree(arguments);
  }
  if (start.empty()) {
    start =
        kestravuna::app::StartFolder(kestravuna::app::ThisSystemsStartPlaces(DocumentsFolder()));
  }
  kestravuna::app::win32::WindowSet windows(start.empty() ? std::nullopt : std::optional(start));
  windows.Start();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    kestravuna::app::win32::DispatchMessageOf(message);
  }
  return 0;
}
