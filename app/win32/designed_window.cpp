/*
 * Builds a Win32 window from a WindowDesign, gives each windowed control a child window, and
 * paints labels, bevels and pictures itself on the window or panel they belong to. Procedure finds
 * the object through GWLP_USERDATA on the window and on each panel, and hands messages to Handle.
 * Handle paints through an off-screen bitmap, draws the owner-drawn buttons and links, and passes
 * commands and notifications by control name to the overridable OnCommand, OnNotify, OnMessage,
 * OnCancel and OnClose. Subclass procedures keep pointers into controls_, so that vector is
 * reserved once and never grows afterwards. A process-wide set of handles lets Of tell designed
 * windows from any other window.
 */
#include "app/win32/designed_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cwctype>
#include <unordered_set>

#include "app/win32/layout.h"
#include "app/win32/pictures.h"
#include "app/win32/text.h"

namespace kestravuna::app::win32 {

namespace {

// Class of each designed top-level window; the panel class below is registered with the same
// settings but without icons.
constexpr wchar_t kWindowClass[] = L"KestravunaWindow";
constexpr wchar_t kPanelClass[] = L"KestravunaPanel";
// A created control's id is this plus its index in controls_, so the fourth control gets 103; a
// default button takes IDOK instead.
constexpr int kFirstControlId = 100;
constexpr int kDesignedFontHeight = 11;  // "MS Sans Serif" 8 points at 96 dots per inch
// Like the other heights, this is a pixel height at the designed 96 dots per inch, passed through
// Scaled with the screen's dots per inch.
constexpr int kFolderTreeFontHeight = 12;
constexpr int kFolderPathFontHeight = 9;
constexpr int kGlyphSpacing = 4;    // between a button's picture and its caption
constexpr int kFlatFocusInset = 2;  // the focus frame of a flat button, inside its edge
// Built from kRedTextColour's parts, so drawn red labels use exactly that colour.
constexpr COLORREF kRed = RGB(kRedTextColour.red, kRedTextColour.green, kRedTextColour.blue);
constexpr COLORREF kLinkBlue = RGB(0, 0, 255);

// Holds the handle of every live DesignedWindow's top-level window: the constructor inserts it and
// the destructor erases it. Being a function-local static, it exists from its first use.
std::unordered_set<HWND>& DesignedWindows() {
  static std::unordered_set<HWND> windows;
  return windows;
}

// The designed fonts at the screen's dots per inch, made once and kept until the program ends.
struct Fonts {
  HFONT normal, bold, underlined, closeSymbol, folderPath, folderTree;
};

// The negative height asks for a character height rather than a cell height. Every font made here
// is kept for the rest of the program and never deleted.
HFONT MakeFont(const wchar_t* face, int designedHeight, int dpi, int weight = FW_NORMAL,
               bool underline = false, BYTE charset = DEFAULT_CHARSET) {
  const auto make = [&](const wchar_t* name) {
    return CreateFontW(-Scaled(designedHeight, dpi), 0, 0, 0, weight, FALSE, underline, FALSE,
                       charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, name);
  };
  HFONT font = make(face);
  // Regular weights and the symbol font are returned as made; only bold text fonts get their real
  // weight checked.
  if (weight < FW_BOLD || charset == SYMBOL_CHARSET) return font;
  // The raster face has its bold cut only at the designed size; at other sizes the system
  // gives a regular one, and the bold texts take the nearest outline face's bold instead.
  HDC screen = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(screen, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(screen, &metrics);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  // The metrics of the selected font show whether the face really delivered a bold cut at this
  // size.
  if (metrics.tmWeight >= FW_BOLD) return font;
  DeleteObject(font);
  return make(L"Tahoma");
}

// The static is built on the first call, so the dots per inch of that call fixes all six fonts;
// later calls get the same fonts whatever dpi they pass.
const Fonts& FontsAt(int dpi) {
  static const Fonts fonts{
      MakeFont(L"MS Sans Serif", kDesignedFontHeight, dpi),
      MakeFont(L"MS Sans Serif", kDesignedFontHeight, dpi, FW_BOLD),
      MakeFont(L"MS Sans Serif", kDesignedFontHeight, dpi, FW_NORMAL, true),
      // "r" in the symbol font is the close symbol.
      MakeFont(L"Marlett", kDesignedFontHeight, dpi, FW_BOLD, false, SYMBOL_CHARSET),
      MakeFont(L"MS Serif", kFolderPathFontHeight, dpi),
      MakeFont(L"MS Sans Serif", kFolderTreeFontHeight, dpi),
  };
  return fonts;
}

// The order of the checks sets the precedence: the close symbol beats the small serif, which beats
// bold, which beats the kind. A Link marked kBold is therefore drawn bold, not underlined.
HFONT FontOf(const ControlDesign& control, int dpi) {
  const Fonts& fonts = FontsAt(dpi);
  if (control.look & kCloseSymbol) return fonts.closeSymbol;
  if (control.look & kSmallSerif) return fonts.folderPath;
  if (control.look & kBold) return fonts.bold;
  if (control.kind == ControlKind::Link) return fonts.underlined;
  if (control.kind == ControlKind::FolderTree) return fonts.folderTree;
  return fonts.normal;
}

// The static flag makes registration happen once per process, on the first window made.
void RegisterClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = nullptr;  // every window and panel paints its whole area
  windowClass.lpszClassName = kWindowClass;
  windowClass.hIcon = ProgramIcon(false);
  windowClass.hIconSm = ProgramIcon(true);
  // Procedure is installed only after CreateWindowExW returns, so the messages sent during
  // creation go to the default procedure.
  windowClass.lpfnWndProc = DefWindowProcW;  // replaced per window once it is made
  RegisterClassExW(&windowClass);
  windowClass.lpszClassName = kPanelClass;
  windowClass.hIcon = windowClass.hIconSm = nullptr;
  RegisterClassExW(&windowClass);
}

struct FrameStyle {
  DWORD style;
  DWORD extended;
};

// Every frame is a pop-up with WS_EX_CONTROLPARENT, which lets dialog navigation descend into it.
// An unframed window that is owned or stays on top becomes a tool window, which keeps it off the
// task bar.
FrameStyle StyleOf(const WindowDesign& design, HWND owner) {
  FrameStyle frame{WS_POPUP | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
  switch (design.frame) {
    case Frame::None:
      // The program's own window has a task-bar entry.
      if (owner == nullptr && !design.staysOnTop) {
        frame.extended |= WS_EX_APPWINDOW;
      } else {
        frame.extended |= WS_EX_TOOLWINDOW;
      }
      break;
    case Frame::ToolWindow:
      frame.style |= WS_CAPTION;
      frame.extended |= WS_EX_TOOLWINDOW;
      break;
    case Frame::Dialog:
      frame.style |= WS_CAPTION | WS_SYSMENU;
      frame.extended |= WS_EX_DLGMODALFRAME;
      break;
  }
  if (design.staysOnTop) frame.extended |= WS_EX_TOPMOST;
  return frame;
}

// These kinds get no window of their own; Paint draws them on their parent.
bool IsDrawn(ControlKind kind) {
  return kind == ControlKind::Label || kind == ControlKind::Bevel || kind == ControlKind::Picture;
}

// Turns a place given by width and height into edges: {10, 20, 30, 40} becomes {10, 20, 40, 60}.
RECT ToRect(const Rect& place) {
  return {place.left, place.top, place.left + place.width, place.top + place.height};
}

// A text with a mnemonic shows its letter underlined; any other "&" is drawn as it is.
UINT PrefixFormat(const std::wstring& text, const ControlDesign& design) {
  // The mnemonic is read from the designed text, while the emptiness check uses the current text.
  // A replaced text therefore keeps prefix handling as long as the design had a mnemonic and the
  // new text is not empty.
  return MnemonicOf(design.text) != 0 && !text.empty() ? 0 : DT_NOPREFIX;
}

// Text in the 3D look of a disabled caption: a light copy one pixel down and right, the
// shadow on top.
void DrawDisabledText(HDC dc, const std::wstring& text, RECT place, UINT format) {
  // The highlight is drawn first; the shadow then covers most of it, leaving only a light edge on
  // the lower right.
  SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
  OffsetRect(&place, 1, 1);
  DrawTextW(dc, text.c_str(), -1, &place, format);
  OffsetRect(&place, -1, -1);
  SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  DrawTextW(dc, text.c_str(), -1, &place, format);
}

}  // namespace

// The screen's dots per inch is read once here, and every later scaling in this object uses dpi_.
DesignedWindow::DesignedWindow(const WindowDesign& design, HWND owner) : dpi_(ScreenDpi()) {
  RegisterClasses();
  const FrameStyle frame = StyleOf(design, owner);
  // AdjustWindowRectEx grows the scaled client size by the frame, so the client area comes out at
  // exactly the designed size.
  RECT outer{0, 0, Scaled(design.clientWidth, dpi_), Scaled(design.clientHeight, dpi_)};
  AdjustWindowRectEx(&outer, frame.style, FALSE, frame.extended);
  POINT at{0, 0};  // windows without a designed place are centred when they are shown
  if (design.position)
    at = {Scaled(design.position->left, dpi_), Scaled(design.position->top, dpi_)};
  window_ = CreateWindowExW(frame.extended, kWindowClass, Wide(design.caption).c_str(), frame.style,
                            at.x, at.y, outer.right - outer.left, outer.bottom - outer.top, owner,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  // The user data is set before the procedure is swapped, so Procedure finds this object from the
  // first message it receives.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
  DesignedWindows().insert(window_);
  // Reserving means no push_back reallocates. CreateControl hands &controls_.back() to subclass
  // procedures and derives ids by pointer arithmetic, and a reallocation would leave those
  // pointers dangling.
  controls_.reserve(design.controls.size());
  for (const ControlDesign& control : design.controls) {
    // Each Control points at an element of design.controls, so the design must outlive this
    // window.
    controls_.push_back(Control{&control, nullptr, nullptr, Wide(control.text), false, {}});
    // Controls are made in design order, and a control finds its parent panel by name through
    // Find, so a panel has to come before the controls it holds.
    CreateControl(controls_.back());
  }
  names_ = design.names;
  // A button's window text is what a screen reader announces: the close symbol's "r" says
  // nothing, its name does.
  for (const ControlName& naming : names_) {
    if (naming.name.empty()) continue;
    // Only push and flat buttons are renamed; a name for any other kind is skipped.
    if (const Control* control = Find(naming.control);
        control != nullptr && control->window != nullptr &&
        (control->design->kind == ControlKind::PushButton ||
         control->design->kind == ControlKind::FlatButton)) {
      SetWindowTextW(control->window, Wide(naming.name).c_str());
    }
  }
  // This runs after every control window exists, since the tab order moves those windows on the
  // stack.
  SetTabOrder(design);
}

void DesignedWindow::SetTabOrder(const WindowDesign& design) {
  // Tab goes through the children in their order on the screen's stack, and into a panel where
  // the panel lies: each stop, and each panel the first time one of its stops comes, goes to
  // the bottom of its siblings in turn.
  std::unordered_set<HWND> placed;
  // Each window is moved once only, so a panel that holds several stops is placed where its first
  // stop comes.
  const auto placeLast = [&placed](HWND window) {
    if (!placed.insert(window).second) return;
    SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  };
  for (const std::string_view name : design.tabOrder) {
    const Control* control = Find(name);
    if (control == nullptr || control->window == nullptr) continue;  // drawn: no focus of its own
    std::vector<HWND> chain;
    // Collects the stop and the panels above it up to the top-level window, and the reversed walk
    // places the outermost panel first. For stops A in panel P, then B on the window, then C in P,
    // the window's order is P then B, and P's is A then C, so Tab visits A, C, B.
    for (HWND window = control->window; window != window_; window = GetParent(window)) {
      chain.push_back(window);
    }
    std::for_each(chain.rbegin(), chain.rend(), placeLast);
  }
}

// The first name whose label carries the lower-cased letter decides the outcome. If its control is
// missing, disabled or hidden, the method returns false without looking at later names.
bool DesignedWindow::FocusByMnemonic(wchar_t letter) {
  for (const ControlName& naming : names_) {
    const Control* label = Find(naming.label);
    if (label == nullptr ||
        MnemonicOf(label->design->text) != static_cast<char>(std::towlower(letter))) {
      continue;
    }
    const HWND control = ControlWindow(naming.control);
    if (control == nullptr || !IsWindowEnabled(control) || !IsWindowVisible(control)) return false;
    SetFocus(control);
    return true;
  }
  return false;
}

// The set is checked first, so the user data of a window this class did not make is never cast to
// an object.
DesignedWindow* DesignedWindow::Of(HWND window) {
  if (!IsDesignedWindow(window)) return nullptr;
  return reinterpret_cast<DesignedWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The procedure is restored before DestroyWindow, so the messages sent while the window is
// destroyed no longer reach Handle and its virtual hooks.
DesignedWindow::~DesignedWindow() {
  DesignedWindows().erase(window_);
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  DestroyWindow(window_);
}

bool DesignedWindow::IsDesignedWindow(HWND window) { return DesignedWindows().contains(window); }

// The parent is set for every kind; drawn kinds stop here with a null window, and that null is how
// the rest of the class tells them apart.
void DesignedWindow::CreateControl(Control& control) {
  const ControlDesign& design = *control.design;
  control.parent = window_;
  if (!design.parent.empty()) control.parent = Find(design.parent)->window;
  if (IsDrawn(design.kind)) return;

  const wchar_t* windowClass = WC_BUTTONW;
  DWORD style = WS_CHILD | WS_VISIBLE;
  DWORD extended = 0;
  // An edit window is created empty, while control.text keeps the designed text; Text reads edits
  // from the window instead.
  std::wstring text = control.text;
  switch (design.kind) {
    case ControlKind::Panel:
      windowClass = kPanelClass;
      style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
      extended = WS_EX_CONTROLPARENT;
      break;
    case ControlKind::FlatButton:
    case ControlKind::PushButton:
      // Every button takes the focus: Space and Enter press it, Alt and its letter too.
      style |= BS_OWNERDRAW | WS_TABSTOP;
      break;
    case ControlKind::Edit:
    case ControlKind::PasswordEdit:
      windowClass = WC_EDITW;
      style |= WS_TABSTOP | ES_AUTOHSCROLL;
      if (design.kind == ControlKind::PasswordEdit) style |= ES_PASSWORD;
      extended = WS_EX_CLIENTEDGE;
      text.clear();
      break;
    case ControlKind::ProgressBar:
      windowClass = PROGRESS_CLASSW;
      break;
    case ControlKind::CheckBox:
      // The system's own box: Space toggles it, and it draws the focus around its text.
      style |= BS_AUTOCHECKBOX | WS_TABSTOP;
      break;
    case ControlKind::FolderTree:
      windowClass = WC_TREEVIEWW;
      style |= WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
      extended = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::DriveList:
      windowClass = WC_COMBOBOXEXW;
      // Its height grows to hold the open list once the list knows its items.
      style |= WS_TABSTOP | CBS_DROPDOWNLIST;
      break;
    case ControlKind::Link:
      // A window of its own, drawn by the program: Tab reaches it, Space and Enter open it, and
      // a screen reader reads its text.
      style |= BS_OWNERDRAW | WS_TABSTOP;
      break;
    case ControlKind::Label:
    case ControlKind::Bevel:
    case ControlKind::Picture:
      return;
  }
  const RECT place = PlaceOf(control);
  // For example, the fourth control gets 103, and a default button gets IDOK.
  const int id = (design.look & kDefaultButton)
                     ? IDOK
                     : kFirstControlId + static_cast<int>(&control - controls_.data());
  control.window = CreateWindowExW(
      extended, windowClass, text.c_str(), style, place.left, place.top, place.right - place.left,
      place.bottom - place.top, control.parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      GetModuleHandleW(nullptr), nullptr);
  // The font is set without an immediate redraw.
  SendMessageW(control.window, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(design, dpi_)), FALSE);
  switch (design.kind) {
    case ControlKind::Panel:
      // A panel gets the same object and procedure as the window, so its messages reach Handle
      // with the panel as the target.
      SetWindowLongPtrW(control.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      SetWindowLongPtrW(control.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
      break;
    case ControlKind::FlatButton:
      // The reference data points into controls_, which stays valid because the vector never
      // reallocates.
      SetWindowSubclass(control.window, FlatButtonProcedure, 0,
                        reinterpret_cast<DWORD_PTR>(&control));
      break;
    case ControlKind::Link:
      SetWindowSubclass(control.window, LinkProcedure, 0, reinterpret_cast<DWORD_PTR>(&control));
      break;
    case ControlKind::PasswordEdit:
      SendMessageW(control.window, EM_SETPASSWORDCHAR, L'*', 0);
      break;
    case ControlKind::ProgressBar:
      // With the range 0 to 100, positions sent to the bar are percentages.
      SendMessageW(control.window, PBM_SETRANGE32, 0, 100);
      break;
    case ControlKind::FolderTree:
      if (design.look & kButtonFaceBackground) {
        TreeView_SetBkColor(control.window, GetSysColor(COLOR_BTNFACE));
      }
      break;
    default:
      break;
  }
}

// Gives null both for unknown names and for drawn controls.
HWND DesignedWindow::ControlWindow(std::string_view name) const {
  const Control* control = Find(name);
  return control != nullptr ? control->window : nullptr;
}

// The new text is stored only in the Control, and drawn labels and owner-drawn buttons paint from
// that store. Repaint runs before the change to clear the old extent, which a shrinking label
// needs, and again afterwards for the new one.
void DesignedWindow::SetText(std::string_view name, std::wstring text) {
  Control* control = Find(name);
  if (control == nullptr || control->text == text) return;
  Repaint(*control);  // where the old text was
  control->text = std::move(text);
  Repaint(*control);
}

void DesignedWindow::SetLinkTo(std::string_view name, std::string_view target) {
  // An unknown name is ignored.
  if (Control* control = Find(name)) control->linkTo = Wide(target);
}

// Windowed controls, such as edits, are read from their window; drawn ones return the stored text.
std::wstring DesignedWindow::Text(std::string_view name) const {
  const Control* control = Find(name);
  if (control == nullptr) return {};
  if (control->window == nullptr) return control->text;
  const int length = GetWindowTextLengthW(control->window);
  // The buffer has room for the terminator, and the string is then cut to the number of characters
  // GetWindowTextW copied.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control->window, text.data(), length + 1)));
  return text;
}

bool DesignedWindow::IsChecked(std::string_view name) const {
  return SendMessageW(ControlWindow(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void DesignedWindow::SetChecked(std::string_view name, bool checked) {
  SendMessageW(ControlWindow(name), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Centres the window in the work area of the monitor that holds it, or of the primary monitor if
// none does.
void DesignedWindow::CentreOnScreen() {
  RECT outer;
  GetWindowRect(window_, &outer);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  // A window larger than the screen keeps its top left corner on it, and with it its title.
  SetWindowPos(window_, nullptr,
               std::max<LONG>(work.left, work.left + (work.right - work.left - width) / 2),
               std::max<LONG>(work.top, work.top + (work.bottom - work.top - height) / 2), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DesignedWindow::ShowInFront() {
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  SetActiveWindow(window_);
}

// Brings the window above its siblings and shows it, but the window does not become active.
void DesignedWindow::ShowWithoutFocus() {
  SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// If this window is active and its owner is visible, activation is handed to the owner before the
// window hides.
void DesignedWindow::Hide() {
  HWND owner = GetWindow(window_, GW_OWNER);
  if (GetActiveWindow() == window_ && owner != nullptr && IsWindowVisible(owner)) {
    SetActiveWindow(owner);
  }
  ShowWindow(window_, SW_HIDE);
}

// The default hooks do nothing: no command handling, zero for notifications, and false from
// OnMessage, which lets the built-in handling run.
void DesignedWindow::OnCommand(std::string_view, int) {}

LRESULT DesignedWindow::OnNotify(std::string_view, NMHDR&) { return 0; }

bool DesignedWindow::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

// Closing hides the window by default; the object and its window stay alive.
void DesignedWindow::OnClose() { Hide(); }

LRESULT CALLBACK DesignedWindow::Procedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  // With no object stored, the message gets default handling.
  auto* self = reinterpret_cast<DesignedWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(window, message, wParam, lParam);
}

LRESULT DesignedWindow::Handle(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only the top-level window passes through the OnMessage hook, and it is asked before any
  // built-in handling; panels skip it.
  if (target == window_) {
    LRESULT result = 0;
    if (OnMessage(message, wParam, lParam, result)) return result;
  }
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT draws everything, without flicker
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(target, &paint);
      RECT client;
      GetClientRect(target, &client);
      // Drawn off screen first, so that labels written per counted file do not flicker.
      HDC buffer = CreateCompatibleDC(dc);
      // The bitmap covers the whole client area, which Paint fills entirely, so one BitBlt
      // replaces everything on screen.
      HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
      HGDIOBJ previous = SelectObject(buffer, bitmap);
      Paint(target, buffer);
      BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
      SelectObject(buffer, previous);
      DeleteObject(bitmap);
      DeleteDC(buffer);
      EndPaint(target, &paint);
      return 0;
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Only controls found by their window are drawn, but TRUE is returned in every case.
      if (const Control* control = FindByWindow(item.hwndItem)) DrawButton(*control, item);
      return TRUE;
    }
    case WM_COMMAND: {
      // An IDCANCEL with no control window comes from the keyboard or a menu rather than from a
      // control, and goes to OnCancel.
      if (LOWORD(wParam) == IDCANCEL && lParam == 0) {
        OnCancel();
        return 0;
      }
      // A link's click opens it first, and then OnCommand still receives the notification code
      // under the control's name.
      if (const Control* control = FindByWindow(reinterpret_cast<HWND>(lParam))) {
        if (control->design->kind == ControlKind::Link && HIWORD(wParam) == BN_CLICKED) {
          OpenLink(*control);  // Space or Enter while it has the focus
        }
        OnCommand(control->design->name, HIWORD(wParam));
      }
      return 0;
    }
    case WM_NOTIFY: {
      auto& header = *reinterpret_cast<NMHDR*>(lParam);
      if (const Control* control = FindByWindow(header.hwndFrom)) {
        // Notifications go out by control name; senders not in controls_ fall through to default
        // handling.
        return OnNotify(control->design->name, header);
      }
      break;
    }
    case WM_SETCURSOR:
      // Drawn controls marked with the hand pointer get it here; everywhere else the cursor gets
      // default handling.
      if (SetHandCursor()) return TRUE;
      break;
    case WM_CLOSE:
      // Only the top-level window's close request reaches OnClose.
      if (target == window_) {
        OnClose();
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(target, message, wParam, lParam);
}

LRESULT CALLBACK DesignedWindow::FlatButtonProcedure(HWND button, UINT message, WPARAM wParam,
                                                     LPARAM lParam, UINT_PTR, DWORD_PTR reference) {
  // A flat button shows its edge only while the pointer is over it.
  auto& control = *reinterpret_cast<Control*>(reference);
  // The hot flag arms TrackMouseEvent once each time the pointer enters, and WM_MOUSELEAVE clears
  // it, so the next move arms it again. Each change repaints the button so DrawButton can show or
  // drop the edge.
  if (message == WM_MOUSEMOVE && !control.hot) {
    control.hot = true;
    TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, button, 0};
    TrackMouseEvent(&leave);
    InvalidateRect(button, nullptr, FALSE);
  } else if (message == WM_MOUSELEAVE) {
    control.hot = false;
    InvalidateRect(button, nullptr, FALSE);
  }
  return DefSubclassProc(button, message, wParam, lParam);
}

LRESULT CALLBACK DesignedWindow::LinkProcedure(HWND link, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR, DWORD_PTR reference) {
  const auto& control = *reinterpret_cast<const Control*>(reference);
  switch (message) {
    case WM_LBUTTONDOWN:
      // The link opens on the press, not on the release as a button would.
      SetFocus(link);
      OpenLink(control);
      return 0;
    case WM_SETCURSOR:
      // The hand is shown over the whole link window.
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      return TRUE;
    default:
      return DefSubclassProc(link, message, wParam, lParam);
  }
}

void DesignedWindow::OpenLink(const Control& link) {
  // Whether the shell could open it is not reported.
  ShellExecuteW(GetDesktopWindow(), L"open", link.linkTo.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Windowed controls paint themselves; here the target gets its face colour, its edges if it is a
// panel, and the drawn controls whose parent it is.
void DesignedWindow::Paint(HWND target, HDC dc) {
  RECT client;
  GetClientRect(target, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  if (const Control* panel = FindByWindow(target)) PaintPanelEdges(*panel, dc, client);
  for (const Control& control : controls_) {
    if (control.window == nullptr && control.parent == target) PaintDrawn(control, dc);
  }
}

// With BF_ADJUST, each edge shrinks area, so every later edge lies inside the one before; the
// single border shrinks it by one pixel in the same way.
void DesignedWindow::PaintPanelEdges(const Control& panel, HDC dc, RECT area) {
  const unsigned look = panel.design->look;
  const RECT whole = area;
  if (look & kWhiteOnBlack) FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  if (look & kSingleBorder) {
    FrameRect(dc, &area, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&area, -1, -1);
  }
  // Outer edge first, then the inner one.
  if (look & kRaised) DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
  if (look & kLowered) DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (look & kLoweredInRaised) {
    DrawEdge(dc, &area, EDGE_RAISED, BF_RECT | BF_ADJUST);
    DrawEdge(dc, &area, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  }
  if (look & kRaisedInLowered) {
    DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
  }
  if (!panel.text.empty()) {
    HGDIOBJ previous = SelectObject(dc, FontOf(*panel.design, dpi_));
    SetTextColor(dc, look & kWhiteOnBlack ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNTEXT));
    // The caption is centred on the whole panel, not on the area left inside the edges.
    RECT place = whole;
    DrawTextW(dc, panel.text.c_str(), -1, &place,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
  }
}

void DesignedWindow::PaintDrawn(const Control& control, HDC dc) {
  const ControlDesign& design = *control.design;
  RECT place = PlaceOf(control);
  switch (design.kind) {
    case ControlKind::Bevel:
      // kTopLine draws only an etched line along the top; any other bevel is a one-line raised or
      // sunken rectangle.
      if (design.look & kTopLine) {
        DrawEdge(dc, &place, EDGE_ETCHED, BF_TOP);
      } else {
        DrawEdge(dc, &place, design.look & kRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
      }
      return;
    case ControlKind::Picture: {
      // Unstretched pictures are drawn from their top-left corner and cut where the place ends.
      const SIZE whole = PictureSize(design.picture);
      RECT source{0, 0, whole.cx, whole.cy};
      if (!(design.look & kStretched)) {
        source.right = std::min<LONG>(design.place.width, whole.cx);
        source.bottom = std::min<LONG>(design.place.height, whole.cy);
        place.right = place.left + Scaled(source.right, dpi_);
        place.bottom = place.top + Scaled(source.bottom, dpi_);
      }
      DrawPicture(dc, design.picture, source, place);
      return;
    }
    case ControlKind::Label: {
      // White-on-black takes precedence over the active-caption background when both are set.
      if (design.look & kWhiteOnBlack) {
        FillRect(dc, &place, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      } else if (design.look & kWhiteOnActiveCaption) {
        FillRect(dc, &place, GetSysColorBrush(COLOR_ACTIVECAPTION));
      }
      COLORREF colour = GetSysColor(COLOR_WINDOWTEXT);
      if (design.look & kRedText) colour = kRed;
      // White wins over red when both looks are set.
      if (design.look & (kWhiteOnBlack | kWhiteOnActiveCaption)) colour = RGB(255, 255, 255);
      HGDIOBJ previous = SelectObject(dc, FontOf(design, dpi_));
      SetTextColor(dc, colour);
      // Recomputed with the label's font selected, so a label without kFixedSize widens to its
      // text.
      place = TextPlaceOf(control, dc);
      UINT format =
          PrefixFormat(control.text, design) | (design.look & kCentered ? DT_CENTER : DT_LEFT);
      // Wrapped text flows from the top; any other label is a single line centred vertically.
      format |= design.look & kWordWrap ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
      // A path keeps its drive and its last folder: "..." stands for what lies between.
      if (design.look & kElideMiddle) format |= DT_PATH_ELLIPSIS;
      DrawTextW(dc, control.text.c_str(), -1, &place, format);
      // The raster face's bold adds one pixel to each stroke, however large the face is drawn:
      // at a higher setting the text is drawn again beside itself to keep it as bold as designed.
      if (design.look & kBold) {
        // Each extra copy is drawn one pixel further right than the previous one.
        for (int copy = 0; copy < BoldOverstrikes(dpi_); ++copy) {
          OffsetRect(&place, 1, 0);
          DrawTextW(dc, control.text.c_str(), -1, &place, format);
        }
      }
      SelectObject(dc, previous);
      return;
    }
    default:
      return;
  }
}

void DesignedWindow::DrawButton(const Control& control, const DRAWITEMSTRUCT& item) {
  const ControlDesign& design = *control.design;
  HDC dc = item.hDC;
  RECT area = item.rcItem;
  // ODS_SELECTED means the button is being held down.
  const bool pushed = item.itemState & ODS_SELECTED;
  const bool disabled = item.itemState & ODS_DISABLED;
  // The face is filled for every kind before anything else, links included.
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  if (design.kind == ControlKind::Link) return DrawLink(control, item);
  // A flat button is sunken while pushed, raised while hot and enabled, and has no edge otherwise.
  if (design.kind == ControlKind::FlatButton) {
    if (pushed) {
      DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
    } else if (control.hot && !disabled) {
      DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
    }
    if (item.itemState & ODS_FOCUS) {
      RECT focus = area;
      InflateRect(&focus, -kFlatFocusInset, -kFlatFocusInset);
      DrawFocusRect(dc, &focus);
    }
  } else {
    RECT frame = area;
    // A default button gets a one-pixel frame, and the push frame is drawn inside it.
    if (design.look & kDefaultButton) {
      FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWFRAME));
      InflateRect(&frame, -1, -1);
    }
    DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    if (item.itemState & ODS_FOCUS) {
      RECT focus = frame;
      // The focus frame sits three pixels inside the push frame.
      InflateRect(&focus, -3, -3);
      DrawFocusRect(dc, &focus);
    }
  }
  // The content of a pushed button shifts one pixel down and right.
  if (pushed) OffsetRect(&area, 1, 1);

  // The picture and the caption side by side, centred together.
  HGDIOBJ previous = SelectObject(dc, FontOf(design, dpi_));
  SetBkMode(dc, TRANSPARENT);
  const UINT prefix = PrefixFormat(control.text, design);
  RECT measured{0, 0, 0, 0};
  // DT_CALCRECT only measures: measured.right is the caption's width.
  DrawTextW(dc, control.text.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE | prefix);
  const int glyph = design.picture != Picture::None ? Scaled(kGlyphSize, dpi_) : 0;
  // The spacing applies only when there is both a picture and a caption.
  const int spacing = glyph > 0 && !control.text.empty() ? Scaled(kGlyphSpacing, dpi_) : 0;
  const int width = glyph + spacing + measured.right;
  // For example, with an area from 0 to 100, a 16-pixel glyph, spacing 4 and a 40-pixel caption,
  // the width is 60 and left is 20; the glyph takes 20 to 36 and the caption starts at 40.
  int left = area.left + (area.right - area.left - width) / 2;
  const int middle = (area.top + area.bottom) / 2;
  if (glyph > 0) {
    DrawGlyph(dc, design.picture, disabled,
              RECT{left, middle - glyph / 2, left + glyph, middle - glyph / 2 + glyph});
    left += glyph + spacing;
  }
  // The caption runs from just after the glyph to the right edge and is drawn from its left, so
  // picture and caption stay side by side.
  RECT caption{left, area.top, area.right, area.bottom};
  const UINT format = DT_SINGLELINE | DT_VCENTER | prefix;
  if (disabled) {
    DrawDisabledText(dc, control.text, caption, format);
  } else {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, control.text.c_str(), -1, &caption, format);
  }
  SelectObject(dc, previous);
}

// The text is drawn blue on a single line with no prefix handling. When focused, the frame
// surrounds only the measured text, cut at the item's right edge and given its full height.
void DesignedWindow::DrawLink(const Control& link, const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  HGDIOBJ previous = SelectObject(dc, FontOf(*link.design, dpi_));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kLinkBlue);
  RECT place = item.rcItem;
  const UINT format = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  DrawTextW(dc, link.text.c_str(), -1, &place, format);
  if (item.itemState & ODS_FOCUS) {
    RECT text = place;
    DrawTextW(dc, link.text.c_str(), -1, &text, format | DT_CALCRECT);
    text.right = std::min(text.right, place.right);
    text.top = place.top;
    text.bottom = place.bottom;
    DrawFocusRect(dc, &text);
  }
  SelectObject(dc, previous);
}

// Only drawn controls marked kHandPointer whose parent is visible are tested. The pointer must lie
// in the designed place, and the parent must be the window under the pointer, so a window covering
// the spot wins.
bool DesignedWindow::SetHandCursor() {
  POINT at;
  GetCursorPos(&at);
  for (const Control& control : controls_) {
    if (!(control.design->look & kHandPointer)) continue;
    if (control.window != nullptr || !IsWindowVisible(control.parent)) continue;
    POINT local = at;
    ScreenToClient(control.parent, &local);
    const RECT place = PlaceOf(control);
    if (PtInRect(&place, local) && WindowFromPoint(at) == control.parent) {
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      return true;
    }
  }
  return false;
}

// Gives the control's designed place, scaled, in its parent's client coordinates.
RECT DesignedWindow::PlaceOf(const Control& control) const {
  return ToRect(Scaled(control.design->place, dpi_));
}

// The text is measured with whatever font dc holds, so callers select FontOf first. The place only
// widens, never narrows, and only for labels without kFixedSize.
RECT DesignedWindow::TextPlaceOf(const Control& control, HDC dc) const {
  RECT place = PlaceOf(control);
  // Labels that do not keep their size grow to the right with their text.
  if (control.design->kind == ControlKind::Label && !(control.design->look & kFixedSize)) {
    RECT measured{0, 0, 0, 0};
    DrawTextW(dc, control.text.c_str(), -1, &measured,
              DT_CALCRECT | DT_SINGLELINE | PrefixFormat(control.text, *control.design));
    place.right = std::max(place.right, place.left + measured.right);
  }
  return place;
}

// A windowed control redraws itself. A drawn one has its text extent measured with its own font on
// the parent's DC, and only that part of the parent is invalidated.
void DesignedWindow::Repaint(const Control& control) {
  if (control.window != nullptr) {
    InvalidateRect(control.window, nullptr, FALSE);
    return;
  }
  HDC dc = GetDC(control.parent);
  HGDIOBJ previous = SelectObject(dc, FontOf(*control.design, dpi_));
  const RECT place = TextPlaceOf(control, dc);
  SelectObject(dc, previous);
  ReleaseDC(control.parent, dc);
  InvalidateRect(control.parent, &place, FALSE);
}

// A linear search by design name: with duplicate names the first control wins, and an unknown name
// gives null.
const DesignedWindow::Control* DesignedWindow::Find(std::string_view name) const {
  const auto found =
      std::ranges::find(controls_, name, [](const Control& c) { return c.design->name; });
  return found != controls_.end() ? &*found : nullptr;
}

DesignedWindow::Control* DesignedWindow::Find(std::string_view name) {
  const auto found =
      std::ranges::find(controls_, name, [](const Control& c) { return c.design->name; });
  return found != controls_.end() ? &*found : nullptr;
}

// A null handle returns null at once, since drawn controls have null windows and would otherwise
// match it.
const DesignedWindow::Control* DesignedWindow::FindByWindow(HWND window) const {
  if (window == nullptr) return nullptr;
  const auto found = std::ranges::find(controls_, window, &Control::window);
  return found != controls_.end() ? &*found : nullptr;
}

}  // namespace kestravuna::app::win32
