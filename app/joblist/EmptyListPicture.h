// The picture of the empty job list, drawn in code: a film frame with an
// arrow into it and the two ways to fill the list.
#pragma once

class QPainter;
class QRect;

namespace qv::ui {

void PaintEmptyListPicture(QPainter& painter, const QRect& area);

}  // namespace qv::ui
