/*
 * Builds test pictures and reads them back: pictures are painted or marked in one working format,
 * then converted to the wanted pixel format. Each conversion keeps the size and uses a
 * point-sampled swscale context made and freed per call. Colour means, frame markers and file
 * decoding all pass through the same conversion. TFakeHost implements ITranscodeHost by recording
 * what reaches it instead of acting: log lines under a mutex, encoded pictures with their pts, and
 * hook calls.
 */
#include "VideoTestSupport.h"

#include <stdexcept>

#include "engine/runtime/FFLogger.h"

namespace qv::test {
namespace {

// av_frame_get_buffer needs format, width and height set first; alignment 0 lets the library
// choose, so linesize may exceed the row's bytes.
FramePtr AllocPicture(AVPixelFormat format, int width, int height) {
  FramePtr frame(ff::av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (ff::av_frame_get_buffer(frame.get(), 0) < 0) throw std::runtime_error("av_frame_get_buffer");
  return frame;
}

// Point sampling with accurate rounding at an unchanged size keeps colours as exact as the formats
// allow; copying the props carries pts and similar fields over.
FramePtr Convert(const AVFrame& picture, AVPixelFormat format) {
  FramePtr out = AllocPicture(format, picture.width, picture.height);
  SwsPtr sws(ff::sws_getContext(picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
                                picture.width, picture.height, format, SWS_POINT | SWS_ACCURATE_RND, nullptr,
                                nullptr, nullptr));
  if (!sws) throw std::runtime_error("sws_getContext");
  ff::sws_scale(sws.get(), picture.data, picture.linesize, 0, picture.height, out->data, out->linesize);
  ff::av_frame_copy_props(out.get(), &picture);
  return out;
}

}  // namespace

FramePtr MakePicture(AVPixelFormat format, int width, int height, const TPainter& paint) {
  FramePtr bgr = AllocPicture(AV_PIX_FMT_BGR24, width, height);
  for (int y = 0; y < height; ++y) {
    // linesize can include padding beyond 3 * width bytes, so rows are addressed by linesize; the
    // ptrdiff_t cast keeps y * linesize out of int arithmetic.
    uint8_t* row = bgr->data[0] + static_cast<ptrdiff_t>(y) * bgr->linesize[0];
    for (int x = 0; x < width; ++x) {
      const TBgr c = paint(x, y);
      row[3 * x] = c[0];
      row[3 * x + 1] = c[1];
      row[3 * x + 2] = c[2];
    }
  }
  // A BGR24 request returns the painted frame itself, unconverted.
  return format == AV_PIX_FMT_BGR24 ? std::move(bgr) : Convert(*bgr, format);
}

FramePtr ToBgr(const AVFrame& picture) {
  return Convert(picture, AV_PIX_FMT_BGR24);
}

std::array<double, 3> MeanBgr(const AVFrame& picture, int x0, int y0, int width, int height) {
  // A BGR24 input is only cloned, which takes a new reference to its buffers rather than
  // converting.
  FramePtr bgr = picture.format == AV_PIX_FMT_BGR24 ? FramePtr(ff::av_frame_clone(&picture)) : ToBgr(picture);
  std::array<double, 3> sum{};
  // The rectangle is not clamped and must lie inside the picture. Example: a 2x1 rectangle with
  // blue bytes 10 and 30 gives a blue mean of 40 / 2 = 20.
  for (int y = y0; y < y0 + height; ++y) {
    const uint8_t* row = bgr->data[0] + static_cast<ptrdiff_t>(y) * bgr->linesize[0];
    for (int x = x0; x < x0 + width; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += row[3 * x + c];
  }
  for (double& v : sum) v /= static_cast<double>(width) * height;
  return sum;
}

// The marker is read from plane 0 only, so YUV420P and GRAY8 are read in place; every other format
// is converted to YUV420P first.
int PictureMarker(const AVFrame& picture) {
  if (picture.format == AV_PIX_FMT_YUV420P || picture.format == AV_PIX_FMT_GRAY8)
    return ReadFrameMarker(picture.data[0], picture.linesize[0], picture.width, picture.height);
  FramePtr gray = Convert(picture, AV_PIX_FMT_YUV420P);
  return ReadFrameMarker(gray->data[0], gray->linesize[0], gray->width, gray->height);
}

FramePtr MarkedPicture(AVPixelFormat format, int width, int height, int index) {
  FramePtr yuv = AllocPicture(AV_PIX_FMT_YUV420P, width, height);
  for (int p = 0; p < 3; ++p) {
    // Chroma planes hold half the rows, rounded up: a height of 5 gives 3 rows. Every byte,
    // padding included, is set to 128.
    const int rows = p ? (height + 1) / 2 : height;
    for (int y = 0; y < rows; ++y)
      std::memset(yuv->data[p] + static_cast<ptrdiff_t>(y) * yuv->linesize[p], 128, yuv->linesize[p]);
  }
  // The marker is drawn into the luma plane after the grey fill, so the fill does not overwrite
  // it.
  DrawFrameMarker(yuv->data[0], yuv->linesize[0], width, height, index);
  return format == AV_PIX_FMT_YUV420P ? std::move(yuv) : Convert(*yuv, format);
}

void ForEachPicture(const std::filesystem::path& file, const std::function<void(const AVFrame&, int)>& see) {
  InputContextPtr input;
  {
    AVFormatContext* raw = nullptr;
    if (ff::avformat_open_input(&raw, file.string().c_str(), nullptr, nullptr) < 0)
      throw std::runtime_error("cannot open " + file.string());
    // input takes ownership only after a successful open.
    input.reset(raw);
  }
  if (ff::avformat_find_stream_info(input.get(), nullptr) < 0) throw std::runtime_error("no stream info");
  const AVCodec* codec = nullptr;
  const int index = ff::av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index < 0) throw std::runtime_error("no video stream in " + file.string());
  CodecContextPtr decoder(ff::avcodec_alloc_context3(codec));
  ff::avcodec_parameters_to_context(decoder.get(), input->streams[index]->codecpar);
  if (ff::avcodec_open2(decoder.get(), codec, nullptr) < 0)
    throw std::runtime_error("cannot open the decoder");
  PacketPtr packet(ff::av_packet_alloc());
  FramePtr frame(ff::av_frame_alloc());
  int count = 0;
  // Pulls every frame the decoder has ready; count numbers the pictures in the order the decoder
  // returns them.
  auto drain = [&] {
    while (ff::avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      FramePtr bgr = ToBgr(*frame);
      see(*bgr, count++);
      // Unreferencing lets the next receive reuse the same frame.
      ff::av_frame_unref(frame.get());
    }
  };
  while (ff::av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) {
      ff::avcodec_send_packet(decoder.get(), packet.get());
      drain();
    }
    // Packets of every stream are unreferenced, including skipped ones.
    ff::av_packet_unref(packet.get());
  }
  // A null packet puts the decoder into draining, so the final drain returns the frames it still
  // holds.
  ff::avcodec_send_packet(decoder.get(), nullptr);
  drain();
}

// ---- fake host -------------------------------------------------------------

TFakeHost::TFakeHost() = default;

// Recorded pictures are dropped before VideoTask().Release() is called.
TFakeHost::~TFakeHost() {
  encoded.clear();
  VideoTask().Release();
}

TOutputStream& TFakeHost::AddOutput(int width, int height, AVPixelFormat format, AVRational timeBase,
                                    const char* muxerName) {
  AVFormatContext* raw = nullptr;
  if (ff::avformat_alloc_output_context2(&raw, nullptr, muxerName, nullptr) < 0)
    throw std::runtime_error("no muxer " + std::string(muxerName));
  // muxers_ owns the context; ost->muxer is only a raw alias that stays valid for the host's life.
  muxers_.emplace_back(raw);
  auto ost = std::make_unique<TOutputStream>();
  ost->type = AVMEDIA_TYPE_VIDEO;
  ost->muxer = raw;
  // The encoder context has no codec and is never opened; only its size, format and time base are
  // set.
  ost->encoder.reset(ff::avcodec_alloc_context3(nullptr));
  ost->encoder->width = width;
  ost->encoder->height = height;
  ost->encoder->pix_fmt = format;
  ost->encoder->time_base = timeBase;
  ost->sourceIndex = 0;
  outputs_.push_back(std::move(ost));
  // The reference stays valid when outputs_ grows, because only the unique_ptrs move.
  return *outputs_.back();
}

TInputStream& TFakeHost::AddInput() {
  inputs.push_back(std::make_unique<TInputStream>());
  // streamIndex equals the position in inputs, which is what InputStream(index) looks up.
  inputs.back()->streamIndex = static_cast<int>(inputs.size()) - 1;
  return *inputs.back();
}

std::vector<int64_t> TFakeHost::EncodedPts() const {
  std::vector<int64_t> pts;
  for (const TEncoded& e : encoded) pts.push_back(e.pts);
  return pts;
}

std::vector<std::string> TFakeHost::Lines(TLogLevel level) const {
  // lines_ is mutable and shared with LogMessage, so every read takes the same mutex.
  std::lock_guard lock(mutex_);
  std::vector<std::string> found;
  for (const auto& [l, text] : lines_)
    if (l == level) found.push_back(text);
  return found;
}

bool TFakeHost::Logged(const std::string& part) const {
  std::lock_guard lock(mutex_);
  for (const auto& line : lines_)
    if (line.second.find(part) != std::string::npos) return true;
  return false;
}

void TFakeHost::LogMessage(TLogLevel level, const std::string& message) const {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(level, message);
}

// A null frame returns 0 and records nothing; each real frame adds one entry holding a clone of it
// and returns 1.
int64_t TFakeHost::EncodeFrame(TOutputStream&, const AVFrame* frame) {
  if (!frame) return 0;
  TEncoded e;
  e.pts = frame->pts;
  e.picture.reset(ff::av_frame_clone(frame));
  encoded.push_back(std::move(e));
  return 1;
}

void TFakeHost::CallCustomHook(THookInfo& info) {
  // The info is copied into hookCalls before the hook runs, so the record shows it as passed in.
  hookCalls.push_back(info);
  hook(info);
}

bool TFakeHost::DeliverPreviewBitmap(const TPreviewInfo& info) {
  // With no handler connected, the bitmap is reported as not delivered.
  if (!previewHandler) return false;
  previewHandler(info);
  return true;
}

}  // namespace qv::test
