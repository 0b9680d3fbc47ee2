// The crop dialog's player on the toolkit-free play context: plays without
// a picture of its own (the dialog shows what the hook hands over) and
// delivers the context's positions and states on the main thread.
#pragma once

#include <QTimer>
#include <memory>
#include <string>

#include "editing/ui/CropPlayer.h"
#include "player/PlayerEvents.h"

namespace qv {

class TPlayContext;

class TPlayContextCropPlayer : public ICropPlayer {
 public:
  // libraryFolder is searched first when the playback libraries still have
  // to be loaded. Create on the main thread.
  explicit TPlayContextCropPlayer(std::string libraryFolder);
  ~TPlayContextCropPlayer() override;

  bool Open(const std::string& fileName) override;
  bool HasVideo() const override;
  int VideoWidth() const override;
  int VideoHeight() const override;
  void Pause() override;
  void Resume() override;
  bool IsPaused() const override;
  void Stop() override;
  void Seek(int64_t position) override;
  void SetVolume(int volume) override;
  void SetMute(bool mute) override;
  const std::string& LastErrorMessage() const { return lastError_; }

 private:
  bool EnsureLibraries();
  void DeliverEvents();

  std::string libraryFolder_;
  std::string lastError_;
  TPlayerEventQueue events_;
  std::unique_ptr<TPlayContext> context_;
  QTimer poll_;
  int volume_ = 128;
  bool mute_ = false;
};

}  // namespace qv
