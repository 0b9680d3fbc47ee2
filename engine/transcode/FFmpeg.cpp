// The task's life: configuration entry points, run flags, stop and pause,
// the run procedure with its guarded end steps, and the clean-up of files.
#include "engine/transcode/FFmpeg.h"

#include <filesystem>

#include "engine/audio/AudioPath.h"
#include "engine/options/OptionText.h"
#include "engine/runtime/FFPtr.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/FFmpegLoader.h"
#include "engine/runtime/FileNames.h"
#include "engine/video/VideoPath.h"
#include "probe/AVProbe.h"

namespace qv {
TOutputStream::TOutputStream() = default;
TOutputStream::~TOutputStream() {
  // The encoder reads the pass-2 statistics until it is freed.
  if (encoder) encoder->stats_in = nullptr;
}
}  // namespace qv

using namespace qv;

TCustomFFmpeg::TCustomFFmpeg() = default;

TCustomFFmpeg::~TCustomFFmpeg() {
  try {
    CloseCodecs();
    CleanupFiles();
  } catch (...) {
    // A destructor must not raise; the clean-up logs what it can.
  }
  // Only a layout with its own channel map holds memory.
  if (inputChannelLayout_.order == AV_CHANNEL_ORDER_CUSTOM) QV_FREE(av_channel_layout_uninit)(&inputChannelLayout_);
}

// ---- configuration --------------------------------------------------------

bool TCustomFFmpeg::OpenInputFile(const std::string& fileName, const TInputOptions* options) {
  lastError_.clear();
  try {
    if (options) ApplyInputOptions(*options);
    return OpenInput(fileName);
  } catch (const FFmpegException& e) {
    lastError_ = e.what();
    return false;
  }
}

bool TCustomFFmpeg::AddOutputFile(const std::string& fileName, const TOutputOptions* options) {
  lastError_.clear();
  if (OutputFileCount() >= kMaxOutputFiles) {
    lastError_ = FormatText("max output files %d reached", kMaxOutputFiles);
    return false;
  }
  try {
    TOutputPlan plan;
    if (options) plan = ApplyOutputOptions(*options);
    if (CreateOutput(fileName) < 0) return false;
    if (options && options->CustomHook) hookRequested_ = true;
    if (options) AddExtraStreams(plan);
    return true;
  } catch (const FFmpegException& e) {
    lastError_ = e.what();
    return false;
  }
}

AVFormatContext* TCustomFFmpeg::InputContext(int index) const {
  if (index < 0 || index >= InputFileCount()) return nullptr;
  return inputFiles_[index]->context.get();
}

AVFormatContext* TCustomFFmpeg::OutputContext(int index) const {
  if (index < 0 || index >= OutputFileCount()) return nullptr;
  return outputFiles_[index]->context.get();
}

void TCustomFFmpeg::NewStream(AVMediaType type) {
  if (outputFiles_.empty()) throw FFmpegException("At least one output file must be specified");
  const int last = OutputFileCount() - 1;
  if (type == AVMEDIA_TYPE_VIDEO)
    NewVideoStream(last);
  else if (type == AVMEDIA_TYPE_AUDIO)
    NewAudioStream(last);
  else
    NewSubtitleStream(last);
}

std::vector<AVRational> TCustomFFmpeg::InputVideoFrameRates() const {
  std::vector<AVRational> rates;
  for (const auto& ist : inputStreams_)
    if (ist->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      rates.push_back(ff::av_guess_frame_rate(inputFiles_[ist->fileIndex]->context.get(), ist->st, nullptr));
  return rates;
}

void TCustomFFmpeg::InputOpened(int) {}
void TCustomFFmpeg::InputsClosing() {}

// ---- stop, pause and flags ------------------------------------------------

int TCustomFFmpeg::InterruptCallback(void* opaque) {
  return static_cast<const TCustomFFmpeg*>(opaque)->stop_.load() ? 1 : 0;
}

bool TCustomFFmpeg::BeginRun() {
  std::lock_guard lock(flagsMutex_);
  if (running_ || terminated_) return false;
  running_ = true;
  stop_ = false;
  return true;
}

void TCustomFFmpeg::RequestStop() {
  std::lock_guard lock(flagsMutex_);
  stop_ = true;
  pauseChanged_.notify_all();
}

void TCustomFFmpeg::Pause() {
  std::lock_guard lock(flagsMutex_);
  paused_ = true;
}

void TCustomFFmpeg::Resume() {
  std::lock_guard lock(flagsMutex_);
  paused_ = false;
  pauseChanged_.notify_all();
}

bool TCustomFFmpeg::Paused() const {
  std::lock_guard lock(flagsMutex_);
  return paused_;
}

void TCustomFFmpeg::WaitWhilePaused() {
  std::unique_lock lock(flagsMutex_);
  pauseChanged_.wait(lock, [this] { return !paused_ || stop_; });
}

std::string TCustomFFmpeg::ErrorMessage() const {
  std::lock_guard lock(flagsMutex_);
  return failure_;
}

void TCustomFFmpeg::SetFailed(const std::string& message) {
  Log(llQuiet, message);
  std::lock_guard lock(flagsMutex_);
  if (!failed_) failure_ = message;  // the first failure is the cause
  failed_ = true;
}

// ---- run ------------------------------------------------------------------

void TCustomFFmpeg::Run() {
  {
    // Once per task, on one thread.
    std::lock_guard lock(flagsMutex_);
    if (terminated_ || started_) return;
    if (!running_) {
      running_ = true;
      stop_ = false;
    }
    started_ = true;
  }
  finished_ = false;
  const auto guarded = [this](auto&& step) {
    try {
      step();
    } catch (const std::exception& e) {
      SetFailed(e.what());
    } catch (...) {
      SetFailed("Unknown error");
    }
  };
  // The first line of the task's log on the thread that runs it.
  Log(llVerbose,
      FormatText("Converting %s into %s", inputFiles_.empty() ? "?" : inputFiles_[0]->fileName.c_str(),
                 outputFiles_.empty() ? "?" : outputFiles_[0]->fileName.c_str()));
  // A stop that came before the run started leaves the outputs unwritten
  // (and so removed).
  if (!StopRequested()) guarded([this] { Transcode(); });
  guarded([this] { CloseCodecs(); });
  guarded([this] { CleanupFiles(); });
  NotifyTerminated();
}

void TCustomFFmpeg::Abandon() {
  {
    std::lock_guard lock(flagsMutex_);
    if (running_ || terminated_) return;
  }
  try {
    CleanupFiles();
  } catch (const std::exception& e) {
    Log(llError, e.what());
  }
  NotifyTerminated();
}

void TCustomFFmpeg::NotifyTerminated() {
  {
    std::lock_guard lock(flagsMutex_);
    running_ = false;
    terminated_ = true;
    pauseChanged_.notify_all();
  }
  if (!OnTerminate) return;
  try {
    OnTerminate(*this);
  } catch (const std::exception& e) {
    Log(llError, std::string("Error occurs OnTerminate: ") + e.what());
  }
}

// ---- clean-up -------------------------------------------------------------

namespace {

// Deletes a local output file that got no data, or all of it when it could
// not be written completely. Devices ("/dev/null") and URLs are left alone.
// Returns whether a file with data was deleted.
bool RemoveOutput(const std::string& fileName, bool incomplete) {
  const std::string local = qv::LocalFilePath(fileName);
  if (local.empty()) return false;
  std::error_code error;
  const std::filesystem::path path(local);
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const auto size = std::filesystem::file_size(path, error);
  if (error || (size != 0 && !incomplete)) return false;
  return std::filesystem::remove(path, error) && size != 0;
}

}  // namespace

void TCustomFFmpeg::CleanupFiles() {
  if (!FFLoader().LibrariesLoaded(ConversionLibrarySet)) return;
  // Streams first: their paths and encoders refer to the files' contexts.
  outputStreams_.clear();
  for (auto& file : outputFiles_) {
    AVFormatContext* oc = file->context.get();
    if (oc && oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) {
      if (oc->pb->error < 0) file->writeFailed = true;
      if (ff::avio_closep(&oc->pb) < 0) file->writeFailed = true;
    }
    file->context.reset();
    if (RemoveOutput(file->fileName, file->writeFailed))
      Log(llInfo, FormatText("%s: deleted, it could not be written completely", file->fileName.c_str()));
  }
  outputFiles_.clear();
  InputsClosing();
  inputStreams_.clear();
  inputFiles_.clear();
  ReleaseFrameHooks(HookChain());
  VideoTask().Release();
  subtitleBuffer_ = {};
  vstatsFile_.reset();
  readPacket_.reset();
  encodedPacket_.reset();
  copyPacket_.reset();
  decodedFrame_.reset();
}

// ---- hooks and previews of the paths --------------------------------------

bool TCustomFFmpeg::CustomHookActive() const {
  return hookRequested_ && !hookStopped_ && OnCustomHook != nullptr;
}

void TCustomFFmpeg::CallCustomHook(THookInfo& info) {
  if (OnCustomHook) OnCustomHook(info);
}

void TCustomFFmpeg::StopCustomHook() {
  hookStopped_ = true;
}

TFrameHookChain* TCustomFFmpeg::VideoHooks() {
  return UseVideoHooks() && !hookStopped_ && !HookChain().Empty() ? &HookChain() : nullptr;
}

int TCustomFFmpeg::PreviewFlags() const { return VideoTask().PreviewFlags(); }

void TCustomFFmpeg::SetPreviewFlags(int flags) { VideoTask().SetPreviewFlags(flags); }

bool TCustomFFmpeg::DeliverPreviewBitmap(const TPreviewInfo& info) {
  if (!OnPreviewBitmap) return false;
  OnPreviewBitmap(info);
  return true;
}

// ---- TFFmpeg --------------------------------------------------------------

TFFmpeg::TFFmpeg() = default;

TFFmpeg::~TFFmpeg() {
  // The probes only describe the contexts; let them go before the base
  // class closes the files.
  InputsClosing();
}

TAVProbe* TFFmpeg::InputProbe(int index) const {
  if (index < 0 || index >= static_cast<int>(probes_.size())) return nullptr;
  return probes_[index].get();
}

void TFFmpeg::InputOpened(int index) {
  if (static_cast<int>(probes_.size()) <= index) probes_.resize(index + 1);
  probes_[index] = std::make_unique<TAVProbe>();
  probes_[index]->AttachContext(InputContext(index));
}

void TFFmpeg::InputsClosing() {
  for (auto& probe : probes_)
    if (probe) probe->Close();
}
