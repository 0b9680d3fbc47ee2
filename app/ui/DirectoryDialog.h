// The folder chooser ("Browse") shared by the main window and the
// preferences dialog, and the Browse rule of their folder fields.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/MountTable.h"

class QAbstractFileIconProvider;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class TGlobalObject;

namespace qv::ui {

class TfmDirectory : public QDialog {
  Q_OBJECT
 public:
  explicit TfmDirectory(QWidget* parent = nullptr);
  ~TfmDirectory() override;

  // The chosen folder after Ok (no trailing "/" except for the root);
  // empty after Cancel.
  const std::string& SelectedFolder() const { return selectedFolder_; }

  // The folder selected when the dialog shows (the home folder when it is
  // empty or gone).
  void SetStartFolder(const QString& folder) { startFolder_ = folder; }
  // Selects and reveals a folder in the tree; false when it is no folder.
  bool SelectFolder(const QString& folder);
  // The folder of the selected node; empty when none is selected.
  QString CurrentFolder() const;

  // The mount table for the optical-disc test (tests inject one); without
  // it the system's table is read at every Ok.
  void SetMountTable(std::optional<std::vector<qv::MountEntry>> mounts) { mounts_ = std::move(mounts); }

  QPushButton* OkButton() const { return btnOk_; }
  QPushButton* CancelButton() const { return btnCancel_; }
  QTreeView* Tree() const { return tree_; }

  // Ok: takes the selected folder and closes, unless the folder lies on an
  // optical disc or a read-only mount: then the user is told and the dialog
  // stays open.
  void btnOkClick();
  void btnCancelClick();

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateOkButton();
  void RevealCurrent();

  // The model does not own its icon provider; the provider outlives it.
  std::unique_ptr<QAbstractFileIconProvider> icons_;
  QFileSystemModel* model_;
  QTreeView* tree_;
  QPushButton* btnOk_;
  QPushButton* btnCancel_;
  QString startFolder_;
  bool revealing_ = false;  // keep the selection in view while the tree loads
  std::string selectedFolder_;
  std::optional<std::vector<qv::MountEntry>> mounts_;
};

// A folder as the folder fields show it: without the trailing "/".
QString FolderFieldText(const std::string& folder);

// Shows a folder in a read-only field from its beginning, the whole path as hint.
void SetFolderField(QLineEdit& field, const QString& folder);

// Browse for a folder field: shows the chooser modally and applies the
// choice to the settings key (see qv::ApplyBrowsedFolder); the field shows
// the folder in effect afterwards.
void BrowseForFolderSetting(TfmDirectory& chooser, const TGlobalObject& global, const char* key,
                            QLineEdit& field);

}  // namespace qv::ui
