// The description text of a probe (FormatInfoText).
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/runtime/FFPtr.h"
#include "engine/runtime/TextFunctions.h"
#include "probe/AVProbe.h"
#include "probe/ProbeTexts.h"

namespace {

// Every line ends in CR LF, the last one included.
constexpr const char* kLineEnd = "\r\n";

void AddLine(std::string& text, const std::string& line) {
  text += line;
  text += kLineEnd;
}

// What the library writes for a codec context with the stream's parameters.
// Streams carry parameters only, so a context is built for the purpose.
std::string LibraryCodecText(const AVCodecParameters* par) {
  // A context with no codec attached is allocated only to hold the copied parameters. If
  // allocation or copying fails, the shorter CodecDescription text is used instead; the smart
  // pointer frees the context on every path.
  qv::CodecContextPtr context(ff::avcodec_alloc_context3(nullptr));
  if (!context || ff::avcodec_parameters_to_context(context.get(), par) < 0) return CodecDescription(par, false);
  // avcodec_string cuts its text to fit the 256 bytes; zero-filling keeps the buffer terminated
  // even if nothing is written.
  char text[256] = {};
  ff::avcodec_string(text, sizeof text, context.get(), 0);
  return text;
}

}  // namespace

// The layout is: file-level lines and container metadata, then for each program a header, its
// metadata and its streams, then every stream no program listed.
std::string TCustomAVProbe::FormatInfoText() {
  if (!CheckLoaded()) return {};
  const AVFormatContext* ctx = formatContext_;
  const AVInputFormat* demuxer = ctx->iformat;
  std::string text;
  AddLine(text, "File Name: " + FileName());
  AddLine(text, std::string("Format Name: ") + (demuxer && demuxer->name ? demuxer->name : ""));
  AddLine(text, std::string("Format Long Name: ") + (demuxer && demuxer->long_name ? demuxer->long_name : ""));
  AddLine(text, "File Size: " + SizeText(fileSize_));

  TFileStreamInfo info;
  // Cannot fail here, since CheckLoaded has just passed.
  GetFileStreamInfo(info);
  AddLine(text, info.Duration < 0 ? std::string("Duration: N/A") : "Duration: " + TimeText(info.Duration));
  if (info.StartTime >= 0) AddLine(text, "StartTime: " + qv::SecondsText(info.StartTime));
  // Integer division: 128,999 b/s shows as "128 kb/s" and 500 b/s as "0 kb/s"; only rates below 1
  // show N/A.
  AddLine(text, info.BitRate < 1 ? std::string("Bit Rate: N/A")
                                 : "Bit Rate: " + std::to_string(info.BitRate / 1000) + " kb/s");
  if (info.TimeStamp > 0) AddLine(text, "Time Stamp: " + qv::TimeStampText(info.TimeStamp));
  AddMetadataLines(text, ctx->metadata, "");

  // Marks streams already printed under a program so the final loop skips them; a stream listed by
  // two programs is printed under each.
  std::vector<bool> shown(ctx->nb_streams, false);
  for (unsigned p = 0; p < ctx->nb_programs; ++p) {
    const AVProgram* program = ctx->programs[p];
    // Demuxers name these tags "service_provider" and "service_name" nowadays;
    // the older names still count first.
    auto tag = [program](const char* key, const char* newerKey) {
      const AVDictionaryEntry* e = ff::av_dict_get(program->metadata, key, nullptr, 0);
      if (!e) e = ff::av_dict_get(program->metadata, newerKey, nullptr, 0);
      return std::string(e ? e->value : "N/A");
    };
    AddLine(text, "Program " + std::to_string(program->id) + " " + tag("provider_name", "service_provider") + "@" +
                      tag("name", "service_name"));
    AddMetadataLines(text, program->metadata, "  ");
    for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
      const unsigned index = program->stream_index[k];
      // Indexes a program lists beyond the stream count are skipped.
      if (index >= ctx->nb_streams) continue;
      AddStreamLines(text, static_cast<int32_t>(index));
      shown[index] = true;
    }
  }
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    if (!shown[i]) AddStreamLines(text, static_cast<int32_t>(i));
  return text;
}

void TCustomAVProbe::AddMetadataLines(std::string& text, const AVDictionary* metadata, const char* indent) const {
  const int count = metadata ? ff::av_dict_count(metadata) : 0;
  if (count == 0) return;
  auto isLanguage = [](const AVDictionaryEntry* e) { return std::strcmp(e->key, "language") == 0; };
  // The language alone is shown in the stream line instead.
  if (count == 1 && isLanguage(ff::av_dict_get(metadata, "", nullptr, AV_DICT_IGNORE_SUFFIX))) return;
  AddLine(text, std::string(indent) + "Metadata:");
  const AVDictionaryEntry* e = nullptr;
  while ((e = ff::av_dict_get(metadata, "", e, AV_DICT_IGNORE_SUFFIX))) {
    if (isLanguage(e)) continue;
    std::string key = qv::MetadataKeyName(e->key);
    // Padding only lengthens: a 5-character name gets 11 spaces, and names of 16 characters or
    // more stay as they are.
    if (key.size() < 16) key.resize(16, ' ');
    AddLine(text, std::string(indent) + "  " + key + ": " + e->value);
  }
}

void TCustomAVProbe::AddStreamLines(std::string& text, int32_t index) const {
  const AVFormatContext* ctx = formatContext_;
  const AVStream* stream = ctx->streams[index];
  const AVCodecParameters* par = stream->codecpar;
  char part[64];

  std::string line = "Stream #" + std::to_string(index);
  // Container stream ids are shown, in hex, only for demuxers flagged to show them.
  if (ctx->iformat && (ctx->iformat->flags & AVFMT_SHOW_IDS)) {
    std::snprintf(part, sizeof part, "[0x%x]", static_cast<unsigned>(stream->id));
    line += part;
  }
  if (const AVDictionaryEntry* language = ff::av_dict_get(stream->metadata, "language", nullptr, 0))
    line += std::string("(") + language->value + ")";
  const AVRational tb = stream->time_base;
  // Shows the time base reduced, for example 2/50 as 1/25; a 0/0 base gives a gcd of 0, which is
  // replaced by 1 to avoid dividing by zero.
  int64_t divisor = ff::av_gcd(tb.num, tb.den);
  if (divisor == 0) divisor = 1;
  line += ", " + std::to_string(tb.num / divisor) + "/" + std::to_string(tb.den / divisor);
  line += ": " + LibraryCodecText(par);

  const AVRational sar = stream->sample_aspect_ratio;
  // Added only when the stream's SAR is set and differs from the codec parameters' SAR. For
  // 720×576 at 16:15, DAR reduces 11520:8640 to 4:3, with terms kept at or below 1024×1024.
  if (sar.num != 0 && av_cmp_q(sar, par->sample_aspect_ratio) != 0) {
    int dar_num = 0, dar_den = 0;
    ff::av_reduce(&dar_num, &dar_den, static_cast<int64_t>(par->width) * sar.num,
                  static_cast<int64_t>(par->height) * sar.den, 1024 * 1024);
    std::snprintf(part, sizeof part, ", PAR %d:%d DAR %d:%d", sar.num, sar.den, dar_num, dar_den);
    line += part;
  }
  if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    // The codec time base ("tbc") has no source in stream parameters.
    auto rate = [&line](AVRational r, const char* unit) {
      // Rates with a zero numerator or denominator are skipped. tbn inverts the stream time base,
      // so a base of 1/90000 shows a rate of 90000.
      if (r.num != 0 && r.den != 0) line += qv::RateText(av_q2d(r), unit);
    };
    rate(stream->avg_frame_rate, "fps");
    rate(stream->r_frame_rate, "tbr");
    rate(AVRational{tb.den, tb.num}, "tbn");
  }
  // The start time is shown only when it is known, whereas the duration always gets an entry, with
  // N/A when unknown.
  if (stream->start_time != AV_NOPTS_VALUE)
    line += ", StartTime: " + qv::SecondsText(qv::StreamTimeToMicroseconds(stream->start_time, tb));
  line += stream->duration == AV_NOPTS_VALUE
              ? std::string(", Duration: N/A")
              : ", Duration: " + TimeText(qv::StreamTimeToMicroseconds(stream->duration, tb));
  AddLine(text, line);
  AddMetadataLines(text, stream->metadata, "  ");
}
