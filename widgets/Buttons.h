#pragma once

#include <QString>
#include <QStyle>

#include "widgets/Icons.h"

class QPushButton;
class QToolButton;
class QWidget;

namespace qv::ui {

// A push button with its caption and object name.
QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text);

// A flat player button (Play, Pause, Stop...) with one of our drawn icons at
// iconSize pixels; it never takes the keyboard focus from the dialog.
QToolButton* PlayerButton(QWidget* parent, const char* name, TIcon icon, const QString& hint, int iconSize);

// A flat button showing one of the style's standard icons.
QToolButton* StandardIconButton(QWidget* parent, const char* name, const QString& tip,
                                QStyle::StandardPixmap icon);

}  // namespace qv::ui
