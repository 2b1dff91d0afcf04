// The program's windows, each made once in the designed order and kept until the end.
#pragma once

#include <filesystem>
#include <optional>

#include "app/quit_gate.h"
#include "app/win32/main_window.h"
#include "app/win32/small_windows.h"

namespace kestravuna::app::win32 {

class WindowSet {
 public:
  // Makes the windows in order, all hidden: the main window first (which chooses the working
  // directory as its folder), then the splash window, the about box, the wait window and the
  // two password dialogs. A `startFolder` (the command line's) becomes the working directory
  // before that; one that cannot be entered is reported in the error box, and the program
  // starts where it is.
  explicit WindowSet(const std::optional<std::filesystem::path>& startFolder);

  // Start-up as the user sees it: the splash window for up to a second, then the main window
  // centred on the screen. The first activation hides the splash window.
  void Start();

 private:
  bool IsSecondary(HWND window) const;

  // Every event handler of the set runs through it; it ends the program after the quit
  // question.
  QuitGate handlers_;
  // Entered through the handlers before the main window is made.
  struct StartFolder {
    StartFolder(QuitGate& handlers, const std::optional<std::filesystem::path>& folder);
  } startFolder_;
  MainWindow main_;
  SplashWindow splash_;
  AboutWindow about_;
  WaitWindow wait_;
  SetPasswordDialog setPassword_;
  EnterPasswordDialog enterPassword_;
};

}  // namespace kestravuna::app::win32
