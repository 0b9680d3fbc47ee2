/*
 * A tree view that shows the job model as read-only, single-selection rows drawn by
 * TJobListDelegate, with its header hidden while the model has no columns. When the model has no
 * rows, it paints a white area with a skin picture or a drawn picture instead of the rows. Column
 * widths are set again whenever the model's columns are inserted, removed or reset. Drops of local
 * files, the Delete key and the context menu become signals, and Space toggles the current row's
 * check box through the model.
 */
#include "app/joblist/JobListView.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>

#include "app/core/Folders.h"
#include "app/joblist/EmptyListPicture.h"
#include "app/joblist/JobListDelegate.h"
#include "app/joblist/JobListModel.h"

namespace qv::ui {
namespace {

// Collects the local file paths of the URLs in the drag data. The result is empty for null data,
// data without URLs, or URLs that are all remote, and each drag handler takes an empty result as a
// refusal.
QStringList LocalPaths(const QMimeData* mime) {
  QStringList paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
  return paths;
}

}  // namespace

TJobListView::TJobListView(QWidget* parent) : QTreeView(parent) {
  setObjectName(QStringLiteral("lvFiles"));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  // The selected row is framed by the delegate; no focus rectangle over it.
  setAllColumnsShowFocus(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The view is the delegate's parent, so the delegate is destroyed with the view.
  setItemDelegate(new TJobListDelegate(this));
  setAcceptDrops(true);
  // Rows can only be dropped onto, never dragged out. No indicator is drawn because a drop is not
  // placed between rows; its paths are handed on as a signal.
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(false);
  setHeaderHidden(true);
  header()->setObjectName(QStringLiteral("lvFilesHeader"));
  header()->setStretchLastSection(true);
  header()->setSectionsMovable(false);
  header()->setHighlightSections(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  // The picture is looked for in the executable's folder; when it is missing, background_ stays
  // null and paintEvent draws PaintEmptyListPicture instead.
  const QString picture = QString::fromStdString(qv::ExecutableFolder()) + QStringLiteral("skin/lvBack.bmp");
  if (QFileInfo::exists(picture)) background_.load(picture);
}

void TJobListView::setModel(QAbstractItemModel* model) {
  // Cuts every connection from the previous model to this view, so that model's column changes no
  // longer resize this header.
  if (QAbstractItemModel* old = this->model()) disconnect(old, nullptr, this, nullptr);
  QTreeView::setModel(model);
  if (!model) return;
  connect(model, &QAbstractItemModel::columnsInserted, this, &TJobListView::ApplyColumns);
  connect(model, &QAbstractItemModel::columnsRemoved, this, &TJobListView::ApplyColumns);
  connect(model, &QAbstractItemModel::modelReset, this, &TJobListView::ApplyColumns);
  // Applied at once for the columns the new model already has.
  ApplyColumns();
}

void TJobListView::ApplyColumns() {
  // Report layout while there are columns, a plain area with the picture
  // while there are none.
  const int columns = model() ? model()->columnCount() : 0;
  setHeaderHidden(columns == 0);
  if (columns == 0) {
    viewport()->update();
    return;
  }
  // The set widths, or the caption's when it needs more (the header's own
  // font and padding); the source column takes the room that is left, so
  // the columns fill the list without a horizontal scroll bar.
  const QFontMetrics metrics(header()->font());
  int others = 0;
  // Columns from 1 up to both the model's count and kJobColumnCount take their widths from
  // JobColumns(); columns beyond kJobColumnCount keep the header's own width.
  for (int c = 1; c < columns && c < kJobColumnCount; ++c) {
    const TJobColumnInfo& info = JobColumns()[static_cast<size_t>(c)];
    // Example: a set width of 60 with a caption measuring 70 pixels gives 70 + 16 = 86.
    const int width = std::max(info.width, metrics.horizontalAdvance(QLatin1String(info.caption)) + 16);
    header()->resizeSection(c, width);
    others += width;
  }
  const int room = viewport()->width() - others;
  // Example: a 600-pixel viewport with 350 pixels of other columns leaves 250 for the source
  // column; with 40 left it gets 100, so a scroll bar appears. While the view is hidden, or when
  // nothing is left, the column takes its set width from the table.
  header()->resizeSection(jcSource,
                          isVisible() && room > 0 ? std::max(100, room) : JobColumns()[jcSource].width);
  viewport()->update();
}

void TJobListView::paintEvent(QPaintEvent* event) {
  // With rows present the base class paints normally; with no rows the picture is shown, even
  // while the header is visible.
  if (model() && model()->rowCount() > 0) {
    QTreeView::paintEvent(event);
    return;
  }
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), Qt::white);
  // Drawn at the top-left corner at its own size, without scaling.
  if (!background_.isNull())
    painter.drawPixmap(0, 0, background_);
  else
    PaintEmptyListPicture(painter, viewport()->rect());
}

void TJobListView::keyPressEvent(QKeyEvent* event) {
  // Only an unmodified Delete is handled. The owner decides what to remove; the view takes out no
  // rows itself.
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    emit deletePressed();
    event->accept();
    return;
  }
  // Space toggles the check box in the jcSource column of the current row, whichever column is
  // current. Any state other than Checked, including partly checked, becomes Checked, and the
  // model's setData decides whether the change holds.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
    const QModelIndex box = model()->index(currentIndex().row(), jcSource);
    const bool checked = box.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    model()->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void TJobListView::contextMenuEvent(QContextMenuEvent* event) {
  // No menu is built here; the global position lets the receiver open its menu at the pointer.
  emit menuRequested(event->globalPos());
  event->accept();
}

void TJobListView::dragEnterEvent(QDragEnterEvent* event) {
  if (LocalPaths(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

// Same test as on enter; the base class's drag-move handling is not called.
void TJobListView::dragMoveEvent(QDragMoveEvent* event) {
  if (LocalPaths(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void TJobListView::dropEvent(QDropEvent* event) {
  const QStringList paths = LocalPaths(event->mimeData());
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  // The base class's drop handling is not called, so the model never receives the drop itself;
  // only the path list goes out.
  event->acceptProposedAction();
  emit filesDropped(paths);
}

}  // namespace qv::ui
