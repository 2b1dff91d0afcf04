// What the Windows window program decides without a window: the layout at other dots per inch,
// the title strip's drag rule, and what the folder tree and the drive list show; and the
// set-password dialog's check box, in the windows the program makes, driven by the messages the
// keyboard sends.
#include <gtest/gtest.h>

#include "app/win32/windows_api.h"

#include <commctrl.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/win32/folder_listing.h"
#include "app/win32/layout.h"
#include "app/win32/main_window.h"
#include "app/win32/message_boxes.h"
#include "app/win32/small_windows.h"
#include "app/window_design.h"
#include "protect/message_boxes.h"
#include "protect/user_settings.h"
#include "test_support/environment.h"
#include "test_support/temp_folder.h"

namespace kestravuna::app::win32 {
namespace {

TEST(LayoutTest, DesignedLengthsScaleByDpiOver96) {
  struct Case {
    int designed, dpi, expected;
  };
  for (const Case& c : {Case{593, 96, 593}, Case{593, 120, 741}, Case{593, 144, 890},
                        Case{11, 120, 14}, Case{11, 144, 17}, Case{0, 144, 0}}) {
    EXPECT_EQ(Scaled(c.designed, c.dpi), c.expected) << c.designed << " at " << c.dpi;
  }
}

// The bold face adds a pixel to each stroke; from 144 dots per inch on, where a designed pixel
// is two, bold text is drawn once more beside itself.
TEST(LayoutTest, BoldTextIsOverstruckWhereADesignedPixelIsTwo) {
  struct Case {
    int dpi, overstrikes;
  };
  for (const Case& c : {Case{96, 0}, Case{120, 0}, Case{144, 1}, Case{192, 1}}) {
    EXPECT_EQ(BoldOverstrikes(c.dpi), c.overstrikes) << c.dpi;
  }
}

// Scaling both corners keeps controls that touch in the design touching, and keeps every
// control inside the client area or panel it lies in.
TEST(LayoutTest, ScaledControlsStayInsideTheirParentAndTouchWhereDesigned) {
  const std::array<const WindowDesign*, 6> windows = {&kMainWindow,        &kSplashWindow,
                                                      &kAboutBox,          &kWaitWindow,
                                                      &kSetPasswordDialog, &kEnterPasswordDialog};
  for (const int dpi : {120, 144, 192}) {
    for (const WindowDesign* window : windows) {
      for (const ControlDesign& control : window->controls) {
        Rect parent{0, 0, window->clientWidth, window->clientHeight};
        for (const ControlDesign& panel : window->controls) {
          if (!control.parent.empty() && panel.name == control.parent) {
            parent = {0, 0, panel.place.width, panel.place.height};
          }
        }
        const Rect scaled = Scaled(control.place, dpi);
        const Rect scaledParent = Scaled(parent, dpi);
        EXPECT_LE(scaled.left + scaled.width, scaledParent.width)
            << window->name << "." << control.name << " at " << dpi;
        EXPECT_LE(scaled.top + scaled.height, scaledParent.height)
            << window->name << "." << control.name << " at " << dpi;
      }
    }
    // The title strip's bevel and the background bevel below it.
    const Rect strip = Scaled(Rect{0, 0, 593, 17}, dpi);
    const Rect background = Scaled(Rect{0, 17, 593, 432}, dpi);
    EXPECT_EQ(strip.top + strip.height, background.top) << dpi;
  }
}

TEST(LayoutTest, TitleStripDragsFromRowOneToFourteenButNotAtTheOuterColumns) {
  struct Case {
    int x, y, dpi;
    bool drags;
  };
  // At 96 dpi the client is 593 wide; at 144 dpi 890 wide, each designed pixel 1.5 pixels.
  for (const Case& c : {
           Case{1, 1, 96, true},
           Case{0, 5, 96, false},
           Case{1, 0, 96, false},
           Case{591, 14, 96, true},
           Case{592, 14, 96, false},
           Case{300, 15, 96, false},
           Case{-1, 5, 96, false},
           Case{1, 1, 144, false},
           Case{2, 2, 144, true},
           Case{887, 10, 144, true},
           Case{888, 10, 144, false},
           Case{10, 22, 144, true},
           Case{10, 23, 144, false},
       }) {
    const int width = Scaled(kMainWindow.clientWidth, c.dpi);
    EXPECT_EQ(IsTitleStripHit(c.x, c.y, width, c.dpi), c.drags)
        << "(" << c.x << ", " << c.y << ") at " << c.dpi;
  }
}

TEST(FolderListingTest, SubfoldersInTheFileSystemsCaseSortedWithoutRegardToCase) {
  const test_support::TempFolder folder;
  for (const wchar_t* name :
       {L"beta", L"Alpha", L"gamma", L".versteckt", L"Versteckt", L"System", L"\u00c4rger"}) {
    std::filesystem::create_directory(folder.path() / name);
  }
  SetFileAttributesW((folder.path() / L"Versteckt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW((folder.path() / L"System").c_str(), FILE_ATTRIBUTE_SYSTEM);
  test_support::WriteFile(folder.path() / "datei.txt", "keine Ordner");

  EXPECT_EQ(ListedSubfolders(folder.path()),
            (std::vector<std::wstring>{L"Alpha", L"beta", L"gamma", L"\u00c4rger"}));
  EXPECT_TRUE(ListedSubfolders(folder.path() / "fehlt").empty());
}

TEST(FolderListingTest, DriveListStartsAtTheShownDriveInUpperCase) {
  const std::vector<std::filesystem::path> drives = {L"C:\\", L"D:\\", L"Z:\\"};
  struct Case {
    const wchar_t* shown;
    std::vector<std::wstring> labels;
    std::size_t selected;
  };
  for (const Case& c : {
           Case{L"D:\\", {L"C:", L"D:", L"Z:"}, 1},
           Case{L"z:\\", {L"C:", L"D:", L"Z:"}, 2},
           // A drive that went away is still named, at the end.
           Case{L"e:\\", {L"C:", L"D:", L"Z:", L"E:"}, 3},
       }) {
    const DriveChoice choice = ListDrives(drives, c.shown);
    std::vector<std::wstring> labels;
    for (const DriveEntry& entry : choice.entries) labels.push_back(entry.label);
    EXPECT_EQ(labels, c.labels) << std::filesystem::path(c.shown).string();
    EXPECT_EQ(choice.selected, c.selected) << std::filesystem::path(c.shown).string();
  }
}

// The program's windows on a throw-away folder with two files, the remembered choices in a
// throw-away %APPDATA%. Wine makes windows only on a display: without one (the plain test run)
// these tests are skipped, and scripts/windows-test.sh runs them once more on a virtual display,
// where a skip fails it.
class OnDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HWND probe = CreateWindowExW(0, WC_STATICW, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) GTEST_SKIP() << "no display to make windows on";
    DestroyWindow(probe);
  }

  OnDisplayTest() {
    // The common controls of the main window, as the program's start registers them.
    const INITCOMMONCONTROLSEX controls{
        sizeof(INITCOMMONCONTROLSEX),
        ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_USEREX_CLASSES};
    InitCommonControlsEx(&controls);
    // Every box is recorded instead of waiting for a click nobody makes.
    AnswerBoxesWith([this](const MessageBox& box) {
      captions.push_back(box.caption);
      return false;
    });
    test_support::WriteFile(folder / "brief.txt", "Sehr geehrte Damen und Herren,\r\n");
    test_support::WriteFile(folder / "daten.bin", std::string(50'000, 'd'));
    std::filesystem::current_path(folder.path());
  }

  // What the program makes at its start, as the window set makes it.
  struct Windows {
    QuitGate handlers{GateFrontEnd()};
    MainWindow main{handlers};
    AboutWindow about{main.Handle()};
    WaitWindow wait{main.Handle()};
    SetPasswordDialog setPassword{main};
    EnterPasswordDialog enterPassword{main};
    Windows() {
      main.Attach(
          about, wait, setPassword, enterPassword, [](HWND) { return false; }, [] {});
    }
  };

  // A key pressed and released where the focus is, through the program's message handling.
  static void Press(WPARAM key) {
    for (const UINT message : {WM_KEYDOWN, WM_KEYUP}) {
      MSG sent{GetFocus(), message, key, 0, 0, {}};
      DispatchMessageOf(sent);
    }
    PumpPendingMessages();
  }

  ~OnDisplayTest() override { AnswerBoxesWith({}); }

  std::vector<std::string> captions;  // of the boxes shown
  test_support::TempFolder appData;
  test_support::ScopedEnvironment appDataVariable{"APPDATA", appData.path().string()};
  test_support::ScopedWorkingDirectory workingDirectoryPutBack;
  test_support::TempFolder folder;
};

TEST_F(OnDisplayTest, HasARowOfItsOwnBelowTheFieldAndOkAndStartsAsRemembered) {
  for (const bool remembered : {false, true}) {
    RememberEncryption(remembered);
    Windows windows;
    const SetPasswordDialog& dialog = windows.setPassword;
    const int dpi = dialog.Dpi();
    RECT client;
    GetClientRect(dialog.Handle(), &client);
    EXPECT_EQ(client.right, Scaled(329, dpi));
    EXPECT_EQ(client.bottom, Scaled(249, dpi));
    // Each control's place in the dialog's client area; the field and OK stay where they were.
    const auto placeOf = [&](std::string_view name) {
      RECT place;
      GetWindowRect(dialog.ControlWindow(name), &place);
      MapWindowPoints(nullptr, dialog.Handle(), reinterpret_cast<POINT*>(&place), 2);
      return std::array<LONG, 4>{place.left, place.top, place.right, place.bottom};
    };
    const auto scaled = [dpi](Rect designed) {
      const Rect place = Scaled(designed, dpi);
      return std::array<LONG, 4>{place.left, place.top, place.left + place.width,
                                 place.top + place.height};
    };
    EXPECT_EQ(placeOf(kEncryptBox), scaled({8, 160, 313, 17}));
    EXPECT_EQ(placeOf(kNewPasswordField), scaled({8, 128, 193, 21}));
    EXPECT_EQ(placeOf(kOkButton), scaled({224, 128, 97, 25}));
    EXPECT_EQ(dialog.Text(kEncryptBox), L"Inhalt mit dem Passwort &verschl\u00fcsseln");
    const LONG_PTR style = GetWindowLongPtrW(dialog.ControlWindow(kEncryptBox), GWL_STYLE);
    EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX);
    EXPECT_TRUE(style & WS_TABSTOP);
    EXPECT_EQ(dialog.IsChecked(kEncryptBox), remembered) << remembered;
  }
}

TEST_F(OnDisplayTest, TabReachesItSpaceTogglesItAndOkRemembersItForTheNextStart) {
  {
    Windows windows;
    SetPasswordDialog& dialog = windows.setPassword;
    dialog.ShowModeless();
    ASSERT_EQ(GetFocus(), dialog.ControlWindow(kNewPasswordField));
    SetWindowTextW(dialog.ControlWindow(kNewPasswordField), L"Geheim");
    // Cleared, the second field is off: the field, the box, OK, and round again.
    for (const std::string_view next : {kEncryptBox, kOkButton, kNewPasswordField, kEncryptBox}) {
      Press(VK_TAB);
      ASSERT_EQ(GetFocus(), dialog.ControlWindow(next)) << next;
    }
    for (const bool checked : {true, false, true}) {
      Press(VK_SPACE);
      EXPECT_EQ(dialog.IsChecked(kEncryptBox), checked);
    }
    // Checked: the field, the second field, the box, OK, and round again.
    for (const std::string_view next :
         {kOkButton, kNewPasswordField, kRepeatedPasswordField, kEncryptBox, kOkButton,
          kNewPasswordField, kRepeatedPasswordField}) {
      Press(VK_TAB);
      ASSERT_EQ(GetFocus(), dialog.ControlWindow(next)) << next;
    }
    // The password, Tab, the password again and Enter protect.
    SetWindowTextW(dialog.ControlWindow(kRepeatedPasswordField), L"Geheim");
    Press(VK_RETURN);
    EXPECT_FALSE(dialog.IsVisible());
    EXPECT_EQ(test_support::ReadFile(folder / "CHIFF.CRY").substr(0, 6), "KVSEAL");  // encrypted
    EXPECT_TRUE(RememberedEncryption());
    EXPECT_TRUE(captions.empty());
  }
  Windows nextStart;
  EXPECT_TRUE(nextStart.setPassword.IsChecked(kEncryptBox));
}

// Checked, the box masks the field and asks for the password twice: an empty field or a pair that
// differs is refused with the dialog open and the focus in the field, and OK leaves both fields
// empty. Escape hides the dialogs without a run.
TEST_F(OnDisplayTest, AnEncryptedProtectTakesThePasswordTwiceAndEscapeCancels) {
  Windows windows;
  SetPasswordDialog& dialog = windows.setPassword;
  const auto passwordChar = [&](std::string_view name) {
    return SendMessageW(dialog.ControlWindow(name), EM_GETPASSWORDCHAR, 0, 0);
  };
  EXPECT_EQ(passwordChar(kNewPasswordField), L'*');  // masked also for the legacy container
  EXPECT_FALSE(IsWindowEnabled(dialog.ControlWindow(kRepeatedPasswordField)));

  for (const auto& [name, window] :
       {std::pair<std::string_view, PasswordDialog*>{kNewPasswordField, &dialog},
        {kPasswordField, &windows.enterPassword}}) {
    window->ShowModeless();
    SetWindowTextW(window->ControlWindow(name), L"Geheim");
    Press(VK_ESCAPE);
    EXPECT_FALSE(window->IsVisible()) << name;
    EXPECT_EQ(window->Text(name), L"Geheim") << name;
  }

  dialog.ShowModeless();
  SetFocus(dialog.ControlWindow(kEncryptBox));
  Press(VK_SPACE);
  ASSERT_TRUE(dialog.IsChecked(kEncryptBox));
  EXPECT_EQ(passwordChar(kNewPasswordField), L'*');
  EXPECT_TRUE(IsWindowEnabled(dialog.ControlWindow(kRepeatedPasswordField)));
  struct Case {
    const wchar_t* typed;
    const wchar_t* repeated;
    std::string refusal;
  };
  for (const Case& c : {Case{L"", L"", EncryptionNeedsPasswordBox().caption},
                        Case{L"Geheim", L"Geheim!", PasswordsDifferBox().caption}}) {
    captions.clear();
    SetWindowTextW(dialog.ControlWindow(kNewPasswordField), c.typed);
    SetWindowTextW(dialog.ControlWindow(kRepeatedPasswordField), c.repeated);
    SetFocus(dialog.ControlWindow(kOkButton));
    Press(VK_RETURN);
    EXPECT_EQ(captions, std::vector<std::string>{c.refusal});
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_EQ(GetFocus(), dialog.ControlWindow(kNewPasswordField));
    EXPECT_TRUE(std::filesystem::exists(folder / "brief.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "CHIFF.CRY"));
  }
  captions.clear();
  SetWindowTextW(dialog.ControlWindow(kNewPasswordField), L"Geheim");
  SetWindowTextW(dialog.ControlWindow(kRepeatedPasswordField), L"Geheim");
  SetFocus(dialog.ControlWindow(kOkButton));
  Press(VK_RETURN);
  EXPECT_TRUE(captions.empty());
  EXPECT_FALSE(dialog.IsVisible());
  EXPECT_EQ(test_support::ReadFile(folder / "CHIFF.CRY").substr(0, 6), "KVSEAL");
  EXPECT_EQ(dialog.Text(kNewPasswordField), L"");
  EXPECT_EQ(dialog.Text(kRepeatedPasswordField), L"");
}

// While a run works the folder tree is disabled and its names are greyed, "Vorgang abbrechen..."
// is off and the wait window is up from the first moment.
TEST_F(OnDisplayTest, TheTreeIsGreyedAndCancelOffWhileARunWorks) {
  Windows windows;
  const HWND tree = windows.main.ControlWindow(kFolderTree);
  const HWND cancel = windows.main.ControlWindow(kCancelScanButton);
  const auto textColor = [tree] {
    return static_cast<COLORREF>(SendMessageW(tree, TVM_GETTEXTCOLOR, 0, 0));
  };
  const COLORREF normal = textColor();
  windows.main.SetBusy(true);
  EXPECT_FALSE(IsWindowEnabled(tree));
  EXPECT_FALSE(IsWindowEnabled(cancel));
  EXPECT_TRUE(windows.wait.IsVisible());
  EXPECT_EQ(textColor(), GetSysColor(COLOR_GRAYTEXT));
  windows.main.SetBusy(false);
  EXPECT_TRUE(IsWindowEnabled(tree));
  EXPECT_TRUE(IsWindowEnabled(cancel));
  EXPECT_FALSE(windows.wait.IsVisible());
  EXPECT_EQ(textColor(), normal);
}

// Tab reaches every action of the main window in reading order (the restore button is off in a
// plain folder), and round again.
TEST_F(OnDisplayTest, TabReachesEveryActionOfTheMainWindow) {
  Windows windows;
  windows.main.ShowInFront();
  SetFocus(windows.main.ControlWindow(kFolderTree));
  for (const std::string_view next :
       {kProtectButton, kInformationButton, kQuitButton, kCancelScanButton, kDriveList,
        kCloseSymbolButton, kFolderTree, kProtectButton}) {
    Press(VK_TAB);
    const HWND control = windows.main.ControlWindow(next);
    ASSERT_TRUE(GetFocus() == control || IsChild(control, GetFocus())) << next;
  }
  // A screen reader announces the close symbol by its name, not its symbol font's "r".
  wchar_t name[32] = {};
  GetWindowTextW(windows.main.ControlWindow(kCloseSymbolButton), name, 32);
  EXPECT_STREQ(name, L"Beenden");
}

// Enter and Space press the focused button, Alt and a button's letter press it, Alt and a
// caption's letter move the focus to its field.
TEST_F(OnDisplayTest, EveryActionHasItsKeys) {
  Windows windows;
  windows.main.ShowInFront();
  const auto altAnd = [](wchar_t letter) {
    MSG sent{GetFocus(), WM_SYSCHAR, letter, 1 << 29, 0, {}};  // bit 29: Alt is down
    DispatchMessageOf(sent);
    PumpPendingMessages();
  };
  struct Case {
    std::string_view focus;  // the button with the focus; empty: Alt and `letter`
    WPARAM key;
    wchar_t letter;
    std::function<bool()> done;
  };
  const std::string quit = QuitQuestionBox().caption;
  const std::vector<Case> cases = {
      {kInformationButton, VK_RETURN, 0, [&] { return windows.about.IsVisible(); }},
      {kQuitButton, VK_SPACE, 0, [&] { return captions == std::vector{quit}; }},
      {kCloseSymbolButton, VK_RETURN, 0, [&] { return captions == std::vector{quit}; }},
      {{}, 0, L'i', [&] { return windows.about.IsVisible(); }},
      {{}, 0, L'b', [&] { return captions == std::vector{quit}; }},
      {{}, 0, L'o', [&] { return GetFocus() == windows.main.ControlWindow(kFolderTree); }},
      {{}, 0, L'v', [&] { return windows.setPassword.IsVisible(); }},
  };
  for (const Case& c : cases) {
    captions.clear();
    windows.main.ShowInFront();
    if (c.focus.empty()) {
      SetFocus(windows.main.ControlWindow(kCancelScanButton));
      altAnd(c.letter);
    } else {
      SetFocus(windows.main.ControlWindow(c.focus));
      Press(c.key);
    }
    EXPECT_TRUE(c.done()) << c.focus << " " << static_cast<char>(c.letter);
    windows.about.Hide();
  }
  // In the dialog: a caption's letter moves the focus to its field, while the field is on; the
  // box's letter toggles the box.
  SetPasswordDialog& dialog = windows.setPassword;
  ASSERT_TRUE(dialog.IsVisible());
  ASSERT_FALSE(dialog.IsChecked(kEncryptBox));
  altAnd(L'w');
  EXPECT_EQ(GetFocus(), dialog.ControlWindow(kNewPasswordField));  // the second field is off
  altAnd(L'v');
  EXPECT_TRUE(dialog.IsChecked(kEncryptBox));
  altAnd(L'w');
  EXPECT_EQ(GetFocus(), dialog.ControlWindow(kRepeatedPasswordField));
  altAnd(L'p');
  EXPECT_EQ(GetFocus(), dialog.ControlWindow(kNewPasswordField));
  Press(VK_ESCAPE);
  EXPECT_FALSE(std::filesystem::exists(folder / "CHIFF.CRY"));
}

// The about box's links take the focus in their order before "Schließen", and a screen reader
// reads their text.
TEST_F(OnDisplayTest, TabReachesTheAboutBoxsLinks) {
  Windows windows;
  windows.about.ShowModeless();
  SetFocus(windows.about.ControlWindow(kCloseAboutButton));
  for (const std::string_view next : {kHomepageLink, kMailLink, kCloseAboutButton}) {
    Press(VK_TAB);
    ASSERT_EQ(GetFocus(), windows.about.ControlWindow(next)) << next;
  }
  wchar_t name[32] = {};
  GetWindowTextW(windows.about.ControlWindow(kHomepageLink), name, 32);
  EXPECT_STREQ(name, L"Link zur Homepage");
}

// The tree marks the chosen folder in the selection colour while it has the focus, in grey
// while it has not: the keyboard's place shows.
TEST_F(OnDisplayTest, TheTreeShowsWhetherItHasTheFocus) {
  Windows windows;
  windows.main.ShowInFront();
  const HWND tree = windows.main.ControlWindow(kFolderTree);
  const auto markOfChosen = [&] {
    NMTVCUSTOMDRAW draw{};
    draw.nmcd.hdr = {tree, static_cast<UINT_PTR>(GetDlgCtrlID(tree)), NM_CUSTOMDRAW};
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.uItemState = CDIS_SELECTED;
    SendMessageW(windows.main.Handle(), WM_NOTIFY, draw.nmcd.hdr.idFrom,
                 reinterpret_cast<LPARAM>(&draw));
    return draw.clrTextBk;
  };
  SetFocus(tree);
  EXPECT_EQ(markOfChosen(), GetSysColor(COLOR_HIGHLIGHT));
  SetFocus(windows.main.ControlWindow(kProtectButton));
  EXPECT_EQ(markOfChosen(), GetSysColor(COLOR_BTNSHADOW));
}

// While a password dialog is open the main window takes no input, and the dialog names the folder
// OK acts on; closed, the main window takes input again.
TEST_F(OnDisplayTest, APasswordDialogKeepsTheFolderItNames) {
  Windows windows;
  windows.main.ShowInFront();
  for (PasswordDialog* dialog :
       std::initializer_list<PasswordDialog*>{&windows.setPassword, &windows.enterPassword}) {
    dialog->ShowModeless();
    EXPECT_FALSE(IsWindowEnabled(windows.main.Handle()));
    EXPECT_EQ(dialog->Text(kDialogFolderLabel), L"Ordner: " + folder.path().native());
    Press(VK_ESCAPE);
    EXPECT_TRUE(IsWindowEnabled(windows.main.Handle()));
  }
  windows.setPassword.ShowModeless();
  SetWindowTextW(windows.setPassword.ControlWindow(kNewPasswordField), L"Geheim");
  Press(VK_RETURN);
  EXPECT_TRUE(IsWindowEnabled(windows.main.Handle()));
  EXPECT_TRUE(std::filesystem::exists(folder / "CHIFF.CRY"));
}

// After every run the window shows the folder as it is: an encrypted restore leaves a plain
// folder, a wrong password a protected one, with the wait window gone.
TEST_F(OnDisplayTest, EveryRunEndsWithTheFoldersTrueState) {
  Windows windows;
  windows.main.ShowInFront();
  const auto shows = [&](const wchar_t* status, bool isProtected) {
    EXPECT_EQ(windows.main.Text(kStatusLine), status);
    EXPECT_EQ(IsWindowEnabled(windows.main.ControlWindow(kProtectButton)) != FALSE, !isProtected);
    EXPECT_EQ(IsWindowEnabled(windows.main.ControlWindow(kRestoreButton)) != FALSE, isProtected);
    EXPECT_FALSE(windows.wait.IsVisible());
  };
  SetPasswordDialog& protect = windows.setPassword;
  protect.ShowModeless();
  protect.SetChecked(kEncryptBox, true);
  for (const std::string_view field : {kNewPasswordField, kRepeatedPasswordField}) {
    SetWindowTextW(protect.ControlWindow(field), L"Geheim");
  }
  Press(VK_RETURN);
  shows(L"bereit (verschl\u00fcsselt)", true);
  for (const wchar_t* password : {L"falsch", L"Geheim"}) {
    windows.enterPassword.ShowModeless();
    SetWindowTextW(windows.enterPassword.ControlWindow(kPasswordField), password);
    Press(VK_RETURN);
  }
  EXPECT_EQ(captions, std::vector{WrongPasswordBox().caption});
  EXPECT_EQ(test_support::ReadFile(folder / "brief.txt"), "Sehr geehrte Damen und Herren,\r\n");
  shows(L"bereit", false);
}

// The red text keeps 4.5:1 on the system's button face, the floor for small text.
TEST(ContrastTest, RedTextIsReadableOnTheWindowsGrey) {
  const auto luminance = [](COLORREF colour) {
    const auto linear = [](int channel) {
      const double v = channel / 255.0;
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(GetRValue(colour)) + 0.7152 * linear(GetGValue(colour)) +
           0.0722 * linear(GetBValue(colour));
  };
  const double red = luminance(RGB(kRedTextColour.red, kRedTextColour.green, kRedTextColour.blue));
  const double face = luminance(GetSysColor(COLOR_BTNFACE));
  EXPECT_GE((face + 0.05) / (red + 0.05), 4.5);
}

// The drive list opens as high as its items, whatever their number, never a fixed box.
TEST_F(OnDisplayTest, TheDriveListOpensAsHighAsItsItems) {
  Windows windows;
  windows.main.ShowInFront();
  const HWND drives = windows.main.ControlWindow(kDriveList);
  const auto combo = reinterpret_cast<HWND>(SendMessageW(drives, CBEM_GETCOMBOCONTROL, 0, 0));
  const auto items = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  ASSERT_GT(items, 0);
  const auto itemHeight = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  PumpPendingMessages();
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  RECT open;
  GetWindowRect(info.hwndList, &open);
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  const int height = open.bottom - open.top;
  EXPECT_GE(height, items * itemHeight) << items << " drives";
  EXPECT_LE(height, items * itemHeight + 4) << items << " drives";
}

// The tree reads a folder again each time it is opened, keeps the chosen folder by its path,
// and the chosen folder follows the highlight when its parent is collapsed.
TEST_F(OnDisplayTest, TheTreeReadsAFolderAgainOnEveryOpeningAndKeepsTheChoice) {
  const std::filesystem::path parent = folder / "w";
  const std::filesystem::path chosen = parent / "Akten";
  std::filesystem::create_directories(chosen);
  std::filesystem::create_directory(parent / "leer");
  std::filesystem::current_path(chosen);
  Windows windows;
  const HWND tree = windows.main.ControlWindow(kFolderTree);
  const auto itemText = [tree](HTREEITEM item) {
    wchar_t text[MAX_PATH + 1] = {};
    TVITEMW query{};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = text;
    query.cchTextMax = MAX_PATH;
    TreeView_GetItem(tree, &query);
    return std::wstring(text);
  };
  const auto childNames = [&](HTREEITEM item) {
    std::vector<std::wstring> names;
    for (HTREEITEM child = TreeView_GetChild(tree, item); child != nullptr;
         child = TreeView_GetNextSibling(tree, child)) {
      names.push_back(itemText(child));
    }
    return names;
  };
  const auto hasPlus = [tree](HTREEITEM item) {
    TVITEMW query{};
    query.mask = TVIF_CHILDREN;
    query.hItem = item;
    TreeView_GetItem(tree, &query);
    return query.cChildren != 0;
  };
  // A click on the "+" or "-": the tree tells its window each time, where the program's own
  // openings tell it only the first time.
  const auto click = [tree](HTREEITEM item, UINT action) {
    TreeView_SetItemState(tree, item, 0, TVIS_EXPANDEDONCE);
    TreeView_Expand(tree, item, action);
    PumpPendingMessages();
  };
  const auto reopen = [&](HTREEITEM item) {
    click(item, TVE_COLLAPSE);
    click(item, TVE_EXPAND);
  };
  const auto shownFolder = [&] { return windows.main.Text(kFolderLabel); };
  HTREEITEM akten = TreeView_GetSelection(tree);
  ASSERT_EQ(itemText(akten), L"Akten");
  const HTREEITEM w = TreeView_GetParent(tree, akten);
  EXPECT_EQ(childNames(w), (std::vector<std::wstring>{L"Akten", L"leer"}));

  std::filesystem::create_directory(parent / "Neu");
  std::filesystem::create_directory(parent / "0-vorn");
  std::filesystem::remove(parent / "leer");
  reopen(w);
  EXPECT_EQ(childNames(w), (std::vector<std::wstring>{L"0-vorn", L"Akten", L"Neu"}));
  EXPECT_EQ(TreeView_GetSelection(tree), akten);  // the same item, still chosen
  EXPECT_EQ(shownFolder(), chosen.native());
  EXPECT_EQ(std::filesystem::current_path(), chosen);

  // An empty folder has no "+" once read, and gets it back when it has gained a subfolder.
  click(akten, TVE_EXPAND);
  EXPECT_FALSE(hasPlus(akten));
  std::filesystem::create_directory(chosen / "tief");
  reopen(w);
  EXPECT_TRUE(hasPlus(akten));
  click(akten, TVE_EXPAND);
  EXPECT_EQ(childNames(akten), std::vector<std::wstring>{L"tief"});

  // Collapsing the parent of the chosen folder: the path follows the highlight.
  // A press on the item's "-" box, where the system collapses it as the user's own action.
  const auto pressButtonOf = [tree](HTREEITEM item) {
    RECT row{};
    std::memcpy(&row, &item, sizeof item);  // the message takes the item in the rectangle
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&row)));
    TVHITTESTINFO hit{};
    hit.pt.y = (row.top + row.bottom) / 2;
    for (hit.pt.x = 0; hit.pt.x < row.left; ++hit.pt.x) {
      SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      if (hit.hItem == item && (hit.flags & TVHT_ONITEMBUTTON)) break;
    }
    ASSERT_LT(hit.pt.x, row.left) << "no button";
    const LPARAM at = MAKELPARAM(hit.pt.x, hit.pt.y);
    SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tree, WM_LBUTTONUP, 0, at);
    PumpPendingMessages();
  };
  pressButtonOf(w);
  EXPECT_EQ(TreeView_GetSelection(tree), w);
  EXPECT_EQ(shownFolder(), parent.native());
  EXPECT_EQ(std::filesystem::current_path(), parent);

  // The chosen folder removed from outside: the folder that listed it is chosen instead.
  click(w, TVE_EXPAND);
  TreeView_SelectItem(tree, akten);
  EXPECT_EQ(shownFolder(), chosen.native());
  std::filesystem::current_path(parent);
  std::filesystem::remove_all(chosen);
  reopen(w);
  EXPECT_EQ(childNames(w), (std::vector<std::wstring>{L"0-vorn", L"Neu"}));
  EXPECT_EQ(TreeView_GetSelection(tree), w);
  EXPECT_EQ(shownFolder(), parent.native());
}

}  // namespace
}  // namespace kestravuna::app::win32
