/*
 * Creates buttons owned by parent and returns them for the caller to place in a layout. Each
 * button gets an object name that the style sheet's #id rules can match. The tool-button variants
 * are flat (auto-raised) and show a drawn icon or a style icon.
 */
#include "widgets/Buttons.h"

#include <QPushButton>
#include <QToolButton>

namespace qv::ui {

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  // The name is read as Latin-1, so it should be a plain ASCII id.
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QToolButton* PlayerButton(QWidget* parent, const char* name, TIcon icon, const QString& hint, int iconSize) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(MakeIcon(icon, iconSize));
  b->setIconSize(QSize(iconSize, iconSize));
  b->setToolTip(hint);
  // NoFocus stops a click on a player button from taking the keyboard focus from the dialog's
  // fields.
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRaise(true);
  return b;
}

QToolButton* StandardIconButton(QWidget* parent, const char* name, const QString& tip,
                                QStyle::StandardPixmap icon) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(tip);
  // The icon comes from parent's style, so this factory needs a non-null parent.
  b->setIcon(parent->style()->standardIcon(icon));
  b->setAutoRaise(true);
  return b;
}

}  // namespace qv::ui
