// Creating output files and their streams from the option state.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>

#include "engine/options/OptionText.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/FileNames.h"
#include "engine/runtime/TextFunctions.h"
#include "engine/transcode/FFmpeg.h"

using namespace qv;

namespace {

// Walks a list ended by the value `end` and reports whether any entry meets `pred`. A null list
// gives false.
template <class T, class Pred>
bool AnyOf(const T* list, T end, Pred pred) {
  for (; list && *list != end; ++list)
    if (pred(*list)) return true;
  return false;
}

// "creation_time" of a time in seconds since 1970, in UTC.
std::string CreationTimeText(int64_t seconds) {
  // gmtime_r gives UTC fields. For example, 0 seconds gives "1970-01-01T00:00:00.000000Z", and the
  // fractional part is always zero.
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  return text;
}

// Container metadata names of the option language and their names in the
// muxers of these libraries.
const char* MuxerMetadataName(const std::string& name) {
  if (name == "author") return "artist";
  if (name == "year") return "date";
  // Any other name passes through unchanged. The pointer returned belongs to the caller's string,
  // so it is valid only while that string lives.
  return name.c_str();
}

// The sample aspect ratio that gives the display aspect ratio `aspect` at
// width x height (aspect x 3/4 when the size is unknown), with terms up to 255.
AVRational SampleAspect(double aspect, int width, int height) {
  // For example, aspect 16/9 at 720x576 gives 1.7778 × 576/720 = 1.4222, which is 64/45. With an
  // unknown size, 4/3 gives 1/1. A zero, negative or NaN aspect gives 0/1, meaning unknown.
  if (!(aspect > 0)) return AVRational{0, 1};
  const double sar = width > 0 && height > 0 ? aspect * height / width : aspect * 3.0 / 4.0;
  return ff::av_d2q(sar, 255);
}

// Encoders whose pixel format subsamples the chroma need sizes that whole
// chroma samples cover (even sides for 4:2:0): an odd size, as sources of
// any size give, is rounded down to one; the scaler fits the picture.
// Returns what changed, for the log; empty when nothing did.
std::string FitSizeToChroma(AVCodecContext& enc) {
  // The steps come from the chroma shifts. For yuv420p both steps are 2, so 721x481 becomes
  // 720x480 and 1x1 becomes 2x2. A format with no descriptor, or an unset size, is left as it is.
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(enc.pix_fmt);
  if (!desc || enc.width <= 0 || enc.height <= 0) return {};
  const int wStep = 1 << desc->log2_chroma_w, hStep = 1 << desc->log2_chroma_h;
  const int width = std::max(enc.width / wStep * wStep, wStep);
  const int height = std::max(enc.height / hStep * hStep, hStep);
  if (width == enc.width && height == enc.height) return {};
  std::string change = FormatText("Frame size %dx%d rounded to %dx%d for pixel format %s", enc.width,
                                  enc.height, width, height, ff::av_get_pix_fmt_name(enc.pix_fmt));
  enc.width = width;
  enc.height = height;
  return change;
}

// Parses "start,end,q/start,end,q/..."; false when malformed.
bool ParseRcOverride(const std::string& text, std::vector<RcOverride>& out) {
  // The text is split at every '/'. The last piece runs to the end of the text, and empty pieces
  // are kept and then parsed like any other.
  for (const std::string& part : [&] {
         std::vector<std::string> parts;
         size_t at = 0;
         for (;;) {
           const size_t slash = text.find('/', at);
           parts.push_back(text.substr(at, slash - at));
           if (slash == std::string::npos) break;
           at = slash + 1;
         }
         return parts;
       }()) {
    int values[3];
    size_t at = 0;
    for (int k = 0; k < 3; ++k) {
      // The first two values end at a comma, and the third takes the rest of the piece. A piece
      // with fewer than two commas fails.
      const size_t comma = k < 2 ? part.find(',', at) : part.size();
      if (comma == std::string::npos || !ParseInt32(TrimText(part.substr(at, comma - at)), values[k]))
        return false;
      at = comma + 1;
    }
    RcOverride o{};
    o.start_frame = values[0];
    o.end_frame = values[1];
    // A positive q sets a fixed qscale with a factor of 1. Zero or a negative q sets qscale 0 and
    // the factor −q/100, so "0,99,-50" gives a factor of 0.5.
    if (values[2] > 0) {
      o.qscale = values[2];
      o.quality_factor = 1.0f;
    } else {
      o.qscale = 0;
      o.quality_factor = -values[2] / 100.0f;
    }
    out.push_back(o);
  }
  return true;
}

uint16_t* CopyMatrix(const TQuantMatrix& matrix) {
  // The 64 entries are allocated with av_malloc because avcodec_free_context frees intra_matrix
  // and inter_matrix with av_free.
  auto* m = static_cast<uint16_t*>(ff::av_malloc(sizeof(uint16_t) * 64));
  if (!m) throw FFmpegException("av_malloc fail");
  for (int i = 0; i < 64; ++i) m[i] = matrix[i];
  return m;
}

// True only for codecs whose descriptor marks them as text subtitles. An id without a descriptor
// counts as a picture subtitle.
bool IsTextSubtitle(AVCodecID id) {
  const AVCodecDescriptor* d = ff::avcodec_descriptor_get(id);
  return d && (d->props & AV_CODEC_PROP_TEXT_SUB);
}

}  // namespace

int TCustomFFmpeg::CreateOutput(const std::string& fileName) {
  TOptionState& s = State();
  lastError_.clear();
  // The limit is checked before anything is allocated. Failures return −1 with lastError_ set, and
  // success returns the new output count.
  if (OutputFileCount() >= kMaxOutputFiles) {
    lastError_ = FormatText("max output files %d reached", kMaxOutputFiles);
    return -1;
  }
  // Any video filter sends video through the filter graph.
  if (!s.videoFilters.empty()) useFilterGraph_ = true;

  std::string libraryName;
  try {
    // FileNameToLibrary can throw. Its message becomes lastError_ instead of leaving this method
    // as an exception.
    libraryName = FileNameToLibrary(fileName);
  } catch (const FFmpegException& e) {
    lastError_ = e.what();
    return -1;
  }
  const AVOutputFormat* muxer = nullptr;
  // A forced format name is used up even when it turns out to be unknown.
  if (!s.formatName.empty()) {
    const std::string name = s.formatName;
    s.formatName.clear();
    muxer = ff::av_guess_format(name.c_str(), nullptr, nullptr);
    if (!muxer) {
      lastError_ = FormatText("Requested output format '%s' is not a suitable output format", name.c_str());
      return -1;
    }
  } else {
    // Without a forced format, the muxer is guessed from the converted file name.
    muxer = ff::av_guess_format(nullptr, libraryName.c_str(), nullptr);
    if (!muxer) {
      lastError_ = FormatText("Unable to find a suitable output format for '%s'", fileName.c_str());
      return -1;
    }
  }
  AVFormatContext* raw = nullptr;
  if (ff::avformat_alloc_output_context2(&raw, muxer, nullptr, libraryName.c_str()) < 0 || !raw)
    throw FFmpegException("avformat_alloc_context failed");
  OutputContextPtr oc(raw);

  // Which kinds of stream: those the muxer or the options ask for, of which
  // the input has at least one. A muxer whose own video codec is PNG (MP3,
  // FLAC) takes it for cover pictures only: it is no reason for a video stream.
  const bool muxerVideo = muxer->video_codec != AV_CODEC_ID_NONE && muxer->video_codec != AV_CODEC_ID_PNG;
  bool useVideo = s.videoStreamCopy || muxerVideo || !s.videoCodecName.empty();
  bool useAudio = s.audioStreamCopy || muxer->audio_codec != AV_CODEC_ID_NONE || !s.audioCodecName.empty();
  bool useSubtitle =
      s.subtitleStreamCopy || muxer->subtitle_codec != AV_CODEC_ID_NONE || !s.subtitleCodecName.empty();
  // With no inputs there is nothing to filter by, so the choices from the muxer and the options
  // stand.
  if (!inputFiles_.empty()) {
    bool hasVideo = false, hasAudio = false, hasSubtitle = false;
    for (const auto& ist : inputStreams_) {
      const AVMediaType type = ist->st->codecpar->codec_type;
      hasVideo |= type == AVMEDIA_TYPE_VIDEO;
      hasAudio |= type == AVMEDIA_TYPE_AUDIO;
      hasSubtitle |= type == AVMEDIA_TYPE_SUBTITLE;
    }
    useVideo &= hasVideo;
    useAudio &= hasAudio;
    useSubtitle &= hasSubtitle;
  }
  if (s.videoDisable) useVideo = false;
  if (s.audioDisable) useAudio = false;
  if (s.subtitleDisable) useSubtitle = false;
  // The muxer's own subtitle encoder only where it can encode the input's
  // kind of subtitles (text into text, pictures into pictures).
  if (useSubtitle && !s.subtitleStreamCopy && s.subtitleCodecName.empty() &&
      !SubtitleKindFits(ff::avcodec_find_encoder(muxer->subtitle_codec)))
    useSubtitle = false;

  // The file is appended before its streams because the NewXxxStream methods look the file up by
  // index.
  auto file = std::make_unique<TOutputFile>();
  file->context = std::move(oc);
  file->fileName = fileName;
  outputFiles_.push_back(std::move(file));
  const int index = OutputFileCount() - 1;
  TOutputFile& of = *outputFiles_.back();
  AVFormatContext* ctx = of.context.get();

  // fail removes this output together with any streams it already has, so nothing half-built
  // remains.
  const auto fail = [&](const std::string& message) {
    lastError_ = message;
    DropLastOutput();
    return -1;
  };
  // A stream maker that throws is turned into a failure return. When use is false the stream is
  // simply skipped.
  const auto add = [&](bool use, const char* label, void (TCustomFFmpeg::*make)(int)) {
    if (!use) return true;
    try {
      (this->*make)(index);
    } catch (const FFmpegException& e) {
      fail(FormatText("%s fail: %s", label, e.what()));
      return false;
    }
    return true;
  };
  // Streams are made in the order video, audio, subtitle. The first failure stops the rest.
  if (!add(useVideo, "new_video_stream", &TCustomFFmpeg::NewVideoStream) ||
      !add(useAudio, "new_audio_stream", &TCustomFFmpeg::NewAudioStream) ||
      !add(useSubtitle, "new_subtitle_stream", &TCustomFFmpeg::NewSubtitleStream))
    return -1;

  // recordingTimestamp is in seconds since 1970, and zero means none was given.
  if (s.recordingTimestamp != 0)
    ff::av_dict_set(&ctx->metadata, "creation_time", CreationTimeText(s.recordingTimestamp).c_str(), 0);
  // Keys are set in reverse order and each set replaces the previous value. When two entries land
  // on the same muxer name, for example "author" and "artist", the entry nearer the front of
  // s.metadata is set last and stays.
  for (auto it = s.metadata.rbegin(); it != s.metadata.rend(); ++it)
    ff::av_dict_set(&ctx->metadata, MuxerMetadataName(it->first), it->second.c_str(), 0);
  s.metadata.clear();

  // Muxers that write numbered files need a number pattern in the name.
  if ((muxer->flags & AVFMT_NEEDNUMBER) && !ff::av_filename_number_test(libraryName.c_str()))
    return fail(fileName + ": Number syntax expected in filename");
  // Muxers flagged AVFMT_NOFILE do their own IO, so no file is opened for them.
  if (!(muxer->flags & AVFMT_NOFILE)) {
    // Opening for writing empties the file: never one of the task's inputs,
    // by whatever name or link it is reached.
    if (const std::string input = InputSharingFile(fileName); !input.empty())
      return fail(fileName + ": is the input file " + input + ", which is never overwritten");
    AVIOPtr io;
    const int rc = OpenOutputIO(io, fileName, AVIO_FLAG_WRITE);
    if (rc < 0) return fail(ErrorText(fileName, rc));
    // ctx->pb takes the open IO context from the smart pointer.
    ctx->pb = io.release();
  }
  ctx->flags |= AVFMT_FLAG_NONBLOCK;
  // The generic format options are applied to the context after the output file is opened.
  CopyGenericOptions(ocFormat, ctx, AV_OPT_FLAG_ENCODING_PARAM);
  // Stream ids apply to one output only, so they are cleared here.
  s.streamIds = {};
  return OutputFileCount();
}

// Returns the name of an input that is the same file as outputName. Names with no local path are
// never compared, and an error from the comparison counts as no match. Because equivalent compares
// the files themselves, links and other names for the same file are caught.
std::string TCustomFFmpeg::InputSharingFile(const std::string& outputName) const {
  const std::string output = LocalFilePath(outputName);
  if (output.empty()) return {};
  for (const auto& file : inputFiles_) {
    const std::string input = LocalFilePath(file->fileName);
    std::error_code error;
    if (!input.empty() && std::filesystem::equivalent(input, output, error) && !error) return file->fileName;
  }
  return {};
}

// True when any input subtitle stream is of the encoder's kind, text or picture. A null encoder
// gives false.
bool TCustomFFmpeg::SubtitleKindFits(const AVCodec* encoder) const {
  if (!encoder) return false;
  const bool textEncoder = IsTextSubtitle(encoder->id);
  for (const auto& ist : inputStreams_)
    if (ist->st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE &&
        IsTextSubtitle(ist->st->codecpar->codec_id) == textEncoder)
      return true;
  return false;
}

// The last file's streams are removed from the back of outputStreams_. This depends on a file's
// streams being appended after those of every earlier file.
void TCustomFFmpeg::DropLastOutput() {
  if (outputFiles_.empty()) return;
  const int last = OutputFileCount() - 1;
  while (!outputStreams_.empty() && outputStreams_.back()->fileIndex == last) outputStreams_.pop_back();
  outputFiles_.pop_back();
}

// Throws for an index outside the output files, or for a file that already holds kMaxOutputStreams
// streams.
void TCustomFFmpeg::CheckStreamRoom(int outputFile) const {
  if (outputFile < 0 || outputFile >= OutputFileCount())
    throw FFmpegException(FormatText("Invalid output file index %d", outputFile));
  if (static_cast<int>(outputFiles_[outputFile]->streams.size()) >= kMaxOutputStreams)
    throw FFmpegException(
        FormatText("Output file #%d cannot take more than %d streams", outputFile, kMaxOutputStreams));
}

// Makes the container stream and its record. of.streams keeps positions in outputStreams_, and
// index is the stream's position within its own file.
TOutputStream& TCustomFFmpeg::AddOutputStream(int outputFile, AVMediaType type, CodecContextPtr encoder,
                                              const AVCodec* codec) {
  TOutputFile& of = *outputFiles_[outputFile];
  AVStream* st = ff::avformat_new_stream(of.context.get(), nullptr);
  if (!st) throw FFmpegException("Could not alloc stream");
  const int index = static_cast<int>(of.streams.size());
  // A stream id given for this position within the file replaces the one the muxer would assign.
  if (const std::optional<int>& id = State().streamIds[index]) st->id = *id;
  auto ost = std::make_unique<TOutputStream>();
  ost->fileIndex = outputFile;
  ost->index = index;
  ost->st = st;
  ost->muxer = of.context.get();
  ost->type = type;
  ost->encoder = std::move(encoder);
  ost->encoderCodec = codec;
  of.streams.push_back(static_cast<int>(outputStreams_.size()));
  outputStreams_.push_back(std::move(ost));
  return *outputStreams_.back();
}

// Stream copy leaves codec null, so the context holds only defaults. Otherwise a named encoder is
// checked by ChooseCodec, or the encoder of the fallback id is used. codec_type is set explicitly
// because a null codec does not set it.
CodecContextPtr TCustomFFmpeg::NewEncoderContext(AVMediaType type, const std::string& encoderName, bool copy,
                                                 AVCodecID fallback, const AVCodec*& codec) {
  codec = nullptr;
  if (!copy) {
    if (!encoderName.empty())
      codec = ChooseCodec(encoderName, type, true, EncoderStrictness(OptionContextOf(type)));
    else
      codec = ff::avcodec_find_encoder(fallback);
  }
  CodecContextPtr enc(ff::avcodec_alloc_context3(codec));
  if (!enc) throw FFmpegException("Could not alloc stream");
  enc->codec_type = type;
  return enc;
}

void TCustomFFmpeg::NewVideoStream(int outputFile) {
  TOptionState& s = State();
  CheckStreamRoom(outputFile);
  AVFormatContext* oc = outputFiles_[outputFile]->context.get();
  const bool copy = s.videoStreamCopy;

  const AVCodec* codec = nullptr;
  CodecContextPtr enc = NewEncoderContext(
      AVMEDIA_TYPE_VIDEO, s.videoCodecName, copy,
      ff::av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, AVMEDIA_TYPE_VIDEO), codec);
  CopyGenericOptions(ocVideo, enc.get(), AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
  // 0 lets the library choose the thread count.
  enc->thread_count = 0;  // the library's choice
  if (s.videoCodecTag) enc->codec_tag = s.videoCodecTag;
  // Bit 1 forces a global header. A value of 0 follows the muxer's AVFMT_GLOBALHEADER flag. Bit 2
  // asks for local headers. A value of 2 alone therefore sets no global header.
  if ((s.videoGlobalHeader & 1) || (s.videoGlobalHeader == 0 && (oc->oformat->flags & AVFMT_GLOBALHEADER)))
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (s.videoGlobalHeader & 2) enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
  // The same ratio is given to the stream below, so container and encoder agree.
  const AVRational sar = SampleAspect(s.frameAspectRatio, s.frameWidth, s.frameHeight);
  enc->sample_aspect_ratio = sar;

  if (!copy) {
    // An unset rate becomes 25/1. An encoder with a fixed list takes its nearest entry unless
    // forceFps is set.
    AVRational rate = s.frameRate.num > 0 && s.frameRate.den > 0 ? s.frameRate : AVRational{25, 1};
    if (codec && codec->supported_framerates && !s.forceFps)
      rate = codec->supported_framerates[ff::av_find_nearest_q_idx(rate, codec->supported_framerates)];
    // For example, 30000/1001 gives a time base of 1001/30000.
    enc->time_base = av_inv_q(rate);
    enc->framerate = rate;
    enc->width = s.frameWidth;
    enc->height = s.frameHeight;

    // Without a requested format, the encoder's first format is used, or yuv420p when the encoder
    // lists none.
    AVPixelFormat format = static_cast<AVPixelFormat>(s.framePixFmt);
    if (format == AV_PIX_FMT_NONE)
      format = codec && codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    if (codec && codec->pix_fmts &&
        !AnyOf(codec->pix_fmts, AV_PIX_FMT_NONE, [&](AVPixelFormat f) { return f == format; })) {
      // MJPEG keeps yuv420p or yuv422p when its list lacks them, provided compliance is below
      // zero. Any other unlisted format is replaced by the closest one the encoder lists.
      const bool mjpegKeeps = codec->id == AV_CODEC_ID_MJPEG && enc->strict_std_compliance < 0 &&
                              (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUV422P);
      if (!mjpegKeeps) {
        const AVPixelFormat closest =
            ff::avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, format, 0, nullptr);
        Log(llInfo, FormatText("Pixel format %s is not supported by %s, using %s",
                               ff::av_get_pix_fmt_name(format) ? ff::av_get_pix_fmt_name(format) : "?",
                               codec->name, ff::av_get_pix_fmt_name(closest)));
        format = closest;
      }
    }
    // The DV encoder picks its profile by frame size and pixel format, and
    // 525-line (NTSC) DV25 has no 4:2:0 profile: give it the 4:1:1 it needs.
    if (codec && codec->id == AV_CODEC_ID_DVVIDEO && format == AV_PIX_FMT_YUV420P && enc->height == 480 &&
        AnyOf(codec->pix_fmts, AV_PIX_FMT_NONE, [](AVPixelFormat f) { return f == AV_PIX_FMT_YUV411P; })) {
      Log(llInfo, "Pixel format yuv420p has no 480-line DV profile, using yuv411p");
      format = AV_PIX_FMT_YUV411P;
    }
    enc->pix_fmt = format;
    // This runs after the pixel format is final, because the rounding depends on its chroma
    // subsampling.
    if (const std::string change = FitSizeToChroma(*enc); !change.empty()) Log(llInfo, change);

    // A GOP size of 0 makes every frame an intra frame.
    if (s.intraOnly) enc->gop_size = 0;
    // For example, qscale 3 gives global_quality 3 × FF_QP2LAMBDA = 354. sameQuality alone sets
    // the flag with whatever videoQScale holds.
    if (s.videoQScale > 0 || s.sameQuality) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      enc->global_quality = static_cast<int>(FF_QP2LAMBDA * s.videoQScale);
    }
    if (!s.rcOverride.empty()) {
      std::vector<RcOverride> overrides;
      if (!ParseRcOverride(s.rcOverride, overrides)) throw FFmpegException("error parsing rc_override");
      // The table is allocated with av_malloc so that the codec context can release it together
      // with its other fields.
      auto* table = static_cast<RcOverride*>(ff::av_malloc(sizeof(RcOverride) * overrides.size()));
      if (!table) throw FFmpegException("av_malloc fail");
      std::copy(overrides.begin(), overrides.end(), table);
      enc->rc_override = table;
      enc->rc_override_count = static_cast<int>(overrides.size());
    }
    if (s.intraMatrix) enc->intra_matrix = CopyMatrix(*s.intraMatrix);
    if (s.interMatrix) enc->inter_matrix = CopyMatrix(*s.interMatrix);
    // An unset initial occupancy becomes three quarters of the buffer. For example, 1,000,000
    // gives 750,000, and a buffer size of 0 leaves it at 0.
    if (enc->rc_initial_buffer_occupancy == 0) enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
    // The option counts total bits, while the field counts bits above 8. For example, 10 becomes 2
    // and 8 becomes 0.
    enc->intra_dc_precision = s.intraDcPrecision - 8;
    if (s.doPsnr) enc->flags |= AV_CODEC_FLAG_PSNR;
    // Pass 1 and pass 2 set only their own flag. Any other pass number sets neither.
    if (s.passNumber == 1) enc->flags |= AV_CODEC_FLAG_PASS1;
    if (s.passNumber == 2) enc->flags |= AV_CODEC_FLAG_PASS2;
  }

  TOutputStream& ost = AddOutputStream(outputFile, AVMEDIA_TYPE_VIDEO, std::move(enc), codec);
  ost.streamCopy = copy;
  ost.st->sample_aspect_ratio = sar;
  // The bitstream filters move to this stream and the list is emptied, so the next stream starts
  // without them.
  ost.bitstreamFilterSpecs = std::move(s.videoBitstreamFilters);
  s.videoBitstreamFilters.clear();
  if (!s.videoLanguage.empty()) ff::av_dict_set(&ost.st->metadata, "language", s.videoLanguage.c_str(), 0);
  // The per-stream video options are reset, so the next output stream starts without them.
  // framePixFmt goes back to −1, meaning unset.
  s.videoDisable = false;
  s.videoCodecName.clear();
  s.videoStreamCopy = false;
  s.framePixFmt = -1;
}

void TCustomFFmpeg::NewAudioStream(int outputFile) {
  TOptionState& s = State();
  CheckStreamRoom(outputFile);
  AVFormatContext* oc = outputFiles_[outputFile]->context.get();
  const bool copy = s.audioStreamCopy;

  const AVCodec* codec = nullptr;
  CodecContextPtr enc = NewEncoderContext(
      AVMEDIA_TYPE_AUDIO, s.audioCodecName, copy,
      ff::av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, AVMEDIA_TYPE_AUDIO), codec);
  CopyGenericOptions(ocAudio, enc.get(), AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
  enc->thread_count = 0;
  if (s.audioCodecTag) enc->codec_tag = s.audioCodecTag;
  // Unlike video, audio takes a global header only when the muxer asks for one.
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  // The previous layout is released before the new one is copied or defaulted, so nothing is
  // leaked.
  ff::av_channel_layout_uninit(&enc->ch_layout);
  // The input's layout when it names its channels; an unnamed one ("2
  // channels") becomes the usual layout of that many channels.
  if (inputChannelLayout_.nb_channels == s.audioChannels &&
      inputChannelLayout_.order != AV_CHANNEL_ORDER_UNSPEC)
    ff::av_channel_layout_copy(&enc->ch_layout, &inputChannelLayout_);
  else
    ff::av_channel_layout_default(&enc->ch_layout, s.audioChannels);
  enc->sample_rate = s.audioSampleRate;

  if (!copy) {
    // −99999 and below mean no quality was given. Otherwise the quality becomes a lambda, as for
    // video.
    if (s.audioQScale > -99999) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      enc->global_quality = static_cast<int>(FF_QP2LAMBDA * s.audioQScale);
    }
    AVSampleFormat format = static_cast<AVSampleFormat>(s.audioSampleFmt);
    if (codec && codec->sample_fmts &&
        !AnyOf(codec->sample_fmts, AV_SAMPLE_FMT_NONE, [&](AVSampleFormat f) { return f == format; })) {
      // The same samples in the other layout (planar or packed), else the
      // encoder's first format.
      AVSampleFormat closest = codec->sample_fmts[0];
      // For example, s16 with an encoder that lists only fltp tries s16p and then s16, finds
      // neither, and falls back to fltp.
      if (format != AV_SAMPLE_FMT_NONE)
        for (AVSampleFormat alt :
             {ff::av_get_planar_sample_fmt(format), ff::av_get_packed_sample_fmt(format)})
          if (AnyOf(codec->sample_fmts, AV_SAMPLE_FMT_NONE, [&](AVSampleFormat f) { return f == alt; })) {
            closest = alt;
            break;
          }
      format = closest;
    }
    // When both the input and the encoder leave the sample format unset, s16 is used.
    if (format == AV_SAMPLE_FMT_NONE) format = AV_SAMPLE_FMT_S16;
    enc->sample_fmt = format;

    // For example, 44100 against a list of 48000 and 32000 gives 48000. A tie keeps the entry
    // listed first.
    if (codec && codec->supported_samplerates) {
      int best = codec->supported_samplerates[0];
      for (const int* r = codec->supported_samplerates; *r; ++r)
        if (std::abs(*r - enc->sample_rate) < std::abs(best - enc->sample_rate)) best = *r;
      if (best != enc->sample_rate) {
        Log(llWarning, FormatText("Requested sampling rate unsupported using closest supported (%d)", best));
        enc->sample_rate = best;
      }
    }
    // An exact match is searched first. If several entries compare equal, the last one wins.
    if (codec && codec->ch_layouts && codec->ch_layouts[0].nb_channels) {
      const AVChannelLayout* chosen = nullptr;
      for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
        if (!ff::av_channel_layout_compare(l, &enc->ch_layout)) chosen = l;
      if (!chosen) {
        // The same number of channels, else the most channels below, else
        // the fewest above.
        const int want = enc->ch_layout.nb_channels;
        // For example, with 6 channels wanted and 2, 8 and 5 available, the ranks are 4, 1002 and
        // 1, so 5 is chosen.
        const auto rank = [want](int n) { return n == want ? 0 : n < want ? want - n : 1000 + n - want; };
        for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
          if (!chosen || rank(l->nb_channels) < rank(chosen->nb_channels)) chosen = l;
        char from[64] = {}, to[64] = {};
        ff::av_channel_layout_describe(&enc->ch_layout, from, sizeof from);
        ff::av_channel_layout_describe(chosen, to, sizeof to);
        Log(llInfo, FormatText("Channel layout %s is not supported by %s, using %s", from, codec->name, to));
        ff::av_channel_layout_uninit(&enc->ch_layout);
        ff::av_channel_layout_copy(&enc->ch_layout, chosen);
      }
    }
    // Audio timestamps count samples, so the time base is one over the sample rate.
    enc->time_base = AVRational{1, enc->sample_rate};
  }

  TOutputStream& ost = AddOutputStream(outputFile, AVMEDIA_TYPE_AUDIO, std::move(enc), codec);
  ost.streamCopy = copy;
  ost.bitstreamFilterSpecs = std::move(s.audioBitstreamFilters);
  s.audioBitstreamFilters.clear();
  if (!s.audioLanguage.empty()) ff::av_dict_set(&ost.st->metadata, "language", s.audioLanguage.c_str(), 0);
  // The per-stream audio options are reset, so the next output stream starts without them.
  s.audioDisable = false;
  s.audioCodecName.clear();
  s.audioStreamCopy = false;
}

void TCustomFFmpeg::NewSubtitleStream(int outputFile) {
  TOptionState& s = State();
  CheckStreamRoom(outputFile);
  AVFormatContext* oc = outputFiles_[outputFile]->context.get();
  const bool copy = s.subtitleStreamCopy;

  const AVCodec* codec = nullptr;
  CodecContextPtr enc =
      NewEncoderContext(AVMEDIA_TYPE_SUBTITLE, s.subtitleCodecName, copy, oc->oformat->subtitle_codec, codec);
  // Generic subtitle options go only to a stream that will actually encode.
  if (!copy)
    CopyGenericOptions(ocSubtitle, enc.get(), AV_OPT_FLAG_SUBTITLE_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
  if (s.subtitleCodecTag) enc->codec_tag = s.subtitleCodecTag;
  // Subtitle timestamps are counted in milliseconds.
  enc->time_base = AVRational{1, 1000};

  TOutputStream& ost = AddOutputStream(outputFile, AVMEDIA_TYPE_SUBTITLE, std::move(enc), codec);
  ost.streamCopy = copy;
  ost.bitstreamFilterSpecs = std::move(s.subtitleBitstreamFilters);
  s.subtitleBitstreamFilters.clear();
  if (!s.subtitleLanguage.empty())
    ff::av_dict_set(&ost.st->metadata, "language", s.subtitleLanguage.c_str(), 0);
  // The per-stream subtitle options are reset, so the next output stream starts without them.
  s.subtitleDisable = false;
  s.subtitleCodecName.clear();
  s.subtitleStreamCopy = false;
}
