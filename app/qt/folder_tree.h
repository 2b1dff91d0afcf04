// The folder tree of one drive and the drive list of the main window.
#pragma once

#include <QComboBox>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

namespace kestravuna::app {

// The folders of one drive, rooted at its root, as the core's listing rule lists them; a
// folder's subfolders are read each time it is opened.
class FolderTree : public QTreeWidget {
 public:
  explicit FolderTree(QWidget* parent);

  // Called when the user selects a folder other than the current one.
  void OnFolderSelected(std::function<void(const std::filesystem::path&)> handler) {
    folderSelected_ = std::move(handler);
  }
  // Shows the tree of `drive`, its root selected. Announces nothing.
  void ShowDrive(const std::filesystem::path& drive);
  // Opens the tree down to `folder` (on the shown drive) and selects it. Announces nothing.
  void ShowFolder(const std::filesystem::path& folder);
  std::filesystem::path SelectedFolder() const;
  // Reads every open folder afresh: folders made from outside appear, removed ones go, and a
  // chosen folder that has gone gives way to the nearest one still there (announced).
  void ReadOpenFoldersAgain();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The chosen folder's row in the selection colour while the tree has the focus, in grey
  // while it has not: the keyboard's place shows.
  void ShowSelectionFocused(bool focused);
  void ReadSubfolders(QTreeWidgetItem& item);
  // The item of `folder` where the tree lists it, or null.
  QTreeWidgetItem* ItemOf(const std::filesystem::path& folder) const;
  // After `reread` was read again: the chosen folder highlighted again by its path, or, when it
  // has gone from below `reread`, `reread` chosen instead.
  void KeepChoice(QTreeWidgetItem& reread);
  void SelectionChanged(QTreeWidgetItem* current);

  std::function<void(const std::filesystem::path&)> folderSelected_;
  std::filesystem::path drive_;
  std::filesystem::path shownFolder_;
};

// The mounted volumes, each with a picture of its type.
class DriveList : public QComboBox {
 public:
  explicit DriveList(QWidget* parent);

  // Called when the user picks a drive.
  void OnDriveChosen(std::function<void(const std::filesystem::path&)> handler) {
    driveChosen_ = std::move(handler);
  }
  // Reads the mounted volumes afresh and selects `drive`. Announces nothing.
  void ShowDrive(const std::filesystem::path& drive);
  std::filesystem::path ShownDrive() const;

 private:
  std::function<void(const std::filesystem::path&)> driveChosen_;
};

}  // namespace kestravuna::app
