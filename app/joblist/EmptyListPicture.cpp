/*
 * Paints the empty job list's picture straight onto the caller's painter. It draws a dashed drop
 * zone inset from the area, then a film frame centred a little above the middle, with six sprocket
 * holes along each long edge and a white window. An arrow points down into the frame, and two
 * centred lines of text sit under it. The painter's state is saved on entry and restored at the
 * end, so the caller's pen, brush, font and hints come back unchanged.
 */
#include "app/joblist/EmptyListPicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QRect>

#include "widgets/Style.h"

namespace qv::ui {

void PaintEmptyListPicture(QPainter& painter, const QRect& area) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);

  // A dashed drop zone inside the list.
  const QRectF zone = QRectF(area).adjusted(14.5, 14.5, -14.5, -14.5);
  // The zone is the area minus 14.5 on every side, drawn only when more than 40 pixels remain each
  // way: a list 100 pixels wide gives a zone 71 wide, one 60 wide gives none.
  if (zone.width() > 40 && zone.height() > 40) {
    QPen dash(QColor(kPanelBorder), 1.5, Qt::DashLine);
    dash.setDashPattern({5, 4});
    painter.setPen(dash);
    painter.setBrush(QColor(0xFFFAFBFD));
    painter.drawRoundedRect(zone, 8, 8);
  }

  // A film frame with its sprocket holes, and an arrow dropping into it.
  const QPointF c(area.center().x() + 0.5, area.center().y() - 28.0);
  const QRectF film(c.x() - 46, c.y() - 20, 92, 62);
  painter.setPen(QPen(QColor(kAccent), 2));
  painter.setBrush(QColor(0xFFE3EBF7));
  painter.drawRoundedRect(film, 6, 6);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(kAccent));
  // Holes start 9 px in and step 13.5 px, so the sixth starts at 76.5 and ends at 83.5, inside the
  // 92-wide frame; one row sits 5 px below the top, the other 11 px above the bottom.
  for (int i = 0; i < 6; ++i) {
    const double x = film.left() + 9 + i * 13.5;
    painter.drawRoundedRect(QRectF(x, film.top() + 5, 7, 6), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(x, film.bottom() - 11, 7, 6), 1.5, 1.5);
  }
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(film.left() + 8, film.top() + 15, film.width() - 16, film.height() - 30), 3,
                          3);

  QPainterPath arrow;
  // The tip lands at top+40, which is film.top()+14, so the arrow overlaps the frame's top edge
  // but stops one pixel above the white window that starts at film.top()+15.
  const double ax = c.x(), top = film.top() - 26;
  arrow.moveTo(ax - 6, top);
  arrow.lineTo(ax + 6, top);
  arrow.lineTo(ax + 6, top + 22);
  arrow.lineTo(ax + 15, top + 22);
  arrow.lineTo(ax, top + 40);
  arrow.lineTo(ax - 15, top + 22);
  arrow.lineTo(ax - 6, top + 22);
  arrow.closeSubpath();
  painter.setPen(QPen(Qt::white, 2.5));
  painter.setBrush(QColor(kAccentDark));
  painter.drawPath(arrow);

  // The two ways to fill the list.
  QFont font = painter.font();
  font.setPointSizeF(font.pointSizeF() * 1.25);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(0xFF33404F));
  // Both text lines span the whole area width; the first starts 14 px under the frame, the second
  // is the same 24 px band moved down by its own height.
  const QRectF line1(area.left(), film.bottom() + 14, area.width(), 24);
  painter.drawText(line1, Qt::AlignHCenter | Qt::AlignVCenter,
                   QStringLiteral("Drop video files or folders here"));
  font.setBold(false);
  // Dividing by the same 1.25 brings the second line back to the painter's original point size.
  font.setPointSizeF(font.pointSizeF() / 1.25);
  painter.setFont(font);
  painter.setPen(QColor(kMutedText));
  painter.drawText(line1.translated(0, 24), Qt::AlignHCenter | Qt::AlignVCenter,
                   QStringLiteral("or click Add to choose the files to convert"));
  painter.restore();
}

}  // namespace qv::ui
