// The main window's preview player: the player component ROZOravur showing
// its pictures on a video widget inside the preview's screen.
#pragma once

#include <QPointer>
#include <memory>

#include "app/ui/PreviewPlayer.h"

class ROZOravur;

namespace qv::ui {

class TPlayerVideoWidget;

class TOravurPreviewPlayer : public IPreviewPlayer {
 public:
  TOravurPreviewPlayer();
  // Stops with waiting.
  ~TOravurPreviewPlayer() override;

  bool LibrariesLoaded() const override;
  bool LoadLibraries(const std::string& folder) override;
  std::string LastErrorMessage() const override;
  // The first Open puts the video widget into `screen` (into its layout
  // when it has one); it stays there for the files after.
  bool Open(const std::string& fileName, QWidget* screen) override;
  void Stop(bool wait) override;
  void Pause() override;
  void Resume() override;
  bool IsPaused() const override;
  void Seek(int flags, bool wait, int64_t positionUs) override;
  QImage CurrentFrame() override;
  void SetAudioVolume(int volume) override;
  void SetMute(bool mute) override;
  std::string FileDescription() override;

  ROZOravur& Player() { return *player_; }
  TPlayerVideoWidget* VideoWidget() const;

 private:
  std::unique_ptr<ROZOravur> player_;
  // Owned by the screen it was put into.
  QPointer<QWidget> video_;
};

}  // namespace qv::ui
