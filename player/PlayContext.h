// The play context: everything that exists while one file plays in a
// player. Its threads: the read thread (demuxing into the packet queues,
// seeking), the video decoder (pictures into a queue of 2, each converted
// to a TFrameBitmap and passed through the hook), the subtitle decoder,
// SDL's audio callback (decoding, conversion to signed 16-bit, mixing), the
// refresh thread (asks for a display refresh every few ms) and the play
// thread (the event loop: refresh, redraw, quit).
//
// Pictures go to an IVideoSink; positions and states go to the player's
// TPlayerEventQueue. Operations may come from any thread; waits made on the
// main thread keep delivering main-thread calls.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FFPtr.h"
#include "engine/runtime/FrameBitmap.h"
#include "player/AudioDevice.h"
#include "player/ManualEvent.h"
#include "player/PacketQueue.h"
#include "player/PlayerEvents.h"
#include "player/VideoSink.h"

struct AVSubtitle;

namespace qv {

// The player's settings a play context is created with.
struct TPlayOptions {
  bool DisableAudio = false;
  bool DisableVideo = false;
  bool DisableDisplay = false;            // no pictures at all (implies DisableVideo); no waveform
  int FrameWidth = 0, FrameHeight = 0;    // picture size handed to the demuxer (capture devices)
  int ScreenWidth = 0, ScreenHeight = 0;  // drawing surface; 0: the picture's size
  float AspectRatio = 0;                  // > 0 forced, 0 the video's own, < 0 fill the surface
  int AudioVolume = 128;                  // 0..128
  bool Mute = false;
};

// Called on the video decoder thread with the picture (24-bit, slot size,
// canvas locked) and its time in µs from the start of the file. May change
// the picture in place.
using TPlayHook = std::function<void(TFrameBitmap& ABitmap, int64_t APTS)>;

class TPlayContext {
 public:
  // Opens the file and starts playing (or, with startPaused, shows the first
  // pictures and reports psPause). Waits until the file is open. Null on
  // failure, with the reason in `errorMessage`. `sink` (may be null) and
  // `events` must outlive the context.
  static std::unique_ptr<TPlayContext> Create(const std::string& fileName, const TPlayOptions& options,
                                              IVideoSink* sink, TPlayerEventQueue* events, bool startPaused,
                                              std::string& errorMessage);
  ~TPlayContext();
  TPlayContext(const TPlayContext&) = delete;
  TPlayContext& operator=(const TPlayContext&) = delete;

  // Stops every thread and closes the file; psStop is the last state posted.
  // Safe to call more than once.
  void Close();
  // The play thread has ended (after Close, or when it met a fatal error).
  bool Finished() const { return playThreadDone_.IsSet(); }

  // Operations.
  void Pause();
  void Resume();
  // Runs until the next picture is queued, then pauses again.
  void NextFrame();
  // flags: AVSEEK_FLAG_BACKWARD, _BYTE, _ANY, _FRAME (low four bits).
  // position: µs from the start of the file (clamped to the duration), or a
  // byte offset with AVSEEK_FLAG_BYTE. Ignored while an earlier seek is
  // pending. With wait, returns when the seek is done and, with video, the
  // first picture after it is queued.
  void Seek(int flags, bool wait, int64_t position);
  void SetAspectRatio(float aspect);
  void SetAudioVolume(int volume);
  void SetMute(bool mute);
  // The host's drawing surface changed size (0 x 0: follow the picture).
  void SetScreenSize(int width, int height);
  // Present the last picture again (the host's surface was uncovered).
  void Expose();
  // Installs the picture hook; null switches it off. Switching waits until
  // a hook call in progress has returned.
  void SetHook(TPlayHook hook);

  // Queries.
  bool IsPaused() const { return Paused.load(); }
  bool HasVideo() const { return videoStream_ >= 0; }
  bool HasAudio() const { return audioStream_ >= 0; }
  bool HasSubtitles() const { return subtitleStream_ >= 0; }
  int VideoWidth() const { return videoWidth_; }
  int VideoHeight() const { return videoHeight_; }
  int64_t Duration() const { return ContainerDuration; }  // µs, -1 unknown
  int64_t StartTime() const { return ContainerStart; }    // µs
  bool IsImage2() const { return IsImage2_; }
  TPlayState State() const { return state_.load(); }
  int64_t Position() const { return position_.load(); }  // µs, -1 before the first update
  // Seconds: the audio clock, the clock of the shown pictures, and the one
  // the pictures follow (audio when there is audio).
  double AudioClockNow() const;
  double VideoClockNow() const;
  double MasterClock() const { return HasAudio() ? AudioClockNow() : VideoClockNow(); }
  // The demuxer context, for a probe that reads it while the file is open.
  AVFormatContext* FormatContext() const { return ic_.get(); }
  // Called on the read thread just before the demuxer closes.
  std::function<void()> OnInputClosing;

  // A copy of the last shown picture and its time (µs, -1 when none was
  // shown yet: then a black picture of the video's size). False without
  // video.
  bool CurrentFrame(TFrameBitmap& bitmap, int64_t* pts = nullptr) const;

  // Held by the play thread while it handles one event.
  std::mutex& EventLoopLock() { return eventLoopLock_; }
  // The read thread is inside a blocking packet read.
  bool IsReading() const { return Reading.load(); }

  // Pictures presented so far (redraws not counted), and pictures that came
  // too late: dropped before display or skipped by the decoder.
  int64_t PicturesShown() const { return picturesShown_.load(); }
  int64_t PicturesLate() const { return picturesLate_.load(); }

 private:
  enum class TLoopEvent { Refresh, Quit, ResetVideo, Resize, Expose };
  struct TPictureSlot {
    std::shared_ptr<TFrameBitmap> bitmap;
    double Pts = 0, TargetClock = 0;
    int64_t Pos = -1;
    AVRational sar{0, 1};
    bool firstAfterFlush = false;  // the picture a seek went to: shown, never dropped as late
  };
  struct TSubPicture {
    double Pts = 0;
    std::shared_ptr<AVSubtitle> sub;
  };

  TPlayContext(const std::string& fileName, const TPlayOptions& options, IVideoSink* sink,
               TPlayerEventQueue* events);

  // Control (PlayContext.cpp).
  void TogglePause();
  // A step has queued its picture: pause again, unless already paused.
  void EndStep();
  void RequestSeek(int flags, int64_t target, int64_t relative);
  void SetState(TPlayState state);
  void PositionUpdate();
  void PostLoopEvent(TLoopEvent event);
  void ReadThreadMain();
  void ReadLoop();
  void ExecuteSeek();
  bool OpenStream(int index);
  void CloseStreams();
  void RefreshThreadMain();
  void PlayThreadMain();
  void StopThreads();
  static int InterruptCallback(void* self);
  void Report(TLogLevel level, const std::string& text) const;

  // Video (VideoOutput.cpp).
  void VideoThreadMain();
  int FetchPicture(AVFrame* frame);
  bool OutputPicture(AVFrame* frame, double pts, int64_t pos);  // pts NaN: none
  bool ConvertPicture(const AVFrame* frame, TFrameBitmap& bitmap);
  void RunHook(const AVFrame* frame, TFrameBitmap& bitmap, double pts);
  double ComputeTarget(double pts);  // picture mutex held
  double VideoClockLocked() const;
  void Refresh(bool consume);
  void Display(const TPictureSlot* slot);
  void PresentPicture(const std::shared_ptr<TFrameBitmap>& bitmap, AVRational sar, double pts, bool repeat);
  void UpdateSurface(bool force, int pictureWidth, int pictureHeight);

  // Audio (AudioOutput.cpp).
  void FillAudio(uint8_t* stream, int len);
  int DecodeAudioChunk();
  double AudioClockLocked() const;
  void DisplayWaveform();

  // Subtitles (SubtitleOutput.cpp).
  void SubtitleThreadMain();
  void SubtitleUpkeep();
  const TFrameBitmap& WithSubtitles(const TFrameBitmap& picture, double pts);

  // Input.
  std::string fileName_;
  std::string errorMessage_;
  TPlayOptions options_;
  IVideoSink* sink_;
  TPlayerEventQueue* events_;
  InputContextPtr ic_;
  int audioStream_ = -1, videoStream_ = -1, subtitleStream_ = -1;
  AVStream *audioSt_ = nullptr, *videoSt_ = nullptr, *subtitleSt_ = nullptr;
  CodecContextPtr audioDec_, videoDec_, subtitleDec_;
  int videoWidth_ = 0, videoHeight_ = 0;
  int64_t ContainerStart = 0, ContainerDuration = -1, AudioDuration = -1;
  bool IsImage2_ = false, IsCapture = false;

  // Control.
  std::atomic<int> Status{0};
  std::atomic<bool> AbortRequest{false}, Paused{false}, Reading{false}, EndReported{false}, Drained{false},
      EndPosted{false}, SeekWhilePaused{false}, DropAfterSeek{false}, FlushSeen{false}, RefreshPending{false},
      SeekRequest{false}, Stepping{false}, VideoDecoderEnded{false};
  bool LastPaused = false;  // read thread
  std::mutex pauseMutex_;   // one pause decision (check and toggle) at a time
  std::atomic<int> ReadPauseResult{0};
  std::atomic<int> SeekFlags{0};
  std::atomic<int64_t> SeekTarget{0}, SeekRelative{0};
  std::atomic<int> StartupSteps{0};
  std::atomic<int> seekSerial_{0};  // counts the seeks carried out
  bool eofReached_ = false;         // read thread
  TManualEvent SeekDone{true}, FrameQueued{true};
  TManualEvent playStarted_;  // psPlay is posted: the decoders may report
  std::atomic<TPlayState> state_{psPlay};
  std::atomic<int64_t> position_{-1};
  std::atomic<int64_t> picturesShown_{0}, picturesLate_{0};
  std::mutex positionMutex_;
  int64_t LastPostedPosition = AV_NOPTS_VALUE;

  TPacketQueue audioq_, videoq_, subtitleq_;

  // Threads.
  std::thread readThread_, refreshThread_, videoThread_, subtitleThread_, playThread_;
  TManualEvent playThreadDone_{true};
  std::mutex closeMutex_;
  bool closed_ = false;
  std::mutex eventLoopLock_;
  std::mutex loopMutex_;
  std::condition_variable loopCond_;
  std::deque<TLoopEvent> loopEvents_;

  // Video: the picture queue and the timing, all under pictqMutex_.
  mutable std::mutex pictqMutex_;
  std::condition_variable pictqCond_;
  TPictureSlot pictq_[2];
  int pictqRindex_ = 0, pictqWindex_ = 0, pictqSize_ = 0;
  double FrameTimer = 0, FrameLastPts = 0, FrameLastDelay = 0, VideoClock = 0;
  double VideoCurrentPts = 0, VideoCurrentPtsDrift = 0;
  int64_t VideoCurrentPos = -1;
  double SkipFrames = 1, SkipFramesIndex = 0;
  double frameDuration_ = 0.04;
  // Decoder thread only.
  int64_t FaultyPts = 0, FaultyDts = 0, LastPtsForFaults = INT64_MIN, LastDtsForFaults = INT64_MIN;
  bool decoderDrained_ = false;
  bool firstAfterFlush_ = false;
  SwsPtr toRgb_;
  std::shared_ptr<TFrameBitmap> spare_;
  // The hook.
  std::mutex hookMutex_;
  TPlayHook hook_;
  std::atomic<bool> hookOn_{false};
  // The last shown picture, under shownMutex_.
  mutable std::mutex shownMutex_;
  std::shared_ptr<TFrameBitmap> lastShown_;
  AVRational lastShownSar_{0, 1};
  double lastShownPts_ = 0;
  // Play thread: the drawing surface.
  int surfaceWidth_ = 0, surfaceHeight_ = 0;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  std::atomic<int> screenWidth_{0}, screenHeight_{0};
  std::atomic<float> aspectRatio_{0};

  // Audio, shared with SDL's audio thread.
  TAudioDevice device_;
  std::atomic<int> audioVolume_{128};
  std::atomic<bool> mute_{false};
  int audioRate_ = 0, audioChannels_ = 0;  // of the converted samples
  SwrPtr swr_;
  int swrFormat_ = -1, swrRate_ = 0;
  AVChannelLayout swrLayout_{};
  FramePtr audioFrame_;
  std::vector<uint8_t> audioBuf_;
  bool audioFlushPending_ = false;
  mutable std::mutex audioClockMutex_;
  double AudioClock = 0;
  int audioBufSize_ = 0, audioBufIndex_ = 0;  // under audioClockMutex_
  bool audioBufSilence_ = true;
  std::atomic<int64_t> lastCallbackUs_{0};
  std::atomic<int> AudioDisplay{0};  // 1: the waveform is drawn
  // The sample ring of the waveform.
  static constexpr int kRingSamples = 0x20000;
  mutable std::mutex ringMutex_;
  std::vector<int16_t> ring_;
  int ringIndex_ = 0;
  int LastStartIndex = 0;
  TFrameBitmap waveBitmap_;

  // Subtitles, under subpqMutex_.
  std::mutex subpqMutex_;
  std::condition_variable subpqCond_;
  std::deque<TSubPicture> subpq_;
  std::atomic<bool> SubtitleStreamChanged{false};
  TFrameBitmap subtitled_;
};

}  // namespace qv
