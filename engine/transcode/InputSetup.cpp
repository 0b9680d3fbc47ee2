// Opening the input of a task, and the codec lookup by name that the input
// and the output side share.
#include <cinttypes>

#include "engine/options/OptionText.h"
#include "engine/runtime/CodecLock.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/FileNames.h"
#include "engine/runtime/TextFunctions.h"
#include "engine/transcode/CodecLookup.h"
#include "engine/transcode/FFmpeg.h"

using namespace qv;

// Reads the "strict" option from the generic template of this kind and returns it as the
// compliance level that ChooseCodec checks. If the read fails, strict stays 0, the normal level.
int TCustomFFmpeg::EncoderStrictness(TOptionContext kind) const {
  int64_t strict = 0;
  ff::av_opt_get_int(Generic().Template(kind), "strict", 0, &strict);
  return static_cast<int>(strict);
}

const AVCodec* TCustomFFmpeg::ChooseCodec(const std::string& name, AVMediaType type, bool encoder,
                                          int strictness) {
  // An empty name means nothing is forced. Callers then fall back: OpenInput uses the stream's own
  // decoder and NewEncoderContext uses the muxer's guessed encoder.
  if (name.empty()) return nullptr;
  const char* kind = encoder ? "encoder" : "decoder";
  const AVCodec* codec = encoder ? FindEncoderByAnyName(name) : FindDecoderByAnyName(name);
  if (!codec) throw FFmpegException(FormatText("Unknown %s '%s'", kind, name.c_str()));
  if (codec->type != type) throw FFmpegException(FormatText("Invalid %s type '%s'", kind, name.c_str()));
  // The lookup accepts other names than the codec's own. When the name given differs from the one
  // found, the log shows which codec actually runs.
  if (name != codec->name) Log(llInfo, FormatText("Using %s '%s' for '%s'", kind, codec->name, name.c_str()));
  // An experimental codec is refused unless strictness is at or below FF_COMPLIANCE_EXPERIMENTAL.
  // At the default 0 it throws, and the message names the codec registered for the same id when
  // that one is not experimental.
  if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && strictness > FF_COMPLIANCE_EXPERIMENTAL) {
    std::string message = FormatText(
        "%s '%s' is experimental and might produce bad results.\r\n"
        "Add '-strict experimental' if you want to use it.",
        kind, codec->name);
    const AVCodec* standard =
        encoder ? ff::avcodec_find_encoder(codec->id) : ff::avcodec_find_decoder(codec->id);
    if (standard && !(standard->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
      message += FormatText("\r\nOr use the non experimental %s '%s'.", kind, standard->name);
    throw FFmpegException(message);
  }
  return codec;
}

bool TCustomFFmpeg::OpenInput(const std::string& fileName) {
  TOptionState& s = State();
  lastError_.clear();

  // The forced demuxer.
  const AVInputFormat* format = nullptr;
  // The forced format is used up only when it is found. If the name is unknown, it stays in the
  // state and OpenInput returns false.
  if (!s.formatName.empty()) {
    format = ff::av_find_input_format(s.formatName.c_str());
    if (!format) {
      lastError_ = FormatText("Unknown input format: \"%s\"", s.formatName.c_str());
      return false;
    }
    s.formatName.clear();
  }

  // Parameters of raw and capture demuxers, then the recorded generic
  // options for decoding (with the forced demuxer's private ones).
  DictPtr options;
  if (format) {
    // These keys are set only for demuxers whose private class declares them, so demuxers without
    // those options never receive them.
    if (HasPrivateOption(format->priv_class, "sample_rate"))
      ff::av_dict_set_int(InOut(options), "sample_rate", s.audioSampleRate, 0);
    if (HasPrivateOption(format->priv_class, "ch_layout")) {
      AVChannelLayout layout{};
      // The channel count becomes that count's default layout, written as text. For example, 2
      // channels are described as "stereo".
      ff::av_channel_layout_default(&layout, s.audioChannels);
      char text[64] = {};
      ff::av_channel_layout_describe(&layout, text, sizeof text);
      ff::av_dict_set(InOut(options), "ch_layout", text, 0);
      ff::av_channel_layout_uninit(&layout);
    }
  }
  // Each rate or size is passed only when both of its terms are positive. For example, 30000/1001
  // becomes "30000/1001" and 720 by 576 becomes "720x576".
  if (s.frameRate.num > 0 && s.frameRate.den > 0)
    ff::av_dict_set(InOut(options), "framerate",
                    FormatText("%d/%d", s.frameRate.num, s.frameRate.den).c_str(), 0);
  if (s.frameWidth > 0 && s.frameHeight > 0)
    ff::av_dict_set(InOut(options), "video_size", FormatText("%dx%d", s.frameWidth, s.frameHeight).c_str(),
                    0);
  // A negative value means no pixel format was given. An index with no name is skipped too.
  if (s.framePixFmt >= 0)
    if (const char* pixFmt = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(s.framePixFmt)))
      ff::av_dict_set(InOut(options), "pixel_format", pixFmt, 0);
  // Zero means no capture channel was asked for, so the key is set only for a nonzero channel.
  if (s.videoChannel) ff::av_dict_set_int(InOut(options), "channel", s.videoChannel, 0);
  if (!s.tvStandard.empty()) ff::av_dict_set(InOut(options), "standard", s.tvStandard.c_str(), 0);
  {
    // These are copied last with flags 0, so a recorded generic option with the same key replaces
    // any value set above.
    DictPtr generic =
        GenericOptionsDictionary(ocFormat, AV_OPT_FLAG_DECODING_PARAM, format ? format->priv_class : nullptr);
    ff::av_dict_copy(InOut(options), generic.get(), 0);
  }

  // Decoders forced by name.
  const AVCodec* videoDecoder =
      ChooseCodec(s.videoCodecName, AVMEDIA_TYPE_VIDEO, false, EncoderStrictness(ocVideo));
  // Each forced name is checked here, before the file is opened. An unknown name or a codec of the
  // wrong media type throws FFmpegException out of OpenInput instead of setting lastError_ and
  // returning false.
  const AVCodec* audioDecoder =
      ChooseCodec(s.audioCodecName, AVMEDIA_TYPE_AUDIO, false, EncoderStrictness(ocAudio));
  const AVCodec* subtitleDecoder =
      ChooseCodec(s.subtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false, EncoderStrictness(ocSubtitle));

  // Open. The interrupt callback lets a stop request end blocking reads.
  const AVIOInterruptCB interrupt{&TCustomFFmpeg::InterruptCallback, this};
  InputContextPtr context;
  // The options dictionary goes in by pointer, so OpenInputFile can take what it uses. The
  // interrupt structure is local to this call.
  int rc = qv::OpenInputFile(context, fileName, format, InOut(options), &interrupt);
  if (rc < 0) {
    lastError_ = ErrorText(fileName, rc);
    return false;
  }
  AVFormatContext* ic = context.get();
  // Reads from this context then return instead of waiting for data, which lets a stop request
  // take effect.
  ic->flags |= AVFMT_FLAG_NONBLOCK;
  // The codec id is rewritten before the stream probe below, so the probe and the later decoder
  // lookup both see PGMYUV for every video stream.
  if (s.imageCompat)
    for (unsigned i = 0; i < ic->nb_streams; ++i)
      if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        ic->streams[i]->codecpar->codec_id = AV_CODEC_ID_PGMYUV;

  // Program selection.
  if (s.programId) {
    bool found = false;
    // All streams are discarded first. Then only the streams listed by programs whose id matches
    // are switched back to the default level. A stream that belongs to no matching program stays
    // discarded.
    for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
      AVProgram* program = ic->programs[p];
      if (program->id != s.programId) {
        program->discard = AVDISCARD_ALL;
        continue;
      }
      found = true;
      for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
        ic->streams[program->stream_index[k]]->discard = AVDISCARD_DEFAULT;
    }
    // When no program matches, programId is left set and the open fails without probing.
    if (!found) {
      lastError_ = "Specified program id not found";
      return false;
    }
    s.programId = 0;
  }

  {
    // avformat_find_stream_info runs with TCodecLock held. The lock is released when the inner
    // block ends.
    TCodecLock lock;
    rc = ff::avformat_find_stream_info(ic, nullptr);
  }
  // A failed probe ends the open only when verbosity is zero or more. At negative verbosity the
  // file opens with whatever stream information was found.
  if (rc < 0 && s.verbose >= 0) {
    lastError_ = FormatText("%s: could not find codec parameters", fileName.c_str());
    Log(llVerbose, lastError_);
    return false;
  }

  // Seek to the start time. The start time is used up here; the file keeps
  // the position so that the pictures before it are dropped after decoding.
  int64_t target = s.startTime;
  // Times here are in AV_TIME_BASE units. For example, a requested start of 10,000,000 with a
  // container start of 1,400,000 gives a target of 11,400,000, which is logged as 11.400.
  if (ic->start_time != AV_NOPTS_VALUE) target += ic->start_time;
  const int64_t requestedStart = s.startTime;
  // The seek happens only when a start time was requested. AVSEEK_FLAG_BACKWARD lands at or before
  // the target. A failed seek is only logged, so decoding then begins where the file begins.
  if (requestedStart != 0) {
    rc = ff::av_seek_frame(ic, -1, target, AVSEEK_FLAG_BACKWARD);
    if (rc < 0 && s.verbose > 0)
      Log(llVerbose, FormatText("%s: could not seek to position %0.3f", fileName.c_str(), target / 1e6));
  }
  // The start time is cleared so that the next input file does not reuse it.
  s.startTime = 0;

  auto file = std::make_unique<TInputFile>();
  file->fileName = fileName;
  // The streams of this file will occupy inputStreams_ from firstStream for streamCount entries,
  // because they are appended in order at the end.
  file->firstStream = static_cast<int>(inputStreams_.size());
  file->streamCount = static_cast<int>(ic->nb_streams);
  file->tsScale.assign(ic->nb_streams, 0.0);
  // Each stream takes the timestamp scale given at its own index. Streams beyond the given list
  // keep 0.0.
  for (unsigned i = 0; i < ic->nb_streams && i < s.inputTsScale.size(); ++i)
    file->tsScale[i] = s.inputTsScale[i];
  // The index this file will have once it is appended at the end of OpenInput.
  const int fileIndex = InputFileCount();

  // New streams are held here and joined to inputStreams_ only after the whole file has been set
  // up.
  std::vector<std::unique_ptr<TInputStream>> streams;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    AVCodecParameters* par = st->codecpar;
    auto ist = std::make_unique<TInputStream>();
    ist->fileIndex = fileIndex;
    ist->streamIndex = static_cast<int>(i);
    ist->st = st;
    const AVCodec* forced = nullptr;
    TOptionContext kind = ocData;
    switch (par->codec_type) {
      case AVMEDIA_TYPE_VIDEO: {
        forced = videoDecoder;
        kind = ocVideo;
        // These values overwrite the option state for each video stream, so the last video
        // stream's size, pixel format, rate and aspect become the defaults NewVideoStream reads.
        // An unknown pixel format becomes yuv420p.
        s.frameWidth = par->width;
        s.frameHeight = par->height;
        s.framePixFmt = par->format < 0 ? AV_PIX_FMT_YUV420P : par->format;
        const AVRational rate = ff::av_guess_frame_rate(ic, st, nullptr);
        if (rate.num > 0 && rate.den > 0) s.frameRate = rate;
        // The stream's aspect ratio is preferred over the codec's. For example, 720x576 with a SAR
        // of 16/15 gives 16/15 × 720/576 ≈ 1.333. Without a SAR the ratio is width over height,
        // and with no size at all it is 4/3.
        AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
        if (sar.num > 0 && sar.den > 0 && par->width > 0 && par->height > 0)
          s.frameAspectRatio = av_q2d(sar) * par->width / par->height;
        else if (par->width > 0 && par->height > 0)
          s.frameAspectRatio = static_cast<double>(par->width) / par->height;
        else
          s.frameAspectRatio = 4.0 / 3.0;
        const AVRational avg = st->avg_frame_rate, real = st->r_frame_rate;
        // Two different valid rates are only logged; they do not change the rate chosen above.
        if (avg.num > 0 && avg.den > 0 && real.num > 0 && real.den > 0 && av_cmp_q(avg, real) != 0 &&
            s.verbose >= 0)
          Log(llInfo, FormatText("Seems stream %d codec frame rate differs from container frame rate: "
                                 "%2.2f (%d/%d) -> %2.2f (%d/%d)",
                                 static_cast<int>(i), av_q2d(avg), avg.num, avg.den, av_q2d(real), real.num,
                                 real.den));
        // A stream already discarded by program selection keeps AVDISCARD_ALL. Otherwise it gets
        // the requested discard level.
        if (s.videoDisable)
          st->discard = AVDISCARD_ALL;
        else if (st->discard != AVDISCARD_ALL)
          st->discard = static_cast<AVDiscard>(s.videoDiscard);
        break;
      }
      case AVMEDIA_TYPE_AUDIO:
        forced = audioDecoder;
        kind = ocAudio;
        // The layout is taken only when the channel count is known. A later audio stream replaces
        // inputChannelLayout_, so the last such stream is the one used by NewAudioStream.
        if (par->ch_layout.nb_channels > 0) {
          s.audioChannels = par->ch_layout.nb_channels;
          ff::av_channel_layout_uninit(&inputChannelLayout_);
          ff::av_channel_layout_copy(&inputChannelLayout_, &par->ch_layout);
        }
        if (par->sample_rate > 0) s.audioSampleRate = par->sample_rate;
        // The sample format is copied even when the stream has none, which is stored as a negative
        // value.
        s.audioSampleFmt = par->format;
        if (s.audioDisable) st->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        forced = subtitleDecoder;
        kind = ocSubtitle;
        if (s.subtitleDisable) st->discard = AVDISCARD_ALL;
        break;
      default:
        // Data, attachments and streams of a kind these libraries do not
        // know are never decoded; they only keep their slot.
        break;
    }
    // Streams of unknown kind get no decoder and no options. Their decoderCodec stays as
    // TInputStream constructs it.
    if (kind != ocData) {
      // The decoding options as they stand now; the decoder itself is made
      // by the run set-up, and only where some output needs it.
      ist->decoderCodec = forced ? forced : ff::avcodec_find_decoder(par->codec_id);
      // The generic options are filtered for decoding and for this stream's media type, together
      // with the private options of the decoder that was found.
      ist->decoderOptions =
          GenericOptionsDictionary(kind, AV_OPT_FLAG_DECODING_PARAM | MediaTypeFlag(par->codec_type),
                                   ist->decoderCodec ? ist->decoderCodec->priv_class : nullptr);
    }
    streams.push_back(std::move(ist));
  }

  // totalDuration keeps the longest span of any input. For example, a 60 s file with a 10 s start
  // covers 50 s, and a shorter span never lowers the total.
  if (ic->duration != AV_NOPTS_VALUE) {
    // What remains after the start time is what the conversion covers.
    const int64_t covered = std::max<int64_t>(0, ic->duration - requestedStart);
    if (covered > s.totalDuration) s.totalDuration = covered;
  }
  // Without copyTimestamps, the target is shifted to zero. For example, a target of 11,400,000
  // with an offset of 0 gives tsOffset −11,400,000, so dropBefore is 0 and frames before the start
  // point are dropped. This shift also happens when no start was requested, which removes the
  // container's own start time.
  file->tsOffset = s.inputTsOffset - (s.copyTimestamps ? 0 : target);
  if (requestedStart != 0) file->dropBefore = target + file->tsOffset;
  DumpFormat(ic, fileIndex, false);

  // The size is recorded only for local files that have an IO context.
  if (ic->pb && !(ic->iformat->flags & AVFMT_NOFILE) && !LocalFilePath(fileName).empty())
    file->sizeAtOpen = ff::avio_size(ic->pb);
  // Ownership of the format context moves into the file record here, and only then is the file
  // published.
  file->context = std::move(context);
  inputFiles_.push_back(std::move(file));
  for (auto& ist : streams) inputStreams_.push_back(std::move(ist));
  // The per-input options are cleared so that the next input starts without them.
  s.videoChannel = 0;
  s.videoCodecName.clear();
  s.audioCodecName.clear();
  s.subtitleCodecName.clear();
  InputOpened(fileIndex);
  return true;
}
