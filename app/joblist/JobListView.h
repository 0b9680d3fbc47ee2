// The job list's view: a report of rows drawn by TJobListDelegate, with a
// header while there are columns, and a picture while the list is empty.
// It turns the user's gestures into requests: files and folders dropped
// onto it, the Delete key, Space on the current row's check box, the right
// button and a double click.
#pragma once

#include <QPixmap>
#include <QStringList>
#include <QTreeView>

namespace qv::ui {

class TJobListView : public QTreeView {
  Q_OBJECT
 public:
  explicit TJobListView(QWidget* parent = nullptr);

  // Shows the model; its columns take their widths when they appear.
  void setModel(QAbstractItemModel* model) override;

 signals:
  void filesDropped(const QStringList& paths);
  void deletePressed();
  void menuRequested(const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ApplyColumns();

  QPixmap background_;  // the picture file of the empty list, when installed
};

}  // namespace qv::ui
