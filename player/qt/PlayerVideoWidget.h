// The widget a player shows its pictures on: the screen handle hosts give
// to the player's Open. The player's play thread hands it each picture with
// the rectangle of the aspect rule; the widget keeps a copy and paints it
// on the main thread, black around it. While paused it repaints the last
// picture whenever it is uncovered. Its size is the player's screen size.
// Mouse buttons go on to the parent (the host), and a click gives it the
// keyboard focus.
#pragma once

#include <QWidget>
#include <memory>
#include <mutex>

#include "player/PlayerScreen.h"

namespace qv::ui {

class TPlayerVideoWidget : public QWidget, public IPlayerScreen {
 public:
  explicit TPlayerVideoWidget(QWidget* parent = nullptr);
  // Tells the player that shows pictures here to stop doing so.
  ~TPlayerVideoWidget() override;

  // Any thread: keeps a copy and asks the main thread to paint it.
  void Present(const TFrameBitmap& picture, const TPresentation& where) override;
  void ClientSize(int& width, int& height) const override;
  void SetOwner(IScreenOwner* owner) override;
  IScreenOwner* Owner() const override { return owner_; }

  // Main thread: forgets the picture shown (the widget is black again).
  void Clear();
  // Main thread: whether a picture is shown, and its time in µs.
  bool HasPicture() const;
  int64_t PictureTime() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Main thread: the picture presented last becomes the one painted.
  void TakePresented();

  mutable std::mutex mutex_;
  std::unique_ptr<TFrameBitmap> presented_;  // under mutex_
  TPresentation presentedWhere_;             // under mutex_
  bool hasPresented_ = false;                // under mutex_
  bool takePosted_ = false;                  // under mutex_
  std::unique_ptr<TFrameBitmap> shown_;      // main thread
  TPresentation shownWhere_;                 // main thread
  bool hasShown_ = false;                    // main thread
  IScreenOwner* owner_ = nullptr;            // main thread
};

}  // namespace qv::ui
