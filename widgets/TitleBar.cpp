/*
 * Builds the bar's row: the application icon, the title label, a stretch, then the minimise and
 * close buttons. A left-button drag on the bar moves the owning window. The press first asks the
 * platform to move the window. Only when that is refused does the bar track the pointer itself,
 * with dragging_ and dragOffset_ shared by the press, move and release handlers.
 */
#include "widgets/TitleBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>
#include <QWindow>

#include "widgets/Icons.h"

namespace qv::ui {

TTitleBar::TTitleBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("titleBar"));
  // Fixed height; the sheet's 32-pixel minimum for the two buttons fits inside it.
  setFixedHeight(34);
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("imgTitleIcon"));
  icon->setPixmap(DrawIcon(TIcon::App, 20));
  lblTitle_ = new QLabel(this);
  lblTitle_->setObjectName(QStringLiteral("lblTitle"));
  btnMinimize_ = new QToolButton(this);
  btnMinimize_->setObjectName(QStringLiteral("btnMinimize"));
  btnMinimize_->setIcon(MakeIcon(TIcon::Minimize, 16));
  btnMinimize_->setToolTip(tr("Minimize"));
  // NoFocus keeps a click on the bar's buttons from taking focus from the window's fields.
  btnMinimize_->setFocusPolicy(Qt::NoFocus);
  btnClose_ = new QToolButton(this);
  btnClose_->setObjectName(QStringLiteral("btnClose"));
  btnClose_->setIcon(MakeIcon(TIcon::Close, 16));
  btnClose_->setToolTip(tr("Close"));
  btnClose_->setFocusPolicy(Qt::NoFocus);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(icon);
  row->addWidget(lblTitle_);
  row->addStretch(1);
  row->addWidget(btnMinimize_);
  row->addWidget(btnClose_);

  // window() is the top-level widget, so both buttons act on the whole window, not on the bar.
  connect(btnMinimize_, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
  connect(btnClose_, &QToolButton::clicked, this, [this] { window()->close(); });
}

void TTitleBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // The window manager moves the window when it can; otherwise (no window
  // manager, or one that refuses) the bar follows the pointer itself.
  if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove()) return;
  dragging_ = true;
  // The offset between the pointer and the window's frame corner is kept, so the window follows
  // the pointer without jumping to it.
  dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void TTitleBar::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton))
    window()->move(event->globalPosition().toPoint() - dragOffset_);
}

void TTitleBar::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared on any button release, so a later move without a press does not drag.
  dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

void TTitleBar::paintEvent(QPaintEvent*) {
  // Lets the style sheet paint the background of this plain QWidget subclass.
  QStyleOption opt;
  opt.initFrom(this);
  QPainter p(this);
  style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

}  // namespace qv::ui
