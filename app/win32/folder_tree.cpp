#include "app/win32/folder_tree.h"

#include <shellapi.h>

#include "app/win32/folder_listing.h"
#include "app/win32/layout.h"
#include "platform/file_system.h"

namespace kestravuna::app::win32 {

namespace {

constexpr int kRowHeight = 14;

// The shell's small picture of a folder (open or closed) in the system's image list.
int FolderImage(UINT open) {
  SHFILEINFOW info{};
  SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                 SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES | open);
  return info.iIcon;
}

// The edges of the open list, top and bottom, in pixels.
constexpr int kOpenListBorders = 2;

// The system's small pictures, where the shell keeps those of folders and drives.
HIMAGELIST SystemPictures() {
  SHFILEINFOW info{};
  return reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                     SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
}

// The shell's picture of a drive, which shows its type (fixed, removable, network, CD ...).
int DrivePicture(const std::filesystem::path& root) {
  SHFILEINFOW info{};
  if (SHGetFileInfoW(root.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON) ==
      0) {
    return -1;
  }
  return info.iIcon;
}

}  // namespace

FolderTree::FolderTree(HWND tree)
    : tree_(tree), folderImage_(FolderImage(0)), openFolderImage_(FolderImage(SHGFI_OPENICON)) {
  SHFILEINFOW info{};
  const auto images = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                     SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
  TreeView_SetImageList(tree_, images, TVSIL_NORMAL);
  TreeView_SetItemHeight(tree_, Scaled(kRowHeight, ScreenDpi()));
}

void FolderTree::ShowDrive(const std::filesystem::path& drive) {
  quiet_ = true;
  TreeView_DeleteAllItems(tree_);
  quiet_ = false;
  drive_ = drive;
  AddItem(TVI_ROOT, drive.native(), TVI_LAST);
  ShowFolder(drive);
}

void FolderTree::ShowFolder(const std::filesystem::path& folder) {
  HTREEITEM item = TreeView_GetRoot(tree_);
  if (item == nullptr) return;
  showing_ = true;
  for (const std::filesystem::path& name : folder.lexically_relative(drive_)) {
    if (name.empty() || name == ".") continue;
    ReadSubfolders(item);
    quiet_ = true;
    TreeView_Expand(tree_, item, TVE_EXPAND);
    quiet_ = false;
    HTREEITEM child = TreeView_GetChild(tree_, item);
    while (child != nullptr && CompareStringOrdinal(PathOf(child).filename().c_str(), -1,
                                                    name.c_str(), -1, TRUE) != CSTR_EQUAL) {
      child = TreeView_GetNextSibling(tree_, child);
    }
    if (child == nullptr) break;  // a hidden folder or a link: the nearest listed one is selected
    item = child;
  }
  Select(item);
  shownFolder_ = folder;
  showing_ = false;
}

LRESULT FolderTree::Notify(NMHDR& header) {
  switch (header.code) {
    case TVN_ITEMEXPANDINGW: {
      auto& expanding = reinterpret_cast<NMTREEVIEWW&>(header);
      if (quiet_) return FALSE;  // the program's own openings have read the folder just before
      const HTREEITEM item = expanding.itemNew.hItem;
      if (expanding.action & TVE_EXPAND) ReadSubfolders(item);
      // Collapsing a folder above the chosen one highlights the collapsed folder once the
      // collapse is done, which the system does not always announce: the chosen folder follows
      // the highlight from here.
      if ((expanding.action & TVE_COLLAPSE) && IsAbove(item, TreeView_GetSelection(tree_))) {
        Announce(item);
      }
      return FALSE;
    }
    case TVN_SELCHANGEDW:
      if (!quiet_) Announce(reinterpret_cast<NMTREEVIEWW&>(header).itemNew.hItem);
      return 0;
    case NM_CUSTOMDRAW: {
      // The chosen folder stays marked while the tree has no focus: the system would mark it
      // in the button-face colour, which is the tree's own background. It is marked in the
      // selection colour only while the tree has the focus, in grey otherwise, so the keyboard's
      // place shows.
      auto& draw = reinterpret_cast<NMTVCUSTOMDRAW&>(header);
      if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
      if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT && (draw.nmcd.uItemState & CDIS_SELECTED)) {
        const bool focused = GetFocus() == tree_;
        draw.clrText = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        draw.clrTextBk = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW);
      }
      return CDRF_DODEFAULT;
    }
    default:
      return 0;
  }
}

std::filesystem::path FolderTree::PathOf(HTREEITEM item) const {
  std::vector<std::wstring> names;
  for (; item != nullptr; item = TreeView_GetParent(tree_, item)) names.push_back(NameOf(item));
  std::filesystem::path path;
  for (auto name = names.rbegin(); name != names.rend(); ++name) path /= *name;
  return path;
}

bool FolderTree::IsAbove(HTREEITEM item, HTREEITEM other) const {
  if (other == nullptr) return false;
  for (HTREEITEM above = TreeView_GetParent(tree_, other); above != nullptr;
       above = TreeView_GetParent(tree_, above)) {
    if (above == item) return true;
  }
  return false;
}

void FolderTree::Announce(HTREEITEM item) {
  if (item == nullptr) return;
  const std::filesystem::path folder = PathOf(item);
  // Selecting the folder that is already chosen announces nothing.
  if (folder == shownFolder_) return;
  shownFolder_ = folder;
  if (folderSelected_) folderSelected_(folder);
}

std::wstring FolderTree::NameOf(HTREEITEM item) const {
  wchar_t text[MAX_PATH + 1] = {};
  TVITEMW query{};
  query.mask = TVIF_TEXT;
  query.hItem = item;
  query.pszText = text;
  query.cchTextMax = MAX_PATH;
  TreeView_GetItem(tree_, &query);
  return text;
}

HTREEITEM FolderTree::AddItem(HTREEITEM parent, const std::wstring& name, HTREEITEM after) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  insert.item.pszText = const_cast<wchar_t*>(name.c_str());
  insert.item.cChildren = 1;  // every folder may have subfolders until it is opened and read
  insert.item.lParam = 0;
  insert.item.iImage = folderImage_;
  insert.item.iSelectedImage = openFolderImage_;
  return TreeView_InsertItem(tree_, &insert);
}

// Reads the folder's subfolders afresh, each time it is opened: new ones are added, removed
// ones go. Listed ones that are still there stay as they are (with what was read below them),
// and those that are closed may have gained subfolders since, so they may be opened again.
// Afterwards the chosen folder is found again by its path: a re-read never moves the choice
// unless the chosen folder itself has gone.
void FolderTree::ReadSubfolders(HTREEITEM item) {
  const std::vector<std::wstring> names = ListedSubfolders(PathOf(item));
  quiet_ = true;
  HTREEITEM previous = TVI_FIRST;
  HTREEITEM child = TreeView_GetChild(tree_, item);
  for (const std::wstring& name : names) {
    // Rows before this name are no longer listed.
    while (child != nullptr && NameOf(child) != name && ListedBefore(NameOf(child), name)) {
      const HTREEITEM gone = child;
      child = TreeView_GetNextSibling(tree_, child);
      TreeView_DeleteItem(tree_, gone);
    }
    if (child != nullptr && NameOf(child) == name) {
      if (!(TreeView_GetItemState(tree_, child, TVIS_EXPANDED) & TVIS_EXPANDED)) {
        TVITEMW closed{};
        closed.mask = TVIF_CHILDREN;
        closed.hItem = child;
        closed.cChildren = 1;
        TreeView_SetItem(tree_, &closed);
      }
      previous = child;
      child = TreeView_GetNextSibling(tree_, child);
    } else {
      previous = AddItem(item, name, previous);
    }
  }
  while (child != nullptr) {
    const HTREEITEM gone = child;
    child = TreeView_GetNextSibling(tree_, child);
    TreeView_DeleteItem(tree_, gone);
  }
  TVITEMW state{};
  state.mask = TVIF_CHILDREN;
  state.hItem = item;
  state.cChildren = names.empty() ? 0 : 1;
  TreeView_SetItem(tree_, &state);
  quiet_ = false;
  KeepChoice(item);
}

HTREEITEM FolderTree::ItemOf(const std::filesystem::path& folder) const {
  HTREEITEM item = TreeView_GetRoot(tree_);
  for (const std::filesystem::path& name : folder.lexically_relative(drive_)) {
    if (item == nullptr) return nullptr;
    if (name.empty() || name == ".") continue;
    HTREEITEM child = TreeView_GetChild(tree_, item);
    while (child != nullptr &&
           CompareStringOrdinal(NameOf(child).c_str(), -1, name.c_str(), -1, TRUE) != CSTR_EQUAL) {
      child = TreeView_GetNextSibling(tree_, child);
    }
    item = child;
  }
  return item;
}

void FolderTree::KeepChoice(HTREEITEM reread) {
  if (const HTREEITEM chosen = ItemOf(shownFolder_)) {
    if (TreeView_GetSelection(tree_) != chosen) Select(chosen);
    return;
  }
  // Not listed: a folder the tree never lists (hidden, a link) that is still there keeps the
  // nearest listed folder highlighted, as ShowFolder left it.
  std::error_code error;
  if (std::filesystem::is_directory(shownFolder_, error)) return;
  // The chosen folder was removed from outside: the folder read now is chosen instead (and
  // announced), if the chosen one lay below it.
  const std::filesystem::path rereadPath = PathOf(reread);
  if (std::mismatch(rereadPath.begin(), rereadPath.end(), shownFolder_.begin(), shownFolder_.end())
          .first != rereadPath.end()) {
    return;
  }
  Select(reread);
  if (!showing_) Announce(reread);
}

void FolderTree::Select(HTREEITEM item) {
  quiet_ = true;
  TreeView_SelectItem(tree_, item);
  TreeView_EnsureVisible(tree_, item);
  quiet_ = false;
}

DriveList::DriveList(HWND list) : list_(list) {
  SendMessageW(list_, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(SystemPictures()));
}

void DriveList::ShowDrive(const std::filesystem::path& drive) {
  SendMessageW(list_, CB_RESETCONTENT, 0, 0);
  roots_.clear();
  const DriveChoice choice = ListDrives(platform::Drives(), drive);
  for (const DriveEntry& entry : choice.entries) {
    const int picture = DrivePicture(entry.root);
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
    item.iItem = static_cast<INT_PTR>(roots_.size());
    item.pszText = const_cast<wchar_t*>(entry.label.c_str());
    item.iImage = item.iSelectedImage = picture;
    SendMessageW(list_, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    roots_.push_back(entry.root);
  }
  SendMessageW(list_, CB_SETCURSEL, choice.selected, 0);
  FitOpenListToItems();
}

// The open list is as high as its items, never a fixed height that leaves a large empty box
// below two drives. One version of the combo box takes the open list's height from its window's
// height (the field's and the list's), another from its number of visible items: both are set.
// A combo box's window rectangle is its field's alone.
void DriveList::FitOpenListToItems() {
  const auto items = static_cast<int>(roots_.size());
  if (items == 0) return;
  // The extended combo box keeps its list in a combo box of its own, which is the one to size.
  const auto combo = reinterpret_cast<HWND>(SendMessageW(list_, CBEM_GETCOMBOCONTROL, 0, 0));
  SendMessageW(combo, CB_SETMINVISIBLE, static_cast<WPARAM>(items), 0);
  const auto item = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  RECT field;
  GetWindowRect(combo, &field);
  SetWindowPos(combo, nullptr, 0, 0, field.right - field.left,
               field.bottom - field.top + items * item + kOpenListBorders,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DriveList::Command(int notification) {
  if (notification != CBN_SELCHANGE || !driveChosen_) return;
  const LRESULT index = SendMessageW(list_, CB_GETCURSEL, 0, 0);
  if (index >= 0 && static_cast<std::size_t>(index) < roots_.size()) {
    driveChosen_(roots_[static_cast<std::size_t>(index)]);
  }
}

}  // namespace kestravuna::app::win32
