// The packet loop of a run: choosing the input, reading, timestamp fixes,
// decoding, stream copy, subtitles, the end-of-input flush and the trailers.
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/audio/AudioPath.h"
#include "engine/options/OptionText.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/TextFunctions.h"
#include "engine/transcode/FFmpeg.h"
#include "engine/video/VideoPath.h"

using namespace qv;

namespace {

// Microseconds as a rational time base, so stream ticks and table times convert through
// av_rescale_q and av_compare_ts.
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// Rounds to the nearest microsecond: t = 90000 in 1/90000 gives 1,000,000.
int64_t ToMicroseconds(int64_t t, AVRational timeBase) {
  return ff::av_rescale_q(t, timeBase, kMicroseconds);
}

// Whether a local input file is shorter now than when it was opened.
bool InputWasCut(const TInputFile& file) {
  // A size of 0 or -1 at opening, or no I/O context, means there is nothing to compare. A negative
  // avio_size now (unknown) also counts as not cut.
  if (file.sizeAtOpen <= 0 || !file.context || !file.context->pb) return false;
  const int64_t size = ff::avio_size(file.context->pb);
  return size >= 0 && size < file.sizeAtOpen;
}

// Call only after InputWasCut returned true: it reads the context's pb again without a null check.
std::string CutInputText(const TInputFile& file) {
  return FormatText("%s: the file was cut from %" PRId64 " to %" PRId64 " bytes while it was read",
                    file.fileName.c_str(), file.sizeAtOpen, ff::avio_size(file.context->pb));
}

// The length of one packet of `st` when the packet does not say.
int64_t DefaultPacketDuration(AVFormatContext* ic, AVStream* st) {
  // Audio uses one codec frame of samples: 1024 samples at 48000 Hz gives 1024 * 1,000,000 / 48000
  // = 21333 µs.
  const AVCodecParameters* par = st->codecpar;
  if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->frame_size > 0 && par->sample_rate > 0)
    return ff::av_rescale(par->frame_size, AV_TIME_BASE, par->sample_rate);
  if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    // Video takes one frame period from the guessed rate: 25/1 gives 1,000,000 * 1 / 25 = 40000
    // µs.
    const AVRational rate = ff::av_guess_frame_rate(ic, st, nullptr);
    if (rate.num > 0 && rate.den > 0) return ff::av_rescale(AV_TIME_BASE, rate.den, rate.num);
  }
  // Other types, or an unknown rate, give 0, so the prediction does not advance.
  return 0;
}

}  // namespace

void TCustomFFmpeg::Transcode() {
  if (inputFiles_.empty()) throw FFmpegException("At least one input file must be specified");
  if (outputFiles_.empty()) throw FFmpegException("At least one output file must be specified");
  const TOptionState& s = State();

  // One packet set and one frame are reused by every iteration; guards unreference them after each
  // use.
  readPacket_.reset(ff::av_packet_alloc());
  encodedPacket_.reset(ff::av_packet_alloc());
  copyPacket_.reset(ff::av_packet_alloc());
  decodedFrame_.reset(ff::av_frame_alloc());
  if (!readPacket_ || !encodedPacket_ || !copyPacket_ || !decodedFrame_)
    throw FFmpegException("Out of memory");

  PrepareRun();
  // The run clock and the report timer start after the set-up, so opening the codecs is not
  // counted.
  runStart_ = lastReport_ = ff::av_gettime_relative();

  AVPacket* pkt = readPacket_.get();
  while (!StopRequested()) {
    WaitWhilePaused();
    if (StopRequested()) break;

    bool limitReached = false;
    const int fileIndex = ChooseInput(limitReached);
    if (limitReached) break;
    // No input was chosen without a frame limit. If some file only had no packet just now
    // (EAGAIN), every wait flag is cleared and the loop retries after 10 ms. Otherwise every
    // source is at its end or past the recording time, and reading ends.
    if (fileIndex < 0) {
      bool waiting = false;
      for (auto& file : inputFiles_) waiting |= file->noPacketNow;
      if (!waiting) break;
      for (auto& file : inputFiles_) file->noPacketNow = false;
      ff::av_usleep(10000);
      continue;
    }

    // Only the first output file is measured, by its current write position, before the next
    // packet is read; a file can therefore pass the limit by what the last packet produced.
    if (s.limitFileSize > 0) {
      AVIOContext* pb = outputFiles_[0]->context->pb;
      if (pb && ff::avio_seek(pb, 0, SEEK_CUR) >= s.limitFileSize) break;
    }

    TInputFile& file = *inputFiles_[fileIndex];
    int rc = ff::av_read_frame(file.context.get(), pkt);
    if (rc == AVERROR(EAGAIN)) {
      // ChooseInput skips this file until another file delivers a packet or the 10 ms wait clears
      // the flag.
      file.noPacketNow = true;
      continue;
    }
    if (rc < 0) {
      // An interrupted read after a stop request ends the loop quietly rather than as an error.
      if (rc == AVERROR_EXIT && StopRequested()) break;
      // Anything but the end of the input fails the run once what was read
      // has been written; so does an end that came early because the file
      // was cut while it was read.
      const bool cut = InputWasCut(file);
      if (rc != AVERROR_EOF || cut) {
        Log(llError, cut ? CutInputText(file) : ErrorText(file.fileName, rc));
        // Only the first failure is kept. A cut file ended with AVERROR_EOF, which is not an error
        // code, so EIO is stored instead.
        if (!readError_) {
          readError_ = rc == AVERROR_EOF ? AVERROR(EIO) : rc;
          readErrorFile_ = file.fileName;
          readShortened_ = cut;
        }
      }
      // The file is closed for reading even after an error, so its streams leave the choice; with
      // `shortest`, the first input to end ends the run.
      file.eof = true;
      if (s.shortest) break;
      continue;
    }
    // A delivered packet clears every file's wait flag, so a file that had nothing before is tried
    // again.
    for (auto& f : inputFiles_) f->noPacketNow = false;
    PacketUnrefGuard clear(pkt);

    // Streams that appeared after opening have no table entry and are skipped.
    if (pkt->stream_index < 0 || pkt->stream_index >= file.streamCount) continue;
    AVStream* st = file.context->streams[pkt->stream_index];
    if (s.doPktDump) ff::av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt, s.doHexDump, st);
    TInputStream& ist = *inputStreams_[file.firstStream + pkt->stream_index];
    if (ist.discard) continue;

    if (file.tsOffset) {
      // The offset is kept in µs and converted per packet: 1,000,000 µs in a 1/90000 time base is
      // 90000 ticks.
      const int64_t shift = ff::av_rescale_q(file.tsOffset, kMicroseconds, st->time_base);
      if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += shift;
      if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += shift;
    }
    // The scale applies after the offset, so a shifted timestamp is scaled too: dts 1000 at scale
    // 2 becomes 2000.
    if (const double scale = file.tsScale[pkt->stream_index]; scale != 0) {
      if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = std::llround(pkt->dts * scale);
      if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = std::llround(pkt->pts * scale);
    }

    // A jump in the timestamps of a demuxer that allows them (transport
    // streams) moves the file's offset, so the output continues without a gap.
    if (pkt->dts != AV_NOPTS_VALUE && ist.nextDts != AV_NOPTS_VALUE &&
        (file.context->iformat->flags & AVFMT_TS_DISCONT) && !s.copyTimestamps) {
      const int64_t dts = ToMicroseconds(pkt->dts, st->time_base);
      const int64_t delta = dts - ist.nextDts;
      // With nextDts 10,000,000 µs, a packet at 95,000,000 µs and a threshold of 10 s, delta is
      // 85,000,000. The offset drops by that much and the packet is pulled back to 10,000,000. A
      // backward step of more than 1 µs triggers it as well.
      if (std::llabs(delta) > static_cast<int64_t>(s.dtsDeltaThreshold * AV_TIME_BASE) || dts + 1 < ist.dts) {
        file.tsOffset -= delta;
        if (s.verbose >= 3)
          Log(llVerbose,
              FormatText("timestamp discontinuity %" PRId64 ", new offset= %" PRId64, delta, file.tsOffset));
        const int64_t shift = ff::av_rescale_q(delta, kMicroseconds, st->time_base);
        pkt->dts -= shift;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
        // Every stream of the file is flagged, not just this one, because the whole file's offset
        // moved.
        for (int i = 0; i < file.streamCount; ++i) inputStreams_[file.firstStream + i]->isStart = true;
      }
    }

    // The limit is measured from startTime, on pts or else dts. The flag removes this stream from
    // ChooseInput for the rest of the run.
    if (s.recordingTime != INT64_MAX) {
      const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
      if (t != AV_NOPTS_VALUE &&
          ff::av_compare_ts(t, st->time_base, s.recordingTime + s.startTime, kMicroseconds) >= 0) {
        ist.pastRecordingTime = true;
        continue;
      }
    }

    // With exitOnError a decode failure ends the run; otherwise it is logged and reading goes on.
    rc = ProcessPacket(ist, pkt);
    if (rc < 0) {
      const std::string message =
          FormatText("Error while decoding stream #%d.%d (%s)", ist.fileIndex, ist.streamIndex,
                     MediaTypeName(st->codecpar->codec_type).c_str());
      if (s.exitOnError) throw FFmpegException(message, rc);
      if (s.verbose >= 0) Log(llVerbose, message);
      continue;
    }
    const int64_t now = ff::av_gettime_relative();
    // Progress is reported at most once per progressInterval_ µs.
    if (now - lastReport_ > progressInterval_) {
      lastReport_ = now;
      ProgressReport(false, fileIndex);
    }
  }

  // Flush decoders and encoders, write the trailers, report. Pictures
  // first: sound that must reach the last picture learns where it ends.
  for (const bool pictures : {true, false})
    for (auto& ist : inputStreams_)
      if (ist->decodingNeeded && (ist->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) == pictures)
        ProcessPacket(*ist, nullptr);
  // The trailers and the closing both run before any error is raised, so every file is closed. A
  // write failure is raised first, then a cut input, then another read error; the codecs are
  // closed only when none was raised.
  std::string failure;
  WriteTrailers(failure);
  ProgressReport(true, -1);
  CloseOutputFiles(failure);
  if (!failure.empty()) throw FFmpegException(failure);
  if (readShortened_) throw FFmpegException(readErrorFile_ + ": the file was cut while it was being read", readError_);
  if (readError_) throw FFmpegException(ErrorText(readErrorFile_, readError_), readError_);
  CloseCodecs();
  // A stopped run ends without error but is not marked finished.
  finished_ = !StopRequested();
}

// Picks the file behind the output stream that is least advanced: by input dts with inputSync,
// else by the output end time. Ties go to the first stream in the table. Any output stream at its
// frame limit ends the whole run; subtitle and other streams have no limit.
int TCustomFFmpeg::ChooseInput(bool& limitReached) {
  const TOptionState& s = State();
  int chosen = -1;
  int64_t best = INT64_MAX;
  for (auto& p : outputStreams_) {
    const TOutputStream& ost = *p;
    const int64_t maxFrames = ost.type == AVMEDIA_TYPE_VIDEO   ? s.maxVideoFrames
                              : ost.type == AVMEDIA_TYPE_AUDIO ? s.maxAudioFrames
                              : ost.type == AVMEDIA_TYPE_DATA  ? s.maxDataFrames
                                                               : INT64_MAX;
    if (ost.frameNumber >= maxFrames) {
      limitReached = true;
      return -1;
    }
    const TInputStream& ist = *inputStreams_[ost.sourceIndex];
    const TInputFile& file = *inputFiles_[ist.fileIndex];
    if (ist.pastRecordingTime || file.eof || file.noPacketNow) continue;
    const int64_t t = s.inputSync ? ist.dts : ost.endTime;
    if (t < best) {
      best = t;
      chosen = ist.fileIndex;
    }
  }
  return chosen;
}

// Both bounds are in µs and either one drops: with dropBefore 5,000,000, a time of 4,960,000 is
// before the start. A startTime of 0 means no trim.
bool TCustomFFmpeg::BeforeStart(const TInputStream& ist, int64_t time) const {
  const TInputFile& file = *inputFiles_[ist.fileIndex];
  if (file.dropBefore != AV_NOPTS_VALUE && time < file.dropBefore) return true;
  const int64_t start = State().startTime;
  return start != 0 && time < start;
}

int TCustomFFmpeg::ProcessPacket(TInputStream& ist, const AVPacket* packet) {
  // The first packet predicts from dts, which starts at 0.
  if (ist.nextDts == AV_NOPTS_VALUE) ist.nextDts = ist.dts;
  const int index = inputFiles_[ist.fileIndex]->firstStream + ist.streamIndex;

  if (!packet) {
    // End of input: drain the decoder, then the outputs it feeds.
    if (ist.decodingNeeded) DecodePacket(ist, nullptr);
    FlushOutputsOf(index);
    return 0;
  }

  // A timed packet resets both values, so the prediction is rebased on every packet that carries a
  // dts; an untimed one keeps the prediction.
  if (packet->dts != AV_NOPTS_VALUE) ist.dts = ist.nextDts = ToMicroseconds(packet->dts, ist.st->time_base);

  // Outputs that copy this stream take the packet as it is.
  const int64_t packetTime =
      packet->pts != AV_NOPTS_VALUE ? ToMicroseconds(packet->pts, ist.st->time_base) : ist.dts;
  // Copies start at pts (or dts); earlier packets are still decoded below, so decoders get the
  // pictures that later frames refer to.
  const bool beforeStart = BeforeStart(ist, packetTime);
  for (auto& p : outputStreams_)
    if (p->sourceIndex == index && p->streamCopy && !beforeStart) CopyPacket(*p, ist, *packet);

  int rc = 0;
  if (ist.decodingNeeded) rc = DecodePacket(ist, packet);

  // The prediction for the next packet, to find discontinuities.
  int64_t duration = packet->duration > 0 ? ToMicroseconds(packet->duration, ist.st->time_base) : 0;
  if (!duration) duration = DefaultPacketDuration(inputFiles_[ist.fileIndex]->context.get(), ist.st);
  // Advanced after decoding: a 25 fps video packet without a duration adds 40000 µs.
  ist.nextDts += duration;
  return rc;
}

int TCustomFFmpeg::DecodePacket(TInputStream& ist, const AVPacket* packet) {
  const TOptionState& s = State();
  AVCodecContext* dec = ist.decoder.get();
  const AVMediaType type = ist.st->codecpar->codec_type;
  if (type == AVMEDIA_TYPE_SUBTITLE) {
    // Subtitle decoders are not drained: the end-of-input call does nothing here.
    if (!packet) return 0;
    AVSubtitle subtitle{};
    int got = 0;
    const int rc = ff::avcodec_decode_subtitle2(dec, &subtitle, &got, const_cast<AVPacket*>(packet));
    if (rc < 0) return rc;
    if (got) {
      SubtitleFreeGuard clear(&subtitle);
      HandleSubtitle(ist, subtitle, packet);
    }
    return 0;
  }
  // Other media types return -1, which the loop reports as a decoding error.
  if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) return -1;

  // A null packet starts draining. EAGAIN falls through, so the frames the decoder holds are
  // received below.
  int rc = ff::avcodec_send_packet(dec, packet);
  if (rc == AVERROR_EOF) return 0;  // drained before
  if (rc < 0 && rc != AVERROR(EAGAIN)) return rc;
  AVFrame* frame = decodedFrame_.get();
  int frames = 0;
  for (;;) {
    rc = ff::avcodec_receive_frame(dec, frame);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
    if (rc < 0) return rc;
    // Only audio, only while reading rather than draining: at verbose 1 the warning is logged once
    // per stream, above 1 every time.
    if (packet && ++frames > 1 && type == AVMEDIA_TYPE_AUDIO &&
        ((s.verbose > 0 && !ist.multipleFramesWarned) || s.verbose > 1)) {
      Log(llError, FormatText("Multiple frames in a packet from stream %d", packet->stream_index));
      ist.multipleFramesWarned = true;
    }
    // Unreferenced after handling, so decodedFrame_ can take the next frame.
    FrameUnrefGuard clear(frame);
    HandleDecodedFrame(ist, *frame);
  }
  return 0;
}

void TCustomFFmpeg::HandleDecodedFrame(TInputStream& ist, AVFrame& frame) {
  const TOptionState& s = State();
  const AVMediaType type = ist.st->codecpar->codec_type;
  // The frame's own timestamp comes first, then the prediction from the previous frame, then the
  // packet dts.
  const int64_t ts = frame.best_effort_timestamp;
  if (ts != AV_NOPTS_VALUE)
    ist.pts = ToMicroseconds(ts, ist.st->time_base);
  else if (ist.nextPts != AV_NOPTS_VALUE)
    ist.pts = ist.nextPts;
  else
    ist.pts = ist.dts;
  int64_t duration = 0;
  if (type == AVMEDIA_TYPE_AUDIO) {
    // 1152 samples at 44100 Hz last 26122 µs.
    if (frame.sample_rate > 0) duration = ff::av_rescale(frame.nb_samples, AV_TIME_BASE, frame.sample_rate);
  } else {
    duration = frame.pkt_duration > 0
                   ? ToMicroseconds(frame.pkt_duration, ist.st->time_base)
                   : DefaultPacketDuration(inputFiles_[ist.fileIndex]->context.get(), ist.st);
  }
  ist.nextPts = ist.pts + duration;

  if (type == AVMEDIA_TYPE_VIDEO) {
    ist.quality = frame.quality;
    PreProcessPicture(*this, ist, frame);
  } else if (s.audioVolume != 256) {
    ApplyVolume(frame, s.audioVolume);
  }

  // Rate emulation sleeps until the wall clock since startClock catches up, only when it is more
  // than 1 ms ahead, rounded down to whole ms: ahead 499,500 µs sleeps 499,000.
  if (s.rateEmulation) {
    const int64_t elapsed = ff::av_gettime_relative() - ist.startClock;
    const int64_t ahead = ist.pts - elapsed;
    if (ahead > 1000) ff::av_usleep(static_cast<unsigned>(ahead / 1000 * 1000));
  }

  // Frames before the start are decoded and pre-processed but reach no encoder.
  if (BeforeStart(ist, ist.pts)) return;
  const int index = inputFiles_[ist.fileIndex]->firstStream + ist.streamIndex;
  for (auto& p : outputStreams_) {
    TOutputStream& ost = *p;
    // An encoded output fed decoded frames must be audio or video; any other type is an error.
    if (ost.sourceIndex != index || !ost.encodingNeeded) continue;
    if (ost.type == AVMEDIA_TYPE_AUDIO)
      ost.audio->Process(ist, frame);
    else if (ost.type == AVMEDIA_TYPE_VIDEO)
      ost.video->Process(ist, frame);
    else
      throw FFmpegException("invalid codec_type");
  }
}

void TCustomFFmpeg::CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket& packet) {
  const TOptionState& s = State();
  // Until the first packet is written, non-key packets are skipped unless copyInitialNonKeyframes
  // is set.
  if (ost.frameNumber == 0 && !(packet.flags & AV_PKT_FLAG_KEY) && !s.copyInitialNonKeyframes) return;
  AVPacket* out = copyPacket_.get();
  const int rc = ff::av_packet_ref(out, &packet);
  if (rc < 0) throw FFmpegException(ErrorText("av_packet_ref", rc), rc);
  PacketUnrefGuard clear(out);
  if (ost.type == AVMEDIA_TYPE_VIDEO) {
    counters_.videoBytes += packet.size;
    ++ost.syncOpts;
  } else if (ost.type == AVMEDIA_TYPE_AUDIO) {
    counters_.audioBytes += packet.size;
  }
  // Timestamps move to the packet time base and are shifted by startTime. With startTime 10 s and
  // 1/90000 in both, pts 900,000 becomes 0. A missing dts is taken from the stream's µs dts.
  const AVRational in = ist.st->time_base, tb = ost.packetTimeBase;
  const int64_t start = ff::av_rescale_q(s.startTime, kMicroseconds, tb);
  out->pts = packet.pts != AV_NOPTS_VALUE ? ff::av_rescale_q(packet.pts, in, tb) - start : AV_NOPTS_VALUE;
  out->dts = (packet.dts != AV_NOPTS_VALUE ? ff::av_rescale_q(packet.dts, in, tb)
                                           : ff::av_rescale_q(ist.dts, kMicroseconds, tb)) -
             start;
  out->duration = ff::av_rescale_q(packet.duration, in, tb);
  out->stream_index = ost.st->index;
  WritePacket(ost, out);
  // Counted after writing; ChooseInput compares it with the frame limits.
  ++ost.frameNumber;
}

void TCustomFFmpeg::HandleSubtitle(TInputStream& ist, AVSubtitle& subtitle, const AVPacket* packet) {
  const int64_t pts =
      packet->pts != AV_NOPTS_VALUE ? ToMicroseconds(packet->pts, ist.st->time_base) : AV_NOPTS_VALUE;
  // Untimed subtitles skip the start check; EncodeSubtitle rejects them.
  if (pts != AV_NOPTS_VALUE) ist.pts = pts;
  if (pts != AV_NOPTS_VALUE && BeforeStart(ist, pts)) return;
  const int index = inputFiles_[ist.fileIndex]->firstStream + ist.streamIndex;
  for (auto& p : outputStreams_)
    if (p->sourceIndex == index && p->encodingNeeded) EncodeSubtitle(*p, subtitle, pts);
}

void TCustomFFmpeg::EncodeSubtitle(TOutputStream& ost, const AVSubtitle& subtitle, int64_t pts) {
  const TOptionState& s = State();
  if (pts == AV_NOPTS_VALUE) {
    if (s.exitOnError) throw FFmpegException("Subtitle packets must have a pts");
    Log(llError, "Subtitle packets must have a pts");
    return;
  }
  // The 1 MiB encoding buffer is allocated once and reused.
  if (subtitleBuffer_.empty()) subtitleBuffer_.resize(1 << 20);
  AVCodecContext* enc = ost.encoder.get();
  const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
  AVSubtitle sub = subtitle;  // shares the rectangles
  // The display start is folded into pts (ms to µs) and the end made relative: pts 5,000,000 µs,
  // start 500 ms and end 3,500 ms give 5,500,000 µs, start 0 and end 3000 ms.
  const int64_t subPts = pts + int64_t{sub.start_display_time} * 1000;
  sub.pts = subPts;
  sub.end_display_time -= sub.start_display_time;
  sub.start_display_time = 0;
  const AVRational ms{1, 1000}, tb = ost.packetTimeBase;
  // DVB gets a second, empty packet, placed at pts plus the display time, and both packets have
  // duration 0. Others get one packet that lasts the display time.
  for (int pass = 0; pass < (dvb ? 2 : 1); ++pass) {
    if (pass == 1) sub.num_rects = 0;  // the second DVB packet clears the screen
    const int size = ff::avcodec_encode_subtitle(enc, subtitleBuffer_.data(),
                                                 static_cast<int>(subtitleBuffer_.size()), &sub);
    if (size < 0) throw FFmpegException("Subtitle encoding failed", size);
    AVPacket* pkt = encodedPacket_.get();
    const int rc = ff::av_new_packet(pkt, size);
    if (rc < 0) throw FFmpegException(ErrorText("av_new_packet", rc), rc);
    PacketUnrefGuard clear(pkt);
    std::memcpy(pkt->data, subtitleBuffer_.data(), size);
    pkt->pts = ff::av_rescale_q(subPts - s.startTime, kMicroseconds, tb);
    if (dvb && pass == 1) pkt->pts += ff::av_rescale_q(sub.end_display_time, ms, tb);
    pkt->dts = pkt->pts;
    pkt->duration = dvb ? 0 : ff::av_rescale_q(sub.end_display_time, ms, tb);
    pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->stream_index = ost.st->index;
    WritePacket(ost, pkt);
    ++ost.frameNumber;
  }
}

// Each encoded audio or video output of this input first hands over what its path holds, then
// drains its encoder with a null frame. Subtitle outputs have nothing to flush.
void TCustomFFmpeg::FlushOutputsOf(int inputIndex) {
  for (auto& p : outputStreams_) {
    TOutputStream& ost = *p;
    if (ost.sourceIndex != inputIndex || !ost.encodingNeeded) continue;
    if (ost.type == AVMEDIA_TYPE_AUDIO) {
      ost.audio->Flush();
      EncodeFrame(ost, nullptr);
    } else if (ost.type == AVMEDIA_TYPE_VIDEO) {
      ost.video->Flush();
      EncodeFrame(ost, nullptr);
    }
  }
}

void TCustomFFmpeg::WriteTrailers(std::string& failure) {
  // Bitstream filters of every stream are flushed before any trailer is written.
  for (auto& ost : outputStreams_) FlushBitstreamFilters(*ost);
  for (auto& of : outputFiles_) {
    // Each trailer is written once and only after a header; a failure marks the file and keeps the
    // first message.
    if (!of->headerWritten || of->trailerWritten) continue;
    of->trailerWritten = true;
    const int rc = ff::av_write_trailer(of->context.get());
    if (rc < 0) of->writeFailed = true;
    if (rc < 0 && failure.empty()) failure = ErrorText("av_write_trailer()", rc);
  }
}

void TCustomFFmpeg::CloseOutputFiles(std::string& failure) {
  // Closing writes what is still buffered: a failure there is a failure of
  // the trailer too.
  for (auto& of : outputFiles_) {
    AVFormatContext* oc = of->context.get();
    // Formats with AVFMT_NOFILE and contexts already closed are skipped; avio_closep resets pb, so
    // a second pass skips the file.
    if (!oc || !oc->pb || (oc->oformat->flags & AVFMT_NOFILE)) continue;
    const int rc = ff::avio_closep(&oc->pb);
    if (rc < 0) of->writeFailed = true;
    if (rc < 0 && failure.empty()) failure = ErrorText("av_write_trailer()", rc);
  }
}
