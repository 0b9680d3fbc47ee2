// Owning pointers for FFmpeg objects in test support code (linked directly).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <stdexcept>
#include <string>

namespace qv::test {

// The library's free functions take a pointer to a pointer and clear only the deleter's own copy;
// unique_ptr never calls a deleter for null.
struct CodecCtxDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// A context opened by avformat_open_input is released with avformat_close_input, which also closes
// its I/O.
struct InputDeleter {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputDeleter {
  void operator()(AVFormatContext* c) const {
    // The I/O is closed only when one was opened and the muxer does not declare AVFMT_NOFILE; the
    // context itself is freed in either case.
    if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
struct SwsDeleter {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using CodecCtxPtr = std::unique_ptr<AVCodecContext, CodecCtxDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;

inline std::string AvErrorText(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  // The buffer is zero-filled first so the result is a terminated string in every case.
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// Throws with context when a library call returned a negative error code.
inline int Check(int rc, const std::string& what) {
  // Non-negative codes are passed through so that results such as a stream index from
  // av_find_best_stream can be used directly.
  if (rc < 0) throw std::runtime_error(what + ": " + AvErrorText(rc));
  return rc;
}

}  // namespace qv::test
