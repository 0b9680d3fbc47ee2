#include "widgets/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace qv::ui {

QSize TElidedLabel::minimumSizeHint() const {
  // As tall as the text, as narrow as the "…" alone.
  const QSize full = QLabel::minimumSizeHint();
  return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2 * margin(), full.height()};
}

void TElidedLabel::paintEvent(QPaintEvent* event) {
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  // Trailing blanks take no room on screen.
  QString visible = text();
  while (visible.endsWith(QLatin1Char(' '))) visible.chop(1);
  if (fontMetrics().horizontalAdvance(visible) <= area.width()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QString shown = fontMetrics().elidedText(visible, Qt::ElideMiddle, area.width());
  style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                        foregroundRole());
}

}  // namespace qv::ui
