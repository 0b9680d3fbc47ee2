// What the main window's preview asks of its player: open a file into the
// preview's screen, pause, resume, stop, seek, the shown picture, volume
// and mute, and the reports of the opened file, its position and its end.
// The player component stands behind it in the program; tests put a
// scripted player in its place.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace qv::ui {

// Seek flag: land on any picture, not only a key frame.
inline constexpr int kPreviewSeekAny = 4;

// What the player reports when a file has opened. The handler may change
// the screen size.
struct TPreviewFileOpen {
  int64_t durationUs = -1;  // -1 when unknown
  int frameWidth = -1;
  int frameHeight = -1;
  int screenWidth = 0;
  int screenHeight = 0;
};

class IPreviewPlayer {
 public:
  virtual ~IPreviewPlayer() = default;

  virtual bool LibrariesLoaded() const = 0;
  // Loads the playback libraries from a folder; false with LastErrorMessage.
  virtual bool LoadLibraries(const std::string& folder) = 0;
  virtual std::string LastErrorMessage() const = 0;
  // Plays a file in `screen` (not paused); OnFileOpen is raised before it
  // answers. False with LastErrorMessage when the file cannot be played.
  virtual bool Open(const std::string& fileName, QWidget* screen) = 0;
  virtual void Stop(bool wait) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // True also when nothing is open.
  virtual bool IsPaused() const = 0;
  virtual void Seek(int flags, bool wait, int64_t positionUs) = 0;
  // A copy of the picture on the screen, taken under the player's lock;
  // null when none has been shown.
  virtual QImage CurrentFrame() = 0;
  virtual void SetAudioVolume(int volume) = 0;  // 0..128
  virtual void SetMute(bool mute) = 0;
  // The open file's description for the log.
  virtual std::string FileDescription() = 0;

  // Reports, delivered on the main thread.
  std::function<void(TPreviewFileOpen& info)> OnFileOpen;
  std::function<void(int64_t ptsUs)> OnPosition;
  std::function<void()> OnEnd;
};

}  // namespace qv::ui
