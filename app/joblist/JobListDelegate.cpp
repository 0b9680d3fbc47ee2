/*
 * Paints every cell of the job list by hand and turns left clicks on the column-0 check box into
 * setData calls on the model. paint fills the row background and draws the selection frame piece
 * by piece. It then draws the check box when the model gives a CheckStateRole value, and last the
 * elided text. sizeHint adds the same padding and box width to the text width, and CheckRect is
 * shared by painting and hit testing, so the box drawn is the box clicked.
 */
#include "app/joblist/JobListDelegate.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

#include "app/joblist/JobListModel.h"
#include "widgets/Style.h"

namespace qv::ui {

QRect TJobListDelegate::CheckRect(const QRect& cell) {
  // In a 24-pixel row the box top is (24-13)/2 = 5, so the 13-pixel box covers pixels 5 to 17
  // vertically and starts 5 px from the cell's left edge.
  return {cell.left() + kJobCellPadding, cell.top() + (cell.height() - kJobCheckSize) / 2, kJobCheckSize,
          kJobCheckSize};
}

void TJobListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QRect cell = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  // Focus is read from the view widget rather than the cell, so the whole selection switches to
  // the inactive colours when another widget has the focus.
  const bool focused = option.widget && option.widget->hasFocus();
  painter->save();

  QColor back = index.row() % 2 == 0 ? QColor(Qt::white) : QColor(kJobRowAlternate);
  if (selected) back = QColor(focused ? kSelectionFill : kSelectionFillInactive);
  painter->fillRect(cell, back);
  if (selected) {
    // One frame around the whole row: top and bottom on every cell, the
    // sides on the first and last column.
    painter->setPen(QColor(focused ? kSelectionFrame : kSelectionFrameInactive));
    // The last column is taken from the model, so the right side of the frame follows the actual
    // column count.
    const int last = index.model()->columnCount(index.parent()) - 1;
    painter->drawLine(cell.topLeft(), cell.topRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    if (index.column() == 0) painter->drawLine(cell.topLeft(), cell.bottomLeft());
    if (index.column() == last) painter->drawLine(cell.topRight(), cell.bottomRight());
  }

  QRect textRect = cell.adjusted(kJobCellPadding, 0, -kJobCellPadding, 0);
  const QVariant check = index.data(Qt::CheckStateRole);
  if (check.isValid()) {
    const QRect box = CheckRect(cell);
    // Antialiasing is off while the square is drawn and turned on only for the tick.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(box, Qt::white);
    QPen pen(Qt::black, 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // A 2-pixel line inside the box's square.
    painter->drawRect(QRectF(box).adjusted(1, 1, -1, -1));
    if (check.value<Qt::CheckState>() == Qt::Checked) {
      painter->setRenderHint(QPainter::Antialiasing, true);
      const QPointF tick[] = {{box.left() + 3.0, box.top() + 6.5},
                              {box.left() + 5.5, box.top() + 9.0},
                              {box.left() + 10.0, box.top() + 3.5}};
      painter->drawPolyline(tick, 3);
    }
    // The text starts after the box: for a cell at x 0 the box's right edge is 17, so the text
    // begins at 17+1+5 = 23.
    textRect.setLeft(box.right() + 1 + kJobCellPadding);
  }

  const QString text = index.data(Qt::DisplayRole).toString();
  if (!text.isEmpty() && textRect.width() > 0) {
    const QVariant align = index.data(Qt::TextAlignmentRole);
    // Only the horizontal part of the model's alignment is kept; vertical centring and a single
    // line are always added.
    const Qt::Alignment horizontal =
        (align.isValid() ? align.value<Qt::Alignment>() : Qt::Alignment(Qt::AlignLeft)) &
        Qt::AlignHorizontal_Mask;
    painter->setFont(option.font);
    painter->setPen(QColor(kListText));
    // Paths and file names keep their ends (name, extension) visible: the
    // cut goes in the middle.
    const Qt::TextElideMode mode =
        index.column() == jcSource || index.column() == jcDestination ? Qt::ElideMiddle : Qt::ElideRight;
    const QString shown = option.fontMetrics.elidedText(text, mode, textRect.width());
    painter->drawText(textRect, static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), shown);
  }
  painter->restore();
}

QSize TJobListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QString text = index.data(Qt::DisplayRole).toString();
  const int width = option.fontMetrics.horizontalAdvance(text) + 2 * kJobCellPadding +
                    (index.data(Qt::CheckStateRole).isValid() ? kJobCheckSize + kJobCellPadding : 0);
  return {width, std::max(kJobRowHeight, option.fontMetrics.height() + 8)};
}

bool TJobListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Cells that are not flagged checkable, or that carry no check state, return false and leave the
  // event to default handling.
  if (!(index.flags() & Qt::ItemIsUserCheckable)) return false;
  const QVariant check = index.data(Qt::CheckStateRole);
  if (!check.isValid()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !CheckRect(option.rect).contains(mouse->position().toPoint()))
        return false;
      // The press and a double click only end here, so a click on the box
      // toggles once and never plays the row.
      if (event->type() != QEvent::MouseButtonRelease) return true;
      break;
    }
    default:
      return false;
  }
  // The release on the box flips the state read before the click and hands it to the model.
  const bool checked = check.value<Qt::CheckState>() == Qt::Checked;
  return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace qv::ui
