// The set-up phase of a run: stream mapping, stream copy or encoding per
// output stream, two-pass log files, opening the codecs, metadata, chapters
// and the output headers.
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "engine/audio/AudioPath.h"
#include "engine/options/BitstreamFilters.h"
#include "engine/options/OptionText.h"
#include "engine/runtime/CodecLock.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/TextFunctions.h"
#include "engine/transcode/FFmpeg.h"
#include "engine/video/VideoPath.h"

using namespace qv;

namespace {

// Returns true when the stream index appears in any program with that id; several programs may
// share one id.
bool InProgram(const AVFormatContext* ic, int programId, int streamIndex) {
  for (unsigned p = 0; p < ic->nb_programs; ++p) {
    const AVProgram* program = ic->programs[p];
    if (program->id != programId) continue;
    for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
      if (static_cast<int>(program->stream_index[k]) == streamIndex) return true;
  }
  return false;
}

}  // namespace

std::string TCustomFFmpeg::StreamLabel(const TOutputStream& ost) const {
  return FormatText("#%d.%d (%s)", ost.fileIndex, ost.index, MediaTypeName(ost.type).c_str());
}

// Sets up a whole run in a fixed order. It resets counters and input states, checks that each
// output has streams and that explicit maps name existing streams, and maps. Then it sets up copy
// or encoding per output stream, opens decoders, then encoders and filters, seeds the input
// timestamps, copies metadata and chapters, and writes the headers. Any failure throws.
void TCustomFFmpeg::PrepareRun() {
  TOptionState& s = State();
  counters_ = {};
  qpHistogram_ = {};
  readError_ = 0;
  readShortened_ = false;

  // 1. Input stream states.
  const int64_t now = ff::av_gettime_relative();
  for (auto& ist : inputStreams_) {
    // Every input starts out discarded. MapStreams clears the flag on the streams it picks, and
    // the automatic choice skips streams already picked.
    ist->discard = true;
    ist->decodingNeeded = false;
    ist->pastRecordingTime = false;
    ist->startClock = now;
  }

  // 2. Every output needs a stream; maps must fit.
  for (int i = 0; i < OutputFileCount(); ++i) {
    if (outputFiles_[i]->streams.empty()) {
      DumpFormat(outputFiles_[i]->context.get(), i, true);
      throw FFmpegException(FormatText("Output file #%d does not contain any stream", i));
    }
  }
  if (!s.streamMaps.empty()) {
    // Explicit maps are used one per output stream, in output file order, so their count must
    // match exactly.
    if (s.streamMaps.size() != outputStreams_.size())
      throw FFmpegException("Number of stream maps must match number of output streams");
    for (const TStreamMap& map : s.streamMaps) {
      // Checks the file index against the opened inputs and the stream index against that file's
      // stream count.
      const auto exists = [&](int file, int stream) {
        return file >= 0 && file < InputFileCount() && stream >= 0 && stream < inputFiles_[file]->streamCount;
      };
      if (!exists(map.file, map.stream))
        throw FFmpegException(FormatText("Could not find input stream #%d.%d", map.file, map.stream));
      if (!exists(map.syncFile, map.syncStream))
        throw FFmpegException(FormatText("Could not find sync stream #%d.%d", map.syncFile, map.syncStream));
    }
  }

  // 3. Mapping.
  MapStreams();

  // 4. Per output stream: copy or encode. The DV muxer takes each video
  // frame's samples with it: its sound follows the pictures.
  for (auto& a : outputStreams_) {
    // For each audio stream of a "dv" muxer, links the first video stream of the same output file,
    // unless a picture stream is already set.
    if (a->type != AVMEDIA_TYPE_AUDIO || !a->muxer || std::strcmp(a->muxer->oformat->name, "dv") != 0)
      continue;
    for (auto& v : outputStreams_)
      if (v->type == AVMEDIA_TYPE_VIDEO && v->fileIndex == a->fileIndex && !a->pictureStream)
        a->pictureStream = v.get();
  }
  for (size_t k = 0; k < outputStreams_.size(); ++k) {
    TOutputStream& ost = *outputStreams_[k];
    TInputStream& ist = *inputStreams_[ost.sourceIndex];
    // Input stream metadata fills only the keys the output lacks; the disposition is copied whole.
    ff::av_dict_copy(&ost.st->metadata, ist.st->metadata, AV_DICT_DONT_OVERWRITE);
    ost.st->disposition = ist.st->disposition;
    ost.encoder->bits_per_raw_sample = ist.st->codecpar->bits_per_raw_sample;
    ost.encoder->chroma_sample_location = ist.st->codecpar->chroma_location;
    if (ost.streamCopy)
      SetupStreamCopy(ost, ist);
    else
      SetupEncoding(ost, ist);
    // Only streams set for encoding get two-pass files, and k, the stream's position among all
    // output streams, names the file.
    if (ost.encodingNeeded) SetupTwoPass(ost, static_cast<int>(k));
  }

  // 5., 6. Codecs. The decoders open first: text subtitle encoders take
  // the style header their decoder made.
  OpenDecoders();
  OpenEncoders();
  for (auto& ost : outputStreams_) InitBitstreamFilters(*ost);

  // 7. Initial timestamps.
  for (auto& ist : inputStreams_) {
    const AVRational rate = ist->st->avg_frame_rate;
    const int delayed = ist->decoder ? ist->decoder->has_b_frames : ist->st->codecpar->video_delay;
    // pts starts negative by the decoder delay in frames, converted to microseconds: 2 delayed
    // frames at 25 fps gives -80000. Without a frame rate it starts at 0.
    ist->pts = rate.num > 0 && rate.den > 0 ? -std::llround(delayed * 1e6 / av_q2d(rate)) : 0;
    ist->dts = ist->pts;
    // The next expected times stay unknown until each stream's first packet.
    ist->nextDts = ist->nextPts = AV_NOPTS_VALUE;
    ist->isStart = true;
  }

  // 8., 9. Metadata and chapters.
  CopyMetadataMaps();
  CopyChapters();

  // 10., 11. Headers and the mapping.
  WriteHeaders();
  PrintStreamMapping();
}

// Gives each output stream, in output file order, a source and a sync input stream. These come
// from the explicit maps in order, or from an automatic choice. Picked sources are no longer
// discarded.
void TCustomFFmpeg::MapStreams() {
  const TOptionState& s = State();
  size_t mapIndex = 0;
  for (int f = 0; f < OutputFileCount(); ++f) {
    for (int k : outputFiles_[f]->streams) {
      TOutputStream& ost = *outputStreams_[k];
      int source = -1, sync = -1;
      if (!s.streamMaps.empty()) {
        const TStreamMap& map = s.streamMaps[mapIndex++];
        // The global input stream index is the file's first stream plus the stream's index within
        // the file; PrepareRun has already checked both ranges.
        source = inputFiles_[map.file]->firstStream + map.stream;
        sync = inputFiles_[map.syncFile]->firstStream + map.syncStream;
        const AVMediaType type = inputStreams_[source]->st->codecpar->codec_type;
        // Only the source's media type is checked; the sync stream may be of any type.
        if (type != ost.type) {
          DumpFormat(outputFiles_[f]->context.get(), f, true);
          throw FFmpegException(FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)",
                                           map.file, map.stream, MediaTypeName(type).c_str(), f, ost.index,
                                           MediaTypeName(ost.type).c_str()));
        }
      } else {
        // The unused stream of that kind that the demuxer rates best (its
        // rating counts the frames seen while probing), else the one with
        // the most frames; the first one on ties.
        int64_t bestScore = -1;
        for (int i = 0; i < static_cast<int>(inputStreams_.size()); ++i) {
          const TInputStream& ist = *inputStreams_[i];
          const AVFormatContext* ic = inputFiles_[ist.fileIndex]->context.get();
          if (ist.st->codecpar->codec_type != ost.type || ist.st->discard == AVDISCARD_ALL || !ist.discard)
            continue;
          // With a program id, only streams in that program are candidates, and the fallback below
          // is skipped.
          if (s.programId && !InProgram(ic, s.programId, ist.streamIndex)) continue;
          // The demuxer's pick gets 2^62 added, so even with 0 frames it beats a stream with any
          // real frame count.
          const bool demuxerBest = ff::av_find_best_stream(const_cast<AVFormatContext*>(ic), ost.type, -1, -1,
                                                           nullptr, 0) == ist.streamIndex;
          const int64_t score =
              (demuxerBest ? (int64_t{1} << 62) : 0) + std::max<int64_t>(0, ist.st->nb_frames);
          if (score > bestScore) {
            bestScore = score;
            source = i;
          }
        }
        // This fallback runs when every stream of the kind is already taken. It uses the last such
        // stream not marked AVDISCARD_ALL, so one input can feed several outputs.
        if (source < 0 && !s.programId)
          for (int i = 0; i < static_cast<int>(inputStreams_.size()); ++i)
            if (inputStreams_[i]->st->codecpar->codec_type == ost.type &&
                inputStreams_[i]->st->discard != AVDISCARD_ALL)
              source = i;
        if (source < 0) {
          DumpFormat(outputFiles_[f]->context.get(), f, true);
          throw FFmpegException(FormatText("Could not find input stream matching output stream #%d.%d (%s)",
                                           f, ost.index, MediaTypeName(ost.type).c_str()));
        }
        // Automatic choices sync to their own source.
        sync = source;
      }
      inputStreams_[source]->discard = false;
      ost.sourceIndex = source;
      ost.syncIndex = sync;
    }
  }
}

// Prepares a copied stream. It rejects options that need decoded frames, copies the input codec
// parameters and time bases, keeps a forced codec tag, and adjusts the aspect ratio and audio
// block alignment.
void TCustomFFmpeg::SetupStreamCopy(TOutputStream& ost, TInputStream& ist) {
  const TOptionState& s = State();
  const AVCodecParameters* in = ist.st->codecpar;
  AVCodecParameters* out = ost.st->codecpar;
  // Rejects extradata too large to have padding added within int range.
  if (in->extradata_size > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
    throw FFmpegException("icodec.extradata_size is invalid (too large)");

  switch (ost.type) {
    case AVMEDIA_TYPE_VIDEO:
      if (CustomHookActive())
        throw FFmpegException("-vcodec copy and CustomHook are incompatible (frames are not decoded)");
      if (VideoHooks())
        throw FFmpegException("-vcodec copy and -vhook are incompatible (frames are not decoded)");
      if (PreviewFlags())
        throw FFmpegException("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
      break;
    case AVMEDIA_TYPE_AUDIO:
      if (s.audioVolume != 256)
        throw FFmpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      break;
    default:
      throw FFmpegException("invalid codec_type of output stream");
  }

  // A tag or aspect ratio the options set on the encoder context overrides what the copy brings
  // from the input.
  const uint32_t forcedTag = ost.encoder->codec_tag;
  const AVRational sar = ost.encoder->sample_aspect_ratio;
  if (ff::avcodec_parameters_copy(out, in) < 0) throw FFmpegException("av_mallocz fail");
  // The input's tag only where the muxer's tag table accepts it.
  const AVCodecTag* const* tags = ost.muxer->oformat->codec_tag;
  if (forcedTag)
    out->codec_tag = forcedTag;
  else if (tags && ff::av_codec_get_id(tags, in->codec_tag) != in->codec_id) {
    unsigned int tag = 0;
    if (ff::av_codec_get_tag2(tags, in->codec_id, &tag)) out->codec_tag = 0;
  }
  ost.st->time_base = ist.st->time_base;
  ost.st->avg_frame_rate = ist.st->avg_frame_rate;
  ost.st->r_frame_rate = ist.st->r_frame_rate;
  if (ost.type == AVMEDIA_TYPE_VIDEO) {
    // An aspect ratio asked for wins over the input's.
    const AVRational inputSar =
        ist.st->sample_aspect_ratio.num ? ist.st->sample_aspect_ratio : in->sample_aspect_ratio;
    // Both conditions must hold for the option's ratio to be used. For the input side, the
    // stream's ratio is preferred over the codec's when it is set.
    ost.st->sample_aspect_ratio = s.frameAspectRatio > 0 && sar.num > 0 ? sar : inputSar;
    out->sample_aspect_ratio = ost.st->sample_aspect_ratio;
  }
  // Block alignment is cleared for AC-3, and for MP3 when it is 1.
  if (ost.type == AVMEDIA_TYPE_AUDIO &&
      ((out->codec_id == AV_CODEC_ID_MP3 && out->block_align == 1) || out->codec_id == AV_CODEC_ID_AC3))
    out->block_align = 0;
}

// Creates the audio or video path object and lets it read the input stream; subtitles need none.
// Each accepted type marks the output for encoding and its input for decoding.
void TCustomFFmpeg::SetupEncoding(TOutputStream& ost, TInputStream& ist) {
  ITranscodeHost& host = *this;
  switch (ost.type) {
    case AVMEDIA_TYPE_AUDIO:
      ost.audio = std::make_unique<TAudioOut>(host, ost);
      ost.audio->Prepare(ist);
      break;
    case AVMEDIA_TYPE_VIDEO:
      ost.video = std::make_unique<TVideoOut>(host, ost);
      ost.video->Prepare(ist);
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      break;
    default:
      throw FFmpegException("invalid codec_type of output stream");
  }
  ost.encodingNeeded = true;
  ist.decodingNeeded = true;
}

// Runs only for encoders with a pass flag. The log is named prefix-k.log with the default prefix
// ffmpeg2pass, so stream 2 with no prefix uses ffmpeg2pass-2.log. Pass 1 opens the log for
// writing, and pass 2 reads it whole into passStats.
void TCustomFFmpeg::SetupTwoPass(TOutputStream& ost, int globalIndex) {
  AVCodecContext* enc = ost.encoder.get();
  if (!(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return;
  const std::string& prefix = State().passLogFileName;
  const std::string name =
      (prefix.empty() ? std::string("ffmpeg2pass") : prefix) + "-" + std::to_string(globalIndex) + ".log";
  // A shortened name would be another file.
  if (name.size() > 1023) throw FFmpegException("Two-pass log file name too long: " + name);
  ost.passLogName = name;
  if (enc->flags & AV_CODEC_FLAG_PASS1) {
    ost.passLog.reset(std::fopen(name.c_str(), "wb"));
    if (!ost.passLog)
      throw FFmpegException(FormatText("Cannot write log file %s for pass-1 encoding", name.c_str()));
  } else {
    // bad_alloc must be caught before std::exception, which it derives from, so a memory failure
    // gets its own message.
    try {
      std::ifstream in(name, std::ios::binary);
      if (!in) throw std::ios_base::failure("open");
      ost.passStats.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // Only a read error (badbit) is reported; reaching the end of the file is normal.
      if (in.bad()) throw std::ios_base::failure("read");
    } catch (const std::bad_alloc&) {
      throw FFmpegException(FormatText(
          "Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
    } catch (const std::exception&) {
      throw FFmpegException(
          FormatText("Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
    }
    // passStats must outlive the open encoder, and CloseCodecs clears stats_in before releasing
    // it.
    enc->stats_in = ost.passStats.data();
  }
}

// Opens each encoder set for encoding, with the chosen codec or one found by codec id. Afterwards
// the stream takes the encoder's parameters, time base and, for video, frame rate.
void TCustomFFmpeg::OpenEncoders() {
  for (auto& p : outputStreams_) {
    TOutputStream& ost = *p;
    if (!ost.encodingNeeded) continue;
    AVCodecContext* enc = ost.encoder.get();
    const AVCodec* codec = ost.encoderCodec ? ost.encoderCodec : ff::avcodec_find_encoder(enc->codec_id);
    if (!codec) {
      PrintStreamMapping();
      const std::string message = FormatText("Encoder (codec id %d) not found for output stream %s",
                                             static_cast<int>(enc->codec_id), StreamLabel(ost).c_str());
      Log(llError, message);
      throw FFmpegException(message);
    }
    const TInputStream& ist = *inputStreams_[ost.sourceIndex];
    if (ost.type == AVMEDIA_TYPE_SUBTITLE && ist.decoder && ist.decoder->subtitle_header_size > 0 &&
        !enc->subtitle_header) {
      const int size = ist.decoder->subtitle_header_size;
      // The extra zeroed byte ends the copied header.
      auto* header = static_cast<uint8_t*>(ff::av_mallocz(size + 1));
      if (!header) throw FFmpegException("av_mallocz fail");
      std::copy_n(ist.decoder->subtitle_header, size, header);
      enc->subtitle_header = header;  // freed with the encoder
      enc->subtitle_header_size = size;
    }
    const int flags = AV_OPT_FLAG_ENCODING_PARAM | MediaTypeFlag(ost.type);
    DictPtr options = GenericOptionsDictionary(OptionContextOf(ost.type), flags, codec->priv_class);
    // libx264 keeps its two-pass statistics in a file of its own.
    if (!ost.passLogName.empty() && HasPrivateOption(codec->priv_class, "stats"))
      ff::av_dict_set(InOut(options), "stats", ost.passLogName.c_str(), 0);
    int rc;
    {
      // The lock covers only the open call; errors are handled after it is released.
      TCodecLock lock;
      rc = ff::avcodec_open2(enc, codec, InOut(options));
    }
    if (rc < 0) {
      PrintStreamMapping();
      Log(llError, ErrorText(codec->name, rc));
      throw FFmpegException(
          FormatText("Error while opening encoder for output stream %s - maybe incorrect parameters such as "
                     "bit_rate, rate, "
                     "width or height. Please check error log message to find out more detail information.",
                     StreamLabel(ost).c_str()));
    }
    ost.encoderOpen = true;
    // The encoder's extradata counts as global header bytes in the final statistics.
    counters_.globalHeaderBytes += enc->extradata_size;
    if (ff::avcodec_parameters_from_context(ost.st->codecpar, enc) < 0)
      throw FFmpegException("av_mallocz fail");
    // InitBitstreamFilters and WriteHeaders may still change this time base.
    ost.st->time_base = enc->time_base;
    if (ost.type == AVMEDIA_TYPE_VIDEO) ost.st->avg_frame_rate = enc->framerate;
  }
}

// Opens a decoder for each input stream that needs one and is not yet open, using the stream's
// parameters and stored options. A missing codec or a failed open throws after the mapping is
// printed.
void TCustomFFmpeg::OpenDecoders() {
  for (auto& p : inputStreams_) {
    TInputStream& ist = *p;
    if (!ist.decodingNeeded || ist.decoderOpen) continue;
    const AVMediaType type = ist.st->codecpar->codec_type;
    const std::string label =
        FormatText("#%d.%d (%s)", ist.fileIndex, ist.streamIndex, MediaTypeName(type).c_str());
    if (!ist.decoderCodec) {
      PrintStreamMapping();
      throw FFmpegException(FormatText("Decoder (codec id %d) not found for input stream %s",
                                       static_cast<int>(ist.st->codecpar->codec_id), label.c_str()));
    }
    ist.decoder.reset(ff::avcodec_alloc_context3(ist.decoderCodec));
    if (!ist.decoder || ff::avcodec_parameters_to_context(ist.decoder.get(), ist.st->codecpar) < 0)
      throw FFmpegException(FormatText("Error while opening decoder for input stream %s", label.c_str()));
    ist.decoder->thread_count = 0;  // the library's choice
    // Tells the decoder the units of the packet timestamps.
    ist.decoder->pkt_timebase = ist.st->time_base;
    int rc;
    {
      TCodecLock lock;
      rc = ff::avcodec_open2(ist.decoder.get(), ist.decoderCodec, InOut(ist.decoderOptions));
    }
    if (rc < 0) {
      PrintStreamMapping();
      Log(llError, ErrorText(ist.decoderCodec->name, rc));
      throw FFmpegException(FormatText("Error while opening decoder for input stream %s", label.c_str()));
    }
    ist.decoderOpen = true;
  }
}

// With filters, opens the chain on the stream's parameters and gives each stage its own packet.
// The stream then takes the last stage's output parameters and time base.
void TCustomFFmpeg::InitBitstreamFilters(TOutputStream& ost) {
  // With filters, this stays the time base the first stage receives, which EncodeFrame rescales
  // to; WriteHeaders updates it only for streams without filters.
  ost.packetTimeBase = ost.st->time_base;
  if (ost.bitstreamFilterSpecs.empty()) return;
  ost.bitstreamFilters = OpenBitstreamFilters(ost.bitstreamFilterSpecs, ost.st->codecpar, ost.st->time_base);
  for (size_t i = 0; i < ost.bitstreamFilters.size(); ++i) {
    ost.bitstreamPackets.emplace_back(ff::av_packet_alloc());
    if (!ost.bitstreamPackets.back()) throw FFmpegException("av_packet_alloc failed");
  }
  // The muxer gets what the last filter gives.
  const AVBSFContext* last = ost.bitstreamFilters.back().get();
  if (ff::avcodec_parameters_copy(ost.st->codecpar, last->par_out) < 0)
    throw FFmpegException("av_mallocz fail");
  ost.st->time_base = last->time_base_out;
}

// For each metadata map, checks both file indices, then adds the input file's tags to the output
// file without overwriting existing keys.
void TCustomFFmpeg::CopyMetadataMaps() {
  for (const TMetaDataMap& map : State().metaDataMaps) {
    if (map.outputFile < 0 || map.outputFile >= OutputFileCount())
      throw FFmpegException(FormatText("Invalid output file index %d map_meta_data(%d,%d)", map.outputFile,
                                       map.outputFile, map.inputFile));
    if (map.inputFile < 0 || map.inputFile >= InputFileCount())
      throw FFmpegException(FormatText("Invalid input file index %d map_meta_data(%d,%d)", map.inputFile,
                                       map.outputFile, map.inputFile));
    ff::av_dict_copy(&outputFiles_[map.outputFile]->context->metadata,
                     inputFiles_[map.inputFile]->context->metadata, AV_DICT_DONT_OVERWRITE);
  }
}

// Copies every input file's chapters into every output file, shifted onto the output time line.
void TCustomFFmpeg::CopyChapters() {
  const TOptionState& s = State();
  for (const auto& file : inputFiles_) {
    const AVFormatContext* ic = file->context.get();
    if (ic->nb_chapters == 0) continue;
    for (const auto& out : outputFiles_) {
      AVFormatContext* oc = out->context.get();
      for (unsigned c = 0; c < ic->nb_chapters; ++c) {
        const AVChapter* in = ic->chapters[c];
        // The chapter on the output's time line (µs), clipped to the window
        // that is converted.
        const int64_t shift = file->tsOffset - s.startTime;
        int64_t start = ff::av_rescale_q(in->start, in->time_base, AVRational{1, AV_TIME_BASE}) + shift;
        int64_t end = ff::av_rescale_q(in->end, in->time_base, AVRational{1, AV_TIME_BASE}) + shift;
        // Example: offset 0 and start time 10 s. A chapter at 5–8 s ends at -2 s and is dropped;
        // one at 8–15 s becomes 0–5 s.
        if (end < 0) continue;
        // A chapter starting after the recording time ends this input's chapters for the current
        // output; later ones are not checked.
        if (s.recordingTime != INT64_MAX && start > s.recordingTime) break;
        start = std::max<int64_t>(0, start);
        if (s.recordingTime != INT64_MAX) end = std::min(end, s.recordingTime);
        auto* chapter = static_cast<AVChapter*>(ff::av_mallocz(sizeof(AVChapter)));
        if (!chapter) throw FFmpegException("av_mallocz fail");
        chapter->id = in->id;
        chapter->time_base = in->time_base;
        chapter->start = ff::av_rescale_q(start, AVRational{1, AV_TIME_BASE}, in->time_base);
        chapter->end = ff::av_rescale_q(end, AVRational{1, AV_TIME_BASE}, in->time_base);
        ff::av_dict_copy(&chapter->metadata, in->metadata, 0);
        // The table grows by one per chapter. On failure the new chapter is freed and the old
        // table stays attached to the context.
        auto* table = static_cast<AVChapter**>(
            ff::av_realloc(oc->chapters, sizeof(AVChapter*) * (static_cast<size_t>(oc->nb_chapters) + 1)));
        if (!table) {
          ff::av_dict_free(&chapter->metadata);
          ff::av_free(chapter);
          throw FFmpegException("av_realloc fail");
        }
        oc->chapters = table;
        oc->chapters[oc->nb_chapters++] = chapter;
      }
    }
  }
}

// Writes each output file's header with its muxer options. When every output is RTP, logs one SDP
// describing them all.
void TCustomFFmpeg::WriteHeaders() {
  bool allRtp = true;
  for (int i = 0; i < OutputFileCount(); ++i) {
    TOutputFile& of = *outputFiles_[i];
    AVFormatContext* oc = of.context.get();
    DictPtr options = MuxerOptions(oc->oformat);
    const int rc = ff::avformat_write_header(oc, InOut(options));
    if (rc < 0) {
      PrintStreamMapping();
      Log(llError, ErrorText(of.fileName, rc));
      throw FFmpegException(
          FormatText("Could not write header for output file #%d (incorrect codec parameters ?)", i));
    }
    of.headerWritten = true;
    allRtp &= std::string(oc->oformat->name) == "rtp";
  }
  // The muxers may have chosen other stream time bases.
  for (auto& ost : outputStreams_)
    if (ost->bitstreamFilters.empty()) ost->packetTimeBase = ost->st->time_base;
  if (allRtp && !outputFiles_.empty()) {
    std::vector<AVFormatContext*> contexts;
    for (auto& of : outputFiles_) contexts.push_back(of->context.get());
    // The SDP text is limited to this fixed buffer.
    char sdp[2048] = {};
    ff::av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), sdp, sizeof sdp);
    Log(llInfo, "SDP:\r\n" + TrimText(sdp));
  }
}

void TCustomFFmpeg::DumpFormat(AVFormatContext* context, int index, bool output) const {
  // The description is long: make it only when someone will read it.
  if (State().verbose >= 0 && LibraryLogLevel() >= AV_LOG_INFO)
    ff::av_dump_format(context, index, context->url, output);
}

// Dumps every output format. Unless output is quiet, it then lists each mapped output stream with
// its source, plus the sync stream when that differs.
void TCustomFFmpeg::PrintStreamMapping() {
  const TOptionState& s = State();
  for (int i = 0; i < OutputFileCount(); ++i) DumpFormat(outputFiles_[i]->context.get(), i, true);
  if (s.verbose < 0) return;
  Log(llVerbose, "Stream mapping:");
  for (auto& p : outputStreams_) {
    const TOutputStream& ost = *p;
    if (ost.sourceIndex < 0) continue;
    const TInputStream& ist = *inputStreams_[ost.sourceIndex];
    std::string line = FormatText("  Stream #%d.%d -> #%d.%d (%s)", ist.fileIndex, ist.streamIndex,
                                  ost.fileIndex, ost.index, MediaTypeName(ost.type).c_str());
    if (ost.syncIndex != ost.sourceIndex && ost.syncIndex >= 0) {
      const TInputStream& sync = *inputStreams_[ost.syncIndex];
      line += FormatText(" [sync #%d.%d (%s)]", sync.fileIndex, sync.streamIndex,
                         MediaTypeName(sync.st->codecpar->codec_type).c_str());
    }
    Log(llVerbose, line);
  }
}

// Releases the encoders that were opened and their pass-2 text, then the open decoders. stats_in
// is cleared first, so no encoder is left pointing at released text.
void TCustomFFmpeg::CloseCodecs() {
  for (auto& ost : outputStreams_) {
    if (!ost->encoder) continue;
    ost->encoder->stats_in = nullptr;
    if (ost->encoderOpen) {
      ost->encoder.reset();  // freed under the codec lock
      ost->encoderOpen = false;
    }
    ost->passStats = {};
  }
  for (auto& ist : inputStreams_) {
    if (ist->decoderOpen) {
      ist->decoder.reset();
      ist->decoderOpen = false;
    }
  }
}
