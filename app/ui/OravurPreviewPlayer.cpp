/*
 * Adapts the ROZOravur player to the preview interface. The constructor routes the player's
 * file-open, position and state callbacks into the interface's OnFileOpen, OnPosition and OnEnd
 * handlers, and most other methods forward straight to the player. Open creates the video widget
 * inside the screen on its first call and reuses it for later files. The widget is held through a
 * QPointer, so VideoWidget gives null once the screen has deleted it. The destructor stops the
 * player with waiting before releasing it.
 */
#include "app/ui/OravurPreviewPlayer.h"

#include <QLayout>

#include "app/qtsupport/FrameBitmapImage.h"
#include "player/FFPlay.h"
#include "player/qt/PlayerVideoWidget.h"

namespace qv::ui {

TOravurPreviewPlayer::TOravurPreviewPlayer() : player_(std::make_unique<ROZOravur>()) {
  player_->OnFileOpen = [this](TCustomPlayer*, int64_t ADuration, int32_t AFrameWidth, int32_t AFrameHeight,
                               int32_t& AScreenWidth, int32_t& AScreenHeight) {
    // The handler sees the player's proposed screen size and may change it; the result is written
    // back through the reference parameters, e.g. a handler setting screenWidth to 640 makes the
    // player use 640.
    TPreviewFileOpen info{ADuration, AFrameWidth, AFrameHeight, AScreenWidth, AScreenHeight};
    if (OnFileOpen) OnFileOpen(info);
    AScreenWidth = info.screenWidth;
    AScreenHeight = info.screenHeight;
  };
  player_->OnPosition = [this](TCustomPlayer*, int64_t APTS) {
    if (OnPosition) OnPosition(APTS);
  };
  player_->OnState = [this](TCustomPlayer*, TPlayState AState) {
    // Only the end state is reported; every other state change is dropped here.
    if (AState == psEnd && OnEnd) OnEnd();
  };
}

TOravurPreviewPlayer::~TOravurPreviewPlayer() {
  // The player's callbacks capture this, so the player is stopped with waiting before it is
  // released.
  player_->Stop(true);
  player_.reset();
}

TPlayerVideoWidget* TOravurPreviewPlayer::VideoWidget() const {
  // The cast holds because Open is the only place video_ is set, and it is always set to a
  // TPlayerVideoWidget there.
  return static_cast<TPlayerVideoWidget*>(video_.data());
}

bool TOravurPreviewPlayer::LibrariesLoaded() const {
  return ROZOravur::LibrariesLoaded();
}

bool TOravurPreviewPlayer::LoadLibraries(const std::string& folder) {
  return player_->LoadLibraries(folder);
}

std::string TOravurPreviewPlayer::LastErrorMessage() const {
  return player_->LastErrorMessage();
}

bool TOravurPreviewPlayer::Open(const std::string& fileName, QWidget* screen) {
  // Only the first Open with a screen creates the widget; a later screen argument is ignored. With
  // no screen and no widget, the player is opened with a null widget.
  if (!video_ && screen) {
    auto* video = new TPlayerVideoWidget(screen);
    video->setObjectName(QStringLiteral("previewVideo"));
    if (screen->layout())
      screen->layout()->addWidget(video);
    else
      video->resize(screen->size());
    video->show();
    video_ = video;
  }
  TPlayerVideoWidget* video = VideoWidget();
  // Clears the previous file's picture before the new one opens.
  if (video) video->Clear();
  return player_->Open(fileName, video, false);
}

void TOravurPreviewPlayer::Stop(bool wait) {
  player_->Stop(wait);
  if (TPlayerVideoWidget* video = VideoWidget(); video && wait) video->Clear();
}

void TOravurPreviewPlayer::Pause() {
  player_->Pause();
}

void TOravurPreviewPlayer::Resume() {
  player_->Resume();
}

bool TOravurPreviewPlayer::IsPaused() const {
  return player_->IsPaused();
}

void TOravurPreviewPlayer::Seek(int flags, bool wait, int64_t positionUs) {
  player_->Seek(flags, wait, positionUs);
}

QImage TOravurPreviewPlayer::CurrentFrame() {
  // The player copies the shown picture under its lock into a bitmap it
  // reuses; the image is a deep copy of that.
  const TFrameBitmap* frame = player_->CurrentFrame();
  if (!frame || frame->Empty()) return {};
  // copy() detaches the image from the bitmap the player keeps reusing.
  return qv::WrapFrameBitmap(*frame).copy();
}

void TOravurPreviewPlayer::SetAudioVolume(int volume) {
  player_->SetAudioVolume(volume);
}

void TOravurPreviewPlayer::SetMute(bool mute) {
  player_->SetMute(mute);
}

std::string TOravurPreviewPlayer::FileDescription() {
  return player_->Probe().FormatInfoText();
}

}  // namespace qv::ui
