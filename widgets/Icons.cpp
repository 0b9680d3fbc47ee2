/*
 * Draws every icon of the program with QPainter at run time. Each drawing works in a 100-by-100
 * unit square. Canvas creates a transparent pixmap sized for the primary screen's pixel ratio and
 * scales its painter so those units cover the requested logical size. PaintIcon, GroupIcon,
 * GroupGlyph or ShareIcon then draws into it, and Finish ends the painter and returns the pixmap.
 * Small helpers draw the gradient disc, the white round pen, and the folder, gear, film and note
 * shapes that several icons share; some colours come from the constants in Style.h.
 */
#include "widgets/Icons.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "widgets/Style.h"

namespace qv::ui {
namespace {

// Returns 1 when there is no primary screen, and never less than 1, so a canvas is never smaller
// than its logical size.
qreal PixelRatio() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? std::max<qreal>(1.0, screen->devicePixelRatio()) : 1.0;
}

// A transparent pixmap of the logical size, with a painter in logical
// coordinates scaled to a 100-unit square.
struct Canvas {
  // The pixmap holds size times ratio device pixels; for example, size 20 at ratio 2 gives 40x40,
  // and setting the ratio makes Qt show it at 20 logical pixels.
  explicit Canvas(int size) : pixmap(QSize(size, size) * PixelRatio()) {
    pixmap.setDevicePixelRatio(PixelRatio());
    // Filled before painting because the contents of a new QPixmap are uninitialised.
    pixmap.fill(Qt::transparent);
    painter.begin(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scale is in logical units because the painter already applies the pixmap's device pixel
    // ratio; at size 20, the 100 units map to 20 logical pixels.
    painter.scale(size / 100.0, size / 100.0);
  }
  // The painter must end before the pixmap is handed out, so Finish is called once, after all
  // drawing.
  QPixmap Finish() {
    painter.end();
    return pixmap;
  }
  QPixmap pixmap;
  QPainter painter;
};

// fromRgba keeps the alpha byte of the 0xAARRGGBB constants.
QColor Rgb(QRgb c) {
  return QColor::fromRgba(c);
}

// The gradient spans the disc's 6..94 height. The outline is a 3-unit pen, 15% darker than the
// bottom colour.
void Disc(QPainter& p, const QColor& top, const QColor& bottom) {
  QLinearGradient g(0, 6, 0, 94);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setPen(QPen(bottom.darker(115), 3));
  p.setBrush(g);
  p.drawEllipse(QRectF(6, 6, 88, 88));
}

// The brush is cleared so that later shapes are outlined only, with round ends and joins.
void WhitePen(QPainter& p, qreal width) {
  QPen pen(Qt::white, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
}

// The back sheet with its tab is drawn first. The gradient front is then painted over its lower
// part: a slanted quadrilateral when open, a rounded rectangle when closed.
void DrawFolder(QPainter& p, bool open) {
  QPainterPath back;
  back.moveTo(8, 24);
  back.lineTo(38, 24);
  back.lineTo(46, 32);
  back.lineTo(92, 32);
  back.lineTo(92, 84);
  back.lineTo(8, 84);
  back.closeSubpath();
  p.setPen(QPen(QColor(0xC08A1E), 3));
  p.setBrush(QColor(0xF2BE4A));
  p.drawPath(back);
  QLinearGradient g(0, 40, 0, 84);
  g.setColorAt(0, QColor(0xFFD978));
  g.setColorAt(1, QColor(0xF5B83A));
  p.setBrush(g);
  if (open) {
    p.drawPolygon(QPolygonF({QPointF(18, 44), QPointF(98, 44), QPointF(88, 84), QPointF(8, 84)}));
  } else {
    p.drawRoundedRect(QRectF(8, 40, 84, 44), 4, 4);
  }
}

// Eight teeth are drawn by rotating the translated painter 45 degrees after each one. restore()
// drops that transform before the body and the white hub are drawn around the untransformed
// centre.
void DrawGear(QPainter& p, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.save();
  p.translate(50, 50);
  for (int i = 0; i < 8; ++i) {
    p.drawRoundedRect(QRectF(-9, -46, 18, 22), 3, 3);
    p.rotate(45);
  }
  p.restore();
  p.drawEllipse(QPointF(50, 50), 31, 31);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(50, 50), 12, 12);
}

// Five square holes run along the top and bottom edges, 15.5 units apart, with a white play
// triangle in the middle.
void DrawFilm(QPainter& p, const QColor& color) {
  p.setPen(QPen(color.darker(130), 3));
  p.setBrush(color);
  p.drawRoundedRect(QRectF(8, 18, 84, 64), 8, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  for (int i = 0; i < 5; ++i) {
    p.drawRect(QRectF(15 + i * 15.5, 23, 8, 8));
    p.drawRect(QRectF(15 + i * 15.5, 69, 8, 8));
  }
  p.drawPolygon(QPolygonF({QPointF(42, 38), QPointF(42, 62), QPointF(62, 50)}));
}

void DrawNote(QPainter& p, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QRectF(12, 62, 30, 24));
  p.drawEllipse(QRectF(56, 52, 30, 24));
  p.drawRect(QRectF(35, 16, 7, 58));
  p.drawRect(QRectF(79, 8, 7, 56));
  QPainterPath beam;
  beam.moveTo(35, 16);
  beam.lineTo(86, 6);
  beam.lineTo(86, 20);
  beam.lineTo(35, 30);
  beam.closeSubpath();
  p.drawPath(beam);
}

}  // namespace

// The cases change the painter's pen and brush (Help also changes the font) and do not restore
// them. A caller that reuses the painter afterwards must set its own.
void PaintIcon(QPainter& p, TIcon icon) {
  switch (icon) {
    case TIcon::App: {
      QLinearGradient g(0, 0, 0, 100);
      g.setColorAt(0, QColor(0x5A8CD6));
      g.setColorAt(1, Rgb(kAccentDark));
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      p.drawRoundedRect(QRectF(4, 4, 92, 92), 22, 22);
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(36, 26), QPointF(36, 74), QPointF(74, 50)}));
      p.setBrush(QColor(0xF5A623));
      p.drawEllipse(QRectF(66, 66, 20, 20));
      break;
    }
    case TIcon::Add:
      Disc(p, QColor(0x5CC06A), QColor(0x2F8F3E));
      WhitePen(p, 11);
      p.drawLine(QPointF(50, 28), QPointF(50, 72));
      p.drawLine(QPointF(28, 50), QPointF(72, 50));
      break;
    case TIcon::Remove:
      Disc(p, QColor(0xF0736A), QColor(0xC4362D));
      WhitePen(p, 11);
      p.drawLine(QPointF(28, 50), QPointF(72, 50));
      break;
    case TIcon::Clear: {
      const QColor body(0x5B6B80);
      p.setPen(Qt::NoPen);
      p.setBrush(body);
      p.drawRoundedRect(QRectF(14, 18, 72, 11), 3, 3);
      p.drawRoundedRect(QRectF(38, 8, 24, 12), 3, 3);
      QPainterPath bin;
      bin.moveTo(20, 34);
      bin.lineTo(80, 34);
      bin.lineTo(74, 94);
      bin.lineTo(26, 94);
      bin.closeSubpath();
      p.drawPath(bin);
      WhitePen(p, 5);
      for (qreal x : {38.0, 50.0, 62.0}) p.drawLine(QPointF(x, 44), QPointF(x, 84));
      break;
    }
    case TIcon::Edit: {
      // The pencil is drawn along a vertical axis through the origin and then turned 45 degrees
      // about the icon's centre. restore() undoes this case's transform, pen and brush.
      p.save();
      p.translate(50, 50);
      p.rotate(45);
      p.setPen(QPen(QColor(0x9A6A12), 3));
      p.setBrush(QColor(0xF5B83A));
      p.drawRect(QRectF(-11, -44, 22, 62));
      p.setBrush(QColor(0xE8707A));
      p.drawRoundedRect(QRectF(-11, -48, 22, 12), 3, 3);
      p.setBrush(QColor(0xF3DDB0));
      p.drawPolygon(QPolygonF({QPointF(-11, 18), QPointF(11, 18), QPointF(0, 44)}));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x333A44));
      p.drawPolygon(QPolygonF({QPointF(-4, 34), QPointF(4, 34), QPointF(0, 44)}));
      p.restore();
      break;
    }
    case TIcon::Settings:
      DrawGear(p, QColor(0x56677E));
      break;
    case TIcon::Preference:
      DrawGear(p, Rgb(kAccent));
      break;
    case TIcon::Start:
      Disc(p, QColor(0x5A8CD6), Rgb(kAccentDark));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(40, 28), QPointF(40, 72), QPointF(74, 50)}));
      break;
    // Minimize and Close are white strokes with no background, so they only show on a dark surface
    // such as the title bar's gradient.
    case TIcon::Minimize:
      WhitePen(p, 7);
      p.drawLine(QPointF(28, 62), QPointF(72, 62));
      break;
    case TIcon::Close:
      WhitePen(p, 7);
      p.drawLine(QPointF(30, 30), QPointF(70, 70));
      p.drawLine(QPointF(70, 30), QPointF(30, 70));
      break;
    case TIcon::Folder:
      DrawFolder(p, false);
      break;
    case TIcon::FolderOpen:
      DrawFolder(p, true);
      break;
    case TIcon::ArrowDown: {
      QPen pen(QColor(0x3A4A5E), 11);
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
      p.setPen(pen);
      p.drawPolyline(QPolygonF({QPointF(26, 40), QPointF(50, 64), QPointF(74, 40)}));
      break;
    }
    case TIcon::Website: {
      p.setPen(QPen(Rgb(kAccent), 7));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(10, 10, 80, 80));
      p.drawEllipse(QRectF(32, 10, 36, 80));
      p.drawLine(QPointF(10, 50), QPointF(90, 50));
      p.drawLine(QPointF(50, 10), QPointF(50, 90));
      break;
    }
    case TIcon::Camera: {
      // Body, viewfinder bump and lens.
      p.setPen(QPen(Rgb(kAccentDark), 5));
      p.setBrush(QColor(0x5A8CD6));
      p.drawRoundedRect(QRectF(8, 28, 84, 58), 10, 10);
      p.drawRect(QRectF(34, 16, 32, 14));
      p.setBrush(QColor(0xF4F8FC));
      p.drawEllipse(QRectF(32, 38, 36, 36));
      break;
    }
    case TIcon::Help: {
      Disc(p, QColor(0x5A8CD6), Rgb(kAccentDark));
      QFont f;
      f.setBold(true);
      // The pixel size is given in the 100-unit space, so the scaled painter keeps the glyph at
      // about two thirds of the icon at any size.
      f.setPixelSize(66);
      p.setFont(f);
      p.setPen(Qt::white);
      p.drawText(QRectF(0, 2, 100, 100), Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
  }
}

QPixmap DrawIcon(TIcon icon, int size) {
  Canvas c(size);
  PaintIcon(c.painter, icon);
  return c.Finish();
}

// The QIcon wraps a single pixmap drawn at size, so ask for the size it will be shown at.
QIcon MakeIcon(TIcon icon, int size) {
  return QIcon(DrawIcon(icon, size));
}

// Codes 0 and 1 give film strips in two colours. Any other code, negative ones included, gives the
// note.
QPixmap GroupIcon(int groupCode, int size) {
  Canvas c(size);
  switch (groupCode) {
    case 0:
      DrawFilm(c.painter, QColor(0x3D6DB5));
      break;
    case 1:
      DrawFilm(c.painter, QColor(0x2E9C8F));
      break;
    default:
      DrawNote(c.painter, QColor(0x8A55B8));
      break;
  }
  return c.Finish();
}

// Index 0 adds the vertical stroke and shows a plus; any other index leaves the minus alone.
QPixmap GroupGlyph(int index, int size) {
  Canvas c(size);
  QPainter& p = c.painter;
  p.setPen(QPen(Rgb(kSelectionFrame), 7));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(10, 10, 80, 80), 14, 14);
  QPen sign(QColor(0x2C538F), 10);
  sign.setCapStyle(Qt::FlatCap);
  p.setPen(sign);
  p.drawLine(QPointF(28, 50), QPointF(72, 50));
  if (index == 0) p.drawLine(QPointF(50, 28), QPointF(50, 72));
  return c.Finish();
}

QPixmap ShareIcon(int index, int size) {
  struct Look {
    QRgb color;
    const char* text;
  };
  static constexpr std::array<Look, 7> looks = {{{0xFF3B5998, "f"},
                                                 {0xFFDB4437, "G"},
                                                 {0xFF1DA1F2, "t"},
                                                 {0xFF3274D1, "d"},
                                                 {0xFF1A1A1A, "D"},
                                                 {0xFFEB4924, "su"},
                                                 {0xFFFF4500, "r"}}};
  // The index is clamped, so a value below 0 draws the first entry and a value above 6 draws the
  // last.
  const Look& look = looks[static_cast<size_t>(std::clamp(index, 0, 6))];
  Canvas c(size);
  QPainter& p = c.painter;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(look.color));
  p.drawRoundedRect(QRectF(4, 4, 92, 92), 20, 20);
  QFont f;
  f.setBold(true);
  // Labels longer than one character get a smaller font so they fit the square.
  f.setPixelSize(std::strlen(look.text) > 1 ? 48 : 64);
  p.setFont(f);
  p.setPen(Qt::white);
  // The text box is 96 units tall, which raises the glyph slightly above the square's centre.
  p.drawText(QRectF(0, 0, 100, 96), Qt::AlignCenter, QString::fromLatin1(look.text));
  return c.Finish();
}

}  // namespace qv::ui
