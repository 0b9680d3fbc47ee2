// A rubber-band rectangle over another widget: a dotted frame 2 pixels
// inside its bounds and eight 5 x 5 handles. Dragging a handle moves that
// edge or corner, dragging inside moves the whole rectangle; it never gets
// smaller than 10 x 10. It knows nothing of pictures: its owner keeps it
// where it belongs and reads its bounds.
#pragma once

#include <QPointer>
#include <QWidget>

#include "editing/TrackerGeometry.h"

namespace qv::ui {

class TCustomRectTracker : public QWidget {
  Q_OBJECT
 public:
  explicit TCustomRectTracker(QWidget* parent = nullptr);

  // The bounds in the parent's coordinates, each size at least 10.
  void SetBounds(const TBounds& bounds);
  TBounds Bounds() const { return geometry_.Bounds(); }
  // The dotted frame in the parent's coordinates.
  QRect FrameRect() const;
  const TTrackerGeometry& Geometry() const { return geometry_; }

  // A companion that stays 5 pixels inside the rectangle on every side; the
  // rectangle takes the companion's bounds grown by 5 when it is set. The
  // rectangle itself or null: no companion.
  void SetAcControl(QWidget* companion);
  QWidget* AcControl() const { return companion_; }

 signals:
  // After the rectangle's own handling of each event.
  void mouseDown();
  void mouseMove();
  void mouseUp();
  // A drag ended with other bounds than it began with; the new frame rectangle.
  void change(const QRect& frame);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowCursorFor(TTrackerZone zone);
  void FollowWidgetGeometry();

  TTrackerGeometry geometry_;
  QPointer<QWidget> companion_;
  bool settingCompanion_ = false;
};

class TRectTracker : public TCustomRectTracker {
  Q_OBJECT
 public:
  using TCustomRectTracker::TCustomRectTracker;
};

}  // namespace qv::ui
