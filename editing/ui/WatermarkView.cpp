/*
 * Shows the video frame as a background pixmap beneath one pixmap item per watermark layer, all in
 * one graphics scene scaled to fit the control, plus a dashed rectangle around the selected layer.
 * Layers are kept in a map from id to item, and their z values carry the stacking: the background
 * sits at -1, layers from 0 upward and the frame far above. A left press either reports the top
 * visible layer under the pointer through layerPressed or starts dragging the selected one. Moves
 * only report the new corner through layerDragged; the item moves when SetLayerPlace is called.
 */
#include "editing/ui/WatermarkView.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>

namespace qv::ui {
namespace {

// The selection frame's z value, set well above the layer indices that SetLayer and SetOrder
// assign, so the frame is drawn over every layer.
constexpr double kFrameZ = 1e9;

QColor ColorOf(uint32_t rgb) {
  return QColor::fromRgb(rgb);
}

}  // namespace

TWatermarkView::TWatermarkView(QWidget* parent) : QGraphicsView(parent) {
  setObjectName(QStringLiteral("ImgView"));
  scene_ = new QGraphicsScene(this);
  setScene(scene_);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setAlignment(Qt::AlignCenter);
  setRenderHint(QPainter::SmoothPixmapTransform, false);
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  // The background starts empty at z -1, below the first layer's 0; FastTransformation scales the
  // frame nearest-neighbour.
  background_ = scene_->addPixmap(QPixmap());
  background_->setTransformationMode(Qt::FastTransformation);
  background_->setZValue(-1);
  selectionFrame_ = scene_->addRect(QRectF());
  // A cosmetic pen of width 0 draws a one-pixel dashed line whatever the view's scale.
  QPen pen(Qt::black, 0, Qt::DashLine);
  pen.setCosmetic(true);
  selectionFrame_->setPen(pen);
  selectionFrame_->setZValue(kFrameZ);
  selectionFrame_->hide();
}

// The pixmap is replaced on every call, but the scene rect and the fit are redone only when the
// size changes, so frames of the same size keep the current transform.
void TWatermarkView::SetFrame(const QImage& frame) {
  background_->setPixmap(QPixmap::fromImage(frame));
  if (frame.size() != frameSize_) {
    frameSize_ = frame.size();
    scene_->setSceneRect(0, 0, frameSize_.width(), frameSize_.height());
    Refit();
  }
}

QImage TWatermarkView::FrameImage() const {
  return background_->pixmap().toImage();
}

// FitFrame gives a single scale used for both axes, then the view centres on the frame's middle;
// with no frame yet the size is empty and the centre is (0, 0).
void TWatermarkView::Refit() {
  const TViewFit fit =
      FitFrame(frameSize_.width(), frameSize_.height(), viewport()->width(), viewport()->height());
  setTransform(QTransform::fromScale(fit.scale, fit.scale));
  centerOn(frameSize_.width() / 2.0, frameSize_.height() / 2.0);
}

void TWatermarkView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  Refit();
}

void TWatermarkView::drawBackground(QPainter* painter, const QRectF&) {
  // The checkerboard in the control's own pixels, whatever the scale.
  painter->save();
  // With the transform reset, painting is in viewport pixels, so the squares keep kCheckerSquare
  // pixels at any zoom; the last row and column are clipped at the viewport's edge.
  painter->resetTransform();
  const QRect area = viewport()->rect();
  for (int y = 0; y < area.height(); y += kCheckerSquare)
    for (int x = 0; x < area.width(); x += kCheckerSquare)
      painter->fillRect(QRect(x, y, kCheckerSquare, kCheckerSquare), ColorOf(CheckerColorAt(x, y)));
  painter->restore();
}

// Returns null for an id with no layer; each accessor below then does nothing or returns an empty
// value or -1.
QGraphicsPixmapItem* TWatermarkView::Layer(uint64_t id) const {
  const auto it = layers_.find(id);
  return it == layers_.end() ? nullptr : it->second;
}

void TWatermarkView::SetLayer(uint64_t id, const QImage& image, const TLayerRect& place, int opacity,
                              bool visible) {
  QGraphicsPixmapItem* item = Layer(id);
  if (!item) {
    item = scene_->addPixmap(QPixmap());
    item->setTransformationMode(Qt::SmoothTransformation);
    // A new layer goes on top with z equal to the layer count before it was added, e.g. 3 when 3
    // layers exist; existing layers keep their z until SetOrder.
    item->setZValue(static_cast<double>(layers_.size()));
    layers_[id] = item;
  }
  item->setPixmap(QPixmap::fromImage(image));
  // Opacity 0–255 maps to 0.0–1.0.
  item->setOpacity(opacity / 255.0);
  item->setVisible(visible);
  // Placing goes through SetLayerPlace so the selection frame follows when this is the selected
  // layer.
  SetLayerPlace(id, place);
}

void TWatermarkView::SetLayerPlace(uint64_t id, const TLayerRect& place) {
  QGraphicsPixmapItem* item = Layer(id);
  if (!item) return;
  // Only the corner is used; the layer's size is its pixmap's size.
  item->setPos(place.left, place.top);
  if (id == selected_) PlaceFrame();
}

void TWatermarkView::SetLayerOpacity(uint64_t id, int opacity) {
  if (QGraphicsPixmapItem* item = Layer(id)) item->setOpacity(opacity / 255.0);
}

void TWatermarkView::SetLayerVisible(uint64_t id, bool visible) {
  if (QGraphicsPixmapItem* item = Layer(id)) item->setVisible(visible);
}

void TWatermarkView::RemoveLayer(uint64_t id) {
  QGraphicsPixmapItem* item = Layer(id);
  if (!item) return;
  // Deselecting first hides the frame while the item still exists; the map entry is dropped before
  // the item is deleted.
  if (id == selected_) SelectLayer(0);
  layers_.erase(id);
  delete item;
}

void TWatermarkView::SetOrder(const std::vector<uint64_t>& ids) {
  // Ids without a layer are skipped but still use their index, so each z is the id's position in
  // the list; unlisted layers keep their old z.
  for (size_t i = 0; i < ids.size(); ++i)
    if (QGraphicsPixmapItem* item = Layer(ids[i])) item->setZValue(static_cast<double>(i));
}

int TWatermarkView::StackingOf(uint64_t id) const {
  const QGraphicsPixmapItem* item = Layer(id);
  return item ? static_cast<int>(item->zValue()) : -1;
}

bool TWatermarkView::LayerVisible(uint64_t id) const {
  const QGraphicsPixmapItem* item = Layer(id);
  return item && item->isVisible();
}

QImage TWatermarkView::LayerImage(uint64_t id) const {
  const QGraphicsPixmapItem* item = Layer(id);
  return item ? item->pixmap().toImage() : QImage();
}

QRectF TWatermarkView::LayerPlace(uint64_t id) const {
  const QGraphicsPixmapItem* item = Layer(id);
  return item ? QRectF(item->pos(), item->pixmap().size()) : QRectF();
}

void TWatermarkView::SelectLayer(uint64_t id) {
  // An unknown id clears the selection; any drag in progress is cancelled.
  if (id != 0 && !Layer(id)) id = 0;
  selected_ = id;
  dragging_ = false;
  PlaceFrame();
}

bool TWatermarkView::SelectionFrameVisible() const {
  return selectionFrame_->isVisible();
}

void TWatermarkView::PlaceFrame() {
  QGraphicsPixmapItem* item = Layer(selected_);
  if (!item) {
    selectionFrame_->hide();
    return;
  }
  // The frame covers the layer's pixmap rectangle in scene (frame) pixels.
  selectionFrame_->setRect(QRectF(item->pos(), item->pixmap().size()));
  selectionFrame_->show();
}

QPointF TWatermarkView::VisibleCentre() const {
  return mapToScene(viewport()->rect().center());
}

void TWatermarkView::mousePressEvent(QMouseEvent* event) {
  // Only the left button selects or drags; other buttons get the default handling.
  if (event->button() != Qt::LeftButton) return QGraphicsView::mousePressEvent(event);
  const QPointF at = mapToScene(event->position().toPoint());
  // Inside the selection frame the selected layer is dragged; elsewhere the
  // top visible layer under the pointer selects itself.
  if (!(selectionFrame_->isVisible() && selectionFrame_->rect().contains(at))) {
    QGraphicsPixmapItem* top = nullptr;
    // Picks the visible layer with the highest z whose rectangle holds the point; the second loop
    // turns that item back into its id.
    for (const auto& [id, item] : layers_)
      if (item->isVisible() && QRectF(item->pos(), item->pixmap().size()).contains(at) &&
          (!top || item->zValue() > top->zValue()))
        top = item;
    if (top)
      for (const auto& [id, item] : layers_)
        if (item == top) emit layerPressed(id);
  }
  // Checked after layerPressed, so a receiver connected directly that selects the pressed layer
  // lets the same press start the drag.
  if (QGraphicsPixmapItem* item = Layer(selected_);
      item && QRectF(item->pos(), item->pixmap().size()).contains(at)) {
    dragging_ = true;
    dragStart_ = at;
    layerStart_ = item->pos();
  }
  // Emitted on each left press, whether or not a layer was hit.
  emit mouseDown();
}

void TWatermarkView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton) || !Layer(selected_)) return;
  // The corner at the press plus the pointer's movement; e.g. corner (100, 50), press at (120, 60)
  // and pointer now at (130, 75) give (110, 65).
  const QPointF to = layerStart_ + (mapToScene(event->position().toPoint()) - dragStart_);
  emit layerDragged(selected_, to.x(), to.y());
}

void TWatermarkView::mouseReleaseEvent(QMouseEvent* event) {
  // A left release ends the drag.
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

}  // namespace qv::ui
