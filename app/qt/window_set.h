// The program's windows, each created once in the designed order and kept until the end, and
// the rule that runs the main window's activation handling.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <array>
#include <filesystem>
#include <optional>

#include "app/qt/main_window.h"
#include "app/qt/small_windows.h"
#include "app/quit_gate.h"

namespace kestravuna::app {

class WindowSet : public QObject {
 public:
  // Creates the windows in order, all hidden: the main window first (which chooses the
  // working directory as its folder), then the splash window, the about box, the wait window
  // and the two password dialogs. A `startFolder` (the command line's) becomes the working
  // directory before that; one that cannot be entered is reported in the error box, and the
  // program starts where it is.
  explicit WindowSet(const std::optional<std::filesystem::path>& startFolder = std::nullopt);
  // The windows go without the activation handling: a window still open when the set ends (a
  // dialog left open for another try) must not call into windows already gone.
  ~WindowSet() override;

  // Start-up as the user sees it: the splash window for up to a second, then the main window
  // centred on the screen. The first activation hides the splash window.
  void Start();

  // Every event handler of the set runs through it; it ends the program after the quit
  // question.
  QuitGate handlers;

 private:
  // Entered through the handlers before the main window is made.
  struct StartFolder {
    StartFolder(QuitGate& handlers, const std::optional<std::filesystem::path>& folder);
  } startFolder_;

 public:
  MainWindow mainWindow;
  SplashWindow splash;
  AboutBox aboutBox;
  WaitWindow waitWindow;
  SetPasswordDialog setPassword;
  EnterPasswordDialog enterPassword;

 protected:
  // A secondary window that is hidden gives the focus back to the main window.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FocusMoved(QWindow* now);
  // The windows other than the splash window, which their owners show and hide.
  std::array<QWidget*, 4> HiddenByTheirOwners();
  bool IsSecondaryWindow(const QWindow* window);

  QPointer<QWindow> lastFocus_;
  bool activatedOnce_ = false;
};

}  // namespace kestravuna::app
