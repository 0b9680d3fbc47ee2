/*
 * Shows the dialog's TWatermarkList in a list view without copying it. Counts and captions are
 * read straight from the list, while edits never touch it: they are forwarded as textEdited(row,
 * text) for the owner to apply. Because the model holds only a reference, the owner must call
 * Reset after adding, removing or reordering rows, and RowChanged after changing one. The delegate
 * paints each row as a kind icon plus an elided caption, and its line editor commits on every
 * keystroke.
 */
#include "editing/ui/WatermarkListModel.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

namespace qv::ui {
namespace {

// Selected rows get the kFocusedBack fill with a kFocusedFrame outline; all other rows get
// kRowBack.
const QColor kFocusedBack(0xB9, 0xCC, 0xEC);
const QColor kFocusedFrame(0x7A, 0x9F, 0xDA);
const QColor kRowBack(0xF6, 0xF6, 0xF8);
constexpr int kIconSize = 16;
// The icon sits at left+1 and is 16 wide, ending at 17, so the caption starts at 19, two pixels
// past the icon.
constexpr int kCaptionLeft = 19;

// A 16-pixel "T" for a text row, a small landscape for a picture row.
void PaintKindIcon(QPainter& p, const QRect& box, int kind) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // Any kind other than wkImage gets the "T".
  if (kind == wkImage) {
    p.setPen(QColor(0x44, 0x55, 0x77));
    p.setBrush(QColor(0xD8, 0xE8, 0xFF));
    p.drawRect(QRectF(box).adjusted(1.5, 2.5, -1.5, -2.5));
    QPainterPath hill;
    hill.moveTo(box.left() + 2, box.bottom() - 2);
    hill.lineTo(box.left() + 6, box.top() + 7);
    hill.lineTo(box.left() + 9, box.top() + 10);
    hill.lineTo(box.left() + 11, box.top() + 8);
    hill.lineTo(box.right() - 1, box.bottom() - 2);
    hill.closeSubpath();
    p.fillPath(hill, QColor(0x3C, 0x9A, 0x3C));
    p.setBrush(QColor(0xF0, 0xC0, 0x20));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(box.right() - 4.5, box.top() + 5.5), 1.8, 1.8);
  } else {
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(QColor(0x20, 0x40, 0x90));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("T"));
  }
  p.restore();
}

}  // namespace

TWatermarkListModel::TWatermarkListModel(TWatermarkList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {}

int TWatermarkListModel::rowCount(const QModelIndex& parent) const {
  // It is a flat list: a valid parent would mean child rows, and there are none.
  return parent.isValid() ? 0 : list_.Count();
}

QVariant TWatermarkListModel::data(const QModelIndex& index, int role) const {
  // An index past Count yields an empty value instead of reaching into the list.
  if (!index.isValid() || index.row() >= list_.Count()) return {};
  const TWmItemRec& r = list_.Row(index.row());
  // The tooltip carries the full caption, since the painted one may be elided.
  if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
    return QString::fromStdString(r.Caption());
  if (role == kKindRole) return r.Kind;
  return {};
}

Qt::ItemFlags TWatermarkListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractListModel::flags(index);
  // Only text rows are editable; picture rows never open an editor.
  if (index.isValid() && index.row() < list_.Count() && list_.Row(index.row()).Kind == wkText)
    f |= Qt::ItemIsEditable;
  return f;
}

bool TWatermarkListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.row() >= list_.Count()) return false;
  // The list is left as it is; returning true lets the view accept the edit while the owner writes
  // the text into the row.
  emit textEdited(index.row(), value.toString());
  return true;
}

void TWatermarkListModel::Reset() {
  // Nothing happens between begin and end because the owner has already changed the list; views
  // just drop and re-read every row.
  beginResetModel();
  endResetModel();
}

void TWatermarkListModel::RowChanged(int row) {
  const QModelIndex i = index(row);
  emit dataChanged(i, i);
}

void TWatermarkListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const QRect r = option.rect;
  const bool focused = option.state & QStyle::State_Selected;
  painter->save();
  painter->fillRect(r, focused ? kFocusedBack : kRowBack);
  if (focused) {
    painter->setPen(kFocusedFrame);
    painter->drawRect(r.adjusted(0, 0, -1, -1));
  }
  // The icon is centred vertically: a 24-pixel row puts its top at r.top() + 4.
  PaintKindIcon(*painter, QRect(r.left() + 1, r.top() + (r.height() - kIconSize) / 2, kIconSize, kIconSize),
                index.data(TWatermarkListModel::kKindRole).toInt());
  const QRect text = r.adjusted(kCaptionLeft, 0, -2, 0);
  painter->setPen(option.palette.color(QPalette::Text));
  painter->setFont(option.font);
  const QString caption =
      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width());
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
  painter->restore();
}

QSize TWatermarkListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Every row has the fixed height kRowHeight; only the width comes from the base delegate.
  return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
}

QWidget* TWatermarkListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex&) const {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QStringLiteral("edt1"));
  QFont f = edit->font();
  f.setPointSize(11);
  edit->setFont(f);
  edit->setFrame(false);
  connect(edit, &QLineEdit::textChanged, this,
          [this, edit] { emit const_cast<TWatermarkListDelegate*>(this)->commitData(edit); });
  return edit;
}

void TWatermarkListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                  const QModelIndex&) const {
  const int width = option.widget ? option.widget->width() : option.rect.width();
  // The editor starts at x 21 and spans the view's width minus 25: a 200-pixel view gives 175
  // pixels, 20 high.
  editor->setGeometry(21, option.rect.top() + 2, width - 25, 20);
}

void TWatermarkListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* edit = static_cast<QLineEdit*>(editor);
  // Only when the edit opens: every keystroke writes the row back.
  if (edit->text().isEmpty()) {
    // Blocking signals keeps the initial fill from firing textChanged and committing the unchanged
    // text.
    const QSignalBlocker quiet(edit);
    edit->setText(index.data(Qt::EditRole).toString());
  }
}

void TWatermarkListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                          const QModelIndex& index) const {
  model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}

}  // namespace qv::ui
