/*
 * Draws the grouped format list and turns mouse and key input into row signals. TFormatField owns
 * the list as a floating child of its window and shows it on field or arrow clicks. It places the
 * list above or below the field and answers row presses. A press on a group toggles it in the
 * TFormatList model and refills the list. A press on an entry picks it: the pick is stored in the
 * settings file at once, or kept as a pending code and name. An application-wide event filter
 * hides the list on outside left presses and swallows the second click of a double click that
 * picked an entry.
 */
#include "presets/ui/FormatListBox.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>

#include "settings/SettingsKeys.h"
#include "widgets/Icons.h"
#include "widgets/Style.h"

namespace qv::ui {
namespace {

// Item data roles that carry each TFormatRow's fields from SetRows to the delegate and to the key
// handling.
constexpr int kIsGroupRole = Qt::UserRole;
constexpr int kCollapsedRole = Qt::UserRole + 1;
constexpr int kCodeRole = Qt::UserRole + 2;

// Rows: selected ones on the selection colour with a frame, the others on
// the row colour; a group shows its expand glyph (1 pixel in), its picture
// (20 pixels in) and its caption in bold (45 pixels in); an entry its
// caption in navy (25 pixels in).
class TFormatRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    const QRect r = opt.rect;
    p->save();
    if (opt.state & QStyle::State_Selected) {
      p->fillRect(r, QColor(kSelectionFill));
      p->setPen(QColor(kSelectionFrame));
      p->drawRect(r.adjusted(0, 0, -1, -1));
    } else {
      p->fillRect(r, QColor(kRowBack));
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    QFont font = opt.font;
    int textLeft = 25;
    if (index.data(kIsGroupRole).toBool()) {
      // A collapsed group draws glyph 0 and an expanded one draws glyph 1.
      const int glyph = index.data(kCollapsedRole).toBool() ? 0 : 1;
      constexpr int kPicture = 16;
      // Centres the 16-pixel pictures vertically: in a 20-pixel row they start 2 pixels below the
      // row's top.
      const int top = r.top() + (r.height() - kPicture) / 2;
      p->drawPixmap(r.left() + 1, top, GroupGlyph(glyph, kPicture));
      p->drawPixmap(r.left() + 20, top, GroupIcon(index.data(kCodeRole).toInt(), kPicture));
      font.setBold(true);
      textLeft = 45;
      p->setPen(QColor(0xFF1F2B3A));
    } else {
      p->setPen(QColor(kEntryText));
    }
    p->setFont(font);
    const QRect textRect = r.adjusted(textLeft, 0, -4, 0);
    p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
    p->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    // Every row is kFormatRowHeight tall, whatever the font, which fits setUniformItemSizes.
    return {QStyledItemDelegate::sizeHint(opt, index).width(), kFormatRowHeight};
  }
};

}  // namespace

TFormatListBox::TFormatListBox(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("formatList"));
  // The delegate is parented to the list, so it is deleted with it.
  setItemDelegate(new TFormatRowDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Mouse tracking delivers moves with no button held, so mouseMoveEvent can keep the row under
  // the pointer current.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void TFormatListBox::SetRows(const TFormatList& model) {
  // clear() also drops the current row; callers such as Refill set it again afterwards.
  clear();
  for (int i = 0; i < static_cast<int>(model.Rows().size()); ++i) {
    const TFormatRow& row = model.Rows()[static_cast<size_t>(i)];
    // Items are appended in model order, so list row i is model row i; PressRow and Refill rely on
    // this to index model_.Rows().
    auto* item = new QListWidgetItem(QString::fromStdString(model.Caption(i)), this);
    item->setData(kIsGroupRole, row.IsGroup);
    item->setData(kCollapsedRole, row.Collapsed);
    item->setData(kCodeRole, row.Code);
  }
}

bool TFormatListBox::IsGroupRow(int row) const {
  const QListWidgetItem* it = item(row);
  return it && it->data(kIsGroupRole).toBool();
}

void TFormatListBox::mousePressEvent(QMouseEvent* event) {
  // Only left presses count, and the base class never sees a press. Selection follows the pointer
  // instead, and the field decides what a press means.
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  // Below the last row the index is invalid and -1 is sent; PressRow then only re-places the list.
  emit rowPressed(index.isValid() ? index.row() : -1, pos.x() - visualRect(index).left());
}

void TFormatListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  emit rowDoubleClicked(index.isValid() ? index.row() : -1, pos.x() - visualRect(index).left());
}

void TFormatListBox::mouseMoveEvent(QMouseEvent* event) {
  // The row under the pointer is the selected one.
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && index.row() != currentRow()) setCurrentRow(index.row());
}

// An empty release handler keeps QListWidget from acting on button releases.
void TFormatListBox::mouseReleaseEvent(QMouseEvent*) {}

void TFormatListBox::keyPressEvent(QKeyEvent* event) {
  const int row = currentRow();
  switch (event->key()) {
    case Qt::Key_Escape:
      // Connected to TFormatField::HideList.
      emit closeRequested();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Reaches PressRow as a double click, so it picks an entry or toggles a group whatever the x
      // position.
      if (row >= 0) emit rowActivated(row);
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Left activates when Collapsed is false, that is on an expanded group; Right activates on a
      // collapsed one. Either key is consumed in every other case.
      if (IsGroupRow(row) && item(row)->data(kCollapsedRole).toBool() == (event->key() == Qt::Key_Right))
        emit rowActivated(row);
      return;
    default:
      // Other keys, such as Up, Down and the page keys, move the current row as in a plain list.
      QListWidget::keyPressEvent(event);
  }
}

TFormatEdit::TFormatEdit(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("edtFormat"));
  setReadOnly(true);
  setFocusPolicy(Qt::NoFocus);  // never shows a text cursor
  setCursor(Qt::ArrowCursor);
  setTextMargins(4, 2, 4, 0);
}

void TFormatEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit clicked();
}
void TFormatEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClicked();
}
// No text selection by dragging.
void TFormatEdit::mouseMoveEvent(QMouseEvent*) {}
void TFormatEdit::mouseReleaseEvent(QMouseEvent*) {}

TFormatField::TFormatField(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("formatField"));
  edit_ = new TFormatEdit(this);
  arrow_ = new QToolButton(this);
  arrow_->setObjectName(QStringLiteral("btnFormatArrow"));
  arrow_->setIcon(MakeIcon(TIcon::ArrowDown, 12));
  arrow_->setFocusPolicy(Qt::NoFocus);
  arrow_->setFixedWidth(26);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(edit_, 1);
  row->addWidget(arrow_);
  setFixedHeight(26);
  edit_->setFixedHeight(26);
  arrow_->setFixedHeight(26);

  connect(edit_, &TFormatEdit::clicked, this, &TFormatField::FieldClick);
  connect(edit_, &TFormatEdit::doubleClicked, this, &TFormatField::FieldDoubleClick);
  connect(arrow_, &QToolButton::clicked, this, &TFormatField::ArrowClick);
  // The filter sees events for every object in the application, so it can catch presses outside
  // this field. The destructor removes it.
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Switching to another application hides the floating list.
    if (state != Qt::ApplicationActive) HideList();
  });
}

TFormatField::~TFormatField() {
  qApp->removeEventFilter(this);
  // The list's parent is the window, not this field, so it is not deleted with the field. QPointer
  // turns null if the window deleted it first, and deleting null does nothing.
  delete list_.data();
}

void TFormatField::SetSettingsFile(std::string path) {
  settingsFile_ = std::move(path);
}

void TFormatField::EnsureList() {
  QWidget* host = window();
  // The list lives on the field's top-level window so it can float over other widgets beyond the
  // field's bounds. If the field has moved to another window, the list is reparented there.
  if (list_ && list_->parentWidget() == host) return;
  if (!list_) {
    list_ = new TFormatListBox(host);
    // Signals are connected only once, when the list is created, so reparenting never connects
    // them twice.
    connect(list_, &TFormatListBox::rowPressed, this, [this](int row, int x) { PressRow(row, x); });
    connect(list_, &TFormatListBox::rowDoubleClicked, this,
            [this](int row, int x) { PressRow(row, x, true); });
    connect(list_, &TFormatListBox::rowActivated, this, [this](int row) { PressRow(row, 0, true); });
    connect(list_, &TFormatListBox::closeRequested, this, &TFormatField::HideList);
  } else {
    list_->setParent(host);
  }
  // Only ShowList shows the list.
  list_->hide();
}

void TFormatField::BuildFormatList() {
  EnsureList();
  list_->hide();
  // Dropping the pending pick makes CurrentFormatName read FormatName from the settings file
  // again.
  pendingCode_.reset();
  pendingName_.clear();
  // Rows and group states come from a fresh read of the settings file.
  model_.Build(qv::IniFile(settingsFile_));
  Refill(model_.SelectedRow());
  PlaceInitially();
  edit_->setText(QString::fromStdString(model_.FieldText()));
}

bool TFormatField::SaveGroupStates() {
  qv::IniFile settings(settingsFile_);
  // Returns the model's result; the dialog's StoreChoices chains it with its own writes.
  return model_.SaveGroupStates(settings);
}

std::string TFormatField::CurrentFormatName() const {
  // A pick not yet stored takes precedence over the FormatName in the file.
  if (pendingCode_) return pendingName_;
  return qv::IniFile(settingsFile_)
      .ReadString(qv::settings::kSection, qv::settings::kFormatName, qv::settings::kDefaultFormatName);
}

bool TFormatField::IsListVisible() const {
  return list_ && list_->isVisible();
}

void TFormatField::HideList() {
  if (list_) list_->hide();
}

void TFormatField::FieldClick() {
  if (IsListVisible()) return HideList();
  ShowList(true);
}

void TFormatField::ArrowClick() {
  if (IsListVisible()) return HideList();
  const std::string name = CurrentFormatName();
  // The field text is reset to the current name before the list opens. Unlike a field click, the
  // pointer is not moved.
  model_.SetFieldText(name);
  edit_->setText(QString::fromStdString(name));
  ShowList(false);
}

void TFormatField::FieldDoubleClick() {
  // The first click of a double click has already toggled the list; the
  // double click leaves it open either way.
  const std::string name = CurrentFormatName();
  model_.SetFieldText(name);
  edit_->setText(QString::fromStdString(name));
  if (!IsListVisible()) ShowList(false);
}

void TFormatField::ShowList(bool movePointer) {
  EnsureList();
  // -1 when no row carries the current name; the list then opens with nothing selected.
  const int row = model_.FindCaption(CurrentFormatName());
  list_->setCurrentRow(row);
  if (row < 0) list_->clearSelection();
  PlaceList();
  list_->show();
  list_->raise();
  if (movePointer && row >= 0) {
    QListWidgetItem* item = list_->item(row);
    list_->scrollToItem(item);
    // The pointer moves to the centre of the current row. Because the row under the pointer
    // becomes current, the selection stays on it.
    QCursor::setPos(list_->viewport()->mapToGlobal(list_->visualItemRect(item).center()));
  }
  // The list takes the focus so its keyPressEvent receives Escape, Return and the arrow keys.
  list_->setFocus(Qt::PopupFocusReason);
}

void TFormatField::Refill(int currentRow) {
  EnsureList();
  // SetRows clears and refills the list, and setCurrentRow may scroll. Saving the scroll position
  // and restoring it afterwards keeps the view still when a group is toggled.
  const int scroll = list_->verticalScrollBar() ? list_->verticalScrollBar()->value() : 0;
  list_->SetRows(model_);
  list_->setCurrentRow(currentRow);
  if (currentRow < 0) list_->clearSelection();
  list_->verticalScrollBar()->setValue(scroll);
}

void TFormatField::PlaceList() {
  const int rows = static_cast<int>(model_.Rows().size());
  int height = FormatListHeight(rows);
  const QPoint fieldTop = mapTo(window(), QPoint(0, 0));
  const int above = fieldTop.y();
  const int belowTop = fieldTop.y() + this->height();
  const int below = window()->height() - belowTop;
  // By default the list's bottom meets the field's top: a field at y 200 and a list height of 150
  // give top 50.
  int top = above - height;
  // Example: field at y 300 with height 26 in a 370-pixel window gives above 300 and below 44. A
  // height of 400 fits neither side, and below is smaller than above, so the list becomes 300
  // pixels tall at top 0 and scrolls.
  if (height > above) {
    // Without room above the field the list drops below it instead, and
    // where neither side has room it takes the larger one and scrolls.
    if (height <= below || below >= above) {
      height = std::min(height, below);
      top = belowTop;
    } else {
      height = above;
      top = 0;
    }
  }
  list_->setGeometry(fieldTop.x(), top, width(), height);
}

void TFormatField::PlaceInitially() {
  const int rows = static_cast<int>(model_.Rows().size());
  const int height = FormatListInitialHeight(rows, kFormatRowHeight);
  const QPoint fieldTop = mapTo(window(), QPoint(0, 0));
  list_->setGeometry(fieldTop.x(), fieldTop.y() - height + 412, width(), height);
}

void TFormatField::PressRow(int row, int x, bool byDoubleClick) {
  // Entries are picked wherever they are pressed. A group toggles only with a double click or a
  // press within the first kGroupToggleWidth pixels, the glyph area.
  if (row >= 0 && row < static_cast<int>(model_.Rows().size())) {
    const TFormatRow& r = model_.Rows()[static_cast<size_t>(row)];
    if (r.IsFormat) return SelectEntry(row);
    if (r.IsGroup && (byDoubleClick || x < kGroupToggleWidth)) {
      model_.Toggle(row);
      // Refill keeps the toggled group as the current row.
      Refill(row);
    }
  }
  // Toggling changes the row count, so the list's height and position are computed again; an entry
  // pick returns earlier because the list is then hidden.
  PlaceList();
}

void TFormatField::SelectEntry(int row) {
  const int code = model_.Rows()[static_cast<size_t>(row)].Code;
  // With storeOnPick_, SelectFormat writes the pick into the settings file. Otherwise the model
  // only marks it, and the code and caption wait in pendingCode_ and pendingName_ for the owner to
  // store them.
  if (storeOnPick_) {
    qv::IniFile settings(settingsFile_);
    SelectFormat(model_, row, settings);
  } else {
    model_.Pick(row);
    pendingCode_ = code;
    pendingName_ = model_.FieldText();
  }
  const QString caption = QString::fromStdString(model_.FieldText());
  edit_->setText(caption);
  HideList();
  // Timestamp read by eventFilter to swallow the second click of a double click.
  pickedAt_.start();
  // Emitted after the list is hidden; the settings dialog reloads its boxes from this signal.
  emit formatSelected(code, caption);
}

bool TFormatField::eventFilter(QObject* watched, QEvent* event) {
  // The second click of a double click on an entry would reach whatever lies
  // under the list once the first click has picked the entry and hidden it.
  if (event->type() == QEvent::MouseButtonDblClick && pickedAt_.isValid() &&
      pickedAt_.elapsed() <= QApplication::doubleClickInterval()) {
    // Invalidating the timer means at most one double-click event is swallowed per pick; returning
    // true drops that event.
    pickedAt_.invalidate();
    return true;
  }
  // A left press anywhere but on the list, its field or its arrow hides the list.
  if (event->type() == QEvent::MouseButtonPress && IsListVisible() &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // list_ is not null here because IsListVisible returned true. isAncestorOf covers the list's
    // viewport and scroll bar. Presses on the field and the arrow are left to their own handlers,
    // which toggle the list themselves.
    if (auto* w = qobject_cast<QWidget*>(watched);
        w && w != edit_ && w != arrow_ && w != list_ && !list_->isAncestorOf(w))
      HideList();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv::ui
