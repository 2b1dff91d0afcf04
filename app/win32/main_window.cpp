#include "app/win32/main_window.h"

#include "app/win32/layout.h"
#include "app/win32/message_boxes.h"
#include "app/win32/small_windows.h"
#include "app/win32/text.h"

namespace kestravuna::app::win32 {

MainWindow::MainWindow(QuitGate& handlers)
    : DesignedWindow(kMainWindow),
      handlers_(handlers),
      folders_(ControlWindow(kFolderTree)),
      drives_(ControlWindow(kDriveList)),
      protector_(*this) {
  folders_.OnFolderSelected([this](const std::filesystem::path& folder) { FolderChosen(folder); });
  drives_.OnDriveChosen([this](const std::filesystem::path& drive) {
    handlers_.Run([&] { protector_.ChooseDrive(drive); });
  });
  // The tree presents the working directory on its drive, which chooses that folder.
  const std::filesystem::path start = protector_.CurrentFolder();
  drives_.ShowDrive(protector_.lastDrive());
  folders_.ShowDrive(protector_.lastDrive());
  folders_.ShowFolder(start);
  handlers_.Run([&] { protector_.ChooseFolder(start); });
}

void MainWindow::Attach(AboutWindow& about, WaitWindow& wait, SetPasswordDialog& setPassword,
                        EnterPasswordDialog& enterPassword, std::function<bool(HWND)> isSecondary,
                        std::function<void()> firstActivation) {
  about_ = &about;
  wait_ = &wait;
  setPassword_ = &setPassword;
  enterPassword_ = &enterPassword;
  isSecondary_ = std::move(isSecondary);
  firstActivation_ = std::move(firstActivation);
}

void MainWindow::Protect(std::string_view typed, bool encrypt) {
  handlers_.Run([&] { protector_.ProtectWithTypedPassword(typed, {.encrypt = encrypt}); });
}

void MainWindow::Restore(std::string_view typed) {
  handlers_.Run([&] { protector_.RestoreWithTypedPassword(typed); });
}

void MainWindow::OnCommand(std::string_view control, int notification) {
  if (control == kDriveList) return drives_.Command(notification);
  if (notification != BN_CLICKED) return;
  handlers_.Run([&] {
    if (control == kProtectButton) setPassword_->ShowModeless();
    if (control == kRestoreButton) enterPassword_->ShowModeless();
    if (control == kInformationButton) about_->ShowModeless();
    // The close symbol performs a click of "Beenden".
    if (control == kQuitButton || control == kCloseSymbolButton) AskToQuit();
    if (control == kCancelScanButton) protector_.CancelScan();
  });
}

LRESULT MainWindow::OnNotify(std::string_view control, NMHDR& header) {
  return control == kFolderTree ? folders_.Notify(header) : 0;
}

bool MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_NCHITTEST: {
      // The title strip drags the window: the system is told it is a caption there.
      result = DefWindowProcW(Handle(), message, wParam, lParam);
      POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ScreenToClient(Handle(), &at);
      RECT client;
      GetClientRect(Handle(), &client);
      if (result == HTCLIENT && IsTitleStripHit(at.x, at.y, client.right, Dpi())) {
        result = HTCAPTION;
      }
      return true;
    }
    case WM_ACTIVATE:
      // Counted afresh when the focus comes from another window of the program (the first
      // time from anywhere); not from another program, nor from a message box.
      if (LOWORD(wParam) != WA_INACTIVE &&
          (!activatedOnce_ || (isSecondary_ && isSecondary_(reinterpret_cast<HWND>(lParam))))) {
        activatedOnce_ = true;
        Activated();
      }
      return false;
    default:
      return false;
  }
}

void MainWindow::OnClose() {
  handlers_.Run([this] { AskToQuit(); });
}

void MainWindow::HandOverToRun(DesignedWindow& dialog) {
  runStarting_ = true;
  dialog.Hide();
  runStarting_ = false;
}

void MainWindow::Activated() {
  if (runStarting_) return;
  handlers_.Run([this] {
    protector_.WindowActivated();
    ShowProgress(0);
  });
  if (firstActivation_) firstActivation_();
}

void MainWindow::AskToQuit() {
  if (!Ask(QuitQuestionBox())) return;
  if (protector_.IsBusy()) wait_->ShowQuitAfterRun();
  handlers_.RequestQuit();
}

void MainWindow::FolderChosen(const std::filesystem::path& folder) {
  handlers_.Run([&] {
    try {
      protector_.ChooseFolder(folder);
    } catch (...) {
      // The folder is gone or closed to us: the tree goes back to the folder that is chosen.
      folders_.ShowFolder(protector_.CurrentFolder());
      throw;
    }
  });
}

void MainWindow::ShowStatus(std::string_view text) { SetText(kStatusLine, Wide(text)); }

void MainWindow::ShowFolder(const std::filesystem::path& folder) {
  SetText(kFolderLabel, folder.native());
}

void MainWindow::ShowStatistic(Statistic figure, std::string_view text) {
  static constexpr std::array<std::string_view, 3> kLabels = {kSubfolderCount, kFileCount,
                                                              kTotalSize};
  SetText(kLabels[static_cast<std::size_t>(figure)], Wide(text));
}

void MainWindow::ShowProgress(int position) {
  SendMessageW(ControlWindow(kProgressBar), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void MainWindow::EnableAction(Action action, bool enabled) {
  (action == Action::Protect ? protectEnabled_ : restoreEnabled_) = enabled;
  ApplyEnabledStates();
}

void MainWindow::ApplyEnabledStates() {
  EnableWindow(ControlWindow(kProtectButton), protectEnabled_ && !busy_);
  EnableWindow(ControlWindow(kRestoreButton), restoreEnabled_ && !busy_);
  EnableWindow(ControlWindow(kFolderTree), !busy_);
  // The tree view draws its names alike when disabled: greyed, they show that it waits.
  const COLORREF names = busy_ ? GetSysColor(COLOR_GRAYTEXT) : CLR_DEFAULT;
  SendMessageW(ControlWindow(kFolderTree), TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(names));
  EnableWindow(ControlWindow(kDriveList), !busy_);
  // Cancelling counts only for a scan of its own: a run's closing count always shows the
  // folder's true state.
  EnableWindow(ControlWindow(kCancelScanButton), !busy_);
}

void MainWindow::ShowWaitWindow() { wait_->ShowModeless(); }

void MainWindow::HideWaitWindow() { wait_->Hide(); }

void MainWindow::ShowMessage(const MessageBox& box) { ShowBox(box); }

void MainWindow::PumpMessages() { PumpPendingMessages(); }

void MainWindow::SetBusy(bool busy) {
  busy_ = busy;
  ApplyEnabledStates();
  // Up from the run's first moment to its end: a key is derived for seconds before the run
  // shows it, and a wrong password ends the run without it.
  if (busy) {
    ShowWaitWindow();
  } else {
    HideWaitWindow();
  }
}

void MainWindow::ShowDrive(const std::filesystem::path& drive) {
  drives_.ShowDrive(drive);
  folders_.ShowDrive(drive);
}

void DispatchMessageOf(MSG& message) {
  // Tab, Enter and Escape work in every window of the set as in a dialog, and Alt with a
  // label's letter moves the focus to the field the label names.
  HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  DesignedWindow* window = root != nullptr ? DesignedWindow::Of(root) : nullptr;
  if (window != nullptr) {
    if (message.message == WM_SYSCHAR &&
        window->FocusByMnemonic(static_cast<wchar_t>(message.wParam))) {
      return;
    }
    // Enter presses the focused button, as Space does; the system would press OK instead.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
        (GetWindowLongPtrW(message.hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW &&
        SendMessageW(message.hwnd, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) {
      SendMessageW(message.hwnd, BM_CLICK, 0, 0);
      return;
    }
    if (IsDialogMessageW(root, &message)) return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void PumpPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The end was asked for: the message loop sees it once the running work is done.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    DispatchMessageOf(message);
  }
}

}  // namespace kestravuna::app::win32
