// The play context's life, the read thread, seeking, pausing, the refresh
// thread and the event loop.
#include "player/PlayContext.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/runtime/CodecLock.h"
#include "engine/runtime/FFApi.h"
#include "engine/runtime/FileNames.h"
#include "engine/runtime/MainThread.h"
#include "engine/runtime/TextFunctions.h"

namespace qv {
namespace {

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Reading pauses while the queues hold more than this in all...
constexpr int64_t kMaxQueueBytes = 0xF00000;
// ... or while no open stream's queue is short: audio up to this many bytes,
constexpr int64_t kShortAudioBytes = 0x50000;
// video and subtitles up to this many packets.
constexpr int kShortPackets = 5;

}  // namespace

TPlayContext::TPlayContext(const std::string& fileName, const TPlayOptions& options, IVideoSink* sink,
                           TPlayerEventQueue* events)
    : fileName_(fileName), options_(options), sink_(sink), events_(events) {
  // The read thread only checks DisableVideo, so this keeps a display-less context from opening
  // any video stream.
  if (options_.DisableDisplay) options_.DisableVideo = true;
  screenWidth_ = options.ScreenWidth;
  screenHeight_ = options.ScreenHeight;
  aspectRatio_ = options.AspectRatio;
  audioVolume_ = std::clamp(options.AudioVolume, 0, SDL_MIX_MAXVOLUME);
  mute_ = options.Mute;
}

std::unique_ptr<TPlayContext> TPlayContext::Create(const std::string& fileName, const TPlayOptions& options,
                                                   IVideoSink* sink, TPlayerEventQueue* events,
                                                   bool startPaused, std::string& errorMessage) {
  std::unique_ptr<TPlayContext> is(new TPlayContext(fileName, options, sink, events));
  // Paused is set before the read thread starts, so its first loop pass sees a change from
  // LastPaused and pauses the demuxer.
  if (startPaused) {
    is->Paused = true;
    is->StartupSteps = 1;
  }
  // Finished() answers false from here on; the failure path below sets it again.
  is->playThreadDone_.Reset();
  is->readThread_ = std::thread(&TPlayContext::ReadThreadMain, is.get());
  // The read thread sets Status to 1 once at least one stream is open, or to -1 when opening
  // fails.
  WaitPumping([&] { return is->Status.load() != 0; });
  if (is->Status.load() != 1) {
    // Status -2 is set only after the streams and the demuxer are closed, so the join below cannot
    // block on a thread still cleaning up.
    WaitPumping([&] { return is->Status.load() == -2; });
    is->readThread_.join();
    errorMessage = is->errorMessage_;
    // Setting closed_ turns the destructor's Close into a no-op for this never-started context.
    is->closed_ = true;
    is->playThreadDone_.Set();
    return nullptr;
  }
  // An audio-only file gets the waveform (AudioDisplay 1) unless display is disabled.
  if (!is->HasVideo() && !is->options_.DisableDisplay) is->AudioDisplay = 1;
  // psPlay is posted and playStarted_ is set before the refresh and play threads exist.
  is->SetState(psPlay);
  is->playStarted_.Set();
  is->refreshThread_ = std::thread(&TPlayContext::RefreshThreadMain, is.get());
  is->playThread_ = std::thread(&TPlayContext::PlayThreadMain, is.get());
  return is;
}

TPlayContext::~TPlayContext() {
  Close();
  ff::av_channel_layout_uninit(&swrLayout_);
}

void TPlayContext::Close() {
  // closeMutex_ and closed_ make a second call return at once.
  std::lock_guard lock(closeMutex_);
  if (closed_) return;
  closed_ = true;
  if (playThread_.joinable()) {
    if (Paused) {
      Stepping = false;
      Paused = false;
    }
    // The play thread handles Quit by calling StopThreads and posting psStop, and the join waits
    // for both.
    PostLoopEvent(TLoopEvent::Quit);
    playThread_.join();
  } else {
    // Without a play thread, the remaining threads are stopped directly.
    StopThreads();
  }
}

void TPlayContext::StopThreads() {
  AbortRequest = true;
  {
    // Wake every waiter of the picture queue.
    std::lock_guard lock(pictqMutex_);
  }
  // Locking pictqMutex_ once before notifying means a waiter that read AbortRequest as false is
  // already inside its wait, so this wakeup is not lost.
  pictqCond_.notify_all();
  // The read thread closes the streams on its way out, and that joins the decoder threads.
  if (readThread_.joinable()) readThread_.join();
  if (refreshThread_.joinable()) refreshThread_.join();
}

void TPlayContext::Report(TLogLevel level, const std::string& text) const {
  FFLogger()->Log(this, level, text);
}

int TPlayContext::InterruptCallback(void* self) {
  // A nonzero answer makes blocking FFmpeg I/O give up once AbortRequest is set, so a stuck read
  // cannot hold up Close.
  return static_cast<TPlayContext*>(self)->AbortRequest.load() ? 1 : 0;
}

// ---------------------------------------------------------------- reading

void TPlayContext::ReadThreadMain() {
  TNoMainThreadWait noWait;  // the main thread may be waiting for this thread
  const AVIOInterruptCB interrupt{&TPlayContext::InterruptCallback, this};
  DictPtr openOptions;
  // A size is passed only when both dimensions are positive.
  if (options_.FrameWidth > 0 && options_.FrameHeight > 0) {
    const std::string size = std::to_string(options_.FrameWidth) + "x" + std::to_string(options_.FrameHeight);
    ff::av_dict_set(InOut(openOptions), "video_size", size.c_str(), 0);
  }
  int err;
  {
    // The dictionary goes to the call as a raw pointer and is taken back afterwards, because the
    // call may replace it with a new one.
    AVDictionary* opts = openOptions.release();
    err = OpenInputFile(ic_, fileName_, nullptr, &opts, &interrupt);
    openOptions.reset(opts);
  }
  if (err < 0) {
    errorMessage_ = ErrorText(fileName_, err);
  } else {
    {
      TCodecLock codecLock;
      err = ff::avformat_find_stream_info(ic_.get(), nullptr);
    }
    if (err < 0) {
      errorMessage_ = fileName_ + ": could not find codec parameters";
    } else {
      // Probing for stream info may have hit the end of the input; the flag is cleared so reading
      // starts fresh.
      if (ic_->pb) ic_->pb->eof_reached = 0;
      const std::string demuxer = ic_->iformat && ic_->iformat->name ? ic_->iformat->name : "";
      IsImage2_ = demuxer == "image2";
      IsCapture = demuxer == "vfwcap" || demuxer == "vfwcapture";
      ContainerStart = ic_->start_time != AV_NOPTS_VALUE ? ic_->start_time : 0;
      ContainerDuration = ic_->duration != AV_NOPTS_VALUE ? ic_->duration : -1;
      // All streams are discarded first; OpenStream re-enables only the ones it opens, so the
      // demuxer drops packets of every other stream.
      for (unsigned i = 0; i < ic_->nb_streams; ++i) ic_->streams[i]->discard = AVDISCARD_ALL;
      int video = -1, audio = -1, subtitle = -1;
      if (!options_.DisableVideo)
        video = ff::av_find_best_stream(ic_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
      if (!options_.DisableAudio)
        audio = ff::av_find_best_stream(ic_.get(), AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
      if (!options_.DisableVideo)
        subtitle = ff::av_find_best_stream(ic_.get(), AVMEDIA_TYPE_SUBTITLE, -1, audio >= 0 ? audio : video,
                                           nullptr, 0);
      if (audio >= 0) OpenStream(audio);
      if (video >= 0) OpenStream(video);
      // Subtitles are opened only when audio or video opened.
      if (subtitle >= 0 && (audioStream_ >= 0 || videoStream_ >= 0)) OpenStream(subtitle);
      if (audioStream_ < 0 && videoStream_ < 0) {
        errorMessage_ = fileName_ + ": could not open codecs, no stream to play.";
      } else {
        // Status 1 releases Create. ReadLoop returns on abort or on an I/O error, and the thread
        // then idles until abort so the streams stay open until Close.
        Status = 1;
        ReadLoop();
        while (!AbortRequest) SleepMs(100);
      }
    }
  }
  // Any path that never reached Status 1 is a failure: -1 now, -2 once cleanup is done.
  const bool failed = Status.load() != 1;
  if (failed) Status = -1;
  CloseStreams();
  if (ic_ && OnInputClosing) OnInputClosing();
  ic_.reset();
  TAudioDevice::EndThread();
  if (failed) Status = -2;
}

void TPlayContext::ReadLoop() {
  PacketPtr packet(ff::av_packet_alloc());
  while (!AbortRequest) {
    const bool paused = Paused;
    // The demuxer is paused or resumed only when Paused changes; LastPaused is touched by this
    // thread alone.
    if (paused != LastPaused) {
      LastPaused = paused;
      if (paused)
        ReadPauseResult = ff::av_read_pause(ic_.get());
      else
        ff::av_read_play(ic_.get());
    }
    if (SeekRequest) ExecuteSeek();

    const int64_t total = audioq_.Size() + videoq_.Size() + subtitleq_.Size();
    const bool audioShort = audioStream_ >= 0 && audioq_.Size() <= kShortAudioBytes;
    const bool videoShort = videoStream_ >= 0 && videoq_.Count() <= kShortPackets;
    const bool subtitleShort = subtitleStream_ >= 0 && subtitleq_.Count() <= kShortPackets;
    // Reading waits while the total exceeds kMaxQueueBytes, or while no open queue is short. For
    // example, with audio and video open, a video queue of 6 packets and audio above
    // kShortAudioBytes sleeps; a video queue of 5 packets lets reading go on.
    if (total > kMaxQueueBytes || !(audioShort || videoShort || subtitleShort)) {
      SleepMs(10);
      continue;
    }
    // At end of input an end marker goes to the video queue on every 10 ms pass. Drained is set
    // once all queues are empty and, with video, the decoder has ended.
    if (eofReached_ || (ic_->pb && ic_->pb->eof_reached)) {
      if (videoStream_ >= 0) {
        videoq_.PutEnd();
        FrameQueued.Set();
      }
      SleepMs(10);
      if (audioq_.Count() == 0 && videoq_.Count() == 0 && subtitleq_.Count() == 0 &&
          (videoStream_ < 0 || VideoDecoderEnded))
        Drained = true;
      continue;
    }
    // Reading brackets the blocking read so IsReading can report it.
    Reading = true;
    const int ret = ff::av_read_frame(ic_.get(), packet.get());
    Reading = false;
    // The interrupt callback can end the read early, so abort is checked before the result is
    // used.
    if (AbortRequest) break;
    if (ret == AVERROR(EAGAIN)) {
      SleepMs(10);
      continue;
    }
    if (ret < 0) {
      // FrameQueued is set so waits for the next picture in Seek and TogglePause do not hang at
      // end of input.
      if (videoStream_ >= 0) FrameQueued.Set();
      // The end is reported once per seek (ExecuteSeek clears EndReported); image2 input reports
      // nothing.
      if (!IsImage2_ && !EndReported) {
        EndReported = true;
        if (ret == AVERROR_EOF)
          Report(llInfo, "reach end of file: " + fileName_);
        else
          Report(llError, "error #" + std::to_string(ret) + " while reading file: " + fileName_);
      }
      if (ret == AVERROR_EOF) eofReached_ = true;
      // Only a stream I/O error ends the loop; other errors are retried after a sleep.
      if (ic_->pb && ic_->pb->error) break;
      SleepMs(ret == AVERROR_EOF ? 10 : 100);
      continue;
    }
    // Put took its own reference, so the guard drops this one on every path. Packets of unopened
    // streams are simply dropped.
    PacketUnrefGuard clear(packet.get());
    if (packet->stream_index == audioStream_)
      audioq_.Put(packet.get());
    else if (packet->stream_index == videoStream_)
      videoq_.Put(packet.get());
    else if (packet->stream_index == subtitleStream_)
      subtitleq_.Put(packet.get());
  }
}

void TPlayContext::ExecuteSeek() {
  const int64_t target = SeekTarget, relative = SeekRelative;
  const int flags = SeekFlags;
  // Seek passes relative 1 for positions at or before the start: minTs then becomes target+1, the
  // range check fails, and av_seek_frame is tried directly. With relative 0 any timestamp is
  // accepted.
  const int64_t minTs = relative > 0 ? target - relative + 2 : INT64_MIN;
  const int64_t maxTs = relative < 0 ? target - relative - 2 : INT64_MAX;
  int ret = minTs <= target && target <= maxTs
                ? ff::avformat_seek_file(ic_.get(), -1, minTs, target, maxTs, flags)
                : AVERROR(EINVAL);
  if (ret < 0) ret = ff::av_seek_frame(ic_.get(), -1, target, flags);
  // A last try flips the direction flag.
  if (ret < 0) ret = ff::av_seek_frame(ic_.get(), -1, target, flags ^ AVSEEK_FLAG_BACKWARD);
  if (ret < 0) {
    Report(llError, fileName_ + ": error while seeking");
    // FrameQueued is set so a Seek waiting for a picture is released.
    if (videoStream_ >= 0) FrameQueued.Set();
  } else {
    // Pictures decoded from here on until the video decoder meets this
    // seek's flush marker belong to the old position: they are dropped and
    // wake no waiter.
    // FlushSeen goes first: the video thread ends the dropping when it sees
    // both flags set, and a FlushSeen left from the previous seek must not
    // end this one before its marker is even queued.
    FlushSeen = false;
    DropAfterSeek = true;
    // Only the video flush marker carries the serial; the audio and subtitle markers use 0.
    const int serial = ++seekSerial_;
    if (audioStream_ >= 0) {
      // Old-position packets are dropped and the marker tells the decoder to reset its state.
      audioq_.Flush();
      audioq_.PutFlush();
    }
    if (subtitleStream_ >= 0) {
      subtitleq_.Flush();
      subtitleq_.PutFlush();
    }
    if (videoStream_ >= 0) {
      // Everything the video thread acts on is set before the marker is
      // queued: it may meet the marker and show the first picture of the new
      // position before this thread runs again.
      FlushSeen = false;
      FrameQueued.Reset();
      videoq_.Flush();
      videoq_.PutFlush(serial);
    }
  }
  // The end-of-file state is reset even when the seek failed, so reading and end detection start
  // over.
  EndReported = false;
  Drained = false;
  if (videoStream_ < 0) EndPosted = false;
  // SeekRequest is cleared before SeekDone is set, so a caller woken by SeekDone can issue the
  // next seek at once.
  SeekRequest = false;
  eofReached_ = false;
  SeekDone.Set();
}

bool TPlayContext::OpenStream(int index) {
  AVStream* st = ic_->streams[index];
  const AVCodec* codec = ff::avcodec_find_decoder(st->codecpar->codec_id);
  CodecContextPtr dec;
  bool opened = false;
  if (codec) {
    TCodecLock codecLock;
    dec.reset(ff::avcodec_alloc_context3(codec));
    if (dec && ff::avcodec_parameters_to_context(dec.get(), st->codecpar) >= 0) {
      dec->pkt_timebase = st->time_base;
      dec->workaround_bugs = 1;
      dec->err_recognition = 1;
      dec->error_concealment = 3;
      dec->thread_count = 1;
      opened = ff::avcodec_open2(dec.get(), codec, nullptr) >= 0;
    }
  }
  if (!opened) {
    Report(llError, "avcodec_open() failed.");
    // The codec lock is held while the failed context is freed, as it is for every context free in
    // this file.
    TCodecLock codecLock;
    dec.reset();
    return false;
  }
  switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
      const int channels = dec->ch_layout.nb_channels;
      // Mono stays mono and every other layout, 0 channels included, is played as stereo.
      audioChannels_ = channels == 1 ? 1 : 2;
      audioRate_ = dec->sample_rate;
      std::string error;
      audioDec_ = std::move(dec);
      audioFrame_.reset(ff::av_frame_alloc());
      ring_.assign(kRingSamples, 0);
      // A non-positive sample rate counts as a failure without opening the device.
      if (audioRate_ <= 0 ||
          !device_.Open(
              audioRate_, audioChannels_, [this](uint8_t* s, int n) { FillAudio(s, n); }, error)) {
        Report(llError, "SDL_OpenAudio() failed: " + error);
        TCodecLock codecLock;
        audioDec_.reset();
        return false;
      }
      st->discard = AVDISCARD_DEFAULT;
      audioSt_ = st;
      audioStream_ = index;
      // Rescaled to µs, or -1 when the stream reports no positive duration.
      AudioDuration = st->duration != AV_NOPTS_VALUE && st->duration > 0
                          ? ff::av_rescale_q(st->duration, st->time_base, AVRational{1, 1000000})
                          : -1;
      audioBufSize_ = audioBufIndex_ = 0;
      // Each opened stream's queue starts with a flush marker of serial 0.
      audioq_.PutFlush();
      device_.Run(true);
      return true;
    }
    case AVMEDIA_TYPE_VIDEO: {
      st->discard = AVDISCARD_DEFAULT;
      videoDec_ = std::move(dec);
      videoSt_ = st;
      videoStream_ = index;
      videoWidth_ = st->codecpar->width;
      videoHeight_ = st->codecpar->height;
      const AVRational rate = ff::av_guess_frame_rate(ic_.get(), st, nullptr);
      // A guessed 25/1 gives 0.04 s and 30000/1001 about 0.0334 s; an unusable rate falls back to
      // 0.04 s.
      frameDuration_ = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
      videoq_.PutFlush();
      // The decoder thread starts only after every field it reads is set.
      videoThread_ = std::thread(&TPlayContext::VideoThreadMain, this);
      return true;
    }
    case AVMEDIA_TYPE_SUBTITLE: {
      st->discard = AVDISCARD_DEFAULT;
      subtitleDec_ = std::move(dec);
      subtitleSt_ = st;
      subtitleStream_ = index;
      subtitleq_.PutFlush();
      subtitleThread_ = std::thread(&TPlayContext::SubtitleThreadMain, this);
      return true;
    }
    default: {
      TCodecLock codecLock;
      dec.reset();
      return false;
    }
  }
}

void TPlayContext::CloseStreams() {
  if (audioStream_ >= 0) {
    // The queue is aborted first, so any Get on it returns -1 instead of waiting while the device
    // closes.
    audioq_.Abort();
    device_.Close();
    audioq_.Flush();
    swr_.reset();
    audioSt_->discard = AVDISCARD_ALL;
  }
  if (videoStream_ >= 0) {
    videoq_.Abort();
    { std::lock_guard lock(pictqMutex_); }
    pictqCond_.notify_all();
    if (videoThread_.joinable()) videoThread_.join();
    videoq_.Flush();
    videoSt_->discard = AVDISCARD_ALL;
  }
  if (subtitleStream_ >= 0) {
    subtitleq_.Abort();
    SubtitleStreamChanged = true;
    { std::lock_guard lock(subpqMutex_); }
    subpqCond_.notify_all();
    if (subtitleThread_.joinable()) subtitleThread_.join();
    subtitleq_.Flush();
    subtitleSt_->discard = AVDISCARD_ALL;
  }
  {
    // Decoder contexts are freed under the codec lock, after every decoder thread has been joined.
    TCodecLock codecLock;
    audioDec_.reset();
    videoDec_.reset();
    subtitleDec_.reset();
  }
  AudioDuration = -1;
}

// ---------------------------------------------------------------- control

void TPlayContext::TogglePause() {
  // Waits up to 250 ms for a pending seek; after a timeout it sets SeekDone itself.
  if (!SeekDone.Wait(250)) SeekDone.Set();
  if (AbortRequest) return;
  if (Paused) {
    std::lock_guard lock(pictqMutex_);
    const double now = ff::av_gettime() / 1e6;
    // Moves FrameTimer forward by the paused time. With pts 10 and drift -90 (stored at time 100),
    // resuming at 105 adds 105 - 90 - 10 = 5 seconds.
    FrameTimer += now + VideoCurrentPtsDrift - VideoCurrentPts;
    // The clock of the shown pictures goes on from where it stood.
    VideoCurrentPtsDrift = VideoCurrentPts - now;
    Paused = false;
  } else {
    // With video, pausing first waits up to 250 ms for a queued picture.
    if (videoStream_ >= 0 && !FrameQueued.Wait(250)) FrameQueued.Set();
    if (AbortRequest) return;
    Paused = true;
  }
}

void TPlayContext::Pause() {
  std::lock_guard lock(pauseMutex_);
  if (Paused) return;
  TogglePause();
  Stepping = false;
  SetState(psPause);
}

void TPlayContext::Resume() {
  std::lock_guard lock(pauseMutex_);
  if (!Paused) return;
  TogglePause();
  Stepping = false;
  SetState(psResume);
}

void TPlayContext::NextFrame() {
  std::lock_guard lock(pauseMutex_);
  if (Paused) TogglePause();
  // Only the first NextFrame of a step posts psStep; repeated calls keep the step going.
  const bool was = Stepping.exchange(true);
  if (!was) SetState(psStep);
}

void TPlayContext::EndStep() {
  std::lock_guard lock(pauseMutex_);
  // A host's Pause may have come first: a toggle would then resume.
  if (Stepping && !Paused) TogglePause();
}

void TPlayContext::RequestSeek(int flags, int64_t target, int64_t relative) {
  if (SeekRequest) return;
  // Records whether the player was paused when the seek was requested.
  SeekWhilePaused = Paused.load();
  SeekTarget = target;
  SeekRelative = relative;
  // Only the low four flag bits are kept.
  SeekFlags = flags & 0xF;
  // SeekDone is reset before SeekRequest is raised, so the read thread's Set cannot come before
  // this Reset.
  SeekDone.Reset();
  SeekRequest = true;
}

void TPlayContext::Seek(int flags, bool wait, int64_t position) {
  if (AbortRequest || SeekRequest) return;
  flags &= 0xF;
  if (flags & AVSEEK_FLAG_BYTE) {
    RequestSeek(flags, position, 0);
  } else {
    int64_t target = position;
    // With a 60 s duration and a 1 s start, position 90 s becomes 60 s and then a target of
    // 61,000,000 µs.
    if (ContainerDuration >= 0 && ContainerDuration < target) target = ContainerDuration;
    target += ContainerStart;
    RequestSeek(flags, target, position <= 0 ? 1 : 0);
  }
  if (!wait) return;
  // Waits in 100 ms slices so an abort ends the wait.
  WaitPumping([&] { return AbortRequest || SeekDone.Wait(100); });
  if (videoStream_ >= 0) WaitPumping([&] { return AbortRequest || FrameQueued.Wait(100); });
}

void TPlayContext::SetAspectRatio(float aspect) {
  // exchange posts ResetVideo only when the value actually changes.
  if (aspectRatio_.exchange(aspect) != aspect) PostLoopEvent(TLoopEvent::ResetVideo);
}

void TPlayContext::SetAudioVolume(int volume) {
  audioVolume_ = std::clamp(volume, 0, SDL_MIX_MAXVOLUME);
}

void TPlayContext::SetMute(bool mute) {
  mute_ = mute;
}

void TPlayContext::SetScreenSize(int width, int height) {
  // Negative sizes become 0, which means follow the picture.
  screenWidth_ = std::max(width, 0);
  screenHeight_ = std::max(height, 0);
  PostLoopEvent(TLoopEvent::Resize);
}

void TPlayContext::Expose() {
  PostLoopEvent(TLoopEvent::Expose);
}

void TPlayContext::SetState(TPlayState state) {
  state_ = state;
  if (events_) events_->PostState(state);
}

void TPlayContext::PositionUpdate() {
  if (IsImage2_) return;
  std::lock_guard lock(positionMutex_);
  int64_t pos;
  if (videoStream_ >= 0) {
    // The video clock is preferred; either clock is turned into µs from the file's start.
    pos = std::llround(VideoClockNow() * 1e6) - ContainerStart;
  } else if (audioStream_ >= 0) {
    pos = std::llround(AudioClockNow() * 1e6) - ContainerStart;
    // Audio shorter than the container jumps to the end: with audio of 58 s and a container of 60
    // s, a clock at 58.2 s reports 60 s.
    if (AudioDuration > 0 && pos >= AudioDuration && pos < ContainerDuration) pos = ContainerDuration;
  } else {
    return;
  }
  position_ = pos;
  if (ContainerDuration > 0 && pos >= ContainerDuration) {
    pos = ContainerDuration;
    // Unless the end was already posted, LastPostedPosition is zeroed so the 10 ms test passes and
    // the end position is posted exactly once.
    if (LastPostedPosition != ContainerDuration) LastPostedPosition = 0;
  }
  // Positions are posted the first time and then only when they move by more than 10 ms.
  if (LastPostedPosition == AV_NOPTS_VALUE || std::llabs(LastPostedPosition - pos) > 10000) {
    LastPostedPosition = pos;
    if (events_) events_->PostPosition(pos);
  }
  // psEnd is posted once per drain and never for capture devices.
  if (!IsCapture && !EndPosted && Drained) {
    EndPosted = true;
    SetState(psEnd);
  }
}

// ---------------------------------------------------------------- threads

void TPlayContext::RefreshThreadMain() {
  TNoMainThreadWait noWait;  // the main thread may be waiting for this thread
  while (!AbortRequest) {
    // RefreshPending keeps at most one Refresh event queued; the play thread clears it after
    // handling that event.
    if (!RefreshPending.exchange(true)) PostLoopEvent(TLoopEvent::Refresh);
    // Polls every 20 ms while the waveform is drawn, otherwise every 5 ms.
    SleepMs(audioStream_ >= 0 && AudioDisplay == 1 ? 20 : 5);
  }
}

void TPlayContext::PostLoopEvent(TLoopEvent event) {
  {
    std::lock_guard lock(loopMutex_);
    loopEvents_.push_back(event);
  }
  // Only the play thread waits on loopCond_.
  loopCond_.notify_one();
}

void TPlayContext::PlayThreadMain() {
  TNoMainThreadWait noWait;  // the main thread may be waiting for this thread
  for (bool running = true; running;) {
    TLoopEvent event;
    {
      std::unique_lock lock(loopMutex_);
      loopCond_.wait(lock, [this] { return !loopEvents_.empty(); });
      event = loopEvents_.front();
      loopEvents_.pop_front();
    }
    // eventLoopLock_ is held while one event is handled; EventLoopLock exposes it.
    std::lock_guard loopLock(eventLoopLock_);
    try {
      switch (event) {
        case TLoopEvent::Refresh:
          Refresh(true);
          RefreshPending = false;
          break;
        case TLoopEvent::Quit:
          // Quit stops the read and refresh threads and ends the loop; any events still queued are
          // never handled.
          StopThreads();
          running = false;
          break;
        case TLoopEvent::ResetVideo:
          UpdateSurface(true, 0, 0);
          Refresh(false);
          break;
        case TLoopEvent::Resize:
          UpdateSurface(true, 0, 0);
          Refresh(false);
          break;
        case TLoopEvent::Expose:
          Refresh(false);
          break;
      }
    } catch (const std::exception& e) {
      // A throw ends playback: the remaining threads are stopped, and psStop is still posted and
      // Finished reports true.
      Report(llFatal, std::string("PlayThread Exception: ") + e.what());
      StopThreads();
      running = false;
    }
  }
  SetState(psStop);
  playThreadDone_.Set();
}

}  // namespace qv
