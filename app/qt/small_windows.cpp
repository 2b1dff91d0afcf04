/*
 * The program's small windows, each built from its design through DesignedWindow, with controls
 * found by name through ControlOf. The password dialogs share PasswordDialog: it shows the folder
 * chosen now, maps Enter and Escape, and reads fields while overwriting Qt's copy of the text.
 * Each subclass's Confirm hands the dialog to a core confirm function, which calls back into
 * MainWindow to start a run. Close hides through MainWindow::HandOverToRun so the returning focus
 * does not recount the folder.
 */
#include "app/qt/small_windows.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QTime>
#include <algorithm>
#include <string>

#include "app/qt/designed_widgets.h"
#include "app/qt/main_window.h"
#include "app/qt/message_service.h"
#include "protect/user_settings.h"

namespace kestravuna::app {

namespace {

constexpr unsigned long kSplashPumpPauseMs = 10;

}  // namespace

SplashWindow::SplashWindow() : DesignedWindow(kSplashWindow) {}

// Stays up until the wall clock's second changes, pumping events between pauses so the splash
// paints; shown at 12:00:00.7, it returns about 0.3 s later.
void SplashWindow::ShowAndWait() {
  show();
  const QString started = QTime::currentTime().toString("hh:mm:ss");
  while (QTime::currentTime().toString("hh:mm:ss") == started) {
    QCoreApplication::processEvents();
    QThread::msleep(kSplashPumpPauseMs);
  }
}

AboutBox::AboutBox(QWidget& owner) : DesignedWindow(kAboutBox, &owner) {
  ControlOf<TLink>(*this, kHomepageLink).SetLinkTo(QString::fromUtf8(kHomepageAddress));
  ControlOf<TLink>(*this, kMailLink).SetLinkTo(QString::fromUtf8(kMailAddress));
  connect(&ControlOf<QAbstractButton>(*this, kCloseAboutButton), &QAbstractButton::clicked, this,
          &QWidget::close);
}

void AboutBox::ShowModeless() {
  if (!isVisible()) CentreOnScreen();
  ShowInFront();
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return DesignedWindow::keyPressEvent(event);
  close();
}

WaitWindow::WaitWindow(QWidget& owner) : DesignedWindow(kWaitWindow, &owner) {}

// Centred only the first time; later showings keep wherever the window was left.
void WaitWindow::ShowModeless() {
  if (!placed_) CentreOnScreen();
  placed_ = true;
  ShowNormal();
}

// Only changes the note; the window stays until the run hides it.
void WaitWindow::ShowQuitAfterRun() {
  ControlOf<QLabel>(*this, kWaitNote).setText(QtText(kQuitAfterRunNote));
}

PasswordDialog::PasswordDialog(const WindowDesign& design, std::string_view fieldName,
                               MainWindow& form)
    : DesignedWindow(design, &form), form_(form), field_(ControlOf<QLineEdit>(*this, fieldName)) {
  connect(&ControlOf<QAbstractButton>(*this, kOkButton), &QAbstractButton::clicked, this,
          [this] { Confirm(); });
}

void PasswordDialog::ShowModeless() {
  // The folder the dialog acts on is the one chosen now: the main window takes no clicks while
  // the dialog is open, so the choice cannot change under it.
  setWindowModality(Qt::WindowModal);
  QLabel& folder = ControlOf<QLabel>(*this, kDialogFolderLabel);
  // The path is the protector's chosen folder, not the tree's selection.
  const QString path = QString::fromLocal8Bit(form_.Protector().CurrentFolder().native());
  folder.setText(folder.fontMetrics().elidedText(QtText(DialogFolderText(path.toStdString())),
                                                 Qt::ElideMiddle, folder.width()));
  folder.setToolTip(path);
  ShowInFront();
  field_.setFocus();
}

// Hiding through HandOverToRun raises runStarting_, so the Activated that follows skips its
// recount.
void PasswordDialog::Close() { form_.HandOverToRun(*this); }

std::string PasswordDialog::TakeText(PasswordField field, bool clear) {
  // The base dialog has only the password field; any other field reads as empty.
  return field == PasswordField::Password ? TakeTextOf(field_, clear) : std::string();
}

void PasswordDialog::Refuse(const MessageBox& refusal) {
  MessageService::Show(refusal);
  ShowModeless();  // open for another try, the focus in the field
}

std::string PasswordDialog::TakeTextOf(QLineEdit& field, bool clear) {
  QString text = field.text();
  if (clear) field.clear();
  std::string utf8 = text.toStdString();
  // The field no longer shares the characters when it was cleared; otherwise this detaches and
  // overwrites only the copy.
  std::fill(text.begin(), text.end(), QChar(u'\0'));
  return utf8;
}

void PasswordDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Hides directly rather than through Close, so the next activation counts the folder again.
      return hide();
    // The field and the check box leave Enter to the window; the focused OK button takes it
    // itself.
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return ControlOf<QAbstractButton>(*this, kOkButton).click();
    default:
      return DesignedWindow::keyPressEvent(event);
  }
}

SetPasswordDialog::SetPasswordDialog(MainWindow& form)
    : PasswordDialog(kSetPasswordDialog, kNewPasswordField, form),
      encrypt_(ControlOf<QAbstractButton>(*this, kEncryptBox)),
      repeated_(ControlOf<QLineEdit>(*this, kRepeatedPasswordField)) {
  // The new password starts empty; the check box starts from the remembered setting.
  field_.clear();
  encrypt_.setChecked(RememberedEncryption());
  ShowEncryption(encrypt_.isChecked());
  connect(&encrypt_, &QAbstractButton::toggled, this, [this](bool on) { ShowEncryption(on); });
}

void SetPasswordDialog::ShowEncryption(bool encrypt) {
  // Turning encryption off clears the repeat, so no stale repetition is kept for a later
  // encrypting protect.
  if (!encrypt) repeated_.clear();
  repeated_.setEnabled(encrypt);
  ControlOf<QWidget>(*this, kRepeatCaption).setEnabled(encrypt);
}

void SetPasswordDialog::Confirm() {
  // The check box state is read at the moment of OK and passed to the protect.
  ConfirmSetPassword(*this, encrypt_.isChecked(), [this](std::string_view typed, bool encrypt) {
    form_.ProtectWithTypedPassword(typed, encrypt);
  });
}

std::string SetPasswordDialog::TakeText(PasswordField field, bool clear) {
  // The repeat field is read only for PasswordField::Repeated; every other field reads the
  // new-password field.
  return TakeTextOf(field == PasswordField::Repeated ? repeated_ : field_, clear);
}

EnterPasswordDialog::EnterPasswordDialog(MainWindow& form)
    : PasswordDialog(kEnterPasswordDialog, kPasswordField, form) {}

void EnterPasswordDialog::Confirm() {
  ConfirmEnterPassword(*this,
                       [this](std::string_view typed) { form_.RestoreWithTypedPassword(typed); });
}

}  // namespace kestravuna::app
