/*
 * Adapts the play context to the crop dialog's player interface. Open loads the libraries, creates
 * a context with the remembered volume and mute, installs a hook that forwards each picture to
 * OnHook, and starts a timer that drains the context's event queue into OnPosition and OnState.
 * Stop removes the hook before closing, then delivers whatever is still queued. Volume and mute
 * are kept in fields so they carry over to the next Open.
 */
#include "editing/ui/PlayContextCropPlayer.h"

#include "engine/runtime/FFmpegLoader.h"
#include "player/PlayContext.h"

namespace qv {
namespace {

constexpr int kPollMs = 20;

TCropPlayState StateOf(TPlayState s) {
  switch (s) {
    case psPlay:
      return TCropPlayState::Play;
    case psPause:
      return TCropPlayState::Pause;
    case psResume:
      return TCropPlayState::Resume;
    case psStep:
      return TCropPlayState::Step;
    case psStop:
      return TCropPlayState::Stop;
    case psEnd:
      return TCropPlayState::End;
  }
  // Reached only for a value the switch does not name; such a value is reported as Stop.
  return TCropPlayState::Stop;
}

}  // namespace

TPlayContextCropPlayer::TPlayContextCropPlayer(std::string libraryFolder)
    : libraryFolder_(std::move(libraryFolder)) {
  poll_.setInterval(kPollMs);
  QObject::connect(&poll_, &QTimer::timeout, [this] { DeliverEvents(); });
}

TPlayContextCropPlayer::~TPlayContextCropPlayer() {
  Stop();
  poll_.stop();
}

bool TPlayContextCropPlayer::EnsureLibraries() {
  TFFmpegLoader& loader = FFLoader();
  // The loader's folder is set only when it has none yet, so a folder chosen elsewhere is kept.
  if (loader.LibraryFolder().empty() && !libraryFolder_.empty()) loader.SetLibraryFolder(libraryFolder_);
  // SDL on its own: a failure must not unload the conversion libraries that
  // a running batch may be using.
  if ((loader.LibrariesLoaded(ConversionLibrarySet) || loader.LoadLibraries(ConversionLibrarySet)) &&
      (loader.LibraryLoaded(lkSDL) || loader.LoadLibrary(lkSDL)))
    return true;
  lastError_ = loader.LastErrorMessage();
  return false;
}

bool TPlayContextCropPlayer::Open(const std::string& fileName) {
  // Any earlier file is closed first, so only one context at a time feeds the hook.
  Stop();
  if (!EnsureLibraries()) return false;
  TPlayOptions options;
  options.AudioVolume = volume_;
  options.Mute = mute_;
  context_ = TPlayContext::Create(fileName, options, nullptr, &events_, false, lastError_);
  if (!context_) return false;
  context_->SetHook([this](TFrameBitmap& picture, int64_t pts) {
    if (OnHook) OnHook(picture, pts);
  });
  poll_.start();
  // OnFileOpen is called here, before Open returns, and not through the event queue.
  if (OnFileOpen) OnFileOpen(context_->Duration());
  return true;
}

bool TPlayContextCropPlayer::HasVideo() const {
  return context_ && context_->HasVideo();
}
int TPlayContextCropPlayer::VideoWidth() const {
  return context_ ? context_->VideoWidth() : 0;
}
int TPlayContextCropPlayer::VideoHeight() const {
  return context_ ? context_->VideoHeight() : 0;
}

void TPlayContextCropPlayer::Pause() {
  if (context_) context_->Pause();
}

void TPlayContextCropPlayer::Resume() {
  if (context_) context_->Resume();
}

bool TPlayContextCropPlayer::IsPaused() const {
  return context_ && context_->IsPaused();
}

void TPlayContextCropPlayer::Stop() {
  if (!context_) return;
  context_->SetHook(nullptr);  // waits for a hook call in progress
  context_->Close();
  context_.reset();
  // Drains what the context queued before it closed, so the handlers still receive those events.
  DeliverEvents();
}

void TPlayContextCropPlayer::Seek(int64_t position) {
  if (context_) context_->Seek(0, false, position);
}

void TPlayContextCropPlayer::SetVolume(int volume) {
  volume_ = volume;
  if (context_) context_->SetAudioVolume(volume);
}

void TPlayContextCropPlayer::SetMute(bool mute) {
  mute_ = mute;
  if (context_) context_->SetMute(mute);
}

void TPlayContextCropPlayer::DeliverEvents() {
  // Take yields events until the queue is empty; events of any kind other than position or state
  // are dropped.
  while (const auto event = events_.Take()) {
    if (event->kind == TPlayerEventKind::Position) {
      if (OnPosition) OnPosition(event->position);
    } else if (event->kind == TPlayerEventKind::State) {
      if (OnState) OnState(StateOf(event->state));
    }
  }
}

}  // namespace qv
