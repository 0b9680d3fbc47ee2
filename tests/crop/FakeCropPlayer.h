// A player for the crop dialog's tests: says what a real one would about a
// file and hands over the pictures a test gives it, without decoding.
#pragma once

#include <string>
#include <vector>

#include "editing/ui/CropPlayer.h"

namespace qv::test {

class TFakeCropPlayer : public ICropPlayer {
 public:
  struct TScript {
    bool opens = true;
    bool video = true;
    int width = 1920, height = 1080;
    int64_t duration = 10'000'000;
  };
  // The script and the call log outlive the player, which the dialog owns.
  struct TLog {
    std::vector<std::string> calls;
    std::vector<int64_t> seeks;
    int volume = -1;
    bool mute = false;
    TFakeCropPlayer* player = nullptr;  // while the dialog owns it
  };

  TFakeCropPlayer(TScript script, TLog* log) : script_(script), log_(log) { log_->player = this; }
  ~TFakeCropPlayer() override { log_->player = nullptr; }

  bool Open(const std::string& fileName) override {
    log_->calls.push_back("Open " + fileName);
    open_ = script_.opens;
    if (open_ && OnFileOpen) OnFileOpen(script_.duration);
    return open_;
  }
  bool HasVideo() const override { return script_.video; }
  int VideoWidth() const override { return script_.video ? script_.width : 0; }
  int VideoHeight() const override { return script_.video ? script_.height : 0; }
  void Pause() override {
    log_->calls.push_back("Pause");
    paused_ = true;
  }
  void Resume() override {
    log_->calls.push_back("Resume");
    paused_ = false;
  }
  bool IsPaused() const override { return paused_; }
  void Stop() override { log_->calls.push_back("Stop"); }
  void Seek(int64_t position) override { log_->seeks.push_back(position); }
  void SetVolume(int volume) override { log_->volume = volume; }
  void SetMute(bool mute) override { log_->mute = mute; }

  // A decoded picture, as the player's hook would hand it over.
  void Deliver(const TFrameBitmap& picture, int64_t pts = 0) {
    if (OnHook) OnHook(picture, pts);
  }

 private:
  TScript script_;
  TLog* log_;
  bool open_ = false;
  bool paused_ = false;
};

}  // namespace qv::test
