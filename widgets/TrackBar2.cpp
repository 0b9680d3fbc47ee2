/*
 * A QWidget slider with one or two thumbs. Limits, positions, thumb settings and size are
 * forwarded to model_, and thumb rectangles and tick centres are read back from it. Changed
 * receives the bool that model_'s position, key and mouse calls return; only when it is true does
 * the widget repaint and emit changed. The track, the ticks and the thumbs each have a user-drawn
 * style that emits a signal with the painter instead of drawing, and painting is emitted before
 * anything is drawn.
 */
#include "widgets/TrackBar2.h"

#include <qdrawutil.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace qv::ui {
namespace {

using qv::TOrientation;
using qv::TThumbStyle;
using qv::TTrackKey;

// Ticks closer than this many pixels are left out (the ends stay).
constexpr int kMinTickSpacing = 4;

// Only these six Qt keys map to model codes; any other key becomes kNone, which is still passed to
// the model.
TTrackKey TrackKey(int key) {
  switch (key) {
    case Qt::Key_PageUp:
      return TTrackKey::kPageUp;
    case Qt::Key_PageDown:
      return TTrackKey::kPageDown;
    case Qt::Key_Left:
      return TTrackKey::kLeft;
    case Qt::Key_Right:
      return TTrackKey::kRight;
    case Qt::Key_Up:
      return TTrackKey::kUp;
    case Qt::Key_Down:
      return TTrackKey::kDown;
    default:
      return TTrackKey::kNone;
  }
}

QRect ToQRect(const qv::TTrackRect& rect) {
  return QRect(rect.x, rect.y, rect.width, rect.height);
}

}  // namespace

// Tick and thumb colours start from the palette's button colour. model_ gets the current size at
// once, so it has geometry before the first resize event.
TTrackBar2::TTrackBar2(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  tickColor_ = palette().button().color();
  thumbColor_ = palette().button().color();
  model_.Resize(width(), height());
}

// A false report means nothing moved, so there is no repaint and no signal.
void TTrackBar2::Changed(bool raise) {
  if (!raise) return;
  update();
  emit changed();
}

// Limit setters always repaint but never emit changed, whatever the model does with the positions.
void TTrackBar2::SetMin(int value) {
  model_.SetMin(value);
  update();
}

void TTrackBar2::SetMax(int value) {
  model_.SetMax(value);
  update();
}

void TTrackBar2::SetPositionL(int value) {
  Changed(model_.SetPositionL(value));
}

void TTrackBar2::SetPositionU(int value) {
  Changed(model_.SetPositionU(value));
}

void TTrackBar2::SetSecondThumb(bool on) {
  model_.SetSecondThumb(on);
  update();
}

void TTrackBar2::SetOrientation(TOrientation orientation) {
  model_.SetOrientation(orientation);
  update();
}

void TTrackBar2::SetThumbSize(int size) {
  model_.SetThumbSize(size);
  update();
}

void TTrackBar2::SetThumbStyle(TThumbStyle style) {
  model_.SetThumbStyle(style);
  update();
}

void TTrackBar2::SetTrackSize(int size) {
  trackSize_ = size;
  update();
}

void TTrackBar2::SetTrackStyle(TTrackStyle style) {
  trackStyle_ = style;
  update();
}

void TTrackBar2::SetTrackColor(const QColor& color) {
  trackColor_ = color;
  update();
}

void TTrackBar2::SetTickSize(int size) {
  tickSize_ = size;
  update();
}

void TTrackBar2::SetTickStyle(TTickStyle style) {
  tickStyle_ = style;
  update();
}

void TTrackBar2::SetTickColor(const QColor& color) {
  tickColor_ = color;
  update();
}

void TTrackBar2::SetTickOrientation(TTickOrientation orientation) {
  tickOrientation_ = orientation;
  update();
}

void TTrackBar2::SetTickInterval(int interval) {
  tickInterval_ = interval;
  update();
}

void TTrackBar2::SetThumbColor(const QColor& color) {
  thumbColor_ = color;
  update();
}

void TTrackBar2::SetDitherThumb(bool on) {
  ditherThumb_ = on;
  update();
}

// The size across is the larger of the thumb and the track with ticks on both sides plus 4 pixels
// of gaps. For example, track 6, ticks 4 and thumb 12 give max(12, 6+8+4) = 18, with a length of
// 150.
QSize TTrackBar2::sizeHint() const {
  const int across = std::max(ThumbSize(), trackSize_ + 2 * tickSize_ + 4);
  return Orientation() == TOrientation::toHorizontal ? QSize(150, across) : QSize(across, 150);
}

// The model is resized before the base handler, so the next paint uses the new size.
void TTrackBar2::resizeEvent(QResizeEvent* event) {
  model_.Resize(width(), height());
  QWidget::resizeEvent(event);
}

void TTrackBar2::keyPressEvent(QKeyEvent* event) {
  // The shift flag goes to the model; the event then also goes to QWidget's handler.
  Changed(model_.KeyDown(TrackKey(event->key()), event->modifiers().testFlag(Qt::ShiftModifier)));
  QWidget::keyPressEvent(event);
}

// pressed is emitted for every button before focus is taken, and only the left button reaches the
// model.
void TTrackBar2::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  emit pressed(event->button(), event->modifiers(), pos);
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;
  Changed(model_.LeftButtonDown(pos.x(), pos.y(), event->modifiers().testFlag(Qt::ShiftModifier)));
}

// moved is emitted on every move event; whether the move changes a position is the model's answer.
void TTrackBar2::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  emit moved(event->buttons(), pos);
  Changed(model_.MouseMove(pos.x(), pos.y()));
}

void TTrackBar2::mouseReleaseEvent(QMouseEvent* event) {
  // released is emitted for every button, after the model has learnt that the left button is up.
  if (event->button() == Qt::LeftButton) model_.LeftButtonUp();
  emit released(event->button(), event->position().toPoint());
}

// The track starts half a thumb in from the edge, so a thumb at either end stays inside the
// widget. A zero track length is drawn 1 pixel long, and a vertical track runs up from the bottom.
// For example, thumb 12 on a horizontal bar puts the track at x = 6.
QRect TTrackBar2::TrackRect() const {
  const int half = ThumbSize() / 2;
  const int length = std::max(model_.TrackLength(), 1);
  if (Orientation() == TOrientation::toHorizontal)
    return QRect(half, (height() - trackSize_) / 2, length, trackSize_);
  return QRect((width() - trackSize_) / 2, height() - half - length, trackSize_, length);
}

// Thumbs are painted after the ticks, so they cover them; the upper thumb is drawn only when the
// second thumb is on.
void TTrackBar2::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  emit painting(&painter);
  PaintTrack(painter);
  PaintTicks(painter);
  PaintThumb(painter, model_.LowerThumbRect());
  if (SecondThumb()) PaintThumb(painter, model_.UpperThumbRect());
}

void TTrackBar2::PaintTrack(QPainter& painter) {
  const QRect rect = TrackRect();
  const QBrush fill(trackColor_);
  switch (trackStyle_) {
    case TTrackStyle::trUserDrawn:
      emit drawTrack(&painter);
      break;
    case TTrackStyle::trFlat:
      painter.setPen(palette().color(QPalette::Mid));
      painter.setBrush(fill);
      painter.drawRect(rect.adjusted(0, 0, -1, -1));
      break;
    case TTrackStyle::trRaised:
    case TTrackStyle::trLowered:
      // trLowered draws a sunken panel and trRaised a raised one, both filled with the track
      // colour.
      qDrawShadePanel(&painter, rect, palette(), trackStyle_ == TTrackStyle::trLowered, 1, &fill);
      break;
  }
}

void TTrackBar2::PaintTicks(QPainter& painter) {
  // The range is taken in 64 bits, so Max() - Min() cannot overflow even for extreme int limits.
  const int64_t range = int64_t{Max()} - Min();
  if (tickInterval_ <= 0 || range <= 0 || model_.TrackLength() <= 0 || tickSize_ <= 0) return;
  // If ticks at tickInterval_ would be at least 4 pixels apart, all of them are drawn. Otherwise
  // the step becomes the whole range, leaving only Min and Max. For example, length 200 and range
  // 100: interval 5 gives 200*5/100 = 10, so all are drawn, while interval 1 gives 2, so only the
  // ends are drawn.
  const bool sparse = int64_t{model_.TrackLength()} * tickInterval_ / range >= kMinTickSpacing;
  // toTopLeft draws ticks only before the track, toBottomRight only after it, and any other
  // orientation on both sides.
  const bool before = tickOrientation_ != TTickOrientation::toBottomRight;
  const bool after = tickOrientation_ != TTickOrientation::toTopLeft;
  for (int64_t value = Min(); value <= Max(); value += sparse ? tickInterval_ : range) {
    const int position = static_cast<int>(value);
    const int centre = model_.CentreOf(position);
    if (before) PaintTick(painter, centre, position, true);
    if (after) PaintTick(painter, centre, position, false);
  }
}

void TTrackBar2::PaintTick(QPainter& painter, int centre, int position, bool before) {
  const QRect track = TrackRect();
  const bool horizontal = Orientation() == TOrientation::toHorizontal;
  const int gap = 2;
  const int size = tickSize_;
  QRect rect;
  if (horizontal) {
    // Ticks sit 2 pixels off the track edge. Each is tickSize_ long across the track and half as
    // wide, never under 1 pixel; size 8 gives a 4-by-8 rectangle starting 2 pixels before the
    // centre.
    const int y = before ? track.top() - gap - size : track.bottom() + 1 + gap;
    rect = QRect(centre - size / 4, y, std::max(size / 2, 1), size);
  } else {
    const int x = before ? track.left() - gap - size : track.right() + 1 + gap;
    rect = QRect(x, centre - size / 4, size, std::max(size / 2, 1));
  }
  const QBrush fill(tickColor_);
  switch (tickStyle_) {
    case TTickStyle::tiUserDrawn:
      // The user-drawn signal gets the corner of the tick rectangle and the value, not the
      // rectangle's size.
      emit drawTick(&painter, rect.x(), rect.y(), position);
      break;
    case TTickStyle::tiLine:
      painter.setPen(palette().color(QPalette::Dark));
      if (horizontal)
        painter.drawLine(centre, rect.top(), centre, rect.bottom());
      else
        painter.drawLine(rect.left(), centre, rect.right(), centre);
      break;
    case TTickStyle::tiSquare:
      painter.fillRect(rect, fill);
      break;
    case TTickStyle::tiRaisedSquare:
    case TTickStyle::tiLoweredSquare:
      qDrawShadePanel(&painter, rect, palette(), tickStyle_ == TTickStyle::tiLoweredSquare, 1, &fill);
      break;
  }
}

void TTrackBar2::PaintThumb(QPainter& painter, const qv::TTrackRect& thumb) {
  const QRect rect = ToQRect(thumb);
  const QBrush fill(thumbColor_);
  switch (ThumbStyle()) {
    case TThumbStyle::tsUserDrawn:
      // User-drawn thumbs return here and are never dithered.
      emit drawThumb(&painter, rect.x(), rect.y());
      return;
    case TThumbStyle::tsRectangle:
      painter.setPen(palette().color(QPalette::Dark));
      painter.setBrush(fill);
      painter.drawRect(rect.adjusted(0, 0, -1, -1));
      break;
    case TThumbStyle::tsRaisedRectangle:
    case TThumbStyle::tsLoweredRectangle:
      qDrawShadePanel(&painter, rect, palette(), ThumbStyle() == TThumbStyle::tsLoweredRectangle, 2, &fill);
      break;
    case TThumbStyle::tsSmallPointer:
    case TThumbStyle::tsMediumPointer:
    case TThumbStyle::tsLargePointer: {
      // A pointer whose tip touches the track's middle.
      const int share = ThumbStyle() == TThumbStyle::tsSmallPointer    ? 2
                        : ThumbStyle() == TThumbStyle::tsMediumPointer ? 3
                                                                       : 4;
      const bool horizontal = Orientation() == TOrientation::toHorizontal;
      // The tip sits at the widget's middle across the track, not the thumb's, so the point meets
      // the track's centre line.
      const QPoint tip =
          horizontal ? QPoint(rect.center().x(), height() / 2) : QPoint(width() / 2, rect.center().y());
      const int reach = (horizontal ? rect.height() : rect.width()) * share / 8;
      QPolygon pointer;
      if (horizontal)
        pointer << tip << QPoint(rect.left(), tip.y() + reach) << QPoint(rect.right(), tip.y() + reach);
      else
        pointer << tip << QPoint(tip.x() + reach, rect.top()) << QPoint(tip.x() + reach, rect.bottom());
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(palette().color(QPalette::Dark));
      painter.setBrush(fill);
      painter.drawPolygon(pointer);
      // Antialiasing is turned off again, so later drawing with this painter, such as the upper
      // thumb's, starts without it.
      painter.setRenderHint(QPainter::Antialiasing, false);
      return;
    }
  }
  // Only the rectangle styles reach this point; a light Dense6 pattern is laid over the inside, 2
  // pixels in from each edge.
  if (ditherThumb_)
    painter.fillRect(rect.adjusted(2, 2, -2, -2),
                     QBrush(palette().color(QPalette::Light), Qt::Dense6Pattern));
}

}  // namespace qv::ui
