// The watermark editor's layered view: the video frame fitted into the
// control (keeping its aspect, centred, nearest-neighbour) over a
// checkerboard, one layer per watermark (an image with per-pixel alpha and
// a master opacity, placed in frame pixels, stacked in list order) and a
// selection frame that moves its layer when dragged by its inside.
#pragma once

#include <QGraphicsView>
#include <QImage>
#include <map>

#include "editing/WatermarkList.h"

class QGraphicsPixmapItem;
class QGraphicsRectItem;

namespace qv::ui {

class TWatermarkView : public QGraphicsView {
  Q_OBJECT
 public:
  explicit TWatermarkView(QWidget* parent = nullptr);

  // The background: each new video frame (its size sets the scene's).
  void SetFrame(const QImage& frame);
  QSize FrameSize() const { return frameSize_; }
  QImage FrameImage() const;

  // Layers by id. Setting an image keeps the layer's place, opacity,
  // visibility and stacking.
  void SetLayer(uint64_t id, const QImage& image, const TLayerRect& place, int opacity, bool visible);
  void SetLayerPlace(uint64_t id, const TLayerRect& place);
  void SetLayerOpacity(uint64_t id, int opacity);
  void SetLayerVisible(uint64_t id, bool visible);
  void RemoveLayer(uint64_t id);
  // Stacking: the first id lowest.
  void SetOrder(const std::vector<uint64_t>& ids);
  // The layer's stacking index (-1: no such layer) and whether it shows.
  int StackingOf(uint64_t id) const;
  bool LayerVisible(uint64_t id) const;
  QImage LayerImage(uint64_t id) const;
  QRectF LayerPlace(uint64_t id) const;

  // Frames the layer (0: none).
  void SelectLayer(uint64_t id);
  uint64_t SelectedLayer() const { return selected_; }
  bool SelectionFrameVisible() const;

  // The centre of the control's visible part in frame pixels.
  QPointF VisibleCentre() const;
  // A control point in frame pixels.
  QPointF FramePoint(QPoint viewPoint) const { return mapToScene(viewPoint); }

 signals:
  // A layer was pressed (before dragging may start).
  void layerPressed(uint64_t id);
  // Any press on the view, after a pressed layer was selected.
  void mouseDown();
  // The selected layer was dragged to a new top-left corner.
  void layerDragged(uint64_t id, double left, double top);

 protected:
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Refit();
  void PlaceFrame();
  QGraphicsPixmapItem* Layer(uint64_t id) const;

  QGraphicsScene* scene_;
  QGraphicsPixmapItem* background_;
  QGraphicsRectItem* selectionFrame_;
  std::map<uint64_t, QGraphicsPixmapItem*> layers_;
  QSize frameSize_;
  uint64_t selected_ = 0;
  bool dragging_ = false;
  QPointF dragStart_;
  QPointF layerStart_;
};

}  // namespace qv::ui
