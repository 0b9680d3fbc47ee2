// The player component: plays one media file at a time on a screen that
// belongs to the host (a video widget given to Open as its screen handle),
// with sound through SDL, and reports the file's facts, positions and
// states through events.
//
// Threads and events:
// - Every operation is called on the main thread.
// - OnFileOpen runs inside Open. OnPosition and OnState are delivered by the
//   player's event thread (TEventThread), one open file at a time: on the
//   main thread while TriggerEventInMainThread is true (the event thread
//   waits), else on the event thread. A position or state posted while the
//   previous one of the same kind still waits replaces it.
// - OnHook runs on the video decoder thread with the picture's canvas
//   locked, whatever TriggerEventInMainThread says. The hook in use is the
//   OnHook assigned when Open ran or when SetHook was last called.
// - Assign OnPosition and OnState while no file is open when they are
//   delivered on the event thread. Never destroy the player from one of its
//   handlers.
// Stop(true), a new Open and the destructor wait until every thread of the
// file before has ended (delivering main-thread calls meanwhile), so no
// event of one file reaches the handlers after the next file was opened.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/runtime/FFBaseComponent.h"
#include "engine/runtime/FrameBitmap.h"
#include "player/PlayContext.h"
#include "player/PlayerEvents.h"
#include "player/PlayerScreen.h"
#include "probe/AVProbe.h"

class TCustomPlayer;
class TEventThread;
class TPlayThread;

// SDL's sound output. On Linux: adDefault leaves the choice to SDL (or to
// the SDL_AUDIODRIVER the process was started with), adDirectSound asks for
// "pulseaudio" (PipeWire serves it too), adWaveOut for "alsa".
enum TAudioDriver { adDefault, adDirectSound, adWaveOut };
// Kept for the interface: pictures go to the host's screen, not to an SDL
// window, so the video driver changes nothing.
enum TVideoDriver { vdDefault, vdDirectDraw, vdGDI };
// 0..128; 128 is full scale.
using TAudioVolume = int;
// The host's drawing area (main thread; outlives the open file or tells the
// player when it goes away).
using TScreenHandle = qv::IPlayerScreen*;

using TFileOpenEvent =
    std::function<void(TCustomPlayer* Sender, int64_t ADuration, int32_t AFrameWidth, int32_t AFrameHeight,
                       int32_t& AScreenWidth, int32_t& AScreenHeight)>;
using THookEvent = std::function<void(TCustomPlayer* Sender, TFrameBitmap* ABitmap, int64_t APTS)>;
using TPositionEvent = std::function<void(TCustomPlayer* Sender, int64_t APTS)>;
using TPlayStateEvent = std::function<void(TCustomPlayer* Sender, TPlayState AState)>;

namespace qv {

// The SDL driver name of a TAudioDriver; empty for adDefault.
const char* AudioDriverName(TAudioDriver driver);

// The frame size OnFileOpen reports: the coded size of the open video
// stream when its width is above 0, else -1 x -1.
void FileOpenFrameSize(bool hasVideo, int codedWidth, int codedHeight, int32_t& width, int32_t& height);

// Everything that exists for one open file: its play context, the queue of
// its positions and states, and the signals of its two threads.
struct TPlayerSession {
  TPlayerEventQueue events;
  std::unique_ptr<TPlayContext> context;
  TManualEvent quit;                   // Stop asked the play context to end
  TManualEvent playThreadDone;         // the play context is closed
  TManualEvent eventThreadDone;        // the last event was delivered
  std::atomic<bool> stopTaken{false};  // psStop was taken for delivery
  std::atomic<bool> retired{false};    // a newer file was opened: deliver nothing more
};

}  // namespace qv

class TCustomPlayer : public TFFBaseComponent, private qv::IScreenOwner {
 public:
  TCustomPlayer();
  // Clears OnPosition, OnState and OnHook, stops with waiting and frees
  // what the player holds.
  ~TCustomPlayer() override;

  // ---- libraries ----

  // Whether FFmpeg and SDL are loaded.
  static bool LibrariesLoaded();
  // Loads the playback libraries, from `folder` first. False with
  // LastErrorMessage set to the loader's message.
  bool LoadLibraries(const std::string& folder);

  // ---- operations (main thread) ----

  // Opens the file and plays it on `screen` (may be null: no pictures are
  // shown), or with `startPaused` shows its first picture and reports
  // psPause. Stops the file before (waiting). False with LastErrorMessage.
  bool Open(const std::string& fileName, TScreenHandle screen, bool startPaused = false);
  // Asks the play context to end; with `wait`, returns once every thread of
  // the file has ended and psStop was delivered.
  void Stop(bool wait);
  // Without a play context these do nothing.
  void Pause();
  void Resume();
  // Shows the next picture, then stays paused.
  void NextFrame();
  // flags: AVSEEK_FLAG_BACKWARD, _BYTE, _ANY, _FRAME (the low four bits).
  // position: µs from the start of the file (the duration when beyond it),
  // or a byte offset with AVSEEK_FLAG_BYTE. Ignored while an earlier seek
  // is pending. With wait, returns when the seek is done and its first
  // picture is queued.
  void Seek(int flags, bool wait, int64_t position);
  // True without a play context.
  bool IsPaused() const;
  // A copy of the picture last shown and its time (µs; -1 when none); 0 x 0
  // without video. Owned by the player and reused by the next call.
  TFrameBitmap* CurrentFrame(int64_t* position = nullptr);

  // ---- run-time state ----

  // The current play context, or null (none opened, or it has ended).
  qv::TPlayContext* PlayContext() const;
  const std::string& FileName() const { return fileName_; }
  TScreenHandle ScreenHandle() const { return screen_; }
  const std::string& LastErrorMessage() const { return lastError_; }
  TPlayState State() const;
  // µs; -1 without a play context or before the first position update.
  int64_t Position() const;
  bool Stepping() const { return stepping_; }
  // The player's probe, attached to the open file's demuxer while it plays.
  TAVProbe& Probe() { return probe_; }

  // ---- published properties ----

  float AspectRatio() const { return aspectRatio_; }
  // A different value during playback redraws the picture with it.
  void SetAspectRatio(float value);
  TAudioDriver AudioDriver() const { return audioDriver_; }
  void SetAudioDriver(TAudioDriver value) { audioDriver_ = value; }
  TAudioVolume AudioVolume() const { return audioVolume_; }
  // Clamped to 0..128; takes effect at once.
  void SetAudioVolume(TAudioVolume value);
  bool DisableAudio() const { return disableAudio_; }
  void SetDisableAudio(bool value) { disableAudio_ = value; }
  bool DisableVideo() const { return disableVideo_; }
  void SetDisableVideo(bool value) { disableVideo_ = value; }
  // No pictures at all; sets DisableVideo at Open.
  bool DisableDisplay() const { return disableDisplay_; }
  void SetDisableDisplay(bool value) { disableDisplay_ = value; }
  bool Mute() const { return mute_; }
  void SetMute(bool value);
  int32_t FrameWidth() const { return frameWidth_; }
  void SetFrameWidth(int32_t value) { frameWidth_ = value; }
  int32_t FrameHeight() const { return frameHeight_; }
  void SetFrameHeight(int32_t value) { frameHeight_ = value; }
  bool Hook() const { return hook_; }
  // Passes every decoded picture through OnHook (when assigned). Setting it
  // during playback takes the OnHook assigned now; switching off waits for
  // a call in progress.
  void SetHook(bool value);
  // The drawing surface; 0 means automatic. A screen's resize sets both.
  int32_t ScreenWidth() const { return screenWidth_; }
  void SetScreenWidth(int32_t value) { screenWidth_ = value; }
  int32_t ScreenHeight() const { return screenHeight_; }
  void SetScreenHeight(int32_t value) { screenHeight_ = value; }
  bool TriggerEventInMainThread() const { return triggerInMainThread_; }
  void SetTriggerEventInMainThread(bool value) { triggerInMainThread_ = value; }
  TVideoDriver VideoDriver() const { return videoDriver_; }
  void SetVideoDriver(TVideoDriver value) { videoDriver_ = value; }

  // ---- events ----

  TFileOpenEvent OnFileOpen;
  THookEvent OnHook;
  TPositionEvent OnPosition;
  TPlayStateEvent OnState;

 private:
  friend class TEventThread;

  // Hands the play context's pictures to the screen while one is attached;
  // detaching waits for a picture being handed over.
  class TScreenRelay : public qv::IVideoSink {
   public:
    void Present(const TFrameBitmap& picture, const qv::TPresentation& where) override;
    void SetScreen(qv::IPlayerScreen* screen);

   private:
    std::mutex mutex_;
    qv::IPlayerScreen* screen_ = nullptr;
  };

  void ScreenResized(qv::IPlayerScreen* screen, int width, int height) override;
  void ScreenGone(qv::IPlayerScreen* screen) override;

  // The play context while it plays (not after Stop or its end).
  qv::TPlayContext* LiveContext() const;
  void Fail(const std::string& message);
  void ApplyAudioDriver() const;
  void RaiseFileOpen();
  void InstallHook();
  // Delivers one entry of the event queue (called by the event thread).
  void Deliver(const qv::TPlayerSession& session, const qv::TPlayerEvent& event);
  // Waits for the threads of the current file and frees it; a file whose
  // event thread cannot be joined now (Stop called from one of its
  // deliveries) is retired and freed later.
  void FinishSession();
  void JoinRetired();
  void DetachScreen();

  // Properties.
  float aspectRatio_ = 0;
  TAudioDriver audioDriver_ = adDefault;
  TAudioVolume audioVolume_ = 128;
  bool disableAudio_ = false, disableVideo_ = false, disableDisplay_ = false;
  bool mute_ = false;
  int32_t frameWidth_ = 0, frameHeight_ = 0;
  bool hook_ = false;
  int32_t screenWidth_ = 0, screenHeight_ = 0;
  std::atomic<bool> triggerInMainThread_{true};
  TVideoDriver videoDriver_ = vdDefault;

  // Run-time state.
  std::string fileName_;
  TScreenHandle screen_ = nullptr;
  std::string lastError_;
  bool stepping_ = false;
  TPlayState lastState_ = psStop;
  TAVProbe probe_;
  TFrameBitmap snapshot_;
  TScreenRelay relay_;

  struct TOpenFile {
    std::shared_ptr<qv::TPlayerSession> session;
    std::unique_ptr<TEventThread> eventThread;
    std::unique_ptr<TPlayThread> playThread;
  };
  TOpenFile current_;
  std::vector<TOpenFile> retired_;
  // Main-thread deliveries in progress (a Stop from inside one cannot wait
  // for the event thread that waits for it).
  int deliveringDepth_ = 0;
  // Guards the handlers against the destructor while the event thread
  // delivers without the main thread.
  std::mutex handlersMutex_;
};

// The player as the application uses it.
class ROZOravur final : public TCustomPlayer {
 public:
  using TCustomPlayer::TCustomPlayer;
};
