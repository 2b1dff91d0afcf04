// The window program driven as a user drives it: widgets found by their designed names,
// clicked and typed into with Qt Test; message boxes answered through the message service.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/qt/folder_tree.h"
#include "app/qt/message_service.h"
#include "app/qt/window_set.h"
#include "platform/file_system.h"
#include "protect/message_boxes.h"
#include "protect/user_settings.h"
#include "test_support/environment.h"
#include "test_support/temp_folder.h"

namespace kestravuna::app {
namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::Snapshot;
using test_support::TempFolder;
using test_support::WriteFile;

// Catches what the links hand to the desktop.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> opened;
 public Q_SLOTS:
  void open(const QUrl& url) { opened.push_back(url); }
};

// Records the value of a progress bar each time it is drawn while `counting` holds.
class PaintedValues : public QObject {
 public:
  PaintedValues(QProgressBar& bar, std::function<bool()> counting)
      : bar_(bar), counting_(std::move(counting)) {
    bar_.installEventFilter(this);
  }
  ~PaintedValues() override { bar_.removeEventFilter(this); }

  std::vector<int> values;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &bar_ && event->type() == QEvent::Paint && counting_()) {
      values.push_back(bar_.value());
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QProgressBar& bar_;
  std::function<bool()> counting_;
};

// Tells `seen` the type of each event that reaches `window`.
class WindowEvents : public QObject {
 public:
  WindowEvents(QWidget& window, std::function<void(QEvent::Type)> seen)
      : window_(window), seen_(std::move(seen)) {
    window_.installEventFilter(this);
  }
  ~WindowEvents() override { window_.removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_) seen_(event->type());
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget& window_;
  std::function<void(QEvent::Type)> seen_;
};

// Notes in `events`, at the first pump of the window's messages once a run is busy, whether the
// wait window is up by then; watches from its making to its end.
class FirstPumpOfARun {
 public:
  FirstPumpOfARun(WindowSet& windows, std::vector<std::string>& events) {
    QObject::connect(&pump_, &QTimer::timeout, [&windows, &events, this] {
      if (!windows.mainWindow.Protector().IsBusy() || pumped_) return;
      pumped_ = true;
      events.push_back(windows.waitWindow.isVisible() ? "first pump of the run, wait window up"
                                                      : "first pump of the run, no wait window");
    });
    pump_.start(0);  // fires at each pump of the window's messages
  }

 private:
  QTimer pump_;
  bool pumped_ = false;
};

// The border of a window that draws its own frame, in pixels.
constexpr int kFrameBorder = 3;

// A run of a few megabytes reports most positions of its stretch of the bar; a bar redrawn only
// at every chunk of its style would show fewer than 20.
constexpr std::size_t kSmoothBarPositions = 40;

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  // Each test: a private cache and configuration folder, a fresh folder with two files and a
  // subfolder as the working directory, every box recorded and questions answered with `answer`.
  struct Fixture {
    TempFolder cache;
    test_support::ScopedEnvironment cacheVariable{"XDG_CACHE_HOME", cache.path().string()};
    TempFolder config;
    test_support::ScopedEnvironment configVariable{"XDG_CONFIG_HOME", config.path().string()};
    test_support::ScopedWorkingDirectory workingDirectoryPutBack;
    TempFolder folder;
    std::vector<MessageBox> boxes;
    bool answer = false;

    Fixture() {
      WriteFile(folder / "brief.txt", "Sehr geehrte Damen und Herren,\n");
      WriteFile(folder / "daten.bin", std::string(50'000, 'd'));
      fs::create_directory(folder / "unter");
      fs::current_path(folder.path());
      MessageService::AnswerWith([this](const MessageBox& box) {
        boxes.push_back(box);
        return answer;
      });
    }
    ~Fixture() { MessageService::AnswerWith({}); }

    std::vector<std::string> Captions() const {
      std::vector<std::string> captions;
      for (const MessageBox& box : boxes) captions.push_back(box.caption);
      return captions;
    }
  };

  static QString Text(const QWidget& window, std::string_view label) {
    return ControlOf<QLabel>(window, label).text();
  }
  // The chosen folder's whole path, which the panel shows as the tooltip of its label.
  static QString ShownFolder(const WindowSet& windows) {
    return ControlOf<QLabel>(windows.mainWindow, kFolderLabel).toolTip();
  }
  static QAbstractButton& Button(const QWidget& window, std::string_view name) {
    return ControlOf<QAbstractButton>(window, name);
  }
  static QCheckBox& EncryptBox(const WindowSet& windows) {
    return ControlOf<QCheckBox>(windows.setPassword, kEncryptBox);
  }
  static void Click(const QWidget& window, std::string_view name) {
    QTest::mouseClick(&Button(window, name), Qt::LeftButton);
  }
  // The program's start-up; returns when the first activation has hidden the splash window.
  static void Start(WindowSet& windows) {
    windows.Start();
    QTRY_VERIFY(windows.mainWindow.isVisible() && !windows.splash.isVisible());
  }
  static void Protect(WindowSet& windows, const QString& password) {
    Click(windows.mainWindow, kProtectButton);
    QVERIFY(windows.setPassword.isVisible());
    auto& field = ControlOf<QLineEdit>(windows.setPassword, kNewPasswordField);
    field.clear();
    QTest::keyClicks(&field, password);
    // With the box checked the password is typed a second time.
    if (auto& repeated = ControlOf<QLineEdit>(windows.setPassword, kRepeatedPasswordField);
        repeated.isEnabled()) {
      repeated.clear();
      QTest::keyClicks(&repeated, password);
    }
    QTest::keyClick(&field, Qt::Key_Return);
  }
  static void Restore(WindowSet& windows, const QString& password) {
    Click(windows.mainWindow, kRestoreButton);
    QVERIFY(windows.enterPassword.isVisible());
    auto& field = ControlOf<QLineEdit>(windows.enterPassword, kPasswordField);
    field.clear();
    QTest::keyClicks(&field, password);
    Click(windows.enterPassword, kOkButton);
  }
  // The contrast of two colours as the accessibility guidelines define it, from 1 to 21.
  static double ContrastOf(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
      const auto linear = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  }
  // Every object of the accessibility tree below `node` (the tree's folder rows left out).
  static void Walk(QAccessibleInterface* node,
                   const std::function<void(QAccessibleInterface&)>& visit) {
    if (node == nullptr) return;
    visit(*node);
    if (node->role() == QAccessible::Tree) return;
    for (int i = 0; i < node->childCount(); ++i) Walk(node->child(i), visit);
  }
  // A click at `at` in `widget` as the window system delivers it, which a modal window blocks.
  static void ClickInWindow(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(widget->window(), at));
  }
  // The chosen folder chosen afresh, which clears a cancelled scan.
  static bool ChooseAgain(WindowSet& windows) {
    MainWindow& form = windows.mainWindow;
    return form.Protector().ChooseFolder(form.Protector().CurrentFolder());
  }
  // Whether `action` ends the program.
  static bool EndsWhen(WindowSet& windows, const std::function<void()>& action) {
    bool ended = false;
    windows.handlers.SetProgramEnd([&ended] { ended = true; });
    action();
    windows.handlers.SetProgramEnd(GateFrontEnd().endProgram);
    return ended;
  }
  // The pixels of `image` lighter than its background (its corner) by much, or darker by much:
  // the ink of white text on a dark strip or of dark text on a light one.
  static int InkOf(const QImage& image) {
    const int background = qGray(image.pixel(image.width() - 1, image.height() - 1));
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        ink += std::abs(qGray(image.pixel(x, y)) - background) > 96 ? 1 : 0;
      }
    }
    return ink;
  }
  // The labels of `window` drawn in bold.
  static std::vector<ControlDesign> BoldLabelsOf(const WindowDesign& window) {
    std::vector<ControlDesign> bold;
    for (const ControlDesign& control : window.controls) {
      if (control.kind == ControlKind::Label && (control.look & kBold)) bold.push_back(control);
    }
    return bold;
  }
  // The lines of the set-password dialog above its field, whose designed widths are their widths
  // in the designed face.
  static std::vector<ControlDesign> DesignedLines() {
    const int fieldTop =
        std::ranges::find(kSetPasswordDialog.controls, kNewPasswordField, &ControlDesign::name)
            ->place.top;
    std::vector<ControlDesign> lines;
    for (const ControlDesign& control : kSetPasswordDialog.controls) {
      if (control.kind == ControlKind::Label && control.place.top < fieldTop) {
        lines.push_back(control);
      }
    }
    return lines;
  }

 private Q_SLOTS:
  // The fonts the program loads at start, where the system has them.
  void initTestCase() { LoadDesignedFonts(); }

  void startsInTheWorkingDirectoryAndCountsIt() {
    Fixture fixture;
    WindowSet windows;
    QVERIFY(!windows.splash.isVisible() && !windows.mainWindow.isVisible());  // all hidden at first
    Start(windows);
    QCOMPARE(ShownFolder(windows), QString::fromStdString(fixture.folder.path()));
    QCOMPARE(Text(windows.mainWindow, kSubfolderCount), "1");
    QCOMPARE(Text(windows.mainWindow, kFileCount), "2");
    QCOMPARE(Text(windows.mainWindow, kTotalSize), "0.05 MB");
    QCOMPARE(Text(windows.mainWindow, kStatusLine), "bereit");
    QVERIFY(Button(windows.mainWindow, kProtectButton).isEnabled());
    QVERIFY(!Button(windows.mainWindow, kRestoreButton).isEnabled());
    QCOMPARE(ControlOf<FolderTree>(windows.mainWindow, kFolderTree).SelectedFolder(),
             fixture.folder.path());
    QVERIFY(fixture.boxes.empty());
  }

  void startingInTheRootRefusesItBeforeAnyWindowIsShown() {
    Fixture fixture;
    fs::current_path(platform::FirstDiskRoot());
    bool windowVisibleAtRefusal = true;
    std::unique_ptr<WindowSet> windows;
    MessageService::AnswerWith([&](const MessageBox& box) {
      fixture.boxes.push_back(box);
      windowVisibleAtRefusal = windows != nullptr;  // the main window is still being made
      return false;
    });
    windows = std::make_unique<WindowSet>();
    QCOMPARE(fixture.Captions(), std::vector<std::string>{RootFolderRefusedBox().caption});
    QVERIFY(!windowVisibleAtRefusal);
    Start(*windows);
    QVERIFY(!Button(windows->mainWindow, kProtectButton).isEnabled());
    QVERIFY(!Button(windows->mainWindow, kRestoreButton).isEnabled());
    QCOMPARE(Text(windows->mainWindow, kFileCount), "Scan abgebrochen");
  }

  void choosingAFolderInTheTreeMakesItCurrent() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    auto& tree = ControlOf<FolderTree>(windows.mainWindow, kFolderTree);
    tree.currentItem()->setExpanded(true);
    QTreeWidgetItem* subfolder = tree.currentItem()->child(0);
    QCOMPARE(subfolder->text(0), "unter");
    tree.setCurrentItem(subfolder);
    QCOMPARE(platform::WorkingDirectory(), fixture.folder / "unter");
    QCOMPARE(ShownFolder(windows), QString::fromStdString(fixture.folder / "unter"));
    QCOMPARE(Text(windows.mainWindow, kFileCount), "0");
  }

  void theRootChosenInTheTreeIsRefused() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    auto& tree = ControlOf<FolderTree>(windows.mainWindow, kFolderTree);
    tree.ShowDrive(platform::FirstDiskRoot());
    tree.ShowFolder(fixture.folder.path());
    tree.setCurrentItem(tree.topLevelItem(0));  // the root of the first disk
    QCOMPARE(fixture.Captions(), std::vector<std::string>{RootFolderRefusedBox().caption});
    QVERIFY(!Button(windows.mainWindow, kProtectButton).isEnabled());
    QVERIFY(!Button(windows.mainWindow, kRestoreButton).isEnabled());
  }

  void aFolderThatHasGoneEndsInTheErrorBoxAndTheTreeGoesBack() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    auto& tree = ControlOf<FolderTree>(windows.mainWindow, kFolderTree);
    tree.currentItem()->setExpanded(true);
    fs::remove(fixture.folder / "unter");
    tree.setCurrentItem(tree.currentItem()->child(0));
    QCOMPARE(fixture.boxes.size(), std::size_t{1});
    QCOMPARE(fixture.boxes[0].caption, "Kestravuna");
    QCOMPARE(fixture.boxes[0].icon, BoxIcon::Error);
    QVERIFY(fixture.boxes[0].text.ends_with("unter."));
    QCOMPARE(tree.SelectedFolder(), fixture.folder.path());
    QCOMPARE(platform::WorkingDirectory(), fixture.folder.path());
  }

  void cancelStopsEveryRescanUntilAnotherFolderIsChosen() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    Click(windows.mainWindow, kCancelScanButton);
    windows.mainWindow.Activated();  // as when a dialog gives the focus back
    QCOMPARE(Text(windows.mainWindow, kFileCount), "Scan abgebrochen");
  }

  void protectsAndRestoresThroughTheButtonsAndDialogs() {
    Fixture fixture;
    const auto before = Snapshot(fixture.folder.path());
    WindowSet windows;
    Start(windows);
    Protect(windows, "Geheim");
    QVERIFY(!windows.setPassword.isVisible());
    QVERIFY(fs::exists(fixture.folder / "CHIFF.CRY") && fs::exists(fixture.folder / "CHIFF.CRD"));
    // The box starts cleared: the legacy container.
    QVERIFY(ReadFile(fixture.folder / "CHIFF.CRY").substr(0, 6) != "KVSEAL");
    QVERIFY(!fs::exists(fixture.folder / "brief.txt"));
    QVERIFY(!Button(windows.mainWindow, kProtectButton).isEnabled());
    QVERIFY(Button(windows.mainWindow, kRestoreButton).isEnabled());
    QVERIFY(!windows.waitWindow.isVisible());
    QVERIFY(fixture.boxes.empty());
    windows.mainWindow.Activated();  // as when the focus comes back: the kind in the status
    QCOMPARE(Text(windows.mainWindow, kStatusLine), "bereit (nur komprimiert)");

    Restore(windows, "Geheim");
    QCOMPARE(Snapshot(fixture.folder.path()), before);
    QVERIFY(Button(windows.mainWindow, kProtectButton).isEnabled());
    QVERIFY(!Button(windows.mainWindow, kRestoreButton).isEnabled());
    QCOMPARE(Text(windows.mainWindow, kStatusLine), "bereit");  // the rescan after the run
    QVERIFY(fixture.boxes.empty());
  }

  void aWrongPasswordIsRefusedInItsBox() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    Protect(windows, "Geheim");
    Restore(windows, "falsch");
    QCOMPARE(fixture.Captions(), std::vector<std::string>{WrongPasswordBox().caption});
    QCOMPARE(fixture.boxes[0].owner, BoxOwner::None);
    QVERIFY(fs::exists(fixture.folder / "CHIFF.CRY"));
    QVERIFY(!fs::exists(fixture.folder / "brief.txt"));
  }

  void anEmptyPasswordIsNotedOnceAndRestoresWithAnEmptyField() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    Protect(windows, "");
    QCOMPARE(fixture.Captions(), std::vector<std::string>{"Sicherheitshinweis"});
    QCOMPARE(fixture.boxes[0].text,
             "Sie haben kein Passwort festgelegt. Das Verzeichnis wird ohne Passwort "
             "verschlüsselt!");
    Restore(windows, "");
    QCOMPARE(fixture.boxes.size(), std::size_t{1});  // the restore dialog notes nothing
    QCOMPARE(ReadFile(fixture.folder / "brief.txt"), "Sehr geehrte Damen und Herren,\n");
  }

  // Every password field shows "*" for what is typed, the set-password dialog's with its box
  // checked or cleared.
  void theDialogsKeepTheirTextAndMaskEveryPasswordField() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    auto& setField = ControlOf<QLineEdit>(windows.setPassword, kNewPasswordField);
    auto& repeated = ControlOf<QLineEdit>(windows.setPassword, kRepeatedPasswordField);
    auto& enterField = ControlOf<QLineEdit>(windows.enterPassword, kPasswordField);
    for (const bool encrypt : {true, false}) {
      EncryptBox(windows).setChecked(encrypt);
      for (const QLineEdit* field : {&setField, &repeated, &enterField}) {
        QCOMPARE(field->echoMode(), QLineEdit::Password);
      }
    }
    Protect(windows, "   ");  // blanks are a password
    QVERIFY(fixture.boxes.empty());
    Click(windows.mainWindow, kRestoreButton);
    QCOMPARE(setField.text(), "   ");
    Restore(windows, "   ");
    QVERIFY(fs::exists(fixture.folder / "brief.txt"));
    Click(windows.mainWindow, kRestoreButton);  // not enabled now: nothing opens
    QVERIFY(!windows.enterPassword.isVisible());
    QCOMPARE(enterField.text(), "   ");
  }

  void theEncryptionBoxHasARowOfItsOwnBelowTheFieldAndOk() {
    Fixture fixture;
    WindowSet windows;
    const QCheckBox& box = EncryptBox(windows);
    QCOMPARE(box.text(), "Inhalt mit dem Passwort &verschlüsseln");
    QCOMPARE(box.geometry(), QRect(8, 160, 313, 17));
    QVERIFY(box.sizeHint().width() <= box.width());  // the whole text shows
    QVERIFY(!box.isChecked());                       // nothing remembered yet
    // The row is added below: the field and OK stay where they were.
    QCOMPARE(ControlOf<QWidget>(windows.setPassword, kNewPasswordField).geometry(),
             QRect(8, 128, 193, 21));
    QCOMPARE(ControlOf<QWidget>(windows.setPassword, kOkButton).geometry(),
             QRect(224, 128, 97, 25));
  }

  // With an empty field, what the core does shows which state of the box reached it: checked,
  // the note that encryption needs a password and nothing changed; cleared, the note on the
  // empty password and a protect. Either way OK keeps the box's state for the next start.
  void theEncryptionBoxReachesTheProtectAndIsRememberedForTheNextStart() {
    struct Case {
      bool encrypt;
      std::string note;
      bool protects;
    };
    for (const Case& each : {Case{true, EncryptionNeedsPasswordBox().caption, false},
                             Case{false, EmptyPasswordBox().caption, true}}) {
      Fixture fixture;
      RememberEncryption(!each.encrypt);  // as the last start left it
      const auto before = Snapshot(fixture.folder.path());
      {
        WindowSet windows;
        Start(windows);
        QCheckBox& box = EncryptBox(windows);
        QCOMPARE(box.isChecked(), !each.encrypt);
        Click(windows.mainWindow, kProtectButton);
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));  // its square
        QCOMPARE(box.isChecked(), each.encrypt);
        Protect(windows, "");
        // Refused, the dialog stays open for a password, the focus in its field.
        QCOMPARE(windows.setPassword.isVisible(), !each.protects);
        if (!each.protects) {
          QTRY_COMPARE(QApplication::focusWidget(),
                       &ControlOf<QWidget>(windows.setPassword, kNewPasswordField));
        }
        QCOMPARE(fixture.Captions(), std::vector<std::string>{each.note});
        QCOMPARE(fs::exists(fixture.folder / "CHIFF.CRY"), each.protects);
        if (!each.protects) QCOMPARE(Snapshot(fixture.folder.path()), before);
      }
      WindowSet nextStart;
      QCOMPARE(EncryptBox(nextStart).isChecked(), each.encrypt);
    }
  }

  // Checked, the box masks the field and asks for the password twice: a pair that differs is
  // refused with the dialog open and nothing changed, and OK leaves both fields empty.
  void anEncryptedProtectTakesThePasswordTwiceAndForgetsIt() {
    Fixture fixture;
    const auto before = Snapshot(fixture.folder.path());
    WindowSet windows;
    Start(windows);
    auto& field = ControlOf<QLineEdit>(windows.setPassword, kNewPasswordField);
    auto& repeated = ControlOf<QLineEdit>(windows.setPassword, kRepeatedPasswordField);
    QCOMPARE(ControlOf<QWidget>(windows.setPassword, kRepeatedPasswordField).geometry(),
             QRect(8, 200, 193, 21));
    QCOMPARE(Text(windows.setPassword, kRepeatCaption), "Passwort &wiederholen:");
    QVERIFY(!repeated.isEnabled());
    Click(windows.mainWindow, kProtectButton);
    EncryptBox(windows).setChecked(true);
    QCOMPARE(field.echoMode(), QLineEdit::Password);
    QCOMPARE(repeated.echoMode(), QLineEdit::Password);
    QVERIFY(repeated.isEnabled());

    QTest::keyClicks(&field, "Geheim");
    QTest::keyClicks(&repeated, "Geheim!");
    Click(windows.setPassword, kOkButton);
    QCOMPARE(fixture.Captions(), std::vector<std::string>{PasswordsDifferBox().caption});
    QVERIFY(windows.setPassword.isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&field));
    QVERIFY(field.text().isEmpty() && repeated.text().isEmpty());
    QCOMPARE(Snapshot(fixture.folder.path()), before);

    QTest::keyClicks(&field, "Geheim");
    QTest::keyClicks(&repeated, "Geheim");
    Click(windows.setPassword, kOkButton);
    QVERIFY(!windows.setPassword.isVisible());
    QCOMPARE(ReadFile(fixture.folder / "CHIFF.CRY").substr(0, 6), "KVSEAL");
    QVERIFY(field.text().isEmpty() && repeated.text().isEmpty());
    windows.mainWindow.Activated();
    QCOMPARE(Text(windows.mainWindow, kStatusLine), "bereit (verschlüsselt)");
    QCOMPARE(fixture.boxes.size(), std::size_t{1});
    Restore(windows, "Geheim");
    QCOMPARE(Snapshot(fixture.folder.path()), before);

    // Cleared again, the second field is empty and off.
    Click(windows.mainWindow, kProtectButton);
    QTest::keyClicks(&repeated, "Rest");
    EncryptBox(windows).setChecked(false);
    QVERIFY(!repeated.isEnabled() && repeated.text().isEmpty());
  }

  void tabReachesTheEncryptionBoxSpaceTogglesItAndEnterConfirms() {
    Fixture fixture;
    const auto before = Snapshot(fixture.folder.path());
    WindowSet windows;
    Start(windows);
    Click(windows.mainWindow, kProtectButton);
    auto& field = ControlOf<QLineEdit>(windows.setPassword, kNewPasswordField);
    // A tool window counts as active with its owner; the focus shows that it is the dialog.
    QTRY_COMPARE(QApplication::focusWidget(), &field);
    QTest::keyClicks(&field, "Geheim");
    // Cleared, the second field is off: the field, the box, OK, and round again.
    for (const std::string_view next : {kEncryptBox, kOkButton, kNewPasswordField, kEncryptBox}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY2(QApplication::focusWidget() == &ControlOf<QWidget>(windows.setPassword, next),
               next.data());
    }
    QCheckBox& box = EncryptBox(windows);
    for (const bool checked : {true, false, true}) {
      QTest::keyClick(&box, Qt::Key_Space);
      QCOMPARE(box.isChecked(), checked);
    }
    // Checked: the field, the second field, the box, OK. The password, Tab, the password again
    // and Enter protect.
    for (const std::string_view next :
         {kOkButton, kNewPasswordField, kRepeatedPasswordField, kEncryptBox, kOkButton}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY2(QApplication::focusWidget() == &ControlOf<QWidget>(windows.setPassword, next),
               next.data());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &field);
    QTest::keyClick(&field, Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "Geheim");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!windows.setPassword.isVisible());
    QCOMPARE(ReadFile(fixture.folder / "CHIFF.CRY").substr(0, 6), "KVSEAL");  // encrypted
    QVERIFY(fixture.boxes.empty());
    QVERIFY(RememberedEncryption());
    Restore(windows, "Geheim");
    QCOMPARE(Snapshot(fixture.folder.path()), before);
  }

  void theQuitQuestionEndsTheProgramOnlyOnYes() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    struct Case {
      const char* how;
      std::function<void()> ask;
    };
    const std::vector<Case> cases = {
        {"Beenden", [&] { Click(windows.mainWindow, kQuitButton); }},
        {"close symbol", [&] { Click(windows.mainWindow, kCloseSymbolButton); }},
        {"system close request", [&] { windows.mainWindow.close(); }},
    };
    for (const Case& each : cases) {
      fixture.boxes.clear();
      fixture.answer = false;
      QVERIFY2(!EndsWhen(windows, each.ask), each.how);
      QVERIFY2(windows.mainWindow.isVisible(), each.how);
      QCOMPARE(fixture.Captions(), std::vector<std::string>{QuitQuestionBox().caption});
      QCOMPARE(fixture.boxes[0].text, "Wollen Sie Kestravuna wirklich beenden ?");
      fixture.answer = true;
      QVERIFY2(EndsWhen(windows, each.ask), each.how);
      QVERIFY2(windows.mainWindow.isVisible(), each.how);  // it closes when the program ends
    }
  }

  void aRunningProtectRefusesASecondRunAndEndsBeforeQuitting() {
    Fixture fixture;
    // Enough data for the run to pump events many times.
    WriteFile(fixture.folder / "gross.bin",
              test_support::TextOf(test_support::RandomBytes(3'000'000, 7)));
    WindowSet windows;
    Start(windows);
    bool sawBusyWindow = false;
    bool secondRunStarted = false;
    bool quitAsked = false;
    bool quitNoted = false;
    bool endedDuringTheRun = false;
    bool ended = false;
    windows.handlers.SetProgramEnd([&] {
      ended = true;
      endedDuringTheRun = windows.mainWindow.Protector().IsBusy();
    });
    QTimer during;
    connect(&during, &QTimer::timeout, [&] {
      if (!windows.mainWindow.Protector().IsBusy()) return;
      if (!quitAsked) {  // "&Ja" in the middle of the run lets it finish first, and says so
        quitAsked = true;
        fixture.answer = true;
        Click(windows.mainWindow, kQuitButton);
        fixture.boxes.clear();
        quitNoted = Text(windows.waitWindow, kWaitNote) == QtText(kQuitAfterRunNote);
      }
      sawBusyWindow =
          sawBusyWindow || (windows.waitWindow.isVisible() &&
                            !ControlOf<FolderTree>(windows.mainWindow, kFolderTree).isEnabled() &&
                            !ControlOf<DriveList>(windows.mainWindow, kDriveList).isEnabled() &&
                            !Button(windows.mainWindow, kProtectButton).isEnabled() &&
                            !Button(windows.mainWindow, kRestoreButton).isEnabled());
      windows.mainWindow.RestoreWithTypedPassword(
          "Geheim");  // refused while busy: no box, no change
      windows.mainWindow.ProtectWithTypedPassword("anders", false);
      secondRunStarted = secondRunStarted || !fixture.boxes.empty();
    });
    during.start(0);
    Protect(windows, "Geheim");
    during.stop();
    windows.handlers.SetProgramEnd(GateFrontEnd().endProgram);
    QVERIFY(sawBusyWindow);
    QVERIFY(!secondRunStarted);
    QVERIFY(quitAsked && quitNoted && ended && !endedDuringTheRun);
    QVERIFY(fs::exists(fixture.folder / "CHIFF.CRD"));
    QVERIFY(ControlOf<FolderTree>(windows.mainWindow, kFolderTree).isEnabled());
    QVERIFY(Button(windows.mainWindow, kRestoreButton).isEnabled());
    Restore(windows, "Geheim");  // the record holds the first run's password
    QVERIFY(fs::exists(fixture.folder / "gross.bin"));
  }

  void theTitleStripDragsTheWindow() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    MainWindow& form = windows.mainWindow;
    auto& strip = ControlOf<QLabel>(form, kTitleStrip);
    struct Case {
      QPoint press;  // in the window's client pixels
      bool drags;
    };
    const std::vector<Case> cases = {
        {{100, 5}, true},    {{1, 1}, true},     {{575, 14}, true},
        {{100, 0}, false},   {{100, 15}, false}, {{0, 5}, false},
        {{300, 200}, false}, {{585, 8}, false},  // the close symbol keeps its press
    };
    for (const Case& each : cases) {
      const QPoint start = form.pos();
      // Through the window system, so the press lands on the control under the pointer (the
      // title strip's label) and goes on to the window as a real one does.
      QWindow* window = form.windowHandle();
      QTest::mousePress(window, Qt::LeftButton, {}, each.press);
      const QPoint away(300, 200);
      QTest::mouseMove(window, away);
      QTest::mouseRelease(window, Qt::LeftButton, {}, away);
      QVERIFY2((form.pos() != start) == each.drags,
               qPrintable(QString("press at %1,%2").arg(each.press.x()).arg(each.press.y())));
    }
    QVERIFY(fixture.boxes.empty());
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, QPoint(585, 8));
    QCOMPARE(fixture.Captions(), std::vector<std::string>{QuitQuestionBox().caption});
    QCOMPARE(form.childAt(QPoint(100, 5)), &strip);
  }

  void theAboutBoxOpensItsLinksAndClosesIntoARescan() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    Click(windows.mainWindow, kInformationButton);
    QVERIFY(windows.aboutBox.isVisible());
    QCOMPARE(windows.aboutBox.windowTitle(), "Programminformationen");
    QTest::mousePress(&ControlOf<QLabel>(windows.aboutBox, kHomepageLink), Qt::LeftButton);
    QTest::mousePress(&ControlOf<QLabel>(windows.aboutBox, kMailLink), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("mailto");
    QCOMPARE(catcher.opened.size(), std::size_t{2});
    QCOMPARE(catcher.opened[0].toString(), QString::fromUtf8(kHomepageAddress));
    QCOMPARE(catcher.opened[1].toString(), QString::fromUtf8(kMailAddress));

    WriteFile(fixture.folder / "neu.txt", "neu");
    Click(windows.aboutBox, kCloseAboutButton);
    QVERIFY(!windows.aboutBox.isVisible());
    QTRY_COMPARE(Text(windows.mainWindow, kFileCount), "3");  // the activation counted afresh
  }

  void theWaitWindowKeepsThePlaceOfItsFirstShowing() {
    Fixture fixture;
    WindowSet windows;
    windows.mainWindow.ShowWaitWindow();
    const QPoint first = windows.waitWindow.pos();
    windows.mainWindow.HideWaitWindow();
    windows.waitWindow.move(first + QPoint(10, 10));
    windows.mainWindow.ShowWaitWindow();
    QCOMPARE(windows.waitWindow.pos(), first + QPoint(10, 10));
    QCOMPARE(ControlOf<QLabel>(windows.waitWindow, kWaitMessage).text(),
             "Ihre Daten werden verarbeitet...");
    windows.mainWindow.HideWaitWindow();
  }

  void aMinimisedWindowOfTheSetComesBackWhenShownAgain() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    struct Case {
      QWidget* window;
      std::function<void()> show;
    };
    const std::vector<Case> cases = {
        {&windows.setPassword, [&] { Click(windows.mainWindow, kProtectButton); }},
        {&windows.aboutBox, [&] { Click(windows.mainWindow, kInformationButton); }},
        {&windows.waitWindow, [&] { windows.mainWindow.ShowWaitWindow(); }},
    };
    for (const Case& each : cases) {
      each.show();
      each.window->showMinimized();
      QVERIFY2(each.window->isMinimized(), qPrintable(each.window->objectName()));
      each.show();
      QVERIFY2(each.window->isVisible() && !each.window->isMinimized(),
               qPrintable(each.window->objectName()));
      each.window->hide();
    }
  }

  void theSmallWindowsBelongToTheMainWindow() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    // The window system keeps a dialog or a tool window above the window it is transient for.
    for (QWidget* window :
         std::initializer_list<QWidget*>{&windows.waitWindow, &windows.setPassword,
                                         &windows.enterPassword, &windows.aboutBox}) {
      window->show();
      QVERIFY2(window->windowHandle()->transientParent() == windows.mainWindow.windowHandle(),
               qPrintable(window->objectName()));
      QVERIFY2(window->windowType() == Qt::Tool || window->windowType() == Qt::Dialog,
               qPrintable(window->objectName()));
      window->hide();
    }
  }

  void theSmallWindowsDrawTheirFramesWithTheDesignedBorderIcons() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    struct Case {
      DesignedWindow* window;
      bool closeBox;  // the about box's dialog frame has one; the tool windows have none
    };
    const std::vector<Case> cases = {
        {&windows.setPassword, false},
        {&windows.enterPassword, false},
        {&windows.aboutBox, true},
    };
    for (const Case& each : cases) {
      DesignedWindow& window = *each.window;
      const QByteArray nameBytes = window.objectName().toUtf8();
      const char* name = nameBytes.constData();
      window.ShowInFront();
      // No frame of the window system's, so none of its border icons.
      QVERIFY2(window.windowFlags() & Qt::FramelessWindowHint, name);
      const auto frameButtons = window.findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
      QCOMPARE(frameButtons.size(), each.closeBox ? 1 : 0);
      // The caption bar, above the client area, moves the window.
      const QPoint caption(40, window.ClientArea().y() / 2);
      const QPoint start = window.pos();
      QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, caption);
      QTest::mouseMove(window.windowHandle(), caption + QPoint(30, 20));
      QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, caption + QPoint(30, 20));
      QVERIFY2(window.pos() != start, name);
      if (each.closeBox) {
        QTest::mouseClick(frameButtons[0], Qt::LeftButton);
        QVERIFY2(!window.isVisible(), name);
      }
      window.hide();
    }
  }

  void escapeHidesThePasswordDialogsAndTheAboutBoxWithoutARun() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    struct Case {
      DesignedWindow* window;
      std::string_view field;  // where the focus is; empty: the window itself
    };
    const std::vector<Case> cases = {
        {&windows.setPassword, kNewPasswordField},
        {&windows.enterPassword, kPasswordField},
        {&windows.aboutBox, ""},
    };
    for (const Case& each : cases) {
      each.window->ShowInFront();
      QWidget* target = each.window;
      if (!each.field.empty()) {
        auto& field = ControlOf<QLineEdit>(*each.window, each.field);
        QTest::keyClicks(&field, "Geheim");
        target = &field;
      }
      QTest::keyClick(target, Qt::Key_Escape);
      QVERIFY2(!each.window->isVisible(), qPrintable(each.window->objectName()));
      if (!each.field.empty()) {
        QCOMPARE(ControlOf<QLineEdit>(*each.window, each.field).text(), "Geheim");
      }
    }
    QVERIFY(fs::exists(fixture.folder / "brief.txt") && !fs::exists(fixture.folder / "CHIFF.CRY"));
    QVERIFY(fixture.boxes.empty());
  }

  void theTabKeyGoesThroughTheDesignedStops() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    MainWindow& window = windows.mainWindow;
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ControlOf<QWidget>(window, kFolderTree).setFocus();
    // Every action (the restore button is off in a plain folder), and round again.
    for (const std::string_view next :
         {kProtectButton, kInformationButton, kQuitButton, kCancelScanButton, kDriveList,
          kCloseSymbolButton, kFolderTree, kProtectButton}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY2(QApplication::focusWidget() == &ControlOf<QWidget>(window, next), next.data());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), &ControlOf<QWidget>(window, kFolderTree));
  }

  // When the focus comes back, the tree shows folders made from outside meanwhile, and a chosen
  // folder removed meanwhile gives way to the folder that held it, which is counted.
  void theTreeFollowsTheFileSystemWhenTheFocusComesBack() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    auto& tree = ControlOf<FolderTree>(windows.mainWindow, kFolderTree);
    tree.currentItem()->setExpanded(true);
    tree.setCurrentItem(tree.currentItem()->child(0));
    QCOMPARE(platform::WorkingDirectory(), fixture.folder / "unter");
    fs::create_directory(fixture.folder / "neu");
    fs::current_path(fixture.folder.path());
    fs::remove(fixture.folder / "unter");
    windows.mainWindow.Activated();
    QCOMPARE(tree.SelectedFolder(), fixture.folder.path());
    QCOMPARE(ShownFolder(windows), QString::fromStdString(fixture.folder.path()));
    QCOMPARE(Text(windows.mainWindow, kFileCount), "2");
    QCOMPARE(tree.currentItem()->childCount(), 1);
    QCOMPARE(tree.currentItem()->child(0)->text(0), "neu");
    QVERIFY(Button(windows.mainWindow, kProtectButton).isEnabled());
  }

  // A chosen folder that has gone (here: with nothing of the tree left to give way to) offers
  // neither action.
  void aChosenFolderThatHasGoneOffersNoAction() {
    Fixture fixture;
    const fs::path gone = fixture.folder / "unter";
    fs::current_path(gone);
    WindowSet windows;
    Start(windows);
    fs::current_path(fixture.folder.path());
    fs::remove(gone);
    windows.mainWindow.Protector().WindowActivated();
    QVERIFY(!Button(windows.mainWindow, kProtectButton).isEnabled());
    QVERIFY(!Button(windows.mainWindow, kRestoreButton).isEnabled());
  }

  void theTreeReadsAFolderAgainEachTimeItIsOpened() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    auto& tree = ControlOf<FolderTree>(windows.mainWindow, kFolderTree);
    QTreeWidgetItem* folder = tree.currentItem();
    const auto childNames = [](const QTreeWidgetItem& item) {
      QStringList names;
      for (int i = 0; i < item.childCount(); ++i) names << item.child(i)->text(0);
      return names;
    };
    const auto reopen = [](QTreeWidgetItem& item) {
      item.setExpanded(false);
      item.setExpanded(true);
    };
    folder->setExpanded(true);
    QCOMPARE(childNames(*folder), QStringList{"unter"});
    QTreeWidgetItem* unter = folder->child(0);
    unter->setExpanded(true);  // read: no subfolders
    unter->setExpanded(false);

    fs::create_directory(fixture.folder / "neu");
    fs::create_directory(fixture.folder / "unter" / "tief");
    reopen(*folder);
    QCOMPARE(childNames(*folder), (QStringList{"neu", "unter"}));
    QCOMPARE(folder->child(1), unter);  // still listed, what was read stays
    QCOMPARE(unter->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);  // may be opened
    unter->setExpanded(true);
    QCOMPARE(childNames(*unter), QStringList{"tief"});

    fs::remove(fixture.folder / "neu");
    reopen(*folder);
    QCOMPARE(childNames(*folder), QStringList{"unter"});

    // The chosen folder removed from outside: the folder that lists it is chosen instead.
    tree.setCurrentItem(unter->child(0));
    QCOMPARE(ShownFolder(windows), QString::fromStdString(fixture.folder / "unter" / "tief"));
    fs::current_path(fixture.folder.path());
    fs::remove(fixture.folder / "unter" / "tief");
    reopen(*unter);
    QCOMPARE(unter->childCount(), 0);
    QCOMPARE(tree.currentItem(), unter);
    QCOMPARE(ShownFolder(windows), QString::fromStdString(fixture.folder / "unter"));
    QVERIFY(fixture.boxes.empty());
  }

  // Started in w/Akten with the settings folder made beside it at start, then a sibling made
  // from outside: however often w is read again, Akten stays chosen in the tree, the panel and
  // the working directory, and the protect button opens its dialog for it.
  void aReReadNeverMovesTheChoiceAwayFromAFolderThatIsStillThere() {
    Fixture fixture;
    const fs::path parent = fixture.folder / "w";
    const fs::path chosen = parent / "Akten";
    fs::create_directories(chosen);
    WriteFile(chosen / "akte.txt", "Akte");
    fs::current_path(chosen);
    const test_support::ScopedEnvironment settingsBeside{"XDG_CONFIG_HOME", parent.string()};
    WindowSet windows;
    Start(windows);
    QVERIFY(fs::is_directory(parent / "kestravuna"));  // made at start, after the tree was read
    auto& tree = ControlOf<FolderTree>(windows.mainWindow, kFolderTree);
    QTreeWidgetItem* parentItem = tree.currentItem()->parent();
    const auto expectChosen = [&](const char* when) {
      QVERIFY2(tree.SelectedFolder() == chosen, when);
      QVERIFY2(tree.currentItem()->text(0) == "Akten", when);
      QVERIFY2(ShownFolder(windows) == QString::fromStdString(chosen), when);
      QVERIFY2(platform::WorkingDirectory() == chosen, when);
    };
    for (const char* sibling : {"Aaa", "Neu", "0-vorn"}) {
      fs::create_directory(parent / sibling);
      parentItem->setExpanded(false);
      parentItem->setExpanded(true);
      expectChosen(sibling);
    }
    QCOMPARE(parentItem->childCount(), 5);  // the settings folder is listed as well
    fs::remove(parent / "Aaa");
    parentItem->setExpanded(false);
    parentItem->setExpanded(true);
    expectChosen("a sibling removed");
    Click(windows.mainWindow, kProtectButton);
    QVERIFY(windows.setPassword.isVisible());
    expectChosen("protect clicked");
    QVERIFY(fixture.boxes.empty());
  }

  // A path too long for the panel loses its middle, never its end; the tooltip names it whole.
  void aLongPathKeepsItsEndsAndShowsWholeAsTheTooltip() {
    Fixture fixture;
    fs::path deep = fixture.folder.path();
    for (const char* name : {"Rechnungen und Belege", "Jahresabschluss", "Zweites Quartal"}) {
      deep /= name;
    }
    fs::create_directories(deep);
    fs::current_path(deep);
    WindowSet windows;
    Start(windows);
    const auto& label = ControlOf<QLabel>(windows.mainWindow, kFolderLabel);
    const QString whole = QString::fromStdString(deep.string());
    QCOMPARE(label.toolTip(), whole);
    QVERIFY(label.text() != whole);
    QVERIFY(label.text().startsWith(whole.left(4)));
    QVERIFY(label.text().endsWith("Quartal"));
    QVERIFY(label.text().contains(QChar(0x2026)));  // "…"
    QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= label.width());
  }

  // The bar is drawn at the positions the run reports while the wait window is up, one by one
  // in order; not only where the style's chunk width would have it redrawn (every sixth or so).
  void theProgressBarMovesDuringARun() {
    Fixture fixture;
    WriteFile(fixture.folder / "gross.bin",
              test_support::TextOf(test_support::RandomBytes(3'000'000, 5)));
    WindowSet windows;
    Start(windows);
    auto& bar = ControlOf<QProgressBar>(windows.mainWindow, kProgressBar);
    PaintedValues painted(bar, [&] { return windows.waitWindow.isVisible(); });
    for (const bool protect : {true, false}) {
      painted.values.clear();
      protect ? Protect(windows, "Geheim") : Restore(windows, "Geheim");
      QVERIFY(fs::exists(fixture.folder / (protect ? "CHIFF.CRD" : "gross.bin")));
      const std::vector<int>& shown = painted.values;
      qInfo("%s: the bar was drawn at %zu positions", protect ? "protect" : "restore",
            std::set<int>(shown.begin(), shown.end()).size());
      QVERIFY(std::ranges::is_sorted(shown));
      QVERIFY(std::set<int>(shown.begin(), shown.end()).size() >= kSmoothBarPositions);
      QCOMPARE(bar.value(), 100);
    }
  }

  // An encrypted protect derives its key for a second or more before anything else: the wait
  // window is shown before that, so the first moment the window can draw during the run finds it
  // up. The time from OK to its first drawing is printed for the record, not tested.
  void theWaitWindowIsUpBeforeTheKeyIsDerived() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    QElapsedTimer sinceOk;
    std::vector<std::string> events;
    qint64 drawnAfterMs = -1;
    WindowEvents waitWindowEvents(windows.waitWindow, [&](QEvent::Type type) {
      if (type == QEvent::Show) events.push_back("wait window shown");
      if (type == QEvent::Paint && drawnAfterMs < 0) drawnAfterMs = sinceOk.elapsed();
    });
    std::optional<FirstPumpOfARun> firstPump(std::in_place, windows, events);
    Click(windows.mainWindow, kProtectButton);
    EncryptBox(windows).setChecked(true);
    for (const std::string_view field : {kNewPasswordField, kRepeatedPasswordField}) {
      QTest::keyClicks(&ControlOf<QLineEdit>(windows.setPassword, field), "Geheim");
    }
    sinceOk.start();
    Click(windows.setPassword, kOkButton);
    firstPump.reset();
    QCOMPARE(ReadFile(fixture.folder / "CHIFF.CRY").substr(0, 6), "KVSEAL");
    QCOMPARE(events, (std::vector<std::string>{"wait window shown",
                                               "first pump of the run, wait window up"}));
    qInfo("the wait window was drawn %lld ms after OK", drawnAfterMs);
    QVERIFY(drawnAfterMs >= 0);
  }

  // While a password dialog is open the main window takes no clicks: a click in the tree does not
  // choose another folder, and OK acts on the folder the dialog names.
  void aPasswordDialogKeepsTheFolderItNames() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    auto& tree = ControlOf<FolderTree>(windows.mainWindow, kFolderTree);
    tree.currentItem()->setExpanded(true);
    QTreeWidgetItem* subfolder = tree.currentItem()->child(0);
    const QString folder = QString::fromStdString(fixture.folder.path());
    for (PasswordDialog* dialog :
         std::initializer_list<PasswordDialog*>{&windows.setPassword, &windows.enterPassword}) {
      Click(windows.mainWindow, dialog == &windows.setPassword ? kProtectButton : kRestoreButton);
      QVERIFY(dialog->isVisible());
      const auto& named = ControlOf<QLabel>(*dialog, kDialogFolderLabel);
      QCOMPARE(named.toolTip(), folder);
      QVERIFY(named.text().startsWith("Ordner: "));
      QVERIFY(named.fontMetrics().horizontalAdvance(named.text()) <= named.width());
      ClickInWindow(tree.viewport(), tree.visualItemRect(subfolder).center());
      QCOMPARE(ShownFolder(windows), folder);
      QCOMPARE(platform::WorkingDirectory(), fixture.folder.path());
      auto& field = ControlOf<QLineEdit>(
          *dialog, dialog == &windows.setPassword ? kNewPasswordField : kPasswordField);
      QTest::keyClicks(&field, "Geheim");
      QTest::keyClick(&field, Qt::Key_Return);
      QVERIFY(!dialog->isVisible());
      QCOMPARE(fs::exists(fixture.folder / "CHIFF.CRY"), dialog == &windows.setPassword);
      QVERIFY(!fs::exists(fixture.folder / "unter" / "CHIFF.CRY"));
    }
    QVERIFY(fixture.boxes.empty());
    QCOMPARE(ReadFile(fixture.folder / "brief.txt"), "Sehr geehrte Damen und Herren,\n");
    // Closed, the main window takes clicks again.
    ClickInWindow(tree.viewport(), tree.visualItemRect(subfolder).center());
    QCOMPARE(platform::WorkingDirectory(), fixture.folder / "unter");
  }

  // "Vorgang abbrechen..." is off while a run works, a scan cancelled before a run does not keep
  // the run's closing count from showing the folder as it is, and a run that fails or meets a
  // wrong password leaves the window showing the folder as it is too.
  void everyRunEndsWithTheFoldersTrueState() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    auto& cancel = Button(windows.mainWindow, kCancelScanButton);
    const auto showsProtected = [&](const QString& status) {
      QCOMPARE(Text(windows.mainWindow, kStatusLine), status);
      QCOMPARE(Text(windows.mainWindow, kFileCount), "2");  // the container and its record
      QVERIFY(!Button(windows.mainWindow, kProtectButton).isEnabled());
      QVERIFY(Button(windows.mainWindow, kRestoreButton).isEnabled());
      QVERIFY(cancel.isEnabled());
      QVERIFY(!windows.waitWindow.isVisible());
    };
    Click(windows.mainWindow, kCancelScanButton);
    windows.mainWindow.Activated();
    QCOMPARE(Text(windows.mainWindow, kFileCount), "Scan abgebrochen");
    bool cancelOffDuringTheRun = true;
    bool sawTheRun = false;
    QTimer during;
    connect(&during, &QTimer::timeout, [&] {
      if (!windows.mainWindow.Protector().IsBusy()) return;
      sawTheRun = true;
      cancelOffDuringTheRun = cancelOffDuringTheRun && !cancel.isEnabled();
    });
    during.start(0);
    Protect(windows, "Geheim");
    during.stop();
    QVERIFY(sawTheRun && cancelOffDuringTheRun);
    showsProtected("bereit (nur komprimiert)");

    // A wrong password, for each kind of container.
    Restore(windows, "falsch");
    showsProtected("bereit (nur komprimiert)");
    Restore(windows, "Geheim");
    EncryptBox(windows).setChecked(true);
    Protect(windows, "Geheim");
    showsProtected("bereit (verschlüsselt)");
    Restore(windows, "falsch");
    showsProtected("bereit (verschlüsselt)");
    QCOMPARE(fixture.Captions(),
             (std::vector<std::string>{WrongPasswordBox().caption, WrongPasswordBox().caption}));

    // A protect that stops at a file of someone else's.
    Restore(windows, "Geheim");
    WriteFile(fixture.folder / "CHIFF.TMP", "fremd");
    fixture.boxes.clear();
    EncryptBox(windows).setChecked(false);
    Protect(windows, "Geheim");
    QCOMPARE(fixture.boxes.size(), std::size_t{1});
    QCOMPARE(Text(windows.mainWindow, kStatusLine), "bereit");
    QVERIFY(Button(windows.mainWindow, kProtectButton).isEnabled());
    QVERIFY(!windows.waitWindow.isVisible());
  }

  // From OK the wait window comes first, before any count of the folder and before a key is
  // derived, for every run: a protect, and a restore with the right password and a wrong one.
  void theWaitWindowComesFirstForEveryRun() {
    struct Case {
      const char* run;
      bool restore;
      const char* password;
    };
    for (const Case& each : {Case{"protect", false, "Geheim"}, Case{"restore", true, "Geheim"},
                             Case{"wrong password", true, "falsch"}}) {
      Fixture fixture;
      WindowSet windows;
      Start(windows);
      EncryptBox(windows).setChecked(true);
      if (each.restore) Protect(windows, "Geheim");
      std::vector<std::string> events;
      const std::uint64_t countsBefore = windows.mainWindow.Protector().Scan().Restarts();
      WindowEvents waitWindowEvents(windows.waitWindow, [&](QEvent::Type type) {
        if (type != QEvent::Show || !events.empty()) return;
        const bool counted = windows.mainWindow.Protector().Scan().Restarts() != countsBefore;
        events.push_back(counted ? "wait window after a count" : "wait window first");
      });
      std::optional<FirstPumpOfARun> firstPump(std::in_place, windows, events);
      if (each.restore) {
        Restore(windows, each.password);
      } else {
        Protect(windows, each.password);
      }
      firstPump.reset();
      QCOMPARE(events, (std::vector<std::string>{"wait window first",
                                                 "first pump of the run, wait window up"}));
      QVERIFY2(!windows.waitWindow.isVisible(), each.run);
    }
  }

  // Every action by the keyboard: Alt and the underlined letter, and Enter or Space on the
  // focused button.
  void everyActionHasItsKeys() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    MainWindow& form = windows.mainWindow;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    struct Case {
      std::string_view focus;  // the button with the focus; empty: Alt and `key`
      Qt::Key key;
      std::function<bool()> done;
    };
    const std::vector<Case> cases = {
        {{}, Qt::Key_V, [&] { return windows.setPassword.isVisible(); }},
        {{}, Qt::Key_I, [&] { return windows.aboutBox.isVisible(); }},
        {{},
         Qt::Key_B,
         [&] { return fixture.Captions() == std::vector{QuitQuestionBox().caption}; }},
        {{}, Qt::Key_A, [&] { return form.Protector().Scan().cancelScan(); }},
        {{}, Qt::Key_O, [&] { return ControlOf<QWidget>(form, kFolderTree).hasFocus(); }},
        {kProtectButton, Qt::Key_Return, [&] { return windows.setPassword.isVisible(); }},
        {kInformationButton, Qt::Key_Space, [&] { return windows.aboutBox.isVisible(); }},
        {kQuitButton, Qt::Key_Enter,
         [&] { return fixture.Captions() == std::vector{QuitQuestionBox().caption}; }},
        {kCloseSymbolButton, Qt::Key_Space,
         [&] { return fixture.Captions() == std::vector{QuitQuestionBox().caption}; }},
    };
    for (const Case& each : cases) {
      fixture.boxes.clear();
      QVERIFY(ChooseAgain(windows));
      form.activateWindow();
      QTRY_VERIFY(form.isActiveWindow());
      if (each.focus.empty()) {
        ControlOf<QWidget>(form, kCancelScanButton).setFocus();
        QTest::keyClick(&form, each.key, Qt::AltModifier);
      } else {
        QWidget& button = ControlOf<QWidget>(form, each.focus);
        button.setFocus();
        QTest::keyClick(&button, each.key);
      }
      QTRY_VERIFY2(each.done(), qPrintable(QKeySequence(each.key).toString()));
      for (QWidget* window : {static_cast<QWidget*>(&windows.setPassword),
                              static_cast<QWidget*>(&windows.aboutBox)}) {
        window->hide();
      }
    }
    // In the dialog: Alt and a caption's letter move the focus to its field, the box's letter
    // toggles it.
    Click(form, kProtectButton);
    QTRY_VERIFY(windows.setPassword.isActiveWindow());
    const bool checked = EncryptBox(windows).isChecked();
    QTest::keyClick(&windows.setPassword, Qt::Key_V, Qt::AltModifier);
    QTRY_COMPARE(EncryptBox(windows).isChecked(), !checked);
    QTest::keyClick(&windows.setPassword, Qt::Key_P, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(),
             &ControlOf<QWidget>(windows.setPassword, kNewPasswordField));
    windows.setPassword.hide();
    QVERIFY(!fs::exists(fixture.folder / "CHIFF.CRY"));
  }

  // A focused flat button or link shows a dotted frame, and the tree's chosen row is drawn in the
  // selection colour only while the tree has the focus.
  void theFocusIsVisibleOnEveryControl() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    struct Case {
      DesignedWindow* window;
      std::string_view control;
      std::string_view elsewhere;  // where the focus is before
    };
    for (const Case& each : {Case{&windows.mainWindow, kProtectButton, kFolderTree},
                             Case{&windows.mainWindow, kQuitButton, kFolderTree},
                             Case{&windows.mainWindow, kCancelScanButton, kFolderTree},
                             Case{&windows.aboutBox, kHomepageLink, kMailLink},
                             Case{&windows.aboutBox, kCloseAboutButton, kMailLink}}) {
      each.window->ShowInFront();
      QTRY_VERIFY(each.window->isActiveWindow());
      QWidget& control = ControlOf<QWidget>(*each.window, each.control);
      ControlOf<QWidget>(*each.window, each.elsewhere).setFocus();
      QTRY_VERIFY(!control.hasFocus());
      const QImage unfocused = control.grab().toImage();
      control.setFocus();
      QTRY_VERIFY(control.hasFocus());
      QVERIFY2(control.grab().toImage() != unfocused, each.control.data());
    }
    windows.aboutBox.hide();
    auto& tree = ControlOf<FolderTree>(windows.mainWindow, kFolderTree);
    tree.setFocus();
    QTRY_VERIFY(tree.hasFocus());
    const QColor focused = tree.palette().color(QPalette::Highlight);
    ControlOf<QWidget>(windows.mainWindow, kDriveList).setFocus();
    QTRY_VERIFY(!tree.hasFocus());
    QVERIFY(tree.palette().color(QPalette::Highlight) != focused);
  }

  // A screen reader finds a name for every control of every window: each one the user acts on,
  // each picture of text, the progress bar; the statistics are tied to their captions.
  void everyControlHasAName() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    const std::set<QAccessible::Role> named = {QAccessible::PushButton,   QAccessible::CheckBox,
                                               QAccessible::EditableText, QAccessible::ComboBox,
                                               QAccessible::Tree,         QAccessible::ProgressBar,
                                               QAccessible::Link,         QAccessible::StaticText};
    // Each window as the user meets it: the dialogs name their folder once they are open.
    windows.aboutBox.ShowModeless();
    windows.mainWindow.ShowWaitWindow();
    windows.setPassword.ShowModeless();
    windows.enterPassword.ShowModeless();
    for (QWidget* window : std::initializer_list<QWidget*>{
             &windows.mainWindow, &windows.aboutBox, &windows.waitWindow, &windows.setPassword,
             &windows.enterPassword}) {
      int controls = 0;
      Walk(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface& node) {
        if (!named.contains(node.role())) return;
        ++controls;
        QVERIFY2(!node.text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(window->objectName() + "." + node.object()->objectName()));
      });
      QVERIFY2(controls > 0, qPrintable(window->objectName()));
    }
    const auto nameOf = [](QWidget& widget) {
      return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Name);
    };
    QCOMPARE(nameOf(ControlOf<QWidget>(windows.mainWindow, kCloseSymbolButton)), "Beenden");
    QCOMPARE(nameOf(ControlOf<QWidget>(windows.mainWindow, kFolderTree)), "Ordner:");
    QCOMPARE(nameOf(ControlOf<QWidget>(windows.setPassword, kRepeatedPasswordField)),
             "Passwort wiederholen:");
    auto& link = ControlOf<QWidget>(windows.aboutBox, kHomepageLink);
    QCOMPARE(QAccessible::queryAccessibleInterface(&link)->role(), QAccessible::Link);
    QVERIFY(QAccessible::queryAccessibleInterface(&link)->state().focusable);
    // The count of files is labelled by its caption.
    auto* files =
        QAccessible::queryAccessibleInterface(&ControlOf<QWidget>(windows.mainWindow, kFileCount));
    QCOMPARE(files->text(QAccessible::Name), "2");
    bool labelled = false;
    for (const auto& [other, relation] : files->relations(QAccessible::Label)) {
      labelled = labelled || other->text(QAccessible::Name) == "Anzahl der Dateien (insgesamt):";
    }
    QVERIFY(labelled);
  }

  // The red text is dark enough on the window's grey for small text: 4.5:1 at the least.
  void redTextIsReadable() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    for (QLabel* label : {&ControlOf<QLabel>(windows.mainWindow, kStatusLine),
                          &ControlOf<QLabel>(windows.waitWindow, kWaitMessage)}) {
      const double contrast = ContrastOf(label->palette().color(QPalette::WindowText),
                                         label->palette().color(QPalette::Window));
      QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
    }
  }

  // Run at every scale: a window larger than the screen (the main window at scale 2 on the test's
  // screen of 800 by 600 pixels) keeps its title strip and its close symbol on the screen.
  void everyWindowKeepsItsTitleOnTheScreen() {
    Fixture fixture;
    WindowSet windows;
    for (DesignedWindow* window : std::initializer_list<DesignedWindow*>{
             &windows.mainWindow, &windows.aboutBox, &windows.waitWindow}) {
      window->CentreOnScreen();
      const QRect screen = window->screen()->availableGeometry();
      QVERIFY2(screen.contains(window->geometry().topLeft()), qPrintable(window->objectName()));
      if (window->width() <= screen.width() && window->height() <= screen.height()) {
        QVERIFY2(screen.contains(window->geometry()), qPrintable(window->objectName()));
      }
    }
  }

  void boldTextKeepsTheDesignedFaceAndTheTreeIsSunken() {
    Fixture fixture;
    WindowSet windows;
    const QString face =
        QFontInfo(ControlOf<QLabel>(windows.mainWindow, kCurrentFolderCaption).font()).family();
    for (const ControlDesign& bold : BoldLabelsOf(kMainWindow)) {
      QCOMPARE(QFontInfo(ControlOf<QLabel>(windows.mainWindow, bold.name).font()).family(), face);
    }
    auto& tree = ControlOf<FolderTree>(windows.mainWindow, kFolderTree);
    QCOMPARE(tree.frameShadow(), QFrame::Sunken);
    QCOMPARE(tree.frameWidth(), 2);  // the 3D border: two pixels
  }

  // Run at scale 1, 1.5 and 2: each bold label is drawn with clearly more ink than the same text
  // in the regular face (the title strip, "Schritt 1:" ...), and so is the caption of each
  // window with a frame. Emboldened by the font engine alone, the stand-in face at a scale
  // reaches hardly a fifth more.
  void boldTextIsBoldAtEveryScale() {
    Fixture fixture;
    WindowSet windows;
    for (const ControlDesign& design : BoldLabelsOf(kMainWindow)) {
      auto& label = ControlOf<QLabel>(windows.mainWindow, design.name);
      QLabel regular(label.text(), label.parentWidget());
      regular.setFont(label.parentWidget()->font());
      regular.setPalette(label.palette());
      regular.setAutoFillBackground(label.autoFillBackground());
      regular.setAlignment(label.alignment());
      regular.setGeometry(label.geometry());
      const int bold = InkOf(label.grab().toImage());
      const int plain = InkOf(regular.grab().toImage());
      qInfo("%s: %d pixels of ink, %d in the regular face", design.name.data(), bold, plain);
      QVERIFY2(bold * 5 >= plain * 8, design.name.data());
    }
    for (DesignedWindow* window : std::initializer_list<DesignedWindow*>{
             &windows.setPassword, &windows.enterPassword, &windows.aboutBox}) {
      window->ShowInFront();
      // The caption bar inside the frame, short of where a close box may be.
      const QRect bar(kFrameBorder, kFrameBorder, window->width() / 2,
                      window->ClientArea().y() - kFrameBorder - 1);
      const QImage drawn = window->grab(bar).toImage();
      QImage regular(drawn.size(), drawn.format());
      regular.setDevicePixelRatio(drawn.devicePixelRatio());
      regular.fill(drawn.pixel(drawn.width() - 1, drawn.height() - 1));  // the bar's colour
      {
        QPainter painter(&regular);
        painter.setFont(window->font());
        painter.setPen(Qt::white);
        painter.drawText(QRect(QPoint(2, 0), bar.size()), Qt::AlignLeft | Qt::AlignVCenter,
                         window->windowTitle());
      }
      const int bold = InkOf(drawn);
      const int plain = InkOf(regular);
      qInfo("%s: caption %d pixels of ink, %d in the regular face",
            qPrintable(window->objectName()), bold, plain);
      QVERIFY2(bold * 5 >= plain * 8, qPrintable(window->objectName()));
      window->hide();
    }
  }

  // The keyboard focus on a dialog's OK shows as a dotted frame inside its edge.
  void theFocusOnOkIsVisible() {
    Fixture fixture;
    WindowSet windows;
    Start(windows);
    for (PasswordDialog* dialog :
         std::initializer_list<PasswordDialog*>{&windows.setPassword, &windows.enterPassword}) {
      dialog->ShowModeless();
      QWidget& ok = ControlOf<QWidget>(*dialog, kOkButton);
      QTRY_VERIFY(!ok.hasFocus());
      const QImage unfocused = ok.grab().toImage();
      ok.setFocus();
      QTRY_VERIFY(ok.hasFocus());
      const QImage focused = ok.grab().toImage();
      // The frame's top line, inside the button's edge, away from its picture and caption.
      int dotted = 0;
      int dark = 0;
      const qreal scale = focused.devicePixelRatio();
      for (int row = qFloor(2.5 * scale); row <= qCeil(3.5 * scale); ++row) {
        for (int x = focused.width() / 4; x < focused.width() * 3 / 4; ++x) {
          dotted += qGray(focused.pixel(x, row)) < 96 ? 1 : 0;
          dark += qGray(unfocused.pixel(x, row)) < 96 ? 1 : 0;
        }
      }
      QVERIFY2(dark == 0 && dotted >= focused.width() / 8, qPrintable(dialog->objectName()));
      dialog->hide();
    }
  }

  // Run at scale 1 and again at 1.5: the designed bitmap face only where it is drawn as
  // designed, a scalable one elsewhere, so text fills its designed boxes.
  void textIsDrawnInAFaceThatSuitsTheScale() {
    Fixture fixture;
    WindowSet windows;
    const std::vector<ControlDesign> lines = DesignedLines();
    const QFontInfo face(ControlOf<QLabel>(windows.setPassword, lines.front().name).font());
    if (qApp->devicePixelRatio() != 1.0) {
      QVERIFY2(QFontDatabase::isSmoothlyScalable(face.family(), face.styleName()),
               qPrintable(face.family()));
    } else if (QFontDatabase::families().contains("MS Sans Serif")) {
      QCOMPARE(face.family(), "MS Sans Serif");
    } else {
      QSKIP("the designed face is not installed");
    }
    // The dialog's lines were measured in the designed face; they fill their boxes, not more.
    for (const ControlDesign& line : lines) {
      const auto& label = ControlOf<QLabel>(windows.setPassword, line.name);
      const qreal width =
          QFontMetricsF(label.font()).horizontalAdvance(QtText(WithoutMnemonic(line.text)));
      const qreal designed = line.place.width;
      QVERIFY2(width <= designed + 1 && width >= 0.9 * designed,
               qPrintable(QString("%1: %2 of %3").arg(QtText(line.name)).arg(width).arg(designed)));
    }
  }

  void everyWindowHasItsDesignedCaptionAndSize() {
    Fixture fixture;
    WindowSet windows;
    struct Case {
      const DesignedWindow* window;
      const char* name;
      const char* caption;
      QSize client;
    };
    const std::vector<Case> cases = {
        {&windows.mainWindow, "Form1", "Kestravuna", {593, 449}},
        {&windows.splash, "splash", "Kestravuna", {471, 284}},
        {&windows.aboutBox, "AboutBox", "Programminformationen", {431, 200}},
        {&windows.waitWindow, "Wait", "Kestravuna", {398, 60}},
        {&windows.setPassword, "Passwort", "Passwort festlegen...", {329, 249}},
        {&windows.enterPassword, "Passwort2", "Passwort", {352, 93}},
    };
    for (const Case& each : cases) {
      QCOMPARE(each.window->objectName(), each.name);
      QCOMPARE(each.window->windowTitle(), each.caption);
      QCOMPARE(each.window->ClientArea().size(), each.client);
    }
    QCOMPARE(ControlOf<QWidget>(windows.mainWindow, kProtectButton).geometry(),
             QRect(360, 384, 217, 25));
    QCOMPARE(Button(windows.mainWindow, kCancelScanButton).text(), "Vorgang &abbrechen...");
    QVERIFY(windows.mainWindow.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(windows.splash.windowFlags() & Qt::WindowStaysOnTopHint);
  }
};

}  // namespace kestravuna::app

QTEST_MAIN(kestravuna::app::WindowTest)
#include "window_test.moc"
