/*
 * Builds the small windows from their designs and gives each its behaviour: the splash window
 * waits out a clock second while pumping messages, the about box and wait window show and hide
 * themselves, and the password dialogs disable the main window while they are open. A dialog's OK
 * calls Confirm, which passes the dialog as its view to the core's confirmation; the core reads
 * the fields through TakeText and then calls either Refuse or Close. Close enables the main window
 * again before handing the dialog over to the main window's run.
 */
#include "app/win32/small_windows.h"

#include <algorithm>
#include <string>

#include "app/win32/main_window.h"
#include "app/win32/message_boxes.h"
#include "app/win32/text.h"
#include "protect/user_settings.h"

namespace kestravuna::app::win32 {

namespace {

// Pause between message pumps while waiting for the second to change; it sets only how often the
// windows get to work, not how long the wait lasts.
constexpr DWORD kSplashPumpPauseMs = 10;

WORD CurrentSecond() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now.wSecond;
}

}  // namespace

SplashWindow::SplashWindow() : DesignedWindow(kSplashWindow) {}

void SplashWindow::ShowAndWait() {
  ShowInFront();
  UpdateWindow(Handle());
  // The wait ends when the clock's second differs from this one, so it lasts from almost nothing
  // up to one second: shown at 12.9 s, it returns at about 13.0 s.
  const WORD started = CurrentSecond();
  while (CurrentSecond() == started) {
    PumpPendingMessages();
    Sleep(kSplashPumpPauseMs);
  }
}

AboutWindow::AboutWindow(HWND owner) : DesignedWindow(kAboutBox, owner) {
  SetLinkTo(kHomepageLink, kHomepageAddress);
  SetLinkTo(kMailLink, kMailAddress);
}

void AboutWindow::ShowModeless() {
  // Centred only when hidden, so an open box brought to the front keeps the place it has.
  if (!IsVisible()) CentreOnScreen();
  ShowInFront();
}

void AboutWindow::OnCommand(std::string_view control, int notification) {
  if (control == kCloseAboutButton && notification == BN_CLICKED) Hide();
}

WaitWindow::WaitWindow(HWND owner) : DesignedWindow(kWaitWindow, owner) {}

void WaitWindow::ShowModeless() {
  // Only the first showing centres; after that placed_ stays true.
  if (!placed_) CentreOnScreen();
  placed_ = true;
  ShowWithoutFocus();
  UpdateWindow(Handle());
}

void WaitWindow::ShowQuitAfterRun() { SetText(kWaitNote, Wide(kQuitAfterRunNote)); }

PasswordDialog::PasswordDialog(const WindowDesign& design, std::string_view fieldName,
                               MainWindow& main)
    : DesignedWindow(design, main.Handle()), main_(main), fieldName_(fieldName) {}

void PasswordDialog::ShowModeless() {
  // The folder the dialog acts on is the one chosen now: the main window takes no clicks while
  // the dialog is open, so the choice cannot change under it.
  SetText(kDialogFolderLabel,
          Wide(DialogFolderText(Utf8(main_.Protector().CurrentFolder().native()))));
  // Close and HideWithoutRun are the two paths that enable the main window again.
  EnableWindow(main_.Handle(), FALSE);
  ShowInFront();
  SetFocus(ControlWindow(fieldName_));
}

void PasswordDialog::Close() {
  // Enabled before the hand-over, so the returning focus reaches the main window before the run
  // starts.
  EnableWindow(main_.Handle(), TRUE);
  main_.HandOverToRun(*this);
}

void PasswordDialog::HideWithoutRun() {
  // Enabled first: the focus goes back to the main window as the dialog hides.
  EnableWindow(main_.Handle(), TRUE);
  Hide();
}

void PasswordDialog::OnCommand(std::string_view control, int notification) {
  if (control == kOkButton && notification == BN_CLICKED) Confirm();
}

std::string PasswordDialog::TakeText(PasswordField field, bool clear) {
  // This dialog has a single field, so a request for the repeated field gets an empty string;
  // SetPasswordDialog supplies that field.
  return field == PasswordField::Password ? TakeTextOf(fieldName_, clear) : std::string();
}

void PasswordDialog::Refuse(const MessageBox& refusal) {
  ShowBox(refusal);
  ShowModeless();  // open for another try, the focus in the field
}

std::string PasswordDialog::TakeTextOf(std::string_view name, bool clear) {
  std::wstring text = Text(name);
  if (clear) SetWindowTextW(ControlWindow(name), L"");
  std::string utf8 = Utf8(text);
  // The wide copy is overwritten once converted, so the typed text does not stay in that buffer
  // after return.
  std::fill(text.begin(), text.end(), L'\0');
  return utf8;
}

// The field starts empty and keeps what was typed while the dialog is hidden.
SetPasswordDialog::SetPasswordDialog(MainWindow& main)
    : PasswordDialog(kSetPasswordDialog, kNewPasswordField, main) {
  // Starts as remembered; ShowEncryption then turns the second field and its caption on or off to
  // match.
  SetChecked(kEncryptBox, RememberedEncryption());
  ShowEncryption(IsChecked(kEncryptBox));
}

void SetPasswordDialog::OnCommand(std::string_view control, int notification) {
  if (control == kEncryptBox && notification == BN_CLICKED) {
    return ShowEncryption(IsChecked(kEncryptBox));
  }
  PasswordDialog::OnCommand(control, notification);
}

void SetPasswordDialog::ShowEncryption(bool encrypt) {
  // Turning encryption off empties the second field, so it holds nothing while it is disabled.
  if (!encrypt) SetWindowTextW(ControlWindow(kRepeatedPasswordField), L"");
  EnableWindow(ControlWindow(kRepeatedPasswordField), encrypt);
  EnableWindow(ControlWindow(kRepeatCaption), encrypt);
}

void SetPasswordDialog::Confirm() {
  // The core gets whether the box is checked, and calls back with the accepted password and choice
  // to start the protect.
  ConfirmSetPassword(*this, IsChecked(kEncryptBox), [this](std::string_view typed, bool encrypt) {
    main_.Protect(typed, encrypt);
  });
}

std::string SetPasswordDialog::TakeText(PasswordField field, bool clear) {
  return field == PasswordField::Repeated ? TakeTextOf(kRepeatedPasswordField, clear)
                                          : PasswordDialog::TakeText(field, clear);
}

EnterPasswordDialog::EnterPasswordDialog(MainWindow& main)
    : PasswordDialog(kEnterPasswordDialog, kPasswordField, main) {}

void EnterPasswordDialog::Confirm() {
  ConfirmEnterPassword(*this, [this](std::string_view typed) { main_.Restore(typed); });
}

}  // namespace kestravuna::app::win32
