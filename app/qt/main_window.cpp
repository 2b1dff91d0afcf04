#include "app/qt/main_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "app/qt/folder_tree.h"
#include "app/qt/message_service.h"
#include "app/qt/small_windows.h"

namespace kestravuna::app {

MainWindow::MainWindow(QuitGate& handlers)
    : DesignedWindow(kMainWindow),
      handlers_(handlers),
      statusLine_(ControlOf<QLabel>(*this, kStatusLine)),
      folderLabel_(ControlOf<QLabel>(*this, kFolderLabel)),
      progressBar_(ControlOf<QProgressBar>(*this, kProgressBar)),
      protectButton_(ControlOf<QAbstractButton>(*this, kProtectButton)),
      restoreButton_(ControlOf<QAbstractButton>(*this, kRestoreButton)),
      cancelButton_(ControlOf<QAbstractButton>(*this, kCancelScanButton)),
      folderTree_(ControlOf<FolderTree>(*this, kFolderTree)),
      driveList_(ControlOf<DriveList>(*this, kDriveList)),
      statistics_{&ControlOf<QLabel>(*this, kSubfolderCount), &ControlOf<QLabel>(*this, kFileCount),
                  &ControlOf<QLabel>(*this, kTotalSize)},
      protector_(*this) {
  const auto onClick = [this](std::string_view button, auto handler) {
    connect(&ControlOf<QAbstractButton>(*this, button), &QAbstractButton::clicked, this,
            [this, handler] { handlers_.Run(handler); });
  };
  onClick(kProtectButton, [this] { setPassword_->ShowModeless(); });
  onClick(kRestoreButton, [this] { enterPassword_->ShowModeless(); });
  onClick(kInformationButton, [this] { aboutBox_->ShowModeless(); });
  onClick(kQuitButton, [this] { AskToQuit(); });
  onClick(kCloseSymbolButton, [this] { ControlOf<QAbstractButton>(*this, kQuitButton).click(); });
  onClick(kCancelScanButton, [this] { protector_.CancelScan(); });
  folderTree_.OnFolderSelected(
      [this](const std::filesystem::path& folder) { FolderSelected(folder); });
  driveList_.OnDriveChosen([this](const std::filesystem::path& drive) {
    handlers_.Run([&] { protector_.ChooseDrive(drive); });
  });

  // The tree presents the working directory on its drive, which chooses that folder.
  const std::filesystem::path start = protector_.CurrentFolder();
  driveList_.ShowDrive(protector_.lastDrive());
  folderTree_.ShowDrive(protector_.lastDrive());
  folderTree_.ShowFolder(start);
  handlers_.Run([&] { protector_.ChooseFolder(start); });
}

void MainWindow::Attach(AboutBox& aboutBox, WaitWindow& waitWindow, SetPasswordDialog& setPassword,
                        EnterPasswordDialog& enterPassword) {
  aboutBox_ = &aboutBox;
  waitWindow_ = &waitWindow;
  setPassword_ = &setPassword;
  enterPassword_ = &enterPassword;
}

void MainWindow::ProtectWithTypedPassword(std::string_view typed, bool encrypt) {
  handlers_.Run([&] { protector_.ProtectWithTypedPassword(typed, {.encrypt = encrypt}); });
}

void MainWindow::RestoreWithTypedPassword(std::string_view typed) {
  handlers_.Run([&] { protector_.RestoreWithTypedPassword(typed); });
}

void MainWindow::HandOverToRun(QWidget& dialog) {
  runStarting_ = true;
  dialog.hide();
  runStarting_ = false;
}

void MainWindow::Activated() {
  if (runStarting_) return;
  // What changed in the file system meanwhile shows: a chosen folder that has gone gives way to
  // the nearest folder still there before the count.
  if (!busy_) folderTree_.ReadOpenFoldersAgain();
  handlers_.Run([this] {
    protector_.WindowActivated();
    progressBar_.setValue(0);
  });
}

void MainWindow::AskToQuit() {
  if (!MessageService::Ask(QuitQuestionBox())) return;
  if (protector_.IsBusy()) waitWindow_->ShowQuitAfterRun();
  handlers_.RequestQuit();
}

void MainWindow::FolderSelected(const std::filesystem::path& folder) {
  handlers_.Run([&] {
    try {
      protector_.ChooseFolder(folder);
    } catch (...) {
      // The folder is gone or closed to us: the tree goes back to the folder that is chosen.
      folderTree_.ShowFolder(protector_.CurrentFolder());
      throw;
    }
  });
}

void MainWindow::ShowStatus(std::string_view text) { statusLine_.setText(QtText(text)); }

void MainWindow::ShowFolder(const std::filesystem::path& folder) {
  // A long path keeps its beginning and its last folder on the one line; the whole path shows
  // as the label's tooltip.
  const QString path = QString::fromLocal8Bit(folder.native());
  folderLabel_.setText(
      folderLabel_.fontMetrics().elidedText(path, Qt::ElideMiddle, folderLabel_.width()));
  folderLabel_.setToolTip(path);
}

void MainWindow::ShowStatistic(Statistic figure, std::string_view text) {
  QLabel& label = *statistics_[static_cast<std::size_t>(figure)];
  label.setText(QtText(text));
  FitWidth(label);
}

void MainWindow::ShowProgress(int position) {
  progressBar_.setValue(position);
  // The bar redraws itself only when the value has moved by a chunk of its style (about six of
  // its hundred steps); a run's slow stretch would seem to stand still. Drawn at the next pump.
  progressBar_.update();
}

void MainWindow::EnableAction(Action action, bool enabled) {
  (action == Action::Protect ? protectEnabled_ : restoreEnabled_) = enabled;
  ApplyEnabledStates();
}

void MainWindow::ApplyEnabledStates() {
  protectButton_.setEnabled(protectEnabled_ && !busy_);
  restoreButton_.setEnabled(restoreEnabled_ && !busy_);
  // Cancelling counts only for a scan of its own: a run's closing count always shows the
  // folder's true state.
  cancelButton_.setEnabled(!busy_);
  folderTree_.setEnabled(!busy_);
  driveList_.setEnabled(!busy_);
}

void MainWindow::ShowWaitWindow() { waitWindow_->ShowModeless(); }

void MainWindow::HideWaitWindow() { waitWindow_->hide(); }

void MainWindow::ShowMessage(const MessageBox& box) { MessageService::Show(box); }

void MainWindow::PumpMessages() { QCoreApplication::processEvents(); }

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
  driveList_.ShowDrive(drive);
  folderTree_.ShowDrive(drive);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  handlers_.Run([this] { AskToQuit(); });
}

bool MainWindow::IsDragArea(QPoint at) const { return IsInTitleStrip(at.x(), at.y(), width()); }

}  // namespace kestravuna::app
