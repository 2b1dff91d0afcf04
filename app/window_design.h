// The designed window set, without a toolkit: every window's frame, caption and size, and every
// control's name, kind, place, text and look. Each front end builds its widgets from these
// tables, so the names that tests and accessibility tools find, the German texts and the pixel
// layout are written down once. Texts are UTF-8; places are client pixels, relative to the
// control's parent.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestravuna::app {

struct Rect {
  int left;
  int top;
  int width;
  int height;
};

struct Point {
  int left;
  int top;
};

enum class ControlKind {
  Label,
  Bevel,         // a frame line drawn around (or, with TopLine, above) its rectangle
  Panel,         // holds other controls, with an optional centred caption; edges by look
  FlatButton,    // a flat button with a picture that has a normal and a disabled image
  PushButton,    // a button with a frame; with a glyph where the look asks for one
  Edit,          // one-line text field
  PasswordEdit,  // one-line text field showing "*" for every character
  ProgressBar,   // range 0..100
  FolderTree,    // the folders of one drive
  DriveList,     // drop-down list of the mounted volumes
  Picture,       // one of the program's pictures, named by `picture`
  Link,          // a label that opens its target on a press
  CheckBox,      // a box the user checks or clears, with its text on the right
};

// How a control looks, as flags to combine.
enum Look : unsigned {
  kPlain = 0,
  kBold = 1u << 0,
  kCentered = 1u << 1,
  kWordWrap = 1u << 2,
  kRedText = 1u << 3,
  kWhiteOnBlack = 1u << 4,
  kWhiteOnActiveCaption = 1u << 5,  // the title strip
  kRaised = 1u << 6,                // raised edge (bevels and panels)
  kLowered = 1u << 7,               // lowered edge (bevels and panels)
  kRaisedInLowered = 1u << 8,       // panel: lowered outer and raised inner edge
  kLoweredInRaised = 1u << 9,       // panel: raised outer and lowered inner edge
  kSingleBorder = 1u << 10,         // panel: a flat one-pixel line around the edges
  kTopLine = 1u << 11,              // bevel: one line along the top only
  kDefaultButton = 1u << 12,        // pressed by Enter in the window
  kHandPointer = 1u << 13,
  kCloseSymbol = 1u << 14,           // the caption is the symbol font's close symbol
  kSmallSerif = 1u << 15,            // "MS Serif" at 9 pixels (the folder path)
  kButtonFaceBackground = 1u << 16,  // the folder tree's background
  kStretched = 1u << 17,             // a picture drawn to fill its place
  kFixedSize = 1u << 18,             // a label that keeps its size; others grow with their text
  kElideMiddle = 1u << 19,           // one line; a text too long for it loses its middle
};

// The colour of red text (kRedText). Darker than pure red, which is 3.5:1 on the window's grey:
// 160, 0, 0 keeps the look at 4.5:1 or more on every grey from 192 up, the floor for small text.
struct Colour {
  int red;
  int green;
  int blue;
};
inline constexpr Colour kRedTextColour{160, 0, 0};

// The pictures the program draws for itself.
enum class Picture { None, Logo, Title, Protect, Restore, Information, Quit, Cancel, Close, Ok };

struct ControlDesign {
  std::string_view name;  // the designed name, the widget's object name
  ControlKind kind;
  Rect place;
  std::string_view text = {};
  unsigned look = kPlain;
  std::string_view parent = {};  // a panel of the same window; empty: the window itself
  Picture picture = Picture::None;
};

// What names a control for a screen reader where its own text does not, or says too little:
// the label beside it (the label's mnemonic also gives it the focus), or a name of its own
// where no label shows one.
struct ControlName {
  std::string_view control;
  std::string_view label = {};  // a label of the same window
  std::string_view name = {};   // used where `label` is empty
};

enum class Frame {
  None,        // no frame, caption bar or border icons
  ToolWindow,  // small caption bar, no border icons
  Dialog,      // caption bar with a close box
};

struct WindowDesign {
  std::string_view name;  // the instance name, the window's object name
  std::string_view caption;
  Frame frame;
  int clientWidth;
  int clientHeight;
  // Where the window appears; none: centred on the screen when it is shown.
  std::optional<Point> position;
  bool staysOnTop;
  std::span<const ControlDesign> controls;
  // The controls the Tab key visits, in its order; the window's first stop takes the focus.
  std::span<const std::string_view> tabOrder = {};
  std::span<const ControlName> names = {};
};

// The windows in the order the program creates them.
extern const WindowDesign kMainWindow;           // Form1
extern const WindowDesign kSplashWindow;         // splash
extern const WindowDesign kAboutBox;             // AboutBox
extern const WindowDesign kWaitWindow;           // Wait
extern const WindowDesign kSetPasswordDialog;    // Passwort
extern const WindowDesign kEnterPasswordDialog;  // Passwort2

// The designed names of the controls that code finds, each once, named by its role. The designed
// names stay the widgets' object names (what tests and accessibility tools find); code says the
// role, so a misspelt role fails to compile, and window_design.cpp checks at compile time that
// every name here is a control of its window's table. Controls nothing finds (most labels and
// bevels) keep their designed name in the table alone.

// Main window (Form1).
inline constexpr std::string_view kTitleStrip = "Label1";  // drags the window
inline constexpr std::string_view kCloseSymbolButton = "BitBtn1";
inline constexpr std::string_view kFolderTree = "Folders";
inline constexpr std::string_view kProtectButton = "code";
inline constexpr std::string_view kRestoreButton = "decode";
inline constexpr std::string_view kQuickStepsPanel = "Panel1";
inline constexpr std::string_view kInformationButton = "SpeedButton4";
inline constexpr std::string_view kQuitButton = "SpeedButton3";
inline constexpr std::string_view kStatisticsPanel = "Panel2";
inline constexpr std::string_view kCurrentFolderCaption = "Label13";  // "aktueller Ordner:"
inline constexpr std::string_view kFolderLabel = "aktOrdner";
inline constexpr std::string_view kSubfolderCount = "anzSubFolder";
inline constexpr std::string_view kFileCount = "anzFiles";
inline constexpr std::string_view kTotalSize = "anzSize";
inline constexpr std::string_view kCancelScanButton = "SpeedButton6";
inline constexpr std::string_view kStatusLine = "aktiv";
inline constexpr std::string_view kProgressBar = "Count";
inline constexpr std::string_view kDrivePanel = "Panel4";
inline constexpr std::string_view kDriveList = "Drives";

// Splash window (splash).
inline constexpr std::string_view kSplashPanel = "Panel1";

// About box (AboutBox).
inline constexpr std::string_view kHomepageLink = "Link1";
inline constexpr std::string_view kMailLink = "Link2";
inline constexpr std::string_view kCloseAboutButton = "SpeedButton1";

// Wait window (Wait).
inline constexpr std::string_view kWaitPanel = "Panel1";
inline constexpr std::string_view kWaitMessage = "Label3";  // "Ihre Daten werden verarbeitet..."
inline constexpr std::string_view kWaitNote = "Label2";     // "Bitte warten..."
// The wait window's second line once the user has asked to quit during a run: the program ends
// when the run has, which may take a while.
inline constexpr std::string_view kQuitAfterRunNote =
    "Bitte warten... Kestravuna wird danach beendet.";

// Both password dialogs (Passwort, Passwort2).
inline constexpr std::string_view kOkButton = "BitBtn1";
// The folder the dialog acts on, fixed while it is open: "Ordner: " and the path.
inline constexpr std::string_view kDialogFolderLabel = "LabelOrdner";
// Set-password dialog (Passwort).
inline constexpr std::string_view kNewPasswordField = "Pw";
inline constexpr std::string_view kEncryptBox = "Verschluesseln";
inline constexpr std::string_view kRepeatCaption = "Label7";  // "Passwort wiederholen:"
inline constexpr std::string_view kRepeatedPasswordField = "Pw2";
// Enter-password dialog (Passwort2).
inline constexpr std::string_view kPasswordField = "pw";

// The text a dialog's folder label shows for `folder` (UTF-8).
std::string DialogFolderText(std::string_view folder);
// A designed text without its mnemonic marks: "&Beenden" is "Beenden", "&&" one "&".
std::string WithoutMnemonic(std::string_view text);
// The mnemonic letter of a designed text ("&Beenden": 'b'), in lower case; 0 for none.
char MnemonicOf(std::string_view text);

// The title strip that drags the main window: a press at client column x and row y starts a
// drag when 0 < x < width - 1 and 0 < y < 15.
bool IsInTitleStrip(int x, int y, int windowWidth);

// The targets of the about box's links.
inline constexpr std::string_view kHomepageAddress = "https://kestravuna.example.org/";
inline constexpr std::string_view kMailAddress = "mailto:kontakt@kestravuna.example.org";

}  // namespace kestravuna::app
