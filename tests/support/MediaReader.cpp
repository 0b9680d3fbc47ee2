// Reading media back in tests: facts, frame markers and audio levels.
#include <cmath>
#include <limits>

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

void AddFrame(Energy& e, const AVFrame& f) {
  const auto fmt = static_cast<AVSampleFormat>(f.format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  const int channels = f.ch_layout.nb_channels;
  const int planes = planar ? channels : 1;
  const int perPlane = planar ? f.nb_samples : f.nb_samples * channels;
  for (int p = 0; p < planes; ++p) {
    const uint8_t* d = f.extended_data[p];
    for (int i = 0; i < perPlane; ++i) {
      double v = 0;
      switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_U8: v = (d[i] - 128) / 128.0; break;
        case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(d)[i] / 32768.0; break;
        case AV_SAMPLE_FMT_S32: v = reinterpret_cast<const int32_t*>(d)[i] / 2147483648.0; break;
        case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(d)[i]; break;
        case AV_SAMPLE_FMT_DBL: v = reinterpret_cast<const double*>(d)[i]; break;
        default: throw std::runtime_error("unsupported sample format");
      }
      e.sumSquares += v * v;
    }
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
  if (ic->duration != AV_NOPTS_VALUE && ic->duration > 0) m.durationSec = ic->duration / 1e6;
  for (const AVDictionaryEntry* t = nullptr; (t = av_dict_get(ic->metadata, "", t, AV_DICT_IGNORE_SUFFIX));)
    m.metadata[t->key] = t->value;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVStream* st = ic->streams[i];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && m.videoCodec.empty()) {
      m.videoCodec = avcodec_get_name(par->codec_id);
      m.width = par->width;
      m.height = par->height;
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

DecodedVideo DecodeVideo(const std::filesystem::path& file, int maxFrames) {
  InputPtr ic = OpenInput(file);
  const int index = Check(av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0), "video stream");
  const AVStream& st = *ic->streams[index];
  CodecCtxPtr dec = OpenDecoder(st);
  DecodedVideo out;
  SwsPtr toGray;
  FramePtr gray;
  DecodeStream(*ic, index, *dec, [&](const AVFrame& f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f.format));
    const uint8_t* luma = f.data[0];
    int linesize = f.linesize[0];
    const bool plainLuma = d && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) &&
                           d->comp[0].plane == 0 && d->comp[0].step == 1 && d->comp[0].depth == 8;
    if (!plainLuma) {
      gray.reset(av_frame_alloc());
      gray->format = AV_PIX_FMT_GRAY8;
      gray->width = f.width;
      gray->height = f.height;
      Check(av_frame_get_buffer(gray.get(), 0), "picture buffer");
      toGray.reset(sws_getContext(f.width, f.height, static_cast<AVPixelFormat>(f.format), f.width, f.height,
                                  AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr));
      if (!toGray) throw std::runtime_error("no conversion to grey");
      sws_scale(toGray.get(), f.data, f.linesize, 0, f.height, gray->data, gray->linesize);
      luma = gray->data[0];
      linesize = gray->linesize[0];
    }
    out.markers.push_back(ReadFrameMarker(luma, linesize, f.width, f.height));
    out.sizes.emplace_back(f.width, f.height);
    const int64_t ts = f.best_effort_timestamp;
    out.times.push_back(ts == AV_NOPTS_VALUE ? -1.0 : static_cast<double>(ts) * av_q2d(st.time_base));
    return static_cast<int>(out.markers.size()) < maxFrames;
  });
  return out;
}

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

}  // namespace qv::test
