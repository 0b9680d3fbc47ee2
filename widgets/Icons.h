// Icons drawn by the program itself, so the windows need no picture files.
#pragma once

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace qv::ui {

enum class TIcon {
  App,
  Add,
  Remove,
  Clear,
  Edit,
  Settings,
  Start,
  Minimize,
  Close,
  Folder,
  FolderOpen,
  ArrowDown,
  Preference,
  Website,
  Help,
  Camera,
};

// Paints the icon into the square (0,0)-(100,100) of the painter's
// coordinates, on any paint device (the application icon's files are made
// with it at build time).
void PaintIcon(QPainter& painter, TIcon icon);
// The icon at a logical size in pixels (drawn sharp for the screen's pixel ratio).
QPixmap DrawIcon(TIcon icon, int size);
QIcon MakeIcon(TIcon icon, int size);

// The picture of a format group (by group code) in the grouped format list.
QPixmap GroupIcon(int groupCode, int size);
// The expand / collapse glyph of a group row: 0 collapsed, 1 expanded.
QPixmap GroupGlyph(int index, int size);

// The button pictures of the share services, by position: Facebook, Google,
// Twitter, Delicious, Digg, Stumbleupon, Reddit.
QPixmap ShareIcon(int index, int size);

}  // namespace qv::ui
