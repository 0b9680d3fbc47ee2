// The tables of a conversion task: its input files and their streams, its
// output files and their streams, and the counters of a run. The transcoder
// (FFmpeg.h) owns them; the audio and video paths read and update the
// entries they are given.
//
// Times are µs unless a name says otherwise; AV_NOPTS_VALUE is unknown.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/options/OptionState.h"
#include "engine/runtime/FFPtr.h"

namespace qv {

class TAudioOut;
class TVideoOut;

// Most output files and most streams in one output file.
inline constexpr int kMaxOutputFiles = 20;
inline constexpr int kMaxOutputStreams = 20;

struct TInputFile {
  InputContextPtr context;
  std::string fileName;  // as the caller gave it
  int firstStream = 0;   // its first entry in the input stream table
  int streamCount = 0;
  int64_t tsOffset = 0;  // added to every timestamp read
  // Decoded frames and copied packets earlier than this are dropped: the
  // position the input was seeked to, so that a trimmed conversion starts at
  // the requested picture rather than at the key frame before it.
  int64_t dropBefore = AV_NOPTS_VALUE;
  // Timestamp scale per stream ("itsscale"), 0 for none; sized by the file's
  // real stream count.
  std::vector<double> tsScale;
  bool eof = false;
  bool noPacketNow = false;  // the demuxer had nothing to give just now
  // The size of a local file when it was opened (-1: unknown or no file):
  // a file that is shorter at its end was cut while it was read.
  int64_t sizeAtOpen = -1;
};

struct TInputStream {
  int fileIndex = 0;
  int streamIndex = 0;  // within its file
  AVStream* st = nullptr;
  // Made and opened by the run set-up when some output stream needs
  // decoding, with the decoding options recorded when the input was opened.
  CodecContextPtr decoder;
  const AVCodec* decoderCodec = nullptr;  // forced by name, or the default one
  DictPtr decoderOptions;                 // for avcodec_open2
  bool decoderOpen = false;

  bool discard = true;  // until some output stream uses it
  bool decodingNeeded = false;

  // Packet level (decode order): time of the last packet and the prediction
  // for the next one, used to find timestamp discontinuities.
  int64_t dts = 0;
  int64_t nextDts = AV_NOPTS_VALUE;
  // Time of the frame being delivered to the output streams, and the
  // prediction for a decoded frame that carries no timestamp.
  int64_t pts = 0;
  int64_t nextPts = AV_NOPTS_VALUE;

  bool isStart = true;  // at the start, or just after a discontinuity
  bool pastRecordingTime = false;
  bool multipleFramesWarned = false;
  int64_t startClock = 0;  // "re": the clock when reading started
  int quality = 0;         // quality of the last decoded picture (lambda units)
};

struct TOutputFile {
  OutputContextPtr context;
  std::string fileName;
  std::vector<int> streams;  // its entries in the output stream table, in stream order
  bool headerWritten = false;
  bool trailerWritten = false;
  // Writing failed (a full disk, a size limit): what is on the disk is
  // incomplete and is deleted at the clean-up.
  bool writeFailed = false;
};

struct TOutputStream {
  TOutputStream();
  ~TOutputStream();  // out of line: owns the paths
  TOutputStream(const TOutputStream&) = delete;
  TOutputStream& operator=(const TOutputStream&) = delete;

  int fileIndex = 0;
  int index = 0;  // stream index within its file
  AVStream* st = nullptr;
  AVFormatContext* muxer = nullptr;  // the context of its file (owned there)
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  // The encoder's settings from the moment the stream was created (also for
  // stream copy, where only the parameters matter); opened by the set-up.
  CodecContextPtr encoder;
  const AVCodec* encoderCodec = nullptr;  // chosen by name, else by the muxer's guess
  bool encoderOpen = false;

  int sourceIndex = -1;  // input stream table entries
  int syncIndex = -1;
  bool streamCopy = false;
  bool encodingNeeded = false;

  // Sound for a muxer that builds every video frame with its samples (DV):
  // the video stream of the same file, whose pictures the sound covers
  // without a break from the first to the last. Null for other outputs.
  const TOutputStream* pictureStream = nullptr;

  int64_t frameNumber = 0;  // frames written (encoded pictures or audio frames, copied packets)
  int64_t syncOpts = 0;     // sync counter in encoder time-base units

  std::vector<TBitstreamFilterSpec> bitstreamFilterSpecs;
  std::vector<BsfPtr> bitstreamFilters;
  std::vector<PacketPtr> bitstreamPackets;  // one per filter, reused
  // Time base of the packets handed to WritePacket: the stream's, or the
  // first bitstream filter's input.
  AVRational packetTimeBase{0, 1};

  // From the last encoded packet's quality side data.
  int lastQuality = 0;  // lambda units (FF_QP2LAMBDA per quantiser step)
  int lastPictureType = 0;
  uint64_t lastErrors[4] = {};
  // End (pts + duration) of the last packet written, relative to the output
  // start; the output time of progress reports and of the input choice.
  int64_t endTime = 0;
  int64_t lastMuxDts = AV_NOPTS_VALUE;  // in the stream's time base

  // Two-pass encoding.
  std::string passLogName;
  std::unique_ptr<FILE, int (*)(FILE*)> passLog{nullptr, &std::fclose};
  std::string passStats;  // pass 2: the encoder's statistics input

  std::unique_ptr<TAudioOut> audio;  // encoded audio streams
  std::unique_ptr<TVideoOut> video;  // encoded video streams
};

// Counters of one run.
struct TRunCounters {
  int64_t videoBytes = 0;
  int64_t audioBytes = 0;
  int64_t globalHeaderBytes = 0;  // encoder extradata
  int framesDuplicated = 0;
  int framesDropped = 0;
  bool dupDropNotice = false;  // set when a frame is duplicated or dropped; the report logs it once
  int decodedVideoFrames = 0;  // frame number of hook and preview records
};

}  // namespace qv
