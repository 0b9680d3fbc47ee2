// Reading media back in tests: facts, frame markers and audio levels.
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <vector>

#include "support/Fixtures.h"
#include "support/LibavPtr.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace qv::test {
namespace {

InputPtr OpenInput(const std::filesystem::path& file) {
  AVFormatContext* raw = nullptr;
  Check(avformat_open_input(&raw, file.c_str(), nullptr, nullptr), "open " + file.string());
  // The context is wrapped before the next check, so a failure there still closes the file.
  InputPtr ic(raw);
  Check(avformat_find_stream_info(ic.get(), nullptr), "stream info of " + file.string());
  return ic;
}

CodecCtxPtr OpenDecoder(const AVStream& st) {
  const AVCodec* codec = avcodec_find_decoder(st.codecpar->codec_id);
  if (!codec) throw std::runtime_error(std::string("no decoder for ") + avcodec_get_name(st.codecpar->codec_id));
  CodecCtxPtr dec(avcodec_alloc_context3(codec));
  Check(avcodec_parameters_to_context(dec.get(), st.codecpar), "decoder parameters");
  dec->thread_count = 1;
  Check(avcodec_open2(dec.get(), codec, nullptr), "open decoder");
  return dec;
}

// Feeds every packet of one stream to its decoder, then drains it, and calls
// onFrame for each decoded frame until it returns false.
template <typename OnFrame>
void DecodeStream(AVFormatContext& ic, int index, AVCodecContext& dec, OnFrame onFrame) {
  // A send that the decoder refuses is skipped; a receive error other than EAGAIN or end of stream
  // throws.
  PacketPtr pkt(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  bool more = true;
  auto receive = [&] {
    for (;;) {
      const int rc = avcodec_receive_frame(&dec, frame.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      Check(rc, "decode");
      more = onFrame(*frame);
      av_frame_unref(frame.get());
      if (!more) return;
    }
  };
  while (more && av_read_frame(&ic, pkt.get()) >= 0) {
    if (pkt->stream_index == index) {
      // Damaged data is part of what the fixtures test: skip packets the
      // decoder refuses instead of failing.
      if (avcodec_send_packet(&dec, pkt.get()) >= 0) receive();
    }
    av_packet_unref(pkt.get());
  }
  // The decoder is drained with a null packet only when the caller still wants frames.
  if (more && avcodec_send_packet(&dec, nullptr) >= 0) receive();
}

struct Energy {
  double sumSquares = 0;
  int64_t count = 0;
  double Dbfs() const {
    if (count == 0 || sumSquares <= 0) return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(sumSquares / static_cast<double>(count));
  }
};

// Adds the frame's samples to one Energy, or with `perChannel` to one per
// channel (the vector grows to the channel count).
void AddFrame(Energy& e, const AVFrame& f, std::vector<Energy>* perChannel = nullptr) {
  const auto fmt = static_cast<AVSampleFormat>(f.format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  const int channels = f.ch_layout.nb_channels;
  const int planes = planar ? channels : 1;
  // Planar audio has one plane per channel with nb_samples values each; packed audio interleaves
  // all channels in plane 0, so 1024 stereo samples are 2048 values.
  const int perPlane = planar ? f.nb_samples : f.nb_samples * channels;
  if (perChannel && static_cast<int>(perChannel->size()) < channels) perChannel->resize(channels);
  for (int p = 0; p < planes; ++p) {
    const uint8_t* d = f.extended_data[p];
    for (int i = 0; i < perPlane; ++i) {
      double v = 0;
      switch (av_get_packed_sample_fmt(fmt)) {
        // Unsigned 8-bit samples are centred on 128.
        case AV_SAMPLE_FMT_U8: v = (d[i] - 128) / 128.0; break;
        case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(d)[i] / 32768.0; break;
        case AV_SAMPLE_FMT_S32: v = reinterpret_cast<const int32_t*>(d)[i] / 2147483648.0; break;
        case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(d)[i]; break;
        case AV_SAMPLE_FMT_DBL: v = reinterpret_cast<const double*>(d)[i]; break;
        default: throw std::runtime_error("unsupported sample format");
      }
      e.sumSquares += v * v;
      if (perChannel) {
        // In packed data, the value at position i belongs to channel i % channels.
        Energy& c = (*perChannel)[planar ? p : i % channels];
        c.sumSquares += v * v;
        ++c.count;
      }
    }
    // The overall count covers every channel, so the level is the mean over all channels together.
    e.count += perPlane;
  }
}

}  // namespace

double RmsDbfs(std::span<const float> samples) {
  Energy e;
  for (float s : samples) e.sumSquares += static_cast<double>(s) * s;
  e.count = static_cast<int64_t>(samples.size());
  return e.Dbfs();
}

double FrameRmsDbfs(const AVFrame& frame) {
  Energy e;
  AddFrame(e, frame);
  return e.Dbfs();
}

ProbedMedia ProbeMedia(const std::filesystem::path& file) {
  InputPtr ic = OpenInput(file);
  ProbedMedia m;
  m.demuxer = ic->iformat->name;
  // The container duration is in microseconds (AV_TIME_BASE); an unknown or non-positive value
  // leaves 0.
  if (ic->duration != AV_NOPTS_VALUE && ic->duration > 0) m.durationSec = ic->duration / 1e6;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so the loop copies all container
  // tags.
  for (const AVDictionaryEntry* t = nullptr; (t = av_dict_get(ic->metadata, "", t, AV_DICT_IGNORE_SUFFIX));)
    m.metadata[t->key] = t->value;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVStream* st = ic->streams[i];
    const AVCodecParameters* par = st->codecpar;
    // Only the first video stream and the first audio stream fill the result; later ones are
    // ignored.
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && m.videoCodec.empty()) {
      m.videoCodec = avcodec_get_name(par->codec_id);
      m.width = par->width;
      m.height = par->height;
      // Falls back to r_frame_rate when no average rate is known; a zero denominator reports 0
      // fps.
      const AVRational r = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
      m.fps = r.den ? av_q2d(r) : 0;
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && m.audioCodec.empty()) {
      m.audioCodec = avcodec_get_name(par->codec_id);
      m.sampleRate = par->sample_rate;
      m.channels = par->ch_layout.nb_channels;
    }
  }
  return m;
}

// Reads the frame marker of any picture, through a grey copy when the
// picture has no plain 8-bit luma plane.
class MarkerReader {
 public:
  int Read(const AVFrame& f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f.format));
    const uint8_t* luma = f.data[0];
    int linesize = f.linesize[0];
    // Only when the first component is 8 bits, one byte per step and in plane 0, as in yuv420p, is
    // data[0] directly usable as luma; RGB, palette, interleaved YUV and deeper formats go through
    // the grey copy.
    const bool plainLuma = d && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) &&
                           d->comp[0].plane == 0 && d->comp[0].step == 1 && d->comp[0].depth == 8;
    if (!plainLuma) {
      // The grey frame and the converter are rebuilt for each such picture, at the picture's own
      // size, so the marker is read at the source size.
      gray_.reset(av_frame_alloc());
      gray_->format = AV_PIX_FMT_GRAY8;
      gray_->width = f.width;
      gray_->height = f.height;
      Check(av_frame_get_buffer(gray_.get(), 0), "picture buffer");
      toGray_.reset(sws_getContext(f.width, f.height, static_cast<AVPixelFormat>(f.format), f.width, f.height,
                                   AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr));
      if (!toGray_) throw std::runtime_error("no conversion to grey");
      sws_scale(toGray_.get(), f.data, f.linesize, 0, f.height, gray_->data, gray_->linesize);
      luma = gray_->data[0];
      linesize = gray_->linesize[0];
    }
    return ReadFrameMarker(luma, linesize, f.width, f.height);
  }

 private:
  SwsPtr toGray_;
  FramePtr gray_;
};

DecodedVideo DecodeVideo(const std::filesystem::path& file, int maxFrames) {
  InputPtr ic = OpenInput(file);
  const int index = Check(av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0), "video stream");
  const AVStream& st = *ic->streams[index];
  CodecCtxPtr dec = OpenDecoder(st);
  DecodedVideo out;
  MarkerReader markers;
  DecodeStream(*ic, index, *dec, [&](const AVFrame& f) {
    out.markers.push_back(markers.Read(f));
    out.sizes.emplace_back(f.width, f.height);
    const int64_t ts = f.best_effort_timestamp;
    out.times.push_back(ts == AV_NOPTS_VALUE ? -1.0 : static_cast<double>(ts) * av_q2d(st.time_base));
    // Stops once maxFrames pictures are stored; with a value of 0 or less, one picture is still
    // returned.
    return static_cast<int>(out.markers.size()) < maxFrames;
  });
  return out;
}

namespace {

// Decodes the first video stream into BGR pictures in output order, handing
// each with its number to `take` until it answers false.
void DecodeBgr(const std::filesystem::path& file, const std::function<bool(int, BgrPicture&&)>& take) {
  InputPtr ic = OpenInput(file);
  const int index =
      Check(av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0), "video stream");
  CodecCtxPtr dec = OpenDecoder(*ic->streams[index]);
  SwsPtr toBgr;
  int number = 0;
  DecodeStream(*ic, index, *dec, [&](const AVFrame& f) {
    // sws_getCachedContext reuses the context while the parameters stay the same and replaces it
    // when they change, for example when the picture size changes mid-stream.
    toBgr.reset(sws_getCachedContext(toBgr.release(), f.width, f.height, static_cast<AVPixelFormat>(f.format),
                                     f.width, f.height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr,
                                     nullptr));
    if (!toBgr) throw std::runtime_error("no conversion to BGR");
    BgrPicture p;
    p.width = f.width;
    p.height = f.height;
    p.bgr.resize(static_cast<size_t>(f.width) * f.height * 3);
    uint8_t* dst[4] = {p.bgr.data(), nullptr, nullptr, nullptr};
    // The stride is exactly width·3, so the rows lie in `bgr` without padding.
    int dstStride[4] = {f.width * 3, 0, 0, 0};
    sws_scale(toBgr.get(), f.data, f.linesize, 0, f.height, dst, dstStride);
    return take(number++, std::move(p));
  });
}

}  // namespace

std::vector<BgrPicture> DecodeBgrPictures(const std::filesystem::path& file, int maxFrames) {
  std::vector<BgrPicture> out;
  // Checked here because the callback always receives at least one picture.
  if (maxFrames <= 0) return out;
  DecodeBgr(file, [&](int, BgrPicture&& p) {
    out.push_back(std::move(p));
    return static_cast<int>(out.size()) < maxFrames;
  });
  return out;
}

std::map<int, BgrPicture> DecodeBgrPicturesAt(const std::filesystem::path& file, const std::set<int>& numbers) {
  std::map<int, BgrPicture> out;
  if (numbers.empty()) return out;
  const int last = *numbers.rbegin();
  DecodeBgr(file, [&](int number, BgrPicture&& p) {
    if (numbers.count(number)) out.emplace(number, std::move(p));
    // Decoding stops after the highest requested number: for {3, 10}, pictures 0 to 10 are decoded
    // and 3 and 10 are kept.
    return number < last;
  });
  return out;
}

const StreamFacts* MediaFacts::First(int type) const& {
  for (const StreamFacts& s : streams)
    if (s.type == type) return &s;
  return nullptr;
}

int MediaFacts::Count(int type) const {
  int n = 0;
  for (const StreamFacts& s : streams) n += s.type == type;
  return n;
}

MediaFacts DecodeMediaFully(const std::filesystem::path& file) {
  InputPtr ic = OpenInput(file);
  MediaFacts facts;
  facts.demuxer = ic->iformat->name;
  if (ic->duration != AV_NOPTS_VALUE && ic->duration > 0) facts.durationSec = ic->duration / 1e6;
  for (const AVDictionaryEntry* t = nullptr; (t = av_dict_get(ic->metadata, "", t, AV_DICT_IGNORE_SUFFIX));)
    facts.metadata[t->key] = t->value;

  // Subtitle and data streams get no decoder and are only counted.
  std::vector<CodecCtxPtr> decoders(ic->nb_streams);
  // One reader per stream, so each keeps its own grey buffers.
  std::vector<MarkerReader> markers(ic->nb_streams);
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVStream& st = *ic->streams[i];
    const AVCodecParameters* par = st.codecpar;
    StreamFacts s;
    s.type = par->codec_type;
    s.codec = avcodec_get_name(par->codec_id);
    s.width = par->width;
    s.height = par->height;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && par->format >= 0)
      s.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
    s.sampleRate = par->sample_rate;
    s.channels = par->ch_layout.nb_channels;
    if (const AVDictionaryEntry* lang = av_dict_get(st.metadata, "language", nullptr, 0)) s.language = lang->value;
    facts.streams.push_back(s);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO || par->codec_type == AVMEDIA_TYPE_AUDIO) decoders[i] = OpenDecoder(st);
  }

  PacketPtr pkt(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  const auto note = [&](StreamFacts& s, int rc) {
    // Every error is counted; only the first one's text is kept.
    if (s.decodeErrors++ == 0) s.firstError = AvErrorText(rc);
  };
  const auto receive = [&](unsigned i) {
    StreamFacts& s = facts.streams[i];
    const AVStream& st = *ic->streams[i];
    for (;;) {
      const int rc = avcodec_receive_frame(decoders[i].get(), frame.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      // A receive error ends this round for the stream only; later packets are still sent to it.
      if (rc < 0) {
        note(s, rc);
        return;
      }
      const int64_t ts = frame->best_effort_timestamp;
      const double t = ts == AV_NOPTS_VALUE ? -1.0 : static_cast<double>(ts) * av_q2d(st.time_base);
      double length = 0;
      if (s.type == AVMEDIA_TYPE_AUDIO) {
        s.samples += frame->nb_samples;
        // An audio frame lasts nb_samples / sample_rate seconds, so 1024 samples at 48000 Hz last
        // about 0.0213 s.
        length = static_cast<double>(frame->nb_samples) / frame->sample_rate;
      } else {
        s.markers.push_back(markers[i].Read(*frame));
        s.sizes.emplace_back(frame->width, frame->height);
        s.times.push_back(t);
        // A picture's length comes from its packet duration and is 0 when that is unknown.
        length = frame->pkt_duration > 0 ? static_cast<double>(frame->pkt_duration) * av_q2d(st.time_base) : 0;
      }
      if (s.frames++ == 0) s.firstTime = t;
      // endTime is the latest frame end; frames without a timestamp do not move it.
      if (t >= 0) s.endTime = std::max(s.endTime, t + length);
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(ic.get(), pkt.get()) >= 0) {
    const unsigned i = static_cast<unsigned>(pkt->stream_index);
    StreamFacts& s = facts.streams[i];
    if (s.packets++ == 0) {
      s.firstPacketKey = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
      // The first packet's pts in seconds; it stays -1 when the packet has none.
      if (pkt->pts != AV_NOPTS_VALUE) s.firstPacketTime = pkt->pts * av_q2d(ic->streams[i]->time_base);
    }
    if (decoders[i]) {
      const int rc = avcodec_send_packet(decoders[i].get(), pkt.get());
      // A refused packet is counted as an error and dropped, and reading goes on.
      if (rc < 0)
        note(s, rc);
      else
        receive(i);
    }
    av_packet_unref(pkt.get());
  }
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    if (!decoders[i]) continue;
    // Drains each decoder so frames held back at the end are counted.
    if (avcodec_send_packet(decoders[i].get(), nullptr) >= 0) receive(i);
  }
  return facts;
}

// A first pass records the byte positions of the chosen packets and closes the input at the end of
// the block; a second pass overwrites those bytes in place, so the file keeps its size.
void DamagePackets(const std::filesystem::path& file, int type, int first, int count) {
  std::vector<std::pair<int64_t, int>> spans;
  {
    InputPtr ic = OpenInput(file);
    const int index = Check(av_find_best_stream(ic.get(), static_cast<AVMediaType>(type), -1, -1, nullptr, 0), "stream to damage");
    PacketPtr pkt(av_packet_alloc());
    for (int n = 0; av_read_frame(ic.get(), pkt.get()) >= 0;) {
      // Every packet of the stream advances n, but packets with an unknown position are not
      // recorded: with first 2 and count 3, packets 2, 3 and 4 are damaged when their positions
      // are known.
      if (pkt->stream_index == index && n++ >= first && static_cast<int>(spans.size()) < count && pkt->pos >= 0)
        spans.emplace_back(pkt->pos, pkt->size);
      av_packet_unref(pkt.get());
    }
  }
  // Throws before the file is touched.
  if (static_cast<int>(spans.size()) < count) throw std::runtime_error("not enough packets to damage");
  // Opening with both in and out keeps the existing content instead of truncating it.
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  for (const auto& [pos, size] : spans) {
    out.seekp(pos);
    // Each damaged byte becomes 0x00 at every seventh position and 0xFF elsewhere.
    for (int k = 0; k < size; ++k) out.put(static_cast<char>(k % 7 == 0 ? 0x00 : 0xFF));
  }
  if (!out.flush()) throw std::runtime_error("cannot damage " + file.string());
}

// All channels are summed into one Energy, so the result is the level of the whole stream.
double DecodeAudioRmsDbfs(const std::filesystem::path& file) {
  InputPtr ic = OpenInput(file);
  const int index = Check(av_find_best_stream(ic.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0), "audio stream");
  CodecCtxPtr dec = OpenDecoder(*ic->streams[index]);
  Energy e;
  DecodeStream(*ic, index, *dec, [&](const AVFrame& f) {
    AddFrame(e, f);
    return true;
  });
  return e.Dbfs();
}

std::vector<double> DecodeAudioChannelRmsDbfs(const std::filesystem::path& file) {
  InputPtr ic = OpenInput(file);
  const int index =
      Check(av_find_best_stream(ic.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0), "audio stream");
  CodecCtxPtr dec = OpenDecoder(*ic->streams[index]);
  Energy all;
  std::vector<Energy> channels;
  DecodeStream(*ic, index, *dec, [&](const AVFrame& f) {
    AddFrame(all, f, &channels);
    return true;
  });
  // One level per channel seen; the list is empty when nothing was decoded.
  std::vector<double> levels;
  for (const Energy& c : channels) levels.push_back(c.Dbfs());
  return levels;
}

}  // namespace qv::test
