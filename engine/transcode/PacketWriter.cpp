// The task's encoder loop and packet writer: every encoded packet leaves an
// encoder here, and every packet (encoded or copied) passes the stream's
// bitstream filters and the muxer here.
#include <cstring>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "engine/options/OptionText.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/TextFunctions.h"
#include "engine/transcode/FFmpeg.h"

using namespace qv;

// Sends one frame, or null to drain, to the stream's encoder and writes every packet the encoder
// then gives. It returns the bytes encoded, which are also added to the video or audio counter. A
// second drain returns 0 instead of throwing, because the encoder answers EOF.
int64_t TCustomFFmpeg::EncodeFrame(TOutputStream& ost, const AVFrame* frame) {
  AVCodecContext* enc = ost.encoder.get();
  const bool video = ost.type == AVMEDIA_TYPE_VIDEO;
  const char* failure = video ? "Video encoding failed" : "Audio encoding failed";
  int rc = ff::avcodec_send_frame(enc, frame);
  if (rc == AVERROR_EOF && !frame) return 0;  // drained before
  if (rc < 0) throw FFmpegException(failure, rc);

  AVPacket* pkt = encodedPacket_.get();
  int64_t bytes = 0;
  for (;;) {
    rc = ff::avcodec_receive_packet(enc, pkt);
    // EAGAIN means the encoder wants more input, and EOF means a drain has finished; both end this
    // call normally.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
    if (rc < 0) throw FFmpegException(failure, rc);
    // The guard unrefs the shared packet at the end of each pass, also when WritePacket throws, so
    // the next receive starts on an empty packet.
    PacketUnrefGuard clear(pkt);
    bytes += pkt->size;
    (video ? counters_.videoBytes : counters_.audioBytes) += pkt->size;
    ReadQualityStats(ost, *pkt);
    if (video) {
      // In pass 1 the encoder's statistics text for this packet is appended to the log file.
      if (ost.passLog && enc->stats_out) std::fputs(enc->stats_out, ost.passLog.get());
      // The muxer needs the length of the last picture too.
      if (pkt->duration <= 0 && enc->framerate.num > 0 && enc->framerate.den > 0)
        pkt->duration = ff::av_rescale_q(1, av_inv_q(enc->framerate), enc->time_base);
    }
    // Packets leave the encoder in its own time base. They are moved to packetTimeBase, which is
    // the time base the first bitstream filter or the muxer expects.
    ff::av_packet_rescale_ts(pkt, enc->time_base, ost.packetTimeBase);
    pkt->stream_index = ost.st->index;
    if (video && !State().vstatsFileName.empty()) WriteVideoStats(ost, pkt->size);
    WritePacket(ost, pkt);
  }
  return bytes;
}

// Reads quality, picture type and up to four error sums from the packet's quality side data. A
// packet without that data, or with fewer than 6 bytes, leaves the previous values. Error i sits
// at byte 8+8i and is read only when it fits: with size 24 and a count of 3, only errors 0 and 1
// are read.
void TCustomFFmpeg::ReadQualityStats(TOutputStream& ost, const AVPacket& packet) {
  size_t size = 0;
  const uint8_t* data = ff::av_packet_get_side_data(&packet, AV_PKT_DATA_QUALITY_STATS, &size);
  if (!data || size < 6) return;
  ost.lastQuality = static_cast<int>(AV_RL32(data));
  ost.lastPictureType = data[4];
  const int errors = std::min<int>(data[5], 4);
  for (int i = 0; i < errors && size >= static_cast<size_t>(8 + 8 * (i + 1)); ++i)
    ost.lastErrors[i] = AV_RL64(data + 8 + 8 * i);
}

// Without filters a packet goes straight to the muxer; otherwise it goes to stage 0, which passes
// it on stage by stage.
void TCustomFFmpeg::WritePacket(TOutputStream& ost, AVPacket* packet) {
  if (ost.bitstreamFilters.empty())
    Mux(ost, packet, ost.packetTimeBase);
  else
    FilterPacket(ost, 0, packet);
}

// Names the filter, the stream and the encoder ("copy" for stream copy). It throws only with
// exitOnError; otherwise it logs and the caller carries on.
void TCustomFFmpeg::BitstreamFilterFailed(const TOutputStream& ost, size_t stage, int code) {
  const AVBSFContext* bsf = ost.bitstreamFilters[stage].get();
  const std::string text =
      ErrorText(FormatText("%s failed for stream %d, codec %s", bsf->filter->name, ost.st->index,
                           ost.streamCopy || !ost.encoderCodec ? "copy" : ost.encoderCodec->name),
                code);
  if (State().exitOnError) throw FFmpegException(text, code);
  Log(llError, text);
}

// Runs `packet` (null: the end of the stream) through the filters from
// `stage` on; what comes out of the last one is written.
void TCustomFFmpeg::FilterPacket(TOutputStream& ost, size_t stage, AVPacket* packet) {
  AVBSFContext* bsf = ost.bitstreamFilters[stage].get();
  int rc = ff::av_bsf_send_packet(bsf, packet);
  if (rc < 0) {
    // When sending fails and no exception follows, the packet skips this and all later stages and
    // is muxed in this filter's input time base.
    BitstreamFilterFailed(ost, stage, rc);
    // The packet is still ours: it is written as it is.
    if (packet) Mux(ost, packet, bsf->time_base_in);
    return;
  }
  // Each stage has its own output packet. The recursion into later stages uses their packets, so
  // this one stays valid until its guard clears it.
  AVPacket* out = ost.bitstreamPackets[stage].get();
  for (;;) {
    rc = ff::av_bsf_receive_packet(bsf, out);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
    if (rc < 0) {
      BitstreamFilterFailed(ost, stage, rc);
      break;
    }
    PacketUnrefGuard clear(out);
    if (stage + 1 < ost.bitstreamFilters.size())
      FilterPacket(ost, stage + 1, out);
    else
      Mux(ost, out, bsf->time_base_out);
  }
  // A null packet drains this stage first and then passes the end of stream on, so each later
  // stage flushes only after receiving everything the earlier stage held.
  if (!packet && stage + 1 < ost.bitstreamFilters.size()) FilterPacket(ost, stage + 1, nullptr);
}

void TCustomFFmpeg::FlushBitstreamFilters(TOutputStream& ost) {
  // Draining needs an open muxer because the drained packets are written.
  if (!ost.bitstreamFilters.empty() && ost.muxer) FilterPacket(ost, 0, nullptr);
}

// Writes one packet. It rescales the packet from timeBase to the stream's time base, mends decode
// times that go backwards, tracks the stream's end time and hands the packet to the interleaving
// muxer. A write failure marks the output file as failed and throws.
void TCustomFFmpeg::Mux(TOutputStream& ost, AVPacket* packet, AVRational timeBase) {
  AVStream* st = ost.st;
  if (av_cmp_q(timeBase, st->time_base) != 0) ff::av_packet_rescale_ts(packet, timeBase, st->time_base);
  packet->stream_index = st->index;
  // Muxers refuse decode times that do not increase; mend them rather than
  // fail the conversion on an odd input.
  if (packet->dts != AV_NOPTS_VALUE && ost.lastMuxDts != AV_NOPTS_VALUE) {
    // Strict muxers need each dts above the last one, while others accept an equal value. Example:
    // last 100, new dts 99 and pts 99 under a strict muxer both become 101; a non-strict muxer
    // gets 100.
    const bool strict = !(ost.muxer->oformat->flags & AVFMT_TS_NONSTRICT);
    const int64_t least = ost.lastMuxDts + (strict ? 1 : 0);
    if (packet->dts < least) {
      Log(llVerbose, FormatText("Non-monotonic timestamp on output stream %d:%d: %" PRId64 " -> %" PRId64,
                                ost.fileIndex, ost.index, packet->dts, least));
      // pts is raised only when it was not below dts, so pts >= dts holds afterwards; a pts
      // already below dts is left alone.
      if (packet->pts != AV_NOPTS_VALUE && packet->pts >= packet->dts)
        packet->pts = std::max(packet->pts, least);
      packet->dts = least;
    }
  }
  if (packet->dts != AV_NOPTS_VALUE) ost.lastMuxDts = packet->dts;
  // endTime is the packet's end in microseconds: pts, or dts when pts is missing, plus duration.
  // It keeps the largest value seen, and ProgressReport reads it as the stream's time.
  const int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  if (t != AV_NOPTS_VALUE)
    ost.endTime = std::max(
        ost.endTime, ff::av_rescale_q(t + packet->duration, st->time_base, AVRational{1, AV_TIME_BASE}));
  const int rc = ff::av_interleaved_write_frame(ost.muxer, packet);
  if (rc < 0) {
    outputFiles_[ost.fileIndex]->writeFailed = true;
    throw FFmpegException(ErrorText("av_interleaved_write_frame()", rc), rc);
  }
}
