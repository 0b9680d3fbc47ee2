// A drawn track bar with one thumb or two (a range): the preview position
// and volume bars of the main window and the sliders and range bars of the
// editing dialogs. Values, limits, keys and mouse rules are
// qv::TTrackBarModel's; this widget draws the track, the ticks and the
// thumbs (or lets its host draw them) and raises the signals.
//
// A press raises pressed() before the bar acts on it, and a release raises
// released() and only ends dragging: the mouse grab of the pressed widget
// makes the release arrive even off the control, so hosts that act on the
// end of a drag connect to released().
#pragma once

#include <QColor>
#include <QPainter>
#include <QWidget>

#include "widgets/TrackBarModel.h"

namespace qv::ui {

enum class TTrackStyle { trUserDrawn, trFlat, trRaised, trLowered };
enum class TTickStyle { tiUserDrawn, tiLine, tiSquare, tiRaisedSquare, tiLoweredSquare };
enum class TTickOrientation { toTopLeft, toBottomRight, toBoth };

class TTrackBar2 : public QWidget {
  Q_OBJECT
 public:
  explicit TTrackBar2(QWidget* parent = nullptr);

  // Values (see TTrackBarModel). Every change redraws the bar; a position
  // change follows the model's rules and raises changed().
  int Min() const { return model_.Min(); }
  void SetMin(int value);
  int Max() const { return model_.Max(); }
  void SetMax(int value);
  int PositionL() const { return model_.PositionL(); }
  void SetPositionL(int value);
  int PositionU() const { return model_.PositionU(); }
  void SetPositionU(int value);
  bool SecondThumb() const { return model_.SecondThumb(); }
  void SetSecondThumb(bool on);
  int SmallChange() const { return model_.SmallChange(); }
  void SetSmallChange(int step) { model_.SetSmallChange(step); }
  int LargeChange() const { return model_.LargeChange(); }
  void SetLargeChange(int step) { model_.SetLargeChange(step); }
  qv::TOrientation Orientation() const { return model_.Orientation(); }
  void SetOrientation(qv::TOrientation orientation);
  int ThumbSize() const { return model_.ThumbSize(); }
  void SetThumbSize(int size);
  qv::TThumbStyle ThumbStyle() const { return model_.ThumbStyle(); }
  void SetThumbStyle(qv::TThumbStyle style);
  bool TrackingL() const { return model_.TrackingL(); }
  bool TrackingU() const { return model_.TrackingU(); }
  const qv::TTrackBarModel& Model() const { return model_; }

  // Drawing.
  int TrackSize() const { return trackSize_; }
  void SetTrackSize(int size);
  TTrackStyle TrackStyle() const { return trackStyle_; }
  void SetTrackStyle(TTrackStyle style);
  QColor TrackColor() const { return trackColor_; }
  void SetTrackColor(const QColor& color);
  int TickSize() const { return tickSize_; }
  void SetTickSize(int size);
  TTickStyle TickStyle() const { return tickStyle_; }
  void SetTickStyle(TTickStyle style);
  QColor TickColor() const { return tickColor_; }
  void SetTickColor(const QColor& color);
  TTickOrientation TickOrientation() const { return tickOrientation_; }
  void SetTickOrientation(TTickOrientation orientation);
  // Ticks every TickInterval values; ticks closer than a few pixels are left out.
  int TickInterval() const { return tickInterval_; }
  void SetTickInterval(int interval);
  QColor ThumbColor() const { return thumbColor_; }
  void SetThumbColor(const QColor& color);
  // A dithered face on the rectangle thumbs.
  bool DitherThumb() const { return ditherThumb_; }
  void SetDitherThumb(bool on);

  QSize sizeHint() const override;

 signals:
  // A position changed (also when a limit gave back the old value).
  void changed();
  // At the start of every paint, before the track, ticks and thumbs.
  void painting(QPainter* painter);
  // The host draws the track (trUserDrawn), each thumb at its top-left
  // pixel, lower first (tsUserDrawn), each tick (tiUserDrawn).
  void drawTrack(QPainter* painter);
  void drawThumb(QPainter* painter, int x, int y);
  void drawTick(QPainter* painter, int x, int y, int position);
  // Mouse buttons and moves over the bar, raised before the bar acts.
  void pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
  void moved(Qt::MouseButtons buttons, QPoint pos);
  void released(Qt::MouseButton button, QPoint pos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Raises changed() and redraws when a model call answered true.
  void Changed(bool raise);
  QRect TrackRect() const;
  void PaintTrack(QPainter& painter);
  void PaintTicks(QPainter& painter);
  void PaintTick(QPainter& painter, int centre, int position, bool before);
  void PaintThumb(QPainter& painter, const qv::TTrackRect& rect);

  qv::TTrackBarModel model_;
  int trackSize_ = 10;
  TTrackStyle trackStyle_ = TTrackStyle::trLowered;
  QColor trackColor_ = Qt::white;
  int tickSize_ = 6;
  TTickStyle tickStyle_ = TTickStyle::tiRaisedSquare;
  QColor tickColor_;
  TTickOrientation tickOrientation_ = TTickOrientation::toBoth;
  int tickInterval_ = 1;
  QColor thumbColor_;
  bool ditherThumb_ = true;
};

}  // namespace qv::ui
