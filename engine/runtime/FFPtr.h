// Single owners of library objects: a std::unique_ptr with a deleter per
// type that frees through the bound entry points. Every object is freed
// before its library is unloaded: a deleter that finds its entry point
// unbound stops the program with the entry point's name (see
// OwnerOutlivedLibrary), rather than leak or crash later.
#pragma once

#include <memory>

#include "engine/runtime/CodecLock.h"
#include "engine/runtime/FFApi.h"

namespace qv {

// Reports on stderr that an object was freed after its library had been
// unloaded, naming the free function, and aborts: an owner outlived the
// library, which is a programming error.
[[noreturn]] void OwnerOutlivedLibrary(const char* freeFunction);

// The bound entry point `fn` of a deleter, checked.
template <class Fn>
Fn BoundForFree(Fn fn, const char* name) {
  if (!fn) OwnerOutlivedLibrary(name);
  return fn;
}
#define QV_FREE(fn) (::qv::BoundForFree(ff::fn, #fn))

struct InputContextDeleter {
  void operator()(AVFormatContext* p) const {
    QV_FREE(avformat_close_input)(&p);
  }
};

// An output context closes its file (when the muxer has one) and is freed.
// Close the file yourself first where its result matters (avio_closep after
// av_write_trailer): this deleter is for the error paths.
struct OutputContextDeleter {
  void operator()(AVFormatContext* p) const {
    if (p->oformat && !(p->oformat->flags & AVFMT_NOFILE)) QV_FREE(avio_closep)(&p->pb);
    QV_FREE(avformat_free_context)(p);
  }
};

// Closing a codec takes the codec lock, like opening it.
struct CodecContextDeleter {
  void operator()(AVCodecContext* p) const {
    TCodecLock lock;
    QV_FREE(avcodec_free_context)(&p);
  }
};

struct CodecParametersDeleter {
  void operator()(AVCodecParameters* p) const {
    QV_FREE(avcodec_parameters_free)(&p);
  }
};

struct FrameDeleter {
  void operator()(AVFrame* p) const {
    QV_FREE(av_frame_free)(&p);
  }
};

struct PacketDeleter {
  void operator()(AVPacket* p) const {
    QV_FREE(av_packet_free)(&p);
  }
};

struct DictDeleter {
  void operator()(AVDictionary* p) const {
    QV_FREE(av_dict_free)(&p);
  }
};

struct SwsDeleter {
  void operator()(SwsContext* p) const {
    QV_FREE(sws_freeContext)(p);
  }
};

struct SwrDeleter {
  void operator()(SwrContext* p) const {
    QV_FREE(swr_free)(&p);
  }
};

struct AudioFifoDeleter {
  void operator()(AVAudioFifo* p) const {
    QV_FREE(av_audio_fifo_free)(p);
  }
};

struct FilterGraphDeleter {
  void operator()(AVFilterGraph* p) const {
    QV_FREE(avfilter_graph_free)(&p);
  }
};

struct FilterInOutDeleter {
  void operator()(AVFilterInOut* p) const {
    QV_FREE(avfilter_inout_free)(&p);
  }
};

struct BsfDeleter {
  void operator()(AVBSFContext* p) const {
    QV_FREE(av_bsf_free)(&p);
  }
};

struct ParserDeleter {
  void operator()(AVCodecParserContext* p) const {
    QV_FREE(av_parser_close)(p);
  }
};

// A byte stream opened by avio_open2 (OpenOutputIO).
struct AVIODeleter {
  void operator()(AVIOContext* p) const {
    QV_FREE(avio_closep)(&p);
  }
};

// A byte stream made by avio_alloc_context over our own callbacks: frees the
// (possibly replaced) buffer and the context.
struct CustomIODeleter {
  void operator()(AVIOContext* p) const {
    QV_FREE(av_freep)(&p->buffer);
    QV_FREE(avio_context_free)(&p);
  }
};

// Memory from av_malloc and relatives.
struct AVMemDeleter {
  void operator()(void* p) const {
    QV_FREE(av_free)(p);
  }
};

using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using DictPtr = std::unique_ptr<AVDictionary, DictDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutDeleter>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfDeleter>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserDeleter>;
using AVIOPtr = std::unique_ptr<AVIOContext, AVIODeleter>;
using CustomIOPtr = std::unique_ptr<AVIOContext, CustomIODeleter>;
template <class T>
using AVMemPtr = std::unique_ptr<T, AVMemDeleter>;

// Scope guards for objects that are reused: at the end of the scope, also
// when an exception leaves it, they drop what the object holds (its data and
// side data) and keep the object for the next use:
//   qv::PacketUnrefGuard clear(packet);
struct PacketUnrefDeleter {
  void operator()(AVPacket* p) const {
    QV_FREE(av_packet_unref)(p);
  }
};
struct FrameUnrefDeleter {
  void operator()(AVFrame* p) const {
    QV_FREE(av_frame_unref)(p);
  }
};
struct SubtitleFreeDeleter {
  void operator()(AVSubtitle* p) const {
    QV_FREE(avsubtitle_free)(p);
  }
};
using PacketUnrefGuard = std::unique_ptr<AVPacket, PacketUnrefDeleter>;
using FrameUnrefGuard = std::unique_ptr<AVFrame, FrameUnrefDeleter>;
using SubtitleFreeGuard = std::unique_ptr<AVSubtitle, SubtitleFreeDeleter>;

// Lends an owner's object to a call that takes `T**` and may replace or free
// it (av_dict_set, avformat_open_input, avio_open2, ...):
//   ff::av_dict_set(qv::InOut(dict), "key", "value", 0);
// The owner takes back whatever the call left in the pointer at the end of
// the full expression.
template <class Ptr>
class TInOutPtr {
 public:
  using pointer = typename Ptr::pointer;
  explicit TInOutPtr(Ptr& owner) : owner_(owner), raw_(owner.release()) {}
  ~TInOutPtr() { owner_.reset(raw_); }
  TInOutPtr(const TInOutPtr&) = delete;
  TInOutPtr& operator=(const TInOutPtr&) = delete;
  operator pointer*() { return &raw_; }

 private:
  Ptr& owner_;
  pointer raw_;
};

template <class Ptr>
TInOutPtr<Ptr> InOut(Ptr& owner) {
  return TInOutPtr<Ptr>(owner);
}

}  // namespace qv
