/*
 * Modal folder chooser built on a filesystem model that lists only folders and drives in a
 * single-column tree. showEvent clears the result and selects the start folder or, failing that,
 * the home folder. SelectFolder expands the parents and sets revealing_, so the model's load
 * signals keep re-centring the selection until a mouse press, wheel or key press on the tree
 * clears it. Ok refuses a folder that qv::IsCdRomFolder flags, otherwise stores the path and
 * accepts; Cancel and reject clear it. The free helpers show a folder in a read-only field and run
 * the chooser for a settings key.
 */
#include "app/ui/DirectoryDialog.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/core/GlobalObject.h"
#include "app/core/OutputFolders.h"
#include "widgets/Icons.h"
#include "widgets/MessageBoxes.h"

namespace qv::ui {
namespace {

// Folders in the program's own picture, so the tree looks the same on every desktop.
class TFolderIcons : public QAbstractFileIconProvider {
 public:
  // Every node gets the same folder icon, whatever its type or file.
  QIcon icon(IconType) const override { return folder_; }
  QIcon icon(const QFileInfo&) const override { return folder_; }

 private:
  QIcon folder_ = MakeIcon(TIcon::Folder, 16);
};

// cleanPath drops a trailing "/" and resolves "." and "..": "/home/u/x/../" becomes "/home/u",
// while "/" stays "/".
QString Normalized(const QString& folder) {
  return QDir::cleanPath(folder);
}

}  // namespace

TfmDirectory::TfmDirectory(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fmDirectory"));
  setWindowTitle(QStringLiteral("Browse"));
  setModal(true);
  auto* label = new QLabel(QStringLiteral("Please select an output directory:"), this);
  label->setObjectName(QStringLiteral("lblPrompt"));

  icons_ = std::make_unique<TFolderIcons>();
  model_ = new QFileSystemModel(this);
  model_->setIconProvider(icons_.get());
  // Only directories and drives are listed; NoDotAndDotDot keeps "." and ".." out of every folder.
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setReadOnly(true);
  model_->setRootPath(QStringLiteral("/"));

  tree_ = new QTreeView(this);
  tree_->setObjectName(QStringLiteral("tvFolders"));
  tree_->setModel(model_);
  // Only the name column stays visible; the model's other columns are hidden.
  for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
  tree_->setHeaderHidden(true);
  tree_->setAnimated(false);
  tree_->setUniformRowHeights(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);

  btnOk_ = new QPushButton(QStringLiteral("Ok"), this);
  btnOk_->setObjectName(QStringLiteral("btnOk"));
  btnOk_->setDefault(true);
  btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel_->setObjectName(QStringLiteral("btnCancel"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk_);
  buttons->addWidget(btnCancel_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(8);
  layout->addWidget(label);
  layout->addWidget(tree_, 1);
  layout->addLayout(buttons);

  connect(btnOk_, &QPushButton::clicked, this, &TfmDirectory::btnOkClick);
  connect(btnCancel_, &QPushButton::clicked, this, &TfmDirectory::btnCancelClick);
  // Ok follows the current index, so it is disabled while nothing is selected.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfmDirectory::UpdateOkButton);
  auto follow = [this] {
    // Queued with a zero timer so the scroll runs after the view has handled the model change that
    // triggered it.
    if (revealing_) QTimer::singleShot(0, this, &TfmDirectory::RevealCurrent);
  };
  connect(model_, &QFileSystemModel::directoryLoaded, this, follow);
  connect(model_, &QAbstractItemModel::rowsInserted, this, follow);
  connect(model_, &QAbstractItemModel::layoutChanged, this, follow);
  tree_->installEventFilter(this);
  // Both are watched: mouse and wheel events reach the viewport, key presses reach the tree
  // itself.
  tree_->viewport()->installEventFilter(this);
  UpdateOkButton();
}

TfmDirectory::~TfmDirectory() {
  // The model (and its background loader) goes before the icon provider it uses.
  delete model_;
}

bool TfmDirectory::SelectFolder(const QString& folder) {
  const QModelIndex index = model_->index(Normalized(folder));
  // The model returns an invalid index for a path it does not know, so a missing folder gives
  // false.
  if (!index.isValid() || !model_->isDir(index)) return false;
  // Every ancestor is expanded so the node can become visible.
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
  tree_->setCurrentIndex(index);
  // The folders load and sort in the background and push the selection
  // around as they arrive; it is kept in view until the user takes over.
  revealing_ = true;
  RevealCurrent();
  UpdateOkButton();
  return true;
}

void TfmDirectory::RevealCurrent() {
  if (tree_->currentIndex().isValid())
    tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
}

QString TfmDirectory::CurrentFolder() const {
  const QModelIndex index = tree_->currentIndex();
  return index.isValid() ? Normalized(model_->filePath(index)) : QString();
}

void TfmDirectory::showEvent(QShowEvent* event) {
  resize(322, 351);
  // A choice from an earlier showing never survives into this one.
  selectedFolder_.clear();
  // Falls back to the home folder when no start folder is set or it is not a folder in the model.
  if (startFolder_.isEmpty() || !SelectFolder(startFolder_)) SelectFolder(QDir::homePath());
  UpdateOkButton();
  QDialog::showEvent(event);
  // One more reveal after the dialog has been laid out and shown.
  QTimer::singleShot(0, this, &TfmDirectory::RevealCurrent);
}

bool TfmDirectory::eventFilter(QObject* watched, QEvent* event) {
  // The user takes over the tree.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
      revealing_ = false;
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

void TfmDirectory::UpdateOkButton() {
  // Every node of this tree is a plain folder; Ok only needs a selection.
  btnOk_->setEnabled(tree_->currentIndex().isValid());
}

void TfmDirectory::btnOkClick() {
  const QString folder = CurrentFolder();
  if (folder.isEmpty()) return;
  const std::string path = folder.toStdString();
  // The injected mount table is used when set; otherwise IsCdRomFolder works from the path alone.
  const bool onDisc = mounts_ ? qv::IsCdRomFolder(path, *mounts_) : qv::IsCdRomFolder(path);
  if (onDisc) {
    // The result stays empty and the dialog stays open after the message.
    selectedFolder_.clear();
    ShowMessageBox(this, {QString::fromLatin1(qv::kCdRomMessage), ApplicationTitle(),
                          QMessageBox::Information, QMessageBox::Ok});
    return;
  }
  selectedFolder_ = path;
  accept();
}

void TfmDirectory::btnCancelClick() {
  reject();
}

void TfmDirectory::reject() {
  selectedFolder_.clear();
  QDialog::reject();
}

QString FolderFieldText(const std::string& folder) {
  std::string text = folder;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return QString::fromStdString(text);
}

void SetFolderField(QLineEdit& field, const QString& folder) {
  field.setText(folder);
  // The cursor at 0 shows the start of a path longer than the field.
  field.setCursorPosition(0);
  field.setToolTip(folder);
}

void BrowseForFolderSetting(TfmDirectory& chooser, const TGlobalObject& global, const char* key,
                            QLineEdit& field) {
  chooser.SetStartFolder(field.text());
  // The result code is not used: the choice comes from SelectedFolder(), which is empty after
  // Cancel.
  chooser.exec();
  const std::optional<std::string> folder =
      qv::ApplyBrowsedFolder(global, key, chooser.SelectedFolder(), field.text().toStdString());
  // The field changes only when ApplyBrowsedFolder returns a folder.
  if (folder) SetFolderField(field, FolderFieldText(*folder));
}

}  // namespace qv::ui
