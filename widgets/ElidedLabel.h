// A one-line label that never widens its window: text that does not fit is
// drawn with "…" in the middle, so both ends (a file name's extension) stay
// visible. text() keeps the whole text.
#pragma once

#include <QLabel>

namespace qv::ui {

class TElidedLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qv::ui
