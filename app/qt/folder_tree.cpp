#include "app/qt/folder_tree.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <vector>

#include "platform/file_system.h"
#include "platform/folder_listing.h"

namespace kestravuna::app {

namespace {

namespace fs = std::filesystem;

constexpr int kPathRole = Qt::UserRole;  // the folder's path in the file system's bytes
constexpr int kRowHeight = 14;

QByteArray NativeBytes(const fs::path& path) { return QByteArray::fromStdString(path.native()); }

fs::path PathOf(const QTreeWidgetItem& item) {
  return fs::path(item.data(0, kPathRole).toByteArray().toStdString());
}

QString NameOf(const fs::path& path) { return QString::fromLocal8Bit(path.native()); }

// The order of the listed folders: by name regardless of case, then by the name's bytes, so
// that two names differing only in case still have a fixed order.
bool ListedBefore(const fs::path& a, const fs::path& b) {
  const int byName = NameOf(a.filename()).compare(NameOf(b.filename()), Qt::CaseInsensitive);
  return byName != 0 ? byName < 0 : a.filename().native() < b.filename().native();
}

// The subfolders as the tree lists them (the core's listing rule), sorted by name.
std::vector<fs::path> SubfoldersOf(const fs::path& folder) {
  std::vector<fs::path> subfolders;
  for (const std::string& name : platform::ListedSubfolders(folder)) {
    subfolders.push_back(folder / name);
  }
  std::ranges::sort(subfolders, ListedBefore);
  return subfolders;
}

bool IsAtOrBelow(const fs::path& folder, const fs::path& ancestor) {
  return std::mismatch(ancestor.begin(), ancestor.end(), folder.begin(), folder.end()).first ==
         ancestor.end();
}

QTreeWidgetItem* NewItem(const fs::path& folder, const QString& text) {
  auto* item = new QTreeWidgetItem({text});
  item->setData(0, kPathRole, NativeBytes(folder));
  item->setIcon(0, QFileIconProvider().icon(QFileIconProvider::Folder));
  // Every folder may have subfolders until it is opened and read.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

QIcon DriveIcon(const fs::path& drive) {
  const QStorageInfo volume(NameOf(drive));
  const QByteArray type = volume.fileSystemType();
  QStyle::StandardPixmap picture = QStyle::SP_DriveHDIcon;
  if (type.startsWith("nfs") || type.startsWith("cifs") || type.startsWith("smb") ||
      type.contains("sshfs")) {
    picture = QStyle::SP_DriveNetIcon;
  } else if (type == "iso9660" || type == "udf") {
    picture = QStyle::SP_DriveCDIcon;
  } else if (drive.native().starts_with("/media/") || drive.native().starts_with("/run/media/")) {
    picture = QStyle::SP_DriveFDIcon;  // removable
  }
  return QApplication::style()->standardIcon(picture);
}

}  // namespace

FolderTree::FolderTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  // The sunken 3D border: two pixels, dark outside and darker inside.
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setUniformRowHeights(true);
  setIndentation(kRowHeight + 2);
  setStyleSheet(QString("QTreeView::item { height: %1px; }").arg(kRowHeight));
  connect(this, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* item) { ReadSubfolders(*item); });
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { SelectionChanged(current); });
  ShowSelectionFocused(false);
}

void FolderTree::focusInEvent(QFocusEvent* event) {
  ShowSelectionFocused(true);
  QTreeWidget::focusInEvent(event);
}

void FolderTree::focusOutEvent(QFocusEvent* event) {
  ShowSelectionFocused(false);
  QTreeWidget::focusOutEvent(event);
}

void FolderTree::ShowSelectionFocused(bool focused) {
  const QPalette system = QApplication::palette(this);
  QPalette colours = palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Highlight,
                     system.color(group, focused ? QPalette::Highlight : QPalette::Mid));
    colours.setColor(group, QPalette::HighlightedText,
                     system.color(group, focused ? QPalette::HighlightedText : QPalette::Text));
  }
  setPalette(colours);
}

void FolderTree::ShowDrive(const fs::path& drive) {
  const QSignalBlocker quiet(this);
  clear();
  drive_ = drive;
  addTopLevelItem(NewItem(drive, NameOf(drive)));
  ShowFolder(drive);
}

void FolderTree::ShowFolder(const fs::path& folder) {
  const QSignalBlocker quiet(this);
  QTreeWidgetItem* item = topLevelItem(0);
  if (item == nullptr) return;
  const fs::path relative = folder.lexically_relative(drive_);
  for (const fs::path& name : relative) {
    if (name.empty() || name == ".") continue;
    ReadSubfolders(*item);
    item->setExpanded(true);
    QTreeWidgetItem* child = nullptr;
    for (int i = 0; i < item->childCount() && child == nullptr; ++i) {
      if (PathOf(*item->child(i)).filename() == name) child = item->child(i);
    }
    if (child == nullptr) break;  // a hidden folder or a link: the nearest shown one is selected
    item = child;
  }
  setCurrentItem(item);
  scrollToItem(item);
  shownFolder_ = folder;
}

fs::path FolderTree::SelectedFolder() const {
  return currentItem() != nullptr ? PathOf(*currentItem()) : fs::path();
}

// Reads the folder's subfolders afresh, each time it is opened: new ones are added, removed
// ones go. Listed ones that are still there stay as they are (with what was read below them),
// and those that are closed may have gained subfolders since, so they may be opened again.
// Rows are matched by path, and the chosen folder is found again by its path afterwards: a
// re-read never moves the choice unless the chosen folder itself has gone.
void FolderTree::ReadSubfolders(QTreeWidgetItem& item) {
  {
    const QSignalBlocker quiet(this);
    const std::vector<fs::path> subfolders = SubfoldersOf(PathOf(item));
    for (int row = item.childCount() - 1; row >= 0; --row) {
      if (!std::ranges::binary_search(subfolders, PathOf(*item.child(row)), ListedBefore)) {
        delete item.takeChild(row);
      }
    }
    for (int row = 0; row < static_cast<int>(subfolders.size()); ++row) {
      const fs::path& subfolder = subfolders[static_cast<std::size_t>(row)];
      if (row < item.childCount() && PathOf(*item.child(row)) == subfolder) {
        QTreeWidgetItem& kept = *item.child(row);
        if (!kept.isExpanded()) kept.setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
      } else {
        item.insertChild(row, NewItem(subfolder, NameOf(subfolder.filename())));
      }
    }
    item.setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
  KeepChoice(item);
}

void FolderTree::ReadOpenFoldersAgain() {
  // From the root down: a folder read again may drop rows below it that were open.
  std::vector<fs::path> open;
  for (QTreeWidgetItemIterator row(this); *row != nullptr; ++row) {
    if ((*row)->isExpanded()) open.push_back(PathOf(**row));
  }
  for (const fs::path& folder : open) {
    if (QTreeWidgetItem* item = ItemOf(folder); item != nullptr && item->isExpanded()) {
      ReadSubfolders(*item);
    }
  }
}

QTreeWidgetItem* FolderTree::ItemOf(const fs::path& folder) const {
  QTreeWidgetItem* item = topLevelItem(0);
  if (item == nullptr) return nullptr;
  for (const fs::path& name : folder.lexically_relative(drive_)) {
    if (name.empty() || name == ".") continue;
    QTreeWidgetItem* child = nullptr;
    for (int i = 0; i < item->childCount() && child == nullptr; ++i) {
      if (PathOf(*item->child(i)).filename() == name) child = item->child(i);
    }
    if (child == nullptr) return nullptr;
    item = child;
  }
  return item;
}

void FolderTree::KeepChoice(QTreeWidgetItem& reread) {
  if (QTreeWidgetItem* chosen = ItemOf(shownFolder_)) {
    if (currentItem() != chosen) {
      const QSignalBlocker quiet(this);
      setCurrentItem(chosen);
    }
    return;
  }
  // Not listed: a folder the tree never lists (hidden, a link) that is still there keeps the
  // nearest listed folder highlighted, as ShowFolder left it.
  std::error_code error;
  if (fs::is_directory(shownFolder_, error)) return;
  // The chosen folder was removed from outside: the folder read now is chosen instead (and
  // announced, unless the tree is only being shown), if the chosen one lay below it.
  if (!IsAtOrBelow(shownFolder_, PathOf(reread))) return;
  {
    const QSignalBlocker quiet(this);
    setCurrentItem(&reread);
  }
  if (!signalsBlocked()) SelectionChanged(&reread);
}

void FolderTree::SelectionChanged(QTreeWidgetItem* current) {
  if (current == nullptr) return;
  const fs::path folder = PathOf(*current);
  if (folder == shownFolder_) return;
  shownFolder_ = folder;
  if (folderSelected_) folderSelected_(folder);
}

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  // `activated` comes from the user only, never from ShowDrive.
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (driveChosen_) driveChosen_(fs::path(itemData(index).toByteArray().toStdString()));
  });
}

void DriveList::ShowDrive(const fs::path& drive) {
  const QSignalBlocker quiet(this);
  clear();
  for (const fs::path& volume : platform::Drives()) {
    addItem(DriveIcon(volume), NameOf(volume), NativeBytes(volume));
  }
  const int index = findData(NativeBytes(drive));
  if (index < 0) {
    addItem(DriveIcon(drive), NameOf(drive), NativeBytes(drive));
    setCurrentIndex(count() - 1);
  } else {
    setCurrentIndex(index);
  }
}

fs::path DriveList::ShownDrive() const {
  return fs::path(currentData().toByteArray().toStdString());
}

}  // namespace kestravuna::app
