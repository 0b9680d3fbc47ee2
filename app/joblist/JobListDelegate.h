// Draws the rows of the job list: white and light blue rows in turn, the
// selected row filled and framed (stronger while the list has the focus),
// the check box of column 0 as a black square with a 2-pixel line and a
// tick, and every cell's text on one line, vertically centred, aligned as
// its column and cut with an ellipsis when it does not fit. A click on the
// check box toggles it.
#pragma once

#include <QStyledItemDelegate>

namespace qv::ui {

inline constexpr int kJobRowHeight = 24;
inline constexpr int kJobCheckSize = 13;
inline constexpr int kJobCellPadding = 5;

class TJobListDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Where the check box of a row sits in its column-0 cell.
  static QRect CheckRect(const QRect& cell);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

}  // namespace qv::ui
