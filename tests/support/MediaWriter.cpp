// WriteTestMedia: encodes the test pattern and the sine tone with the FFmpeg
// libraries into the container a MediaSpec names.
#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

#include "support/Fixtures.h"
#include "support/LibavPtr.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace qv::test {
namespace {

// Tries the string as an encoder name first, then as a codec descriptor name whose default encoder
// is taken, so a codec name like "pcm_s16le" and a specific encoder name both resolve; anything
// else throws.
const AVCodec* FindEncoder(const std::string& name) {
  if (const AVCodec* c = avcodec_find_encoder_by_name(name.c_str())) return c;
  if (const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.c_str())) {
    if (const AVCodec* c = avcodec_find_encoder(d->id)) return c;
  }
  throw std::runtime_error("no encoder for \"" + name + "\"");
}

// The picture: a frame-index band on top, below it a diagonal ramp that
// drifts and a bright square that travels, over a fixed colour ramp; inside
// black bars when the description asks for them.
void DrawPattern(AVFrame& f, int index, const MediaSpec& s) {
  const int fw = f.width, fh = f.height;
  // Bars apply only while the frame still has the spec's first size, so after a switch to
  // width2/height2 the picture fills the whole frame.
  const bool bars = s.HasBars() && fw == s.width && fh == s.height;
  const int x0 = bars ? s.barLeft : 0, y0 = bars ? s.barTop : 0;
  // x0, y0, w and h describe the picture area inside the bars, in luma pixels.
  const int w = bars ? fw - s.barLeft - s.barRight : fw, h = bars ? fh - s.barTop - s.barBottom : fh;
  // The square is a quarter of the inner height but at least 2 pixels.
  const int box = std::max(2, h / 4);
  // The square moves 4 pixels per frame and wraps; max(1, …) avoids a modulo by zero when the
  // square is as wide as the picture. Example: w 320, h 240 gives box 60, so frame 100 puts it at
  // 400 % 260 = 140.
  const int boxX = (index * 4) % std::max(1, w - box), boxY = h / 2 - box / 2;
  for (int y = 0; y < fh; ++y) {
    uint8_t* row = f.data[0] + static_cast<ptrdiff_t>(y) * f.linesize[0];
    for (int x = 0; x < fw; ++x) {
      const int cx = x - x0, cy = y - y0;
      // Pixels outside the picture area are the bars, luma 16.
      if (cx < 0 || cy < 0 || cx >= w || cy >= h) {
        row[x] = 16;
        continue;
      }
      const bool inBox = cx >= boxX && cx < boxX + box && cy >= boxY && cy < boxY + box;
      // The dark variant keeps luma in 17..48 with a square of 60; the bright one ramps 48..175
      // with a square of 200.
      if (s.dark)
        row[x] = inBox ? 60 : static_cast<uint8_t>(17 + ((cx + cy + 3 * index) & 31));
      else
        row[x] = inBox ? 200 : static_cast<uint8_t>(48 + ((cx + cy + 3 * index) & 127));
    }
  }
  // The marker is drawn only on bright pictures, from the top-left corner of the picture area,
  // using the frame's luma stride.
  if (!s.dark)
    DrawFrameMarker(f.data[0] + static_cast<ptrdiff_t>(y0) * f.linesize[0] + x0, f.linesize[0], w, h, index);
  // Chroma planes of 4:2:0 are half size, rounded up; band is an eighth of the picture height.
  const int cw = (fw + 1) / 2, ch = (fh + 1) / 2, band = std::max(1, h / 8);
  for (int y = 0; y < ch; ++y) {
    uint8_t* u = f.data[1] + static_cast<ptrdiff_t>(y) * f.linesize[1];
    uint8_t* v = f.data[2] + static_cast<ptrdiff_t>(y) * f.linesize[2];
    // cy is the luma row of this chroma row, measured from the top of the picture area.
    const int cy = 2 * y - y0;
    const bool neutral = cy < band + 2 || 2 * y >= y0 + h;  // the marker band and the bars stay grey
    for (int x = 0; x < cw; ++x) {
      // Chroma columns whose luma column falls in a side bar stay neutral 128.
      const bool bar = 2 * x < x0 || 2 * x >= x0 + w;
      // U rises left to right from 96 towards 160, V falls top to bottom from 160 towards 96.
      u[x] = neutral || bar ? 128 : static_cast<uint8_t>(96 + x * 64 / cw);
      v[x] = neutral || bar ? 128 : static_cast<uint8_t>(160 - y * 64 / ch);
    }
  }
}

// Writes sample i of channel ch, with v in -1..1: planar formats index plane ch at i, packed ones
// interleave at i * channels + ch. av_get_packed_sample_fmt folds each planar format onto its
// packed twin, so one switch covers both layouts.
void StoreSample(AVFrame& f, AVSampleFormat fmt, int ch, int i, double v) {
  const int channels = f.ch_layout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(fmt);
  uint8_t* base = f.data[planar ? ch : 0];
  const int at = planar ? i : i * channels + ch;
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_U8:
      // U8 is offset binary: -1 becomes 1, 0 becomes 128, 1 becomes 255.
      base[at] = static_cast<uint8_t>(std::lround(v * 127.0) + 128);
      break;
    case AV_SAMPLE_FMT_S16:
      reinterpret_cast<int16_t*>(base)[at] = static_cast<int16_t>(std::lround(v * 32767.0));
      break;
    case AV_SAMPLE_FMT_S32:
      reinterpret_cast<int32_t*>(base)[at] = static_cast<int32_t>(std::llround(v * 2147483647.0));
      break;
    case AV_SAMPLE_FMT_FLT:
      reinterpret_cast<float*>(base)[at] = static_cast<float>(v);
      break;
    case AV_SAMPLE_FMT_DBL:
      reinterpret_cast<double*>(base)[at] = v;
      break;
    default:
      throw std::runtime_error(std::string("unsupported sample format ") + av_get_sample_fmt_name(fmt));
  }
}

// Holds the output context and up to one video and one audio encoder; Run drives them. s_ is a
// reference, so the MediaSpec must outlive the Writer.
class Writer {
 public:
  Writer(const MediaSpec& media, const std::filesystem::path& file) : s_(media), file_(file) {}

  // Order matters: streams and encoders before the header, the interleaved encode loop, draining
  // each encoder, then the trailer and closing the file.
  void Run() {
    AVFormatContext* raw = nullptr;
    Check(avformat_alloc_output_context2(&raw, nullptr, s_.container.c_str(), file_.c_str()),
          "output context for " + s_.container);
    oc_.reset(raw);
    for (const auto& [k, v] : s_.metadata) av_dict_set(&oc_->metadata, k.c_str(), v.c_str(), 0);

    if (!s_.videoCodec.empty()) {
      width_ = s_.width;
      height_ = s_.height;
      OpenVideo();
      vst_ = avformat_new_stream(oc_.get(), nullptr);
      if (!vst_) throw std::runtime_error("cannot add a video stream");
      // Parameters are copied after the encoder is opened so its extradata goes into the stream.
      Check(avcodec_parameters_from_context(vst_->codecpar, venc_.get()), "video parameters");
      vst_->time_base = venc_->time_base;
      vst_->avg_frame_rate = venc_->framerate;
      // Example: 6 seconds at 30/1 gives 180 frames.
      totalFrames_ = std::llround(s_.durationSec * s_.fpsNum / s_.fpsDen);
    }
    if (!s_.audioCodec.empty()) {
      OpenAudio();
      ast_ = avformat_new_stream(oc_.get(), nullptr);
      if (!ast_) throw std::runtime_error("cannot add an audio stream");
      Check(avcodec_parameters_from_context(ast_->codecpar, aenc_.get()), "audio parameters");
      ast_->time_base = aenc_->time_base;
      if (!s_.audioLanguage.empty()) av_dict_set(&ast_->metadata, "language", s_.audioLanguage.c_str(), 0);
      // Sound ends at audioEndSec if set, otherwise at the clip's duration. Example: start 0.5,
      // duration 6, 48000 Hz gives 264000 samples, the first stamped 24000.
      const double end = s_.audioEndSec > 0 ? s_.audioEndSec : s_.durationSec;
      totalSamples_ = std::llround((end - s_.audioStartSec) * s_.sampleRate);
      firstSample_ = std::llround(s_.audioStartSec * s_.sampleRate);
    }

    // Formats flagged NOFILE do their own I/O, so no file is opened for them.
    if (!(oc_->oformat->flags & AVFMT_NOFILE))
      Check(avio_open(&oc_->pb, file_.c_str(), AVIO_FLAG_WRITE), "open " + file_.string());
    AVDictionary* opts = nullptr;
    if (s_.fastStart) av_dict_set(&opts, "movflags", "+faststart", 0);
    // The options are freed before Check so nothing is left behind when the header fails.
    const int rc = avformat_write_header(oc_.get(), &opts);
    av_dict_free(&opts);
    Check(rc, "write header");

    pkt_.reset(av_packet_alloc());
    // Each turn encodes whichever stream's next timestamp is earlier, ties going to video.
    // Example: frame 1 is at 1/30 ≈ 0.033 s and sample 1024 at 1024/48000 ≈ 0.021 s, so audio goes
    // first. Audio runs in whole frames, so it can pass totalSamples by less than one frame.
    while (nextFrame_ < totalFrames_ || nextSample_ < totalSamples_) {
      const bool videoFirst = nextFrame_ < totalFrames_ &&
                              (nextSample_ >= totalSamples_ ||
                               av_compare_ts(nextFrame_, AVRational{s_.fpsDen, s_.fpsNum},
                                             firstSample_ + nextSample_, AVRational{1, s_.sampleRate}) <= 0);
      if (videoFirst)
        EncodeVideoFrame();
      else
        EncodeAudioFrame();
    }
    // A null frame drains each encoder of its delayed packets.
    if (venc_) Encode(venc_.get(), vst_, nullptr);
    if (aenc_) Encode(aenc_.get(), ast_, nullptr);
    Check(av_write_trailer(oc_.get()), "write trailer");
    if (oc_->pb) Check(avio_closep(&oc_->pb), "close " + file_.string());
  }

 private:
  // Tries YUV420P first, the format the pattern is drawn in, then every other format the encoder
  // lists; if the encoder lists formats without YUV420P, that first entry is dropped. An encoder
  // that lists none is tried with YUV420P alone.
  void OpenVideo() {
    const AVCodec* codec = FindEncoder(s_.videoCodec);
    std::vector<AVPixelFormat> candidates{AV_PIX_FMT_YUV420P};
    for (const AVPixelFormat* p = codec->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p)
      if (*p != AV_PIX_FMT_YUV420P) candidates.push_back(*p);
    if (codec->pix_fmts) {
      bool has420 = false;
      for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) has420 |= *p == AV_PIX_FMT_YUV420P;
      if (!has420) candidates.erase(candidates.begin());
    }
    // Some encoders accept a pixel format only for certain sizes and rates
    // (DV): take the first one that opens.
    int rc = AVERROR(EINVAL);
    for (AVPixelFormat fmt : candidates) {
      // Each attempt starts from a fresh context; reset frees the one that failed.
      venc_.reset(avcodec_alloc_context3(codec));
      AVCodecContext& c = *venc_;
      c.width = width_;
      c.height = height_;
      c.pix_fmt = fmt;
      c.time_base = AVRational{s_.fpsDen, s_.fpsNum};
      c.framerate = AVRational{s_.fpsNum, s_.fpsDen};
      c.sample_aspect_ratio = AVRational{1, 1};
      c.gop_size = 12;
      c.max_b_frames = 0;
      c.thread_count = 1;
      if (s_.videoBitRate > 0)
        c.bit_rate = s_.videoBitRate;
      else if (codec->id != AV_CODEC_ID_H264)
        c.bit_rate = std::max<int64_t>(300000, int64_t{width_} * height_ * s_.fpsNum / s_.fpsDen / 4);
      if (oc_->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      if (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) c.strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
      AVDictionary* opts = nullptr;
      // The spec's own options are added after the preset, so they can replace it.
      if (std::string(codec->name) == "libx264") av_dict_set(&opts, "preset", "ultrafast", 0);
      for (const auto& [k, v] : s_.encoderOptions) av_dict_set(&opts, k.c_str(), v.c_str(), 0);
      rc = avcodec_open2(&c, codec, &opts);
      av_dict_free(&opts);
      if (rc >= 0) break;
    }
    // rc holds the result of the last attempt, so this throws only when no format opened.
    Check(rc, "open video encoder " + s_.videoCodec);

    // Runs again on a size change, so the pattern, converted frame and scaler are rebuilt at the
    // new size; the scaler exists only when the encoder's format differs from YUV420P.
    pattern_.reset(av_frame_alloc());
    pattern_->format = AV_PIX_FMT_YUV420P;
    pattern_->width = width_;
    pattern_->height = height_;
    Check(av_frame_get_buffer(pattern_.get(), 0), "picture buffer");
    if (venc_->pix_fmt != AV_PIX_FMT_YUV420P) {
      converted_.reset(av_frame_alloc());
      converted_->format = venc_->pix_fmt;
      converted_->width = width_;
      converted_->height = height_;
      Check(av_frame_get_buffer(converted_.get(), 0), "picture buffer");
      sws_.reset(sws_getContext(width_, height_, AV_PIX_FMT_YUV420P, width_, height_, venc_->pix_fmt,
                                SWS_BICUBIC, nullptr, nullptr, nullptr));
      if (!sws_) throw std::runtime_error("no conversion to the encoder's pixel format");
    } else {
      converted_.reset();
      sws_.reset();
    }
  }

  // Takes the encoder's first listed sample format (S16 if none) and the default layout for the
  // channel count, replaced by the first layout the encoder lists with that count.
  void OpenAudio() {
    const AVCodec* codec = FindEncoder(s_.audioCodec);
    aenc_.reset(avcodec_alloc_context3(codec));
    AVCodecContext& c = *aenc_;
    c.sample_rate = s_.sampleRate;
    c.sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&c.ch_layout, s_.channels);
    for (const AVChannelLayout* l = codec->ch_layouts; l && l->nb_channels; ++l) {
      if (l->nb_channels == s_.channels) {
        av_channel_layout_uninit(&c.ch_layout);
        Check(av_channel_layout_copy(&c.ch_layout, l), "channel layout");
        break;
      }
    }
    c.time_base = AVRational{1, s_.sampleRate};
    if (s_.audioBitRate > 0) c.bit_rate = s_.audioBitRate;
    c.thread_count = 1;
    if (oc_->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) c.strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    AVDictionary* opts = nullptr;
    for (const auto& [k, v] : s_.encoderOptions) av_dict_set(&opts, k.c_str(), v.c_str(), 0);
    const int rc = avcodec_open2(&c, codec, &opts);
    av_dict_free(&opts);
    Check(rc, "open audio encoder " + s_.audioCodec);
    // Encoders with a fixed frame size get exactly that many samples per frame; variable-size ones
    // and those reporting 0 get 1024.
    frameSize_ = (c.frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) ? c.frame_size
                                                                                                  : 1024;
  }

  void EncodeVideoFrame() {
    // t is the presentation time of the next frame in seconds; only the width is compared when
    // deciding whether the size has changed.
    const double t = static_cast<double>(nextFrame_) * s_.fpsDen / s_.fpsNum;
    if (s_.sizeChangeAtSec > 0 && t >= s_.sizeChangeAtSec && width_ != s_.width2) {
      // A new encoder continues the stream at the new size; its first
      // packet carries the new sequence header.
      Encode(venc_.get(), vst_, nullptr);
      width_ = s_.width2;
      height_ = s_.height2;
      OpenVideo();
    }
    // The encoder may still reference the previous frame's buffer, so the buffer is made writable
    // before drawing over it.
    Check(av_frame_make_writable(pattern_.get()), "picture buffer");
    DrawPattern(*pattern_, static_cast<int>(nextFrame_), s_);
    AVFrame* f = pattern_.get();
    if (sws_) {
      Check(av_frame_make_writable(converted_.get()), "picture buffer");
      sws_scale(sws_.get(), pattern_->data, pattern_->linesize, 0, height_, converted_->data,
                converted_->linesize);
      f = converted_.get();
    }
    // pts counts frames, matching the encoder's time base fpsDen/fpsNum.
    f->pts = nextFrame_++;
    Encode(venc_.get(), vst_, f);
  }

  void EncodeAudioFrame() {
    // A fresh frame per call, sized frameSize_ in the encoder's own format and layout.
    FramePtr f(av_frame_alloc());
    f->format = aenc_->sample_fmt;
    f->sample_rate = s_.sampleRate;
    f->nb_samples = frameSize_;
    Check(av_channel_layout_copy(&f->ch_layout, &aenc_->ch_layout), "channel layout");
    Check(av_frame_get_buffer(f.get(), 0), "audio buffer");
    for (int ch = 0; ch < s_.channels; ++ch) {
      // Encoders low-pass the LFE channel, so it gets a tone of its own.
      const bool lfe = av_channel_layout_channel_from_index(&aenc_->ch_layout, ch) == AV_CHAN_LOW_FREQUENCY;
      // step is the phase advance per sample in radians; the phase uses nextSample_ + i so the
      // tone runs on without a jump between frames.
      const double step = 2.0 * std::numbers::pi * (lfe ? kLfeToneHz : kToneHz) / s_.sampleRate;
      for (int i = 0; i < frameSize_; ++i)
        StoreSample(*f, aenc_->sample_fmt, ch, i, kTonePeak * std::sin(step * static_cast<double>(nextSample_ + i)));
    }
    // The pts is offset by firstSample_, so sound starts at audioStartSec although the tone's
    // phase starts at zero.
    f->pts = firstSample_ + nextSample_;
    nextSample_ += frameSize_;
    Encode(aenc_.get(), ast_, f.get());
  }

  // Sends one frame (nullptr drains) and writes every packet that comes out.
  void Encode(AVCodecContext* enc, AVStream* st, const AVFrame* frame) {
    Check(avcodec_send_frame(enc, frame), "encode");
    for (;;) {
      const int rc = avcodec_receive_packet(enc, pkt_.get());
      // EAGAIN means the encoder wants more input; EOF comes only after draining.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      Check(rc, "encode");
      // Stamps go from the encoder's time base to the stream's, which the muxer may have changed
      // in the header.
      av_packet_rescale_ts(pkt_.get(), enc->time_base, st->time_base);
      pkt_->stream_index = st->index;
      // Packets stamped at or after jumpAtSec are moved later by jumpBySec, in stream ticks, on
      // both streams. Example: time base 1/30, jump at 2 by 1 gives at 60 and by 30, so pts 60
      // becomes 90.
      if (s_.jumpBySec > 0 && pkt_->pts != AV_NOPTS_VALUE) {
        const int64_t at = std::llround(s_.jumpAtSec * st->time_base.den / st->time_base.num);
        const int64_t by = std::llround(s_.jumpBySec * st->time_base.den / st->time_base.num);
        if (pkt_->pts >= at) {
          pkt_->pts += by;
          if (pkt_->dts != AV_NOPTS_VALUE) pkt_->dts += by;
        }
      }
      // The muxer takes the packet's data and leaves pkt_ empty for the next receive.
      Check(av_interleaved_write_frame(oc_.get(), pkt_.get()), "write packet");
    }
  }

  const MediaSpec& s_;
  std::filesystem::path file_;
  OutputPtr oc_;
  CodecCtxPtr venc_, aenc_;
  AVStream* vst_ = nullptr;
  AVStream* ast_ = nullptr;
  FramePtr pattern_, converted_;
  SwsPtr sws_;
  PacketPtr pkt_;
  int width_ = 0, height_ = 0, frameSize_ = 1024;
  int64_t totalFrames_ = 0, nextFrame_ = 0, totalSamples_ = 0, nextSample_ = 0, firstSample_ = 0;
};

}  // namespace

// Writes to file plus ".part" and renames only at the end, so the target name appears only after a
// full write; when the writer throws, the .part file stays behind.
void WriteTestMedia(const MediaSpec& media, const std::filesystem::path& file) {
  std::filesystem::path part = file;
  part += ".part";
  // An empty container writes the spec's text verbatim instead of media.
  if (media.container.empty()) {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << media.text;
    if (!out.flush()) throw std::runtime_error("cannot write " + part.string());
  } else {
    Writer(media, part).Run();
    // keepFraction cuts the finished file short. Example: 10000 bytes at 0.5 keeps 5000.
    if (media.keepFraction < 1.0) {
      const auto size = std::filesystem::file_size(part);
      std::filesystem::resize_file(part, static_cast<uintmax_t>(static_cast<double>(size) * media.keepFraction));
    }
  }
  std::filesystem::rename(part, file);
}

}  // namespace qv::test
