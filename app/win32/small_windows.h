// The windows the main window shows and hides: the splash window, the about box, the wait
// window and the two password dialogs. Each exists once; the password dialogs keep the main
// window from taking clicks while they are open.
#pragma once

#include <string>

#include "app/password_confirmation.h"
#include "app/win32/designed_window.h"

namespace kestravuna::app::win32 {

class MainWindow;

// Shown during start-up, on top of everything, without frame or text.
class SplashWindow : public DesignedWindow {
 public:
  SplashWindow();
  // Shows the window and returns at the next tick of the clock's seconds (at most one second),
  // letting the windows work meanwhile.
  void ShowAndWait();
};

class AboutWindow : public DesignedWindow {
 public:
  explicit AboutWindow(HWND owner);
  // Shows the box, or brings it to the front when it is open already.
  void ShowModeless();

 protected:
  void OnCommand(std::string_view control, int notification) override;
  void OnCancel() override { Hide(); }
};

// "Ihre Daten werden verarbeitet..." while a run works.
class WaitWindow : public DesignedWindow {
 public:
  explicit WaitWindow(HWND owner);
  // Centred on the screen at the first showing; later showings keep that place.
  void ShowModeless();
  // The user has asked to quit during the run: the window says that the program ends after it.
  void ShowQuitAfterRun();

 private:
  bool placed_ = false;
};

// What the two password dialogs share: the field, the OK button that Enter presses, and the
// main window whose run OK starts. What OK does is the core's (app/password_confirmation.h).
class PasswordDialog : public DesignedWindow, public PasswordDialogView {
 public:
  // Shows the dialog (or brings it to the front) with the focus in the field, naming the chosen
  // folder, which stays chosen while the dialog is open.
  void ShowModeless();

  // PasswordDialogView
  std::string TakeText(PasswordField field, bool clear) override;
  void Refuse(const MessageBox& refusal) override;
  // Hidden for its run, which counts the folder at its end: the main window does not count it
  // as the focus comes back first.
  void Close() override;

 protected:
  PasswordDialog(const WindowDesign& design, std::string_view fieldName, MainWindow& main);
  void OnCommand(std::string_view control, int notification) override;
  // Escape and Alt+F4 hide the dialog without a run; the field keeps its text.
  void OnCancel() override { HideWithoutRun(); }
  void OnClose() override { HideWithoutRun(); }
  void HideWithoutRun();
  // OK: what the dialog does with the typed password.
  virtual void Confirm() = 0;
  // The text of the field `name` in UTF-8; `clear` empties the field. The wide copy the
  // conversion needed is overwritten.
  std::string TakeTextOf(std::string_view name, bool clear);

  MainWindow& main_;

 private:
  std::string_view fieldName_;
};

// The set-password dialog before a protect, with the check box that asks for the contents to be
// encrypted: it starts as it was at the last OK (of this or an earlier start of the program).
// Checked, the password must be typed twice alike, and OK clears both fields; cleared, the
// first field alone counts. Both fields always show "*" for what is typed.
class SetPasswordDialog : public PasswordDialog {
 public:
  explicit SetPasswordDialog(MainWindow& main);
  std::string TakeText(PasswordField field, bool clear) override;

 protected:
  void OnCommand(std::string_view control, int notification) override;
  void Confirm() override;

 private:
  void ShowEncryption(bool encrypt);
};

// The enter-password dialog before a restore.
class EnterPasswordDialog : public PasswordDialog {
 public:
  explicit EnterPasswordDialog(MainWindow& main);

 protected:
  void Confirm() override;
};

}  // namespace kestravuna::app::win32
