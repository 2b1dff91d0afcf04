/*
 * Holds the designed layout of all six windows as constexpr tables of controls, tab orders and
 * screen-reader names, and wires them into the exported WindowDesign values. Static assertions
 * check each table while compiling: names are unique per window, each parent is an earlier panel,
 * every role name and tab stop is present, and every naming label is a label. The free functions
 * at the end turn designed texts into what widgets show: the dialog folder caption, text without
 * mnemonic marks, the mnemonic letter, and the title-strip hit test.
 */
#include "app/window_design.h"

#include <algorithm>

namespace kestravuna::app {

namespace {

using enum ControlKind;

// Children come after their panel, so a front end can build the table in order. One control
// a line: name, kind, {left, top, width, height}, text, look, parent panel, picture.
// clang-format off
constexpr ControlDesign kMainControls[] = {
    {"Bevel2", Bevel, {0, 0, 593, 17}, {}, kRaised},
    {kTitleStrip, Label, {1, 1, 576, 15}, " Kestravuna", kFixedSize | kBold | kWhiteOnActiveCaption | kHandPointer},
    {kCloseSymbolButton, PushButton, {576, 0, 17, 17}, "r", kBold | kCloseSymbol},
    {"Bevel1", Bevel, {0, 17, 593, 432}, {}, kRaised},
    {"Bevel9", Bevel, {16, 24, 116, 97}, {}, kRaised},
    {"Bevel10", Bevel, {24, 32, 100, 81}, {}, kLowered},
    {"Image1", Picture, {24, 32, 100, 81}, {}, kPlain, {}, Picture::Logo},
    {"LabelOrdner", Label, {360, 24, 35, 13}, "&Ordner:"},
    {kFolderTree, FolderTree, {360, 40, 217, 337}, {}, kButtonFaceBackground},
    {kProtectButton, FlatButton, {360, 384, 217, 25}, "&Verschlüsseln...", kPlain, {}, Picture::Protect},
    {kRestoreButton, FlatButton, {360, 416, 217, 25}, "&Wiederherstellen...", kPlain, {}, Picture::Restore},

    {kQuickStepsPanel, Panel, {8, 128, 137, 313}, {}, kSingleBorder | kLoweredInRaised},
    {"Label12", Label, {4, 4, 127, 13}, "Quick-Steps", kCentered | kWhiteOnBlack, kQuickStepsPanel},
    {"Label9", Label, {6, 24, 53, 13}, "Schritt 1:", kBold, kQuickStepsPanel},
    {"Label6", Label, {6, 40, 121, 49}, "Wählen Sie den Order, dessen Dateien ver- schlüsselt werden sollen.", kFixedSize | kWordWrap, kQuickStepsPanel},
    {"Label10", Label, {6, 88, 53, 13}, "Schritt 2:", kBold, kQuickStepsPanel},
    {"Label7", Label, {6, 104, 121, 49}, "Legen Sie fest, ob die Unterordner mit einbezo- gen werden sollen.", kFixedSize | kWordWrap, kQuickStepsPanel},
    {"Label11", Label, {6, 152, 53, 13}, "Schritt 3:", kBold, kQuickStepsPanel},
    {"Label8", Label, {6, 168, 121, 49}, "Klicken Sie auf VERSCHLÜSSELN oder WIEDERHERSTELLEN.", kFixedSize | kWordWrap, kQuickStepsPanel},
    {kInformationButton, FlatButton, {8, 248, 121, 25}, "&Informationen", kPlain, kQuickStepsPanel, Picture::Information},
    {kQuitButton, FlatButton, {8, 280, 121, 25}, "&Beenden", kPlain, kQuickStepsPanel, Picture::Quit},

    {kStatisticsPanel, Panel, {160, 32, 193, 345}, {}, kRaised},
    {"Panel3", Panel, {1, 1, 191, 24}, "Statistik- & Infofenster", kCentered | kWhiteOnBlack | kRaisedInLowered, kStatisticsPanel},
    {kCurrentFolderCaption, Label, {8, 32, 78, 13}, "aktueller Ordner:", kPlain, kStatisticsPanel},
    {"Bevel3", Bevel, {8, 48, 177, 17}, {}, kLowered, kStatisticsPanel},
    {kFolderLabel, Label, {16, 50, 161, 14}, "aktOrdner", kFixedSize | kElideMiddle | kSmallSerif, kStatisticsPanel},
    {"Bevel4", Bevel, {0, 81, 193, 15}, {}, kTopLine, kStatisticsPanel},
    {"Label14", Label, {8, 96, 112, 13}, "Anzahl der Unterordner:", kPlain, kStatisticsPanel},
    {"Bevel5", Bevel, {8, 112, 177, 17}, {}, kLowered, kStatisticsPanel},
    {kSubfolderCount, Label, {16, 114, 65, 13}, "anzSubFolder", kPlain, kStatisticsPanel},
    {"Label16", Label, {8, 144, 149, 13}, "Anzahl der Dateien (insgesamt):", kPlain, kStatisticsPanel},
    {"Bevel6", Bevel, {8, 160, 177, 17}, {}, kLowered, kStatisticsPanel},
    {kFileCount, Label, {16, 162, 38, 13}, "anzFiles", kPlain, kStatisticsPanel},
    {"Label17", Label, {8, 192, 94, 13}, "Größe aller Dateien:", kPlain, kStatisticsPanel},
    {"Bevel7", Bevel, {8, 208, 177, 17}, {}, kLowered, kStatisticsPanel},
    {kTotalSize, Label, {16, 210, 37, 13}, "anzSize", kPlain, kStatisticsPanel},
    {kCancelScanButton, FlatButton, {8, 232, 177, 25}, "Vorgang &abbrechen...", kPlain, kStatisticsPanel, Picture::Cancel},
    {"Bevel8", Bevel, {8, 272, 177, 25}, {}, kLowered, kStatisticsPanel},
    {kStatusLine, Label, {16, 278, 161, 13}, {}, kFixedSize | kCentered | kRedText, kStatisticsPanel},
    {"Label15", Label, {8, 312, 90, 13}, "Status / Fortschritt:", kPlain, kStatisticsPanel},
    {kProgressBar, ProgressBar, {8, 328, 177, 9}, {}, kPlain, kStatisticsPanel},

    {kDrivePanel, Panel, {160, 384, 193, 57}, {}, kRaised},
    {kDriveList, DriveList, {16, 32, 169, 19}, {}, kPlain, kDrivePanel},
};

// The panel covers the whole 471 by 284 splash window, and the stretched picture starts one pixel
// inside it, so the single border shows at its top and left.
constexpr ControlDesign kSplashControls[] = {
    {kSplashPanel, Panel, {0, 0, 471, 284}, {}, kSingleBorder | kRaised},
    {"Image1", Picture, {1, 1, 465, 280}, {}, kStretched, kSplashPanel, Picture::Title},
};

// The bevel shares the picture's rectangle and comes after it in the table, so a front end
// building in order makes it after the picture. The button stays inside the 431 by 200 client
// area: it ends at 304 + 121 = 425 across and 167 + 25 = 192 down.
constexpr ControlDesign kAboutControls[] = {
    {"Image1", Picture, {0, 0, 300, 200}, {}, kPlain, {}, Picture::Title},
    {"Bevel1", Bevel, {0, 0, 300, 200}, {}, kLowered},
    {kHomepageLink, Link, {312, 72, 92, 13}, "Link zur Homepage"},
    {kMailLink, Link, {312, 96, 83, 13}, "eMail schreiben..."},
    {kCloseAboutButton, FlatButton, {304, 167, 121, 25}, "&Schließen", kPlain, {}, Picture::Close},
};

// The panel covers the whole 398 by 60 wait window; the two centred lines at rows 16 and 32 are
// its children.
constexpr ControlDesign kWaitControls[] = {
    {kWaitPanel, Panel, {0, 0, 398, 60}, {}, kRaisedInLowered},
    {kWaitMessage, Label, {8, 16, 385, 13}, "Ihre Daten werden verarbeitet...", kFixedSize | kCentered | kRedText, kWaitPanel},
    {kWaitNote, Label, {8, 32, 385, 13}, "Bitte warten...", kFixedSize | kCentered, kWaitPanel},
};

// Every control stays inside the 329 by 249 client area; the lowest row, the folder label at 228,
// ends at 241.
constexpr ControlDesign kSetPasswordControls[] = {
    {"Label1", Label, {8, 8, 272, 13}, "Sie haben ein Verzeichnis zum Verschlüsseln ausgewählt."},
    {"Label2", Label, {8, 24, 317, 13}, "Die Daten werden im folgenden kodiert und zusätzlich platzsparend"},
    {"Label3", Label, {8, 40, 61, 13}, "gespeichert. "},
    {"Label4", Label, {8, 64, 320, 13}, "Damit keine andere Person die Daten dekodieren kann, können Sie"},
    {"Label5", Label, {8, 80, 311, 13}, "nun ein Passwort festlegen (ansonsten lassen Sie das Feld frei...) ."},
    {"Label6", Label, {8, 112, 128, 13}, "&Passwort (falls gewünscht):"},
    // Masked, unlike the designed field: a password shows to nobody looking at the screen.
    {kNewPasswordField, PasswordEdit, {8, 128, 193, 21}},
    {kOkButton, PushButton, {224, 128, 97, 25}, "OK", kDefaultButton, {}, Picture::Ok},
    // A row of its own below the field and the button; the dialog grows by that row.
    {kEncryptBox, CheckBox, {8, 160, 313, 17}, "Inhalt mit dem Passwort &verschlüsseln"},
    // Encrypted contents are lost for good on a typo: the password is typed a second time, in
    // the rows below the box.
    {kRepeatCaption, Label, {8, 184, 128, 13}, "Passwort &wiederholen:"},
    {kRepeatedPasswordField, PasswordEdit, {8, 200, 193, 21}},
    // The folder OK acts on, in a row of its own at the bottom.
    {kDialogFolderLabel, Label, {8, 228, 313, 13}, {}, kFixedSize | kElideMiddle},
};

// The folder label at row 72 ends at 85, inside the 93-pixel-high client area.
constexpr ControlDesign kEnterPasswordControls[] = {
    {"Label1", Label, {8, 8, 339, 13}, "Bitte geben Sie das Passwort ein, das Sie berechtigt, dieses Verzeichnis"},
    {"Label2", Label, {8, 24, 76, 13}, "zu dekodieren..."},
    {kPasswordField, PasswordEdit, {8, 40, 217, 21}},
    {kOkButton, PushButton, {248, 40, 97, 25}, "OK", kDefaultButton, {}, Picture::Ok},
    {kDialogFolderLabel, Label, {8, 72, 337, 13}, {}, kFixedSize | kElideMiddle},
};
// clang-format on

// Every action in reading order: the tree and the buttons below it, the quick steps' buttons, the
// statistics' cancel button, the drive list, and the close symbol last.
constexpr std::string_view kMainTabOrder[] = {
    kFolderTree, kProtectButton,    kRestoreButton, kInformationButton,
    kQuitButton, kCancelScanButton, kDriveList,     kCloseSymbolButton};
// The first stop, the homepage link, takes the focus when the about box opens.
constexpr std::string_view kAboutTabOrder[] = {kHomepageLink, kMailLink, kCloseAboutButton};
// The password twice, then the box and OK: typing, Tab, typing again and Enter confirms.
constexpr std::string_view kSetPasswordTabOrder[] = {kNewPasswordField, kRepeatedPasswordField,
                                                     kEncryptBox, kOkButton};
// The password field takes the focus first, so the user can type at once and press Enter for the
// default OK button.
constexpr std::string_view kEnterPasswordTabOrder[] = {kPasswordField, kOkButton};

// Each entry sets a label or a name, never both, as NamesItsControls requires. A label entry lends
// its text and its mnemonic: the folder tree is named by LabelOrdner's "&Ordner:", whose 'o' gives
// the tree the focus.
constexpr ControlName kMainNames[] = {
    {kCloseSymbolButton, {}, "Beenden"},  // its text is the symbol font's "r"
    {kFolderTree, "LabelOrdner"},
    {kDriveList, {}, "Laufwerk"},
    {kFolderLabel, kCurrentFolderCaption},
    {kSubfolderCount, "Label14"},
    {kFileCount, "Label16"},
    {kTotalSize, "Label17"},
    {kStatusLine, {}, "Status"},
    {kProgressBar, "Label15"},
};
// The two fields are told apart by their captions: "&Passwort (falls gewünscht):" with mnemonic
// 'p' and "Passwort &wiederholen:" with 'w'.
constexpr ControlName kSetPasswordNames[] = {
    {kNewPasswordField, "Label6"},
    {kRepeatedPasswordField, kRepeatCaption},
};
// No caption label sits beside this field, so it gets the name "Passwort" of its own.
constexpr ControlName kEnterPasswordNames[] = {{kPasswordField, {}, "Passwort"}};

// The checks a typo would otherwise fail only at run time, made while compiling.

constexpr bool Holds(std::span<const ControlDesign> table, std::string_view name) {
  // Compares string contents, not addresses, in a linear scan; an empty table holds nothing.
  return std::ranges::any_of(table, [name](const ControlDesign& c) { return c.name == name; });
}

// Every name once in its table (a front end finds a control by it), and every parent a panel
// listed before its children (a front end builds the table in order).
constexpr bool IsWellFormed(std::span<const ControlDesign> table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Looking only after i still compares each pair once: the second of two equal names is found
    // when i reaches the first.
    if (Holds(table.subspan(i + 1), table[i].name)) return false;
    // Top-level controls have no parent to check.
    if (table[i].parent.empty()) continue;
    // Only entries before i count, so a panel listed after its child fails, as it would fail a
    // front end building in order.
    const auto before = table.first(i);
    // The parent must also be a Panel: a label or bevel with that name does not count.
    if (!std::ranges::any_of(before, [&](const ControlDesign& panel) {
          return panel.name == table[i].parent && panel.kind == ControlKind::Panel;
        })) {
      return false;
    }
  }
  return true;
}

// A malformed table stops the build here. Equal names in different windows, such as Panel1 in the
// main and splash tables, pass, since each table is checked alone.
static_assert(IsWellFormed(kMainControls) && IsWellFormed(kSplashControls) &&
              IsWellFormed(kAboutControls) && IsWellFormed(kWaitControls) &&
              IsWellFormed(kSetPasswordControls) && IsWellFormed(kEnterPasswordControls));

// Each role name of window_design.h names a control of its own window.
static_assert(Holds(kMainControls, kTitleStrip) && Holds(kMainControls, kCloseSymbolButton) &&
              Holds(kMainControls, kFolderTree) && Holds(kMainControls, kProtectButton) &&
              Holds(kMainControls, kRestoreButton) && Holds(kMainControls, kQuickStepsPanel) &&
              Holds(kMainControls, kInformationButton) && Holds(kMainControls, kQuitButton) &&
              Holds(kMainControls, kStatisticsPanel) &&
              Holds(kMainControls, kCurrentFolderCaption) && Holds(kMainControls, kFolderLabel) &&
              Holds(kMainControls, kSubfolderCount) && Holds(kMainControls, kFileCount) &&
              Holds(kMainControls, kTotalSize) && Holds(kMainControls, kCancelScanButton) &&
              Holds(kMainControls, kStatusLine) && Holds(kMainControls, kProgressBar) &&
              Holds(kMainControls, kDrivePanel) && Holds(kMainControls, kDriveList));

// Every tab stop and named control is a control of its window, and every naming label a label.
constexpr bool NamesItsControls(std::span<const ControlDesign> table,
                                std::span<const std::string_view> tabOrder,
                                std::span<const ControlName> names) {
  // True only for a control of this table whose kind is Label; a bevel or panel of that name does
  // not count.
  const auto isLabel = [table](std::string_view name) {
    return std::ranges::any_of(table, [name](const ControlDesign& c) {
      return c.name == name && c.kind == ControlKind::Label;
    });
  };
  // Every tab stop must exist in the table; its kind is not checked.
  return std::ranges::all_of(tabOrder, [table](std::string_view c) { return Holds(table, c); }) &&
         std::ranges::all_of(names, [&](const ControlName& n) {
           // A name entry passes when its control exists and exactly one way of naming is set: an
           // empty label needs a name, and a given label must be a Label with the name left empty.
           // {kFolderTree, "LabelOrdner"} passes, while {kStatusLine, {}, {}} would fail.
           return Holds(table, n.control) &&
                  (n.label.empty() ? !n.name.empty() : isLabel(n.label) && n.name.empty());
         });
}

// The splash and wait windows have no tab order or names and are not checked here; the about box
// passes an empty name list, which all_of accepts.
static_assert(NamesItsControls(kMainControls, kMainTabOrder, kMainNames) &&
              NamesItsControls(kAboutControls, kAboutTabOrder, {}) &&
              NamesItsControls(kSetPasswordControls, kSetPasswordTabOrder, kSetPasswordNames) &&
              NamesItsControls(kEnterPasswordControls, kEnterPasswordTabOrder,
                               kEnterPasswordNames));
static_assert(Holds(kSplashControls, kSplashPanel));
static_assert(Holds(kAboutControls, kHomepageLink) && Holds(kAboutControls, kMailLink) &&
              Holds(kAboutControls, kCloseAboutButton));
static_assert(Holds(kWaitControls, kWaitPanel) && Holds(kWaitControls, kWaitMessage) &&
              Holds(kWaitControls, kWaitNote));
// Role names shared by both dialogs, kOkButton and kDialogFolderLabel, are checked in each table
// that uses them.
static_assert(Holds(kSetPasswordControls, kOkButton) &&
              Holds(kSetPasswordControls, kNewPasswordField) &&
              Holds(kSetPasswordControls, kEncryptBox) &&
              Holds(kSetPasswordControls, kRepeatCaption) &&
              Holds(kSetPasswordControls, kRepeatedPasswordField) &&
              Holds(kSetPasswordControls, kDialogFolderLabel));
static_assert(Holds(kEnterPasswordControls, kOkButton) &&
              Holds(kEnterPasswordControls, kPasswordField) &&
              Holds(kEnterPasswordControls, kDialogFolderLabel));

}  // namespace

// clang-format off
const WindowDesign kMainWindow{"Form1", "Kestravuna", Frame::None, 593, 449, std::nullopt, false,
                               kMainControls, kMainTabOrder, kMainNames};
// The splash window is the only one designed to stay on top, and it appears at a fixed point
// rather than centred.
const WindowDesign kSplashWindow{"splash", "Kestravuna", Frame::None, 471, 284, Point{198, 104},
                                 true, kSplashControls};
// Only the about box has a caption bar with a close box; with no position it is centred when
// shown.
const WindowDesign kAboutBox{"AboutBox", "Programminformationen", Frame::Dialog, 431, 200,
                             std::nullopt, false, kAboutControls, kAboutTabOrder};
// Frameless like the main window, and centred since no position is given.
const WindowDesign kWaitWindow{"Wait", "Kestravuna", Frame::None, 398, 60, std::nullopt, false,
                               kWaitControls};
// Both dialogs grow by the row that names their folder.
const WindowDesign kSetPasswordDialog{"Passwort", "Passwort festlegen...", Frame::ToolWindow, 329,
                                      249, Point{219, 163}, false, kSetPasswordControls,
                                      kSetPasswordTabOrder, kSetPasswordNames};
// Like the set-password dialog, it opens at a fixed point with a tool-window frame.
const WindowDesign kEnterPasswordDialog{"Passwort2", "Passwort", Frame::ToolWindow, 352, 93,
                                        Point{308, 202}, false, kEnterPasswordControls,
                                        kEnterPasswordTabOrder, kEnterPasswordNames};
// clang-format on

bool IsInTitleStrip(int x, int y, int windowWidth) {
  // Strict bounds keep the outer pixels out: for a 593-pixel-wide window, x from 1 to 591 and y
  // from 1 to 14 start a drag, while x = 0 or y = 15 do not.
  return 0 < x && x < windowWidth - 1 && 0 < y && y < 15;
}

// Concatenates the prefix and the path unchanged: "C:\Daten" gives "Ordner: C:\Daten".
std::string DialogFolderText(std::string_view folder) { return "Ordner: " + std::string(folder); }

std::string WithoutMnemonic(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips the marker and copies the next character, whatever it is. A lone "&" at the end stays
    // because nothing follows it, so "A&" remains "A&".
    if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&&" stands for one "&"
    plain += text[i];
  }
  return plain;
}

char MnemonicOf(std::string_view text) {
  // Stops one short of the end, since a final "&" marks nothing; such a text yields 0.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // The first single marker wins: "&Beenden" gives 'b'.
    if (text[i + 1] != '&') {
      const char letter = text[i + 1];
      // Folds only ASCII A to Z: 'V' becomes 'V' - 'A' + 'a' = 'v', as in "&Verschlüsseln..."; any
      // other character is returned as it is.
      return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
    }
    // An escaped "&&" is skipped as a pair, so "A&&B&C" gives 'c'.
    ++i;
  }
  // Reached for empty text, text without a marker, or text with only escaped pairs.
  return 0;
}

}  // namespace kestravuna::app
