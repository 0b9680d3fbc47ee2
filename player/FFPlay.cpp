/*
 * Implements the player around one open file at a time. Open builds a TPlayerSession with its play
 * context and raises OnFileOpen. It then starts an event thread that hands the session's positions
 * and states to Deliver, and a play thread for the session. current_ holds the open file; Stop
 * sets its quit event, and when waiting, FinishSession joins its threads, while a file stopped
 * from inside one of its own deliveries moves to retired_ and is joined later by JoinRetired.
 * Operations reach the context only through LiveContext, which gives null once the file is
 * stopping or finished, and pictures reach the host's screen through relay_.
 */
#include "player/FFPlay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FFmpegLoader.h"
#include "engine/runtime/MainThread.h"
#include "player/AudioDevice.h"
#include "player/PlayerThreads.h"

namespace qv {

// adDefault falls out of the switch to the empty string, which ApplyAudioDriver takes as restoring
// the startup value or unsetting the variable.
const char* AudioDriverName(TAudioDriver driver) {
  switch (driver) {
    case adDirectSound:
      return "pulseaudio";
    case adWaveOut:
      return "alsa";
    case adDefault:
      break;
  }
  return "";
}

// A video stream whose width is 0 or less reports -1 x -1 just like a file without video.
void FileOpenFrameSize(bool hasVideo, int codedWidth, int codedHeight, int32_t& width, int32_t& height) {
  if (hasVideo && codedWidth > 0) {
    width = codedWidth;
    height = codedHeight;
  } else {
    width = -1;
    height = -1;
  }
}

}  // namespace qv

// ---------------------------------------------------------------- relay

void TCustomPlayer::TScreenRelay::Present(const TFrameBitmap& picture, const qv::TPresentation& where) {
  // The lock is held during the screen's Present, so SetScreen(nullptr) returns only after a
  // picture being handed over is done.
  std::lock_guard lock(mutex_);
  if (screen_) screen_->Present(picture, where);
}

void TCustomPlayer::TScreenRelay::SetScreen(qv::IPlayerScreen* screen) {
  std::lock_guard lock(mutex_);
  screen_ = screen;
}

// ---------------------------------------------------------------- life

TCustomPlayer::TCustomPlayer() = default;

TCustomPlayer::~TCustomPlayer() {
  {
    // Cleared under the same mutex that Deliver uses to copy a handler, so an event-thread
    // delivery either has its copy already or sees null.
    std::lock_guard lock(handlersMutex_);
    OnPosition = nullptr;
    OnState = nullptr;
  }
  // The hook goes before Stop so the decoder thread stops calling into this player while the
  // threads wind down.
  if (current_.session) current_.session->context->SetHook(nullptr);
  OnHook = nullptr;
  Stop(true);
  // Retired files are marked so main-thread calls they still queue deliver nothing while
  // JoinRetired waits for their threads.
  for (TOpenFile& file : retired_) file.session->retired = true;
  JoinRetired();
  DetachScreen();
}

bool TCustomPlayer::LibrariesLoaded() {
  return FFLoader().LibrariesLoaded(PlaybackLibrarySet);
}

bool TCustomPlayer::LoadLibraries(const std::string& folder) {
  FFLoader().SetLibraryFolder(folder);
  if (!FFLoader().LoadLibraries(PlaybackLibrarySet)) {
    lastError_ = FFLoader().LastErrorMessage();
    return false;
  }
  return true;
}

void TCustomPlayer::Fail(const std::string& message) {
  lastError_ = message;
  FFLogger()->Log(this, llError, message);
}

// ---------------------------------------------------------------- open and stop

void TCustomPlayer::ApplyAudioDriver() const {
  // The process environment is shared by every player, and SDL reads the
  // variable only when its sound output starts. So the choice applies when
  // no player of this process has a device open, and "dummy" (set by the
  // caller, or by the fallback for machines without sound) is kept.
  static std::mutex mutex;
  // initial keeps the SDL_AUDIODRIVER of the first call, which adDefault restores; captured makes
  // the read happen once even when the variable was unset.
  static std::optional<std::string> initial;
  static bool captured = false;
  std::lock_guard lock(mutex);
  const char* current = std::getenv("SDL_AUDIODRIVER");
  if (!captured) {
    captured = true;
    if (current) initial = current;
  }
  if (current && std::strcmp(current, "dummy") == 0) return;
  // A nonempty driver name means a device is open in this process, so the variable is left as it
  // is.
  if (!qv::TAudioDevice::DriverName().empty()) return;
  const char* name = qv::AudioDriverName(audioDriver_);
  if (*name)
    ::setenv("SDL_AUDIODRIVER", name, 1);
  else if (initial)
    ::setenv("SDL_AUDIODRIVER", initial->c_str(), 1);
  else
    ::unsetenv("SDL_AUDIODRIVER");
}

bool TCustomPlayer::Open(const std::string& fileName, TScreenHandle screen, bool startPaused) {
  if (!LibrariesLoaded()) {
    Fail("libav or libsdl not loaded.");
    return false;
  }
  Stop(true);
  // Files stopped from inside one of their own events say nothing more.
  for (TOpenFile& file : retired_) file.session->retired = true;
  ApplyAudioDriver();
  if (disableDisplay_) disableVideo_ = true;

  // The previous screen is released first; setting the owner makes the new screen report its
  // resizes and its removal to ScreenResized and ScreenGone.
  DetachScreen();
  screen_ = screen;
  if (screen) {
    relay_.SetScreen(screen);
    screen->SetOwner(this);
  }
  qv::TPlayOptions options;
  options.DisableAudio = disableAudio_;
  options.DisableVideo = disableVideo_;
  options.DisableDisplay = disableDisplay_;
  options.FrameWidth = frameWidth_;
  options.FrameHeight = frameHeight_;
  options.ScreenWidth = screenWidth_;
  options.ScreenHeight = screenHeight_;
  // The first pictures already take the size the screen will be given
  // after OnFileOpen, unless that handler chooses another.
  if (screen && (options.ScreenWidth <= 0 || options.ScreenHeight <= 0))
    screen->ClientSize(options.ScreenWidth, options.ScreenHeight);
  options.AspectRatio = aspectRatio_;
  options.AudioVolume = audioVolume_;
  options.Mute = mute_;

  auto session = std::make_shared<qv::TPlayerSession>();
  std::string error;
  // The relay, not the screen, is the sink, so the screen can be detached while the context runs;
  // without a screen no sink is given.
  session->context = qv::TPlayContext::Create(fileName, options, screen ? &relay_ : nullptr, &session->events,
                                              startPaused, error);
  if (!session->context) {
    lastError_ = error;
    DetachScreen();
    return false;
  }
  qv::TPlayContext& context = *session->context;
  if (startPaused) stepping_ = false;
  fileName_ = fileName;
  // Runs when the context closes its demuxer; the probe is detached only if it still points at
  // this file's input, so a later file's attachment is kept.
  context.OnInputClosing = [this, input = context.FormatContext()] {
    if (probe_.FormatContext() == input) probe_.AttachContext(nullptr);
  };
  probe_.AttachContext(context.FormatContext());
  current_.session = session;

  // The handler may stop the file, or open another, itself: this one then
  // ends here, before its threads start.
  auto abandon = [&] {
    // current_ is cleared only if the handler has not already replaced it with another file.
    if (current_.session == session) current_ = TOpenFile();
    session->quit.Set();
    session->context->Close();
  };
  try {
    RaiseFileOpen();
  } catch (...) {
    // An exception from the handler closes this file before it propagates.
    abandon();
    throw;
  }
  if (current_.session != session) {
    abandon();
    return true;
  }
  // The handler may have changed the size through its references, or RaiseFileOpen took it from
  // the screen, so the context hears of any size other than the one it was created with.
  if (screenWidth_ != options.ScreenWidth || screenHeight_ != options.ScreenHeight)
    context.SetScreenSize(screenWidth_, screenHeight_);
  InstallHook();

  // The threads start last, after the handler accepted the file and the hook is installed.
  current_.eventThread = std::make_unique<TEventThread>(
      session, [this, s = session.get()](const qv::TPlayerEvent& e) { Deliver(*s, e); });
  current_.playThread = std::make_unique<TPlayThread>(session);
  return true;
}

void TCustomPlayer::RaiseFileOpen() {
  // The previous file's snapshot is dropped.
  snapshot_ = TFrameBitmap();
  const qv::TPlayContext& context = *current_.session->context;
  if (OnFileOpen) {
    // A context for which IsImage2 is true reports duration 0.
    const int64_t duration = context.IsImage2() ? 0 : context.Duration();
    int32_t frameWidth, frameHeight;
    qv::FileOpenFrameSize(context.HasVideo(), context.VideoWidth(), context.VideoHeight(), frameWidth,
                          frameHeight);
    auto call = [&] {
      // screenWidth_ and screenHeight_ go by reference, so the handler can choose the surface
      // size.
      if (OnFileOpen) OnFileOpen(this, duration, frameWidth, frameHeight, screenWidth_, screenHeight_);
    };
    if (triggerInMainThread_)
      RunInMainThread(call);
    else
      call();
  }
  // A size still 0 after the handler is taken from the screen's client area.
  if (screen_ && (screenWidth_ == 0 || screenHeight_ == 0)) {
    int width = 0, height = 0;
    screen_->ClientSize(width, height);
    screenWidth_ = width;
    screenHeight_ = height;
  }
}

// Without wait only the quit event is set; the threads end on their own and are joined by a later
// Stop(true), Open or the destructor.
void TCustomPlayer::Stop(bool wait) {
  if (current_.session) {
    stepping_ = false;
    current_.session->quit.Set();
  }
  if (!wait) return;
  FinishSession();
  JoinRetired();
  DetachScreen();
}

void TCustomPlayer::FinishSession() {
  if (!current_.session) return;
  // current_ is emptied before the joins, so LiveContext returns null while they run.
  TOpenFile file = std::move(current_);
  current_ = TOpenFile();
  file.session->quit.Set();
  if (file.playThread) file.playThread->Join();
  // The final state is kept so State() can answer after current_ is empty.
  lastState_ = file.session->context->State();
  // Stop called from inside a delivery cannot wait for the thread that
  // waits for it: that file is finished later.
  const bool delivering = (file.eventThread && file.eventThread->IsCurrentThread()) ||
                          (deliveringDepth_ > 0 && qv::IsMainThread());
  if (delivering) {
    retired_.push_back(std::move(file));
    return;
  }
  if (file.eventThread) file.eventThread->Join();
}

void TCustomPlayer::JoinRetired() {
  // Inside a main-thread delivery nothing is joined, since the event thread of that delivery waits
  // for the main thread.
  if (deliveringDepth_ > 0 && qv::IsMainThread()) return;
  for (auto it = retired_.begin(); it != retired_.end();) {
    // A file whose event thread is the caller stays listed; joining its own thread would never
    // return.
    if (it->eventThread && it->eventThread->IsCurrentThread()) {
      ++it;
      continue;
    }
    if (it->playThread) it->playThread->Join();
    if (it->eventThread) it->eventThread->Join();
    it = retired_.erase(it);
  }
}

void TCustomPlayer::DetachScreen() {
  relay_.SetScreen(nullptr);
  // The owner is reset only while it is still this player, so a screen since taken by another
  // player keeps its owner.
  if (screen_ && screen_->Owner() == this) screen_->SetOwner(nullptr);
  screen_ = nullptr;
}

void TCustomPlayer::ScreenResized(qv::IPlayerScreen* screen, int width, int height) {
  // Reports from any screen other than the current one are ignored.
  if (screen != screen_) return;
  screenWidth_ = width;
  screenHeight_ = height;
  if (qv::TPlayContext* context = LiveContext()) context->SetScreenSize(width, height);
}

void TCustomPlayer::ScreenGone(qv::IPlayerScreen* screen) {
  if (screen != screen_) return;
  relay_.SetScreen(nullptr);
  screen_ = nullptr;
}

// ---------------------------------------------------------------- events

void TCustomPlayer::Deliver(const qv::TPlayerSession& session, const qv::TPlayerEvent& event) {
  // Only positions and states reach handlers; other kinds in the queue end here.
  if (event.kind != qv::TPlayerEventKind::Position && event.kind != qv::TPlayerEventKind::State) return;
  if (triggerInMainThread_) {
    RunInMainThread([&] {
      if (session.retired) return;
      // The depth counts only a call that really runs on the main thread and is restored on
      // exception, so FinishSession and JoinRetired know when a Stop comes from inside a delivery.
      const bool counted = qv::IsMainThread();
      if (counted) ++deliveringDepth_;
      try {
        if (event.kind == qv::TPlayerEventKind::Position) {
          if (OnPosition) OnPosition(this, event.position);
        } else if (OnState) {
          OnState(this, event.state);
        }
      } catch (...) {
        if (counted) --deliveringDepth_;
        throw;
      }
      if (counted) --deliveringDepth_;
    });
    return;
  }
  if (session.retired) return;
  if (event.kind == qv::TPlayerEventKind::Position) {
    // The handler is copied under handlersMutex_ and called outside it, so the destructor's
    // clearing never waits for a running handler.
    TPositionEvent handler;
    {
      std::lock_guard lock(handlersMutex_);
      handler = OnPosition;
    }
    if (handler) handler(this, event.position);
  } else {
    TPlayStateEvent handler;
    {
      std::lock_guard lock(handlersMutex_);
      handler = OnState;
    }
    if (handler) handler(this, event.state);
  }
}

void TCustomPlayer::InstallHook() {
  qv::TPlayContext* context = LiveContext();
  if (!context) return;
  if (hook_ && OnHook) {
    // The handler is copied into the hook, so assigning OnHook later changes nothing until SetHook
    // or the next Open.
    THookEvent handler = OnHook;
    context->SetHook([this, handler](TFrameBitmap& bitmap, int64_t pts) { handler(this, &bitmap, pts); });
  } else {
    context->SetHook(nullptr);
  }
}

// ---------------------------------------------------------------- operations

qv::TPlayContext* TCustomPlayer::LiveContext() const {
  if (!current_.session) return nullptr;
  const qv::TPlayerSession& s = *current_.session;
  // A stop request, a closed context, psStop taken for delivery or a finished context all count as
  // ended.
  if (s.quit.IsSet() || s.playThreadDone.IsSet() || s.stopTaken || s.context->Finished()) return nullptr;
  return s.context.get();
}

qv::TPlayContext* TCustomPlayer::PlayContext() const {
  return LiveContext();
}

void TCustomPlayer::Pause() {
  qv::TPlayContext* context = LiveContext();
  if (!context || context->IsPaused()) return;
  context->Pause();
  stepping_ = false;
}

void TCustomPlayer::Resume() {
  qv::TPlayContext* context = LiveContext();
  if (!context || !context->IsPaused()) return;
  context->Resume();
  stepping_ = false;
}

void TCustomPlayer::NextFrame() {
  qv::TPlayContext* context = LiveContext();
  if (!context) return;
  context->NextFrame();
  stepping_ = true;
}

void TCustomPlayer::Seek(int flags, bool wait, int64_t position) {
  if (qv::TPlayContext* context = LiveContext()) context->Seek(flags, wait, position);
}

bool TCustomPlayer::IsPaused() const {
  const qv::TPlayContext* context = LiveContext();
  return !context || context->IsPaused();
}

TFrameBitmap* TCustomPlayer::CurrentFrame(int64_t* position) {
  // pts stays -1 without a live context, and snapshot_ is then made 0 x 0.
  int64_t pts = -1;
  if (const qv::TPlayContext* context = LiveContext())
    context->CurrentFrame(snapshot_, &pts);
  else
    snapshot_.SetSize(0, 0);
  if (position) *position = pts;
  return &snapshot_;
}

TPlayState TCustomPlayer::State() const {
  return current_.session ? current_.session->context->State() : lastState_;
}

int64_t TCustomPlayer::Position() const {
  const qv::TPlayContext* context = LiveContext();
  return context ? context->Position() : -1;
}

// ---------------------------------------------------------------- properties

void TCustomPlayer::SetAspectRatio(float value) {
  // An unchanged value is not sent, so no redraw happens.
  if (value == aspectRatio_) return;
  aspectRatio_ = value;
  if (qv::TPlayContext* context = LiveContext()) context->SetAspectRatio(value);
}

void TCustomPlayer::SetAudioVolume(TAudioVolume value) {
  // Example: 200 becomes 128 and -5 becomes 0; the clamped value is both stored and sent.
  audioVolume_ = std::clamp(value, 0, 128);
  if (qv::TPlayContext* context = LiveContext()) context->SetAudioVolume(audioVolume_);
}

void TCustomPlayer::SetMute(bool value) {
  mute_ = value;
  if (qv::TPlayContext* context = LiveContext()) context->SetMute(value);
}

void TCustomPlayer::SetHook(bool value) {
  hook_ = value;
  InstallHook();
}
