// Typed entry points of the run-time loaded libraries. Product code never
// links FFmpeg or SDL: it calls ff::name(...), a pointer bound by the loader
// (TFFmpegLoader) and null while its library is not loaded.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libavutil/cpu.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#include <libpostproc/postprocess.h>
#include <SDL2/SDL.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/runtime/FFApiList.h"

namespace ff {
#define QV_DECLARE_ENTRY(name) inline decltype(&::name) name = nullptr;
QV_AVUTIL_FUNCS(QV_DECLARE_ENTRY)
QV_SWRESAMPLE_FUNCS(QV_DECLARE_ENTRY)
QV_SWSCALE_FUNCS(QV_DECLARE_ENTRY)
QV_AVCODEC_FUNCS(QV_DECLARE_ENTRY)
QV_AVFORMAT_FUNCS(QV_DECLARE_ENTRY)
QV_AVFILTER_FUNCS(QV_DECLARE_ENTRY)
QV_AVDEVICE_FUNCS(QV_DECLARE_ENTRY)
QV_LIBC_FUNCS(QV_DECLARE_ENTRY)
QV_SDL_FUNCS(QV_DECLARE_ENTRY)
QV_POSTPROC_FUNCS(QV_DECLARE_ENTRY)
#undef QV_DECLARE_ENTRY
}  // namespace ff
