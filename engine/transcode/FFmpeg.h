// One conversion task: one input file (opened when the task is configured),
// up to 20 output files, and the run that converts the input into them.
//
// Configuration happens on the caller's thread: OpenInputFile (AddTask),
// then AddOutputFile once per output (SetOutputFile). Run converts, on
// whatever thread calls it (a worker thread of the component, or the caller
// in blocking mode), and ends with the terminate notification (OnTerminate).
// A task runs once: its files are closed at the end of the run.
//
// Stop and pause may be requested from any thread while it runs: a stop ends
// the packet loop at the next packet (or interrupts a blocking read), after
// which the encoders are flushed and the trailers written, so the outputs are
// complete up to that point; a pause holds the loop between two packets.
//
// Events are called on the thread that runs the task; the records hold plain
// values and are valid only during the call.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/options/EngineRecords.h"
#include "engine/options/TaskOptions.h"
#include "engine/transcode/RunTables.h"
#include "engine/transcode/TranscodeHost.h"

class TAVProbe;

class TCustomFFmpeg : public qv::TTaskOptions, private qv::ITranscodeHost {
 public:
  // Raises FFmpegException when the conversion libraries are not loaded.
  TCustomFFmpeg();
  // Frees every file and library object of the task. Destroy a task only when
  // no thread runs it.
  ~TCustomFFmpeg() override;

  // ---- configuration (before Run) ----

  // AddTask's work on the task: applies the input record (null: none) and
  // opens the input. False with LastErrorMessage set.
  bool OpenInputFile(const std::string& fileName, const TInputOptions* options);
  // SetOutputFile's work on the task: applies the output record (null: none),
  // creates the output file and the record's extra streams. False with
  // LastErrorMessage set ("max output files 20 reached" for a 21st output).
  bool AddOutputFile(const std::string& fileName, const TOutputOptions* options);

  // The steps alone, reading the option state as it is. OpenInput returns
  // false with LastErrorMessage set and raises FFmpegException for option
  // errors; CreateOutput returns the new output-file count, or -1 with
  // LastErrorMessage set. The New*Stream calls raise FFmpegException.
  bool OpenInput(const std::string& fileName);
  int CreateOutput(const std::string& fileName);
  void NewVideoStream(int outputFile);
  void NewAudioStream(int outputFile);
  void NewSubtitleStream(int outputFile);

  const std::string& LastErrorMessage() const { return lastError_; }

  int InputFileCount() const { return static_cast<int>(inputFiles_.size()); }
  int OutputFileCount() const override { return static_cast<int>(outputFiles_.size()); }
  // The opened demuxer and muxer contexts (null for a bad index); valid until
  // the run ends.
  AVFormatContext* InputContext(int index) const;
  AVFormatContext* OutputContext(int index) const;

  // Progress reports come at most once per interval (µs; default 500000).
  void SetProgressInterval(int64_t microseconds) { progressInterval_ = microseconds; }
  int64_t ProgressInterval() const { return progressInterval_; }
  // Preview flags: bit 0 a preview window, bit 1 preview bitmaps. May change
  // while the task runs.
  // Both take the process-wide preview lock; turning the window off closes it.
  int PreviewFlags() const override;
  void SetPreviewFlags(int flags) override;
  // Whether an output asked for the drawing hook (TOutputOptions.CustomHook).
  bool CustomHookRequested() const { return hookRequested_; }

  // ---- events ----

  // A progress report (TaskIndex left -1 for the component to fill).
  std::function<void(const TProgressInfo&)> OnProgress;
  // Every decoded picture while the hook is requested and not stopped.
  std::function<void(THookInfo&)> OnCustomHook;
  // Preview bitmaps, at most one per 100 ms, while preview bitmaps are on.
  std::function<void(const TPreviewInfo&)> OnPreviewBitmap;
  // The terminate notification: after every run, and for a task abandoned
  // before it ran. Read Finished, Failed and ErrorMessage here.
  std::function<void(TCustomFFmpeg&)> OnTerminate;

  // ---- running ----

  // Marks the task running (the start operation, before a worker thread is
  // made). False when it already runs or has terminated.
  bool BeginRun();
  // The run (begins it when BeginRun was not called). Never raises: the
  // result is in Finished / Failed / ErrorMessage, then OnTerminate is called.
  void Run();
  // A task stopped before it ran: cleans up and sends the terminate
  // notification (not finished, not failed). Nothing when it ran or runs.
  void Abandon();
  void RequestStop();
  void Pause();
  void Resume();
  bool StopRequested() const override { return stop_.load(); }
  bool Paused() const;

  bool Running() const { return running_.load(); }
  bool Terminated() const { return terminated_.load(); }
  // The run ended by itself (end of input, limits) without a stop request.
  bool Finished() const { return finished_.load(); }
  bool Failed() const { return failed_.load(); }
  std::string ErrorMessage() const;

 protected:
  // The option layer's hooks.
  void NewStream(AVMediaType type) override;
  std::vector<AVRational> InputVideoFrameRates() const override;

  // Called after input `index` opened, and before the inputs are closed.
  virtual void InputOpened(int index);
  virtual void InputsClosing();

 private:
  // ---- set-up (InputSetup.cpp, OutputSetup.cpp, RunSetup.cpp) ----
  const AVCodec* ChooseCodec(const std::string& name, AVMediaType type, bool encoder, int strictness);
  int EncoderStrictness(qv::TOptionContext kind) const;
  void CheckStreamRoom(int outputFile) const;
  // The context of a new output stream's encoder: the one named in the
  // options, else the library's encoder for `fallback` (the muxer's default);
  // none for stream copy. `codec` receives the encoder.
  qv::CodecContextPtr NewEncoderContext(AVMediaType type, const std::string& encoderName, bool copy,
                                        AVCodecID fallback, const AVCodec*& codec);
  qv::TOutputStream& AddOutputStream(int outputFile, AVMediaType type, qv::CodecContextPtr encoder,
                                     const AVCodec* codec);
  void DropLastOutput();
  // The name of an input that is the same file as the output `outputName`
  // (also through a link); empty when there is none.
  std::string InputSharingFile(const std::string& outputName) const;
  bool SubtitleKindFits(const AVCodec* encoder) const;
  void PrepareRun();
  void MapStreams();
  void SetupStreamCopy(qv::TOutputStream& ost, qv::TInputStream& ist);
  void SetupEncoding(qv::TOutputStream& ost, qv::TInputStream& ist);
  void SetupTwoPass(qv::TOutputStream& ost, int globalIndex);
  void OpenEncoders();
  void OpenDecoders();
  void InitBitstreamFilters(qv::TOutputStream& ost);
  void CopyMetadataMaps();
  void CopyChapters();
  void WriteHeaders();
  void PrintStreamMapping();
  void DumpFormat(AVFormatContext* context, int index, bool output) const;
  void CloseCodecs();
  std::string StreamLabel(const qv::TOutputStream& ost) const;

  // ---- the loop (TranscodeLoop.cpp) ----
  void Transcode();
  int ChooseInput(bool& limitReached);
  void WaitWhilePaused();
  int ProcessPacket(qv::TInputStream& ist, const AVPacket* packet);
  int DecodePacket(qv::TInputStream& ist, const AVPacket* packet);
  void HandleDecodedFrame(qv::TInputStream& ist, AVFrame& frame);
  bool BeforeStart(const qv::TInputStream& ist, int64_t time) const;
  void CopyPacket(qv::TOutputStream& ost, qv::TInputStream& ist, const AVPacket& packet);
  void HandleSubtitle(qv::TInputStream& ist, AVSubtitle& subtitle, const AVPacket* packet);
  void EncodeSubtitle(qv::TOutputStream& ost, const AVSubtitle& subtitle, int64_t pts);
  void FlushOutputsOf(int inputIndex);
  void WriteTrailers(std::string& failure);
  void CloseOutputFiles(std::string& failure);

  // ---- packets (PacketWriter.cpp) ----
  int64_t EncodeFrame(qv::TOutputStream& ost, const AVFrame* frame) override;
  void ReadQualityStats(qv::TOutputStream& ost, const AVPacket& packet);
  void WritePacket(qv::TOutputStream& ost, AVPacket* packet);
  void FilterPacket(qv::TOutputStream& ost, size_t stage, AVPacket* packet);
  void BitstreamFilterFailed(const qv::TOutputStream& ost, size_t stage, int code);
  void Mux(qv::TOutputStream& ost, AVPacket* packet, AVRational timeBase);
  void FlushBitstreamFilters(qv::TOutputStream& ost);

  // ---- reports (Progress.cpp) ----
  void ProgressReport(bool last, int inputIndex);
  void WriteVideoStats(const qv::TOutputStream& ost, int frameSize);

  // ---- clean-up and flags (FFmpeg.cpp) ----
  void CleanupFiles();
  void NotifyTerminated();
  void SetFailed(const std::string& message);
  static int InterruptCallback(void* opaque);

  // ---- ITranscodeHost ----
  const qv::TOptionState& Options() const override { return State(); }
  void LogMessage(TLogLevel level, const std::string& message) const override { Log(level, message); }
  qv::TRunCounters& Counters() override { return counters_; }
  const qv::TInputStream& InputStream(int index) const override { return *inputStreams_[index]; }
  bool CustomHookActive() const override;
  void CallCustomHook(THookInfo& info) override;
  void StopCustomHook() override;
  TFrameHookChain* VideoHooks() override;
  bool DeliverPreviewBitmap(const TPreviewInfo& info) override;

  // Tables.
  std::vector<std::unique_ptr<qv::TInputFile>> inputFiles_;
  std::vector<std::unique_ptr<qv::TInputStream>> inputStreams_;
  std::vector<std::unique_ptr<qv::TOutputFile>> outputFiles_;
  std::vector<std::unique_ptr<qv::TOutputStream>> outputStreams_;
  qv::TRunCounters counters_;
  std::string lastError_;
  bool useFilterGraph_ = false;  // a video filter text was set for an output
  bool hookRequested_ = false;
  bool hookStopped_ = false;
  AVChannelLayout inputChannelLayout_{};  // of the last input audio stream opened

  // Run state.
  int64_t progressInterval_ = 500000;
  int64_t runStart_ = 0;
  int64_t lastReport_ = 0;
  int readError_ = 0;  // a read error that was not the end of the input
  std::string readErrorFile_;
  bool readShortened_ = false;  // the read error is a file cut while it was read
  std::array<int, 52> qpHistogram_{};
  std::vector<uint8_t> subtitleBuffer_;  // encoded subtitles, allocated on first use
  std::unique_ptr<FILE, int (*)(FILE*)> vstatsFile_{nullptr, &std::fclose};
  qv::PacketPtr readPacket_, encodedPacket_, copyPacket_;
  qv::FramePtr decodedFrame_;

  // Flags.
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  bool started_ = false;  // Run has begun (under flagsMutex_)
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> failed_{false};
  mutable std::mutex flagsMutex_;
  std::condition_variable pauseChanged_;
  bool paused_ = false;
  std::string failure_;
};

// The task the component holds: the transcoder with a probe attached to each
// opened input.
class TFFmpeg final : public TCustomFFmpeg {
 public:
  TFFmpeg();
  ~TFFmpeg() override;
  // The probe describing input `index` (null for a bad index); valid while
  // the input is open.
  TAVProbe* InputProbe(int index) const;

 protected:
  void InputOpened(int index) override;
  void InputsClosing() override;

 private:
  std::vector<std::unique_ptr<TAVProbe>> probes_;
};
