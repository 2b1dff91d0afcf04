/*
 * Builds the program's windows in member order and starts them. The command-line folder is entered
 * through the quit gate before the main window exists. The small windows are created with the main
 * window's handle, and the main window is told which handles are secondary and how to hide the
 * splash.
 */
#include "app/win32/window_set.h"

#include "app/win32/message_boxes.h"
#include "protect/folder_protector.h"

namespace kestravuna::app::win32 {

WindowSet::WindowSet(const std::optional<std::filesystem::path>& startFolder)
    : handlers_(GateFrontEnd()),
      startFolder_(handlers_, startFolder),
      main_(handlers_),
      about_(main_.Handle()),
      wait_(main_.Handle()),
      setPassword_(main_),
      enterPassword_(main_) {
  main_.Attach(
      about_, wait_, setPassword_, enterPassword_,
      [this](HWND window) { return IsSecondary(window); }, [this] { splash_.Hide(); });
}

WindowSet::StartFolder::StartFolder(QuitGate& handlers,
                                    const std::optional<std::filesystem::path>& folder) {
  if (folder) handlers.Run([&] { FolderProtector::StartIn(*folder); });
}

void WindowSet::Start() {
  splash_.ShowAndWait();
  main_.CentreOnScreen();
  main_.ShowInFront();
}

bool WindowSet::IsSecondary(HWND window) const {
  // Null is never secondary, whatever a window's Handle() returns.
  if (window == nullptr) return false;
  for (const DesignedWindow* secondary : std::initializer_list<const DesignedWindow*>{
           &splash_, &about_, &wait_, &setPassword_, &enterPassword_}) {
    if (secondary->Handle() == window) return true;
  }
  return false;
}

}  // namespace kestravuna::app::win32
