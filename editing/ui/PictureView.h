// A fixed-size picture box that keeps what was drawn into it: the crop
// dialog's source and output previews.
#pragma once

#include <QImage>
#include <QWidget>

#include "editing/CropGeometry.h"
#include "engine/runtime/FrameBitmap.h"

namespace qv::ui {

// The previews' background.
inline const QColor kSkyBlue(0xA6, 0xCA, 0xF0);

class TPictureView : public QWidget {
  Q_OBJECT
 public:
  TPictureView(int width, int height, QWidget* parent = nullptr);

  void Fill(const QColor& colour);
  // Stretches the picture into the fitted rectangle of the box (aspect kept)
  // and returns that rectangle less one pixel on every side; does nothing
  // and returns an empty rectangle for a picture without area.
  TIntRect DrawFitted(const TFrameBitmap& picture);
  const QImage& Canvas() const { return canvas_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage canvas_;
};

}  // namespace qv::ui
