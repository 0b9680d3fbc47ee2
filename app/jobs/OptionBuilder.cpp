/*
 * Turns a job record, the chosen format's preset and user settings, and the probed source facts
 * into the engine's input and output options. BuildOptions runs one TBuild. Run reads the preset
 * and settings and sets the disc targets, then takes the audio-only path when no video encoder is
 * set, or else the video path followed by the audio settings. The video path picks the codec, bit
 * rate, frame rate, container and target size, then applies one zoom rule that writes the frame
 * size, aspect, crops and a crop, scale or pad filter, appended to the output's filters. Bit rates
 * and the sample rate follow one order: the user's value, then the source's when the preset's
 * range list admits it, then the preset's fallback.
 */
#include "app/jobs/OptionBuilder.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/jobs/FormatSettings.h"
#include "presets/FormatCatalog.h"
#include "probe/AVProbe.h"
#include "settings/TextUtil.h"

namespace qv {

// Truncates toward zero, then drops to the even number toward zero: 7.9 gives 6 and -3.5 gives -2.
// Magnitudes at or past INT_MAX give 0, and so does NaN, since the negated comparison is false for
// it.
int Even(double x) {
  const double whole = std::trunc(x);
  if (!(std::fabs(whole) < static_cast<double>(INT_MAX))) return 0;
  return static_cast<int>(whole) / 2 * 2;
}

// Each side's share of the free space, rounded down to an even count: n 576 and e 404 give 172 / 4
// * 2 = 86, and a free space of 173 also gives 86.
int Pad(int n, int e) {
  return (n - e) / 4 * 2;
}

// The list reads "min,...,max": the first item is the minimum unless it is "as source", in which
// case the second item is. The last item is the maximum, so "as source,32,128,320" admits 192. A
// list with no comma, or one that starts with a comma, admits nothing.
bool ValueInListRange(std::string_view list, double value) {
  const size_t firstComma = list.find(',');
  if (firstComma == std::string_view::npos || firstComma == 0) return false;
  std::string_view min = list.substr(0, firstComma);
  if (IEquals(min, "as source")) {
    const std::string_view rest = list.substr(firstComma + 1);
    min = rest.substr(0, rest.find(','));
  }
  const std::string_view max = list.substr(list.rfind(',') + 1);
  const auto lo = ParseNumber(min), hi = ParseNumber(max);
  return lo && hi && *lo <= value && value <= *hi;
}

// Bit rates arrive in bit/s and the preset lists them in kbit/s, so 128000 is compared as 128.
// Sample rates are compared as they are.
bool SourceInRange(const TFormatPreset& preset, TRangeKind kind, int64_t value) {
  switch (kind) {
    case TRangeKind::rkAudioSampleRate:
      return ValueInListRange(preset.SampleRate, static_cast<double>(value));
    case TRangeKind::rkAudioBitRate:
      return ValueInListRange(preset.AudioBitRate, static_cast<double>(value) / 1000.0);
    case TRangeKind::rkVideoBitRate:
      return ValueInListRange(preset.VideoBitRate, static_cast<double>(value) / 1000.0);
  }
  return false;
}

bool IsH263Size(int width, int height) {
  constexpr int sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
  for (const auto& s : sizes)
    if (s[0] == width && s[1] == height) return true;
  return false;
}

// An exact H.263 size is kept; anything else is chosen by width alone, so 640x480 becomes 704x576,
// and 1408x1152 is only ever kept, never chosen.
void MapToH263Size(int& width, int& height) {
  if (IsH263Size(width, height)) return;
  if (width <= 128) {
    width = 128, height = 96;
  } else if (width <= 176) {
    width = 176, height = 144;
  } else if (width <= 352) {
    width = 352, height = 288;
  } else {
    width = 704, height = 576;
  }
}

}  // namespace qv

// Reads only the first video stream and the first audio stream. Fields stay at their TSourceFacts
// defaults when a stream is missing or its info cannot be read.
TSourceFacts ReadSourceFacts(TCustomAVProbe& probe) {
  TSourceFacts f;
  f.VideoStreamCount = probe.VideoStreamCount();
  if (f.VideoStreamCount > 0) {
    TVideoStreamInfo v;
    if (probe.GetVideoStreamInfo(probe.FirstVideoStreamIndex(), v)) {
      f.Width = v.Width;
      f.Height = v.Height;
      f.VideoBitRate = v.BitRate;
    }
  }
  if (probe.AudioStreamCount() > 0) {
    TAudioStreamInfo a;
    if (probe.GetAudioStreamInfo(probe.FirstAudioStreamIndex(), a)) {
      f.AudioSampleRate = a.SampleRate;
      f.AudioBitRate = a.BitRate;
    }
  }
  return f;
}

namespace {

using qv::Even;
using qv::IEquals;
using qv::Pad;
using qv::ParseInteger;
using qv::ParseNumber;
using qv::TRangeKind;

constexpr const char* kAsSourceText = "as source";

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Size(int w, int h, char sep) {
  return std::to_string(w) + sep + std::to_string(h);
}

// A stored kbit/s value as bit/s, kept within the record's int.
int KiloToUnits(double kilo) {
  // Truncates: 96.5 gives 96500, and any value of INT_MAX / 1000 kbit/s or more gives INT_MAX. A
  // negative value stays negative, so each caller checks for > 0.
  const double v = std::trunc(kilo * 1000.0);
  return v >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

bool OneOf(std::string_view value, std::initializer_list<const char*> list, bool ignoreCase) {
  for (const char* item : list)
    if (ignoreCase ? IEquals(value, item) : value == item) return true;
  return false;
}

// The working state of one build.
class TBuild {
 public:
  // Holds references to the caller's record, options, facts and environment, which must outlive
  // the build; BuildOptions creates and runs it in one expression.
  TBuild(const TlvFilesRecord& record, int code, TOutputOptions& out, const TSourceFacts& src,
         TInputOptions& in, const TBuildEnvironment& env)
      : rec_(record), code_(code), out_(out), src_(src), in_(in), env_(env) {}

  // The preset and settings come first because every later step reads them. Targets runs before
  // VideoCodec so that mpeg2video can still overwrite the Target the table set. An encoder that is
  // empty or only spaces chooses the audio-only path.
  void Run() {
    preset_ = ReadFormatPreset(env_.Presets, code_);
    user_ = ReadFormatSettings(env_.Settings, preset_, code_);
    Targets();
    if (qv::Trim(user_.VideoEncoder).empty()) {
      AudioOnly();
    } else {
      VideoPart();
      AudioOfVideo();
    }
  }

 private:
  void Targets() {
    struct Row {
      const char* format;
      int target, norm;
      const char* wideSize;  // the frame size that means 16:9; null: always 4:3
    };
    // Formats are matched ignoring case, and the names are distinct, so at most one row applies.
    // 16:9 needs the user's size to equal the wide size exactly, so pal-dvd at "720x576" gets 16:9
    // and at any other size 4:3; the VCD and SVCD rows always get 4:3.
    static constexpr Row rows[] = {{"ntsc-dvd", 3, 2, "720x480"}, {"pal-dvd", 3, 1, "720x576"},
                                   {"ntsc-vcd", 1, 2, nullptr},   {"pal-vcd", 1, 1, nullptr},
                                   {"ntsc-svcd", 2, 2, nullptr},  {"pal-svcd", 2, 1, nullptr}};
    for (const Row& r : rows)
      if (IEquals(preset_.Format, r.format)) {
        out_.Target = r.target;
        out_.TargetNorm = r.norm;
        out_.AspectRatio = r.wideSize && user_.VideoSize == r.wideSize ? "16:9" : "4:3";
      }
  }

  void VideoCodec() {
    const std::string& v = user_.VideoEncoder;
    // Matched case-sensitively, and the name passes to the engine unchanged.
    if (OneOf(v, {"mpeg4",   "libxvid", "mpeg1video", "mpeg2video", "msmpeg4", "msmpeg4v1", "msmpeg4v2",
                  "huffyuv", "dvvideo", "rawvideo",   "h263p",      "h263",    "rv10",      "rv20",
                  "ljpeg",   "mjpeg",   "svq1",       "zlib",       "wmv1",    "wmv2"},
              false)) {
      out_.VideoCodec = v;
      if (v == "mpeg2video") out_.Target = 3;
    } else if (v == "libx264") {
      out_.VideoCodec = v;
      const std::string& f = preset_.Format;
      out_.VideoPreset = IEquals(f, "psp")    ? "libx264-psp"
                         : IEquals(f, "ipod") ? "libx264-ipod"
                         : IEquals(f, "ps3")  ? "libx264-ps3"
                                              : "libx264-mp4";
    }
    // Anything else leaves the codec to the container's default.
  }

  void VideoBitrate() {
    // A readable user value stops the search even when it is 0 or less, and then no bit rate is
    // set. "1500" gives 1,500,000 bit/s. Only text other than "as source" that cannot be parsed
    // falls through to the source and the preset.
    const std::string& v = user_.VideoBitRate;
    if (v != kAsSourceText) {
      if (const auto kbit = ParseInteger(v)) {
        if (*kbit > 0) out_.VideoBitrate = KiloToUnits(static_cast<double>(*kbit));
        return;
      }
    }
    if (qv::SourceInRange(preset_, TRangeKind::rkVideoBitRate, src_.VideoBitRate)) {
      out_.VideoBitrate = src_.VideoBitRate;
      return;
    }
    const std::string& fallback = preset_.paraVideoBitRate;
    if (IEquals(fallback, kAsSourceText)) return;
    if (const auto kbit = ParseNumber(fallback); kbit && *kbit > 0) out_.VideoBitrate = KiloToUnits(*kbit);
  }

  void TargetSize() {
    // Each side of "WxH" is read on its own, and a side that is missing or 0 or less takes the
    // source's: "640x0" on a 1920x1080 source gives 640x1080. This reads sw_ and sh_, so VideoPart
    // must set them first.
    const std::string& s = user_.VideoSize;
    const size_t x = s.find('x');
    const bool asSource = s == kAsSourceText;
    const bool readable = !asSource && x != std::string::npos && x > 0 && x + 1 < s.size();
    if (readable) {
      const auto w = ParseInteger(std::string_view(s).substr(0, x));
      const auto h = ParseInteger(std::string_view(s).substr(x + 1));
      // A size of 0 or less cannot be made; the source's side stands in.
      w_ = w && *w > 0 && *w <= INT_MAX ? static_cast<int>(*w) : sw_;
      h_ = h && *h > 0 && *h <= INT_MAX ? static_cast<int>(*h) : sh_;
    } else if (!asSource && (!env_.AskDefaultSize || env_.AskDefaultSize())) {
      w_ = 320, h_ = 240;
    } else {
      w_ = sw_, h_ = sh_;
    }
    // H.263 takes five sizes only; the final size goes to the nearest one.
    if (IEquals(out_.VideoCodec, "h263")) qv::MapToH263Size(w_, h_);
  }

  void VideoPart() {
    // The codec is chosen before the stream check, so it is set even when the source has no video;
    // the early return skips the bit rate, frame rate, size and zoom.
    VideoCodec();
    if (src_.VideoStreamCount < 1) {
      out_.DisableVideo = true;
      return;
    }
    VideoBitrate();
    const std::string& rate = user_.FrameRate;
    if (rate != kAsSourceText) {
      // The user's text is stored as written; the parse only checks that it is a positive number.
      if (const auto r = ParseNumber(rate); r && *r > 0) out_.FrameRate = rate;
    }
    if (OneOf(preset_.Format,
              {"ipod", "3gp", "3g2", "avi", "psp", "mov", "vcd", "flv", "mpegts", "vob", "asf", "dv"}, true))
      out_.FileFormat = preset_.Format;
    sw_ = src_.Width;
    sh_ = src_.Height;
    // Checked only when the source size is known. A 1920-wide source cropped 960 on both sides has
    // no width left, so the build fails.
    if (rec_.HasCrop() && sw_ > 0 && sh_ > 0 &&
        (rec_.CropLeft + rec_.CropRight >= sw_ || rec_.CropTop + rec_.CropBottom >= sh_))
      throw TJobError("The crop of " + rec_.FileName + " leaves no picture (" + Size(sw_, sh_, 'x') +
                      " source).");
    TargetSize();
    // A -1 crop left in the output options becomes 0 before a zoom rule reads or overwrites it.
    for (int* crop : {&out_.CropTop, &out_.CropBottom, &out_.CropLeft, &out_.CropRight})
      if (*crop == -1) *crop = 0;
    // A zoom rule needs both sizes; a source without a known size keeps the
    // engine's defaults.
    if (sw_ > 0 && sh_ > 0 && w_ > 0 && h_ > 0) {
      // Any other mode sets no frame size, aspect or filter.
      const std::string& mode = rec_.ZoomMode;
      if (mode == "full") {
        Full();
      } else if (mode == "lbox") {
        Letterbox();
      } else if (mode == "pan") {
        PanScan();
      } else if (mode == "center") {
        Center();
      }
    }
    if (!filter_.empty()) {
      // The zoom filter is appended after the filters already present, joined with a comma.
      if (!out_.VideoFilters.empty()) out_.VideoFilters += ',';
      out_.VideoFilters += filter_;
    }
  }

  // Source and target shapes: > 0 when the source is wider than the target
  // (rw > rh), < 0 when taller, 0 when equal. Compared exactly.
  int ShapeOrder() const {
    // The products are taken in 64 bits so that large sizes cannot overflow. For 1920x1080 into
    // 720x576, 1,105,920 > 777,600, so the source counts as wider.
    const int64_t a = static_cast<int64_t>(sw_) * h_, b = static_cast<int64_t>(sh_) * w_;
    return a > b ? 1 : a < b ? -1 : 0;
  }
  // Pads that fit the whole source into the target: above and below (the
  // content height SH / rw), or left and right (the content width SW / rh).
  int VerticalPad() const { return Pad(h_, Even(static_cast<double>(sh_) * w_ / sw_)); }
  int HorizontalPad() const { return Pad(w_, Even(static_cast<double>(sw_) * h_ / sh_)); }

  void Full() {
    // The target is filled by stretching; the record crop passes through, and the aspect is the
    // target's own.
    if (rec_.HasCrop()) CopyRecordCrop();
    out_.FrameSize = Size(w_, h_, 'x');
    out_.AspectRatio = Size(w_, h_, ':');
  }

  void CopyRecordCrop() {
    out_.CropTop = rec_.CropTop;
    out_.CropBottom = rec_.CropBottom;
    out_.CropLeft = rec_.CropLeft;
    out_.CropRight = rec_.CropRight;
  }

  void Letterbox() {
    int top = 0, left = 0;
    auto vertical = [&] { top = VerticalPad(), left = 0; };
    auto horizontal = [&] { left = HorizontalPad(), top = 0; };
    // The four tests overlap, and later ones overwrite earlier ones. A target equal to the source
    // matches all four, and the last test below resets both pads to 0. A target larger in both
    // sides pads by shape.
    const int order = ShapeOrder();
    if (w_ <= sw_ && h_ >= sh_) vertical();
    if (w_ >= sw_ && h_ <= sh_) horizontal();
    if (w_ >= sw_ && h_ >= sh_) {
      if (order > 0)
        vertical();
      else if (order < 0)
        horizontal();
      else
        top = VerticalPad(), left = HorizontalPad();
    }
    if (w_ <= sw_ && h_ <= sh_) {
      if (order > 0)
        vertical();
      else
        horizontal();
    }
    if (w_ == sw_ && h_ == sh_) top = left = 0;

    // These give the picture inside the bars: for the example above, 720x404 with aspect "720:404"
    // and pad=720:576:0:86.
    const int iw = w_ - 2 * left, ih = h_ - 2 * top;
    out_.AspectRatio = Size(iw, ih, ':');
    const std::string pad = "pad=" + std::to_string(w_) + ':' + std::to_string(h_) + ':' +
                            std::to_string(left) + ':' + std::to_string(top);
    if (rec_.HasCrop()) {
      // The crop happens in the filter alone (named keys, so the order of
      // the arguments cannot be misread); the engine must not crop again.
      out_.CropTop = out_.CropBottom = out_.CropLeft = out_.CropRight = 0;
      filter_ = "crop=x=" + std::to_string(rec_.CropLeft) + ":y=" + std::to_string(rec_.CropTop) +
                ":w=" + std::to_string(sw_ - rec_.CropLeft - rec_.CropRight) +
                ":h=" + std::to_string(sh_ - rec_.CropTop - rec_.CropBottom) +
                ",scale=" + std::to_string(iw) + ':' + std::to_string(ih) + ',' + pad;
    } else {
      // Without a crop, the engine scales to the picture size and the filter only adds the bars;
      // the crop branch instead scales inside the filter and sets no frame size.
      out_.FrameSize = Size(iw, ih, 'x');
      filter_ = pad;
    }
  }

  // Crops the picture left after the record crop to 4:3, from both sides of
  // its longer dimension, then stretches it to the target.
  void PanScan() {
    CopyRecordCrop();
    // For 1920x1080 with no record crop: 5760 > 4320, so t = (1920 - 1440) / 2 = 240 comes off
    // each side, leaving 1440x1080 (4:3). The share is added to each record crop and made even. An
    // exact 4:3 keeps only the record crop.
    const int cw = sw_ - rec_.CropLeft - rec_.CropRight, ch = sh_ - rec_.CropTop - rec_.CropBottom;
    const int64_t a = static_cast<int64_t>(cw) * 3, b = static_cast<int64_t>(ch) * 4;
    if (a > b) {
      const int t = static_cast<int>(std::trunc(cw - ch * 4.0L / 3.0L)) / 2;
      out_.CropLeft = Even(t + rec_.CropLeft);
      out_.CropRight = Even(t + rec_.CropRight);
    } else if (a < b) {
      const int t = static_cast<int>(std::trunc(ch - cw * 3.0L / 4.0L)) / 2;
      out_.CropTop = Even(t + rec_.CropTop);
      out_.CropBottom = Even(t + rec_.CropBottom);
    }
    out_.FrameSize = Size(w_, h_, 'x');
    out_.AspectRatio = Size(w_, h_, ':');
  }

  // The whole source, scaled to fit and centred in the target on black.
  void Center() {
    int top = 0, bottom = 0, left = 0, right = 0;
    auto vertical = [&] { top = bottom = VerticalPad(); };
    auto horizontal = [&] { left = right = HorizontalPad(); };
    auto byShape = [&] {
      const int order = ShapeOrder();
      if (order > 0)
        vertical();
      else if (order < 0)
        horizontal();
      else
        vertical(), horizontal();
    };
    bool padded = false;
    // The same overlapping tests as in Letterbox, with later matches overwriting; equal shapes pad
    // on both axes.
    if (w_ <= sw_ && h_ >= sh_) vertical(), padded = true;
    if (w_ >= sw_ && h_ <= sh_) horizontal(), padded = true;
    if (w_ >= sw_ && h_ >= sh_) byShape(), padded = true;
    if (w_ <= sw_ && h_ <= sh_) byShape(), padded = true;
    const int iw = w_ - left - right, ih = h_ - top - bottom;
    // Here the frame size is the picture inside the bars: 1920x1080 into 720x576 gives 720x404 and
    // pad=720:576:0:86:black.
    out_.FrameSize = Size(iw, ih, 'x');
    out_.AspectRatio = Size(iw, ih, ':');
    if (padded) {
      char text[64];
      std::snprintf(text, sizeof text, "pad=%d:%d:%d:%d:black", w_, h_, left, top);
      filter_ = text;
    }
  }

  void Volume() {
    const std::string& v = user_.Volume;
    // The text "256" leaves the output volume unset. Any other text must be an integer from 0 to
    // INT_MAX, or the build fails with a TJobError naming the format's section.
    if (v == "256") return;
    const auto volume = ParseInteger(v);
    if (!volume || *volume < 0 || *volume > INT_MAX)
      throw TJobError("\"" + v + "\" is not a valid volume (paraVolume of " + FormatSection(code_) + ").");
    out_.Volume = static_cast<int>(*volume);
  }

  // ResolveSampleRate.
  void SampleRate() {
    const std::string& v = user_.SampleRate;
    // Follows the same order as the video bit rate, in Hz with no kilo scaling: a readable user
    // value stops the search, even a non-positive one that sets nothing.
    if (v != kAsSourceText) {
      if (const auto rate = ParseInteger(v)) {
        if (*rate > 0 && *rate <= INT_MAX) out_.AudioSampleRate = static_cast<int>(*rate);
        return;
      }
    }
    if (qv::SourceInRange(preset_, TRangeKind::rkAudioSampleRate, src_.AudioSampleRate)) {
      out_.AudioSampleRate = src_.AudioSampleRate;
      return;
    }
    const std::string& fallback = preset_.paraSampleRate;
    if (IEquals(fallback, kAsSourceText)) return;
    if (const auto rate = ParseInteger(fallback); rate && *rate > 0 && *rate <= INT_MAX)
      out_.AudioSampleRate = static_cast<int>(*rate);
  }

  // ResolveAudioBitrate.
  void AudioBitrate() {
    const std::string& v = user_.AudioBitRate;
    // The user's value may be fractional kbit/s: "128" gives 128000 and "96.5" gives 96500. A
    // blank or "as source" fallback sets nothing.
    if (v != kAsSourceText) {
      if (const auto kbit = ParseNumber(v)) {
        if (const int bits = KiloToUnits(*kbit); bits > 0) out_.AudioBitrate = bits;
        return;
      }
    }
    if (qv::SourceInRange(preset_, TRangeKind::rkAudioBitRate, src_.AudioBitRate)) {
      out_.AudioBitrate = src_.AudioBitRate;
      return;
    }
    const std::string& fallback = preset_.paraAudioBitRate;
    if (IEquals(fallback, kAsSourceText) || qv::Trim(fallback).empty()) return;
    if (const auto kbit = ParseNumber(fallback)) {
      if (const int bits = KiloToUnits(*kbit); bits > 0) out_.AudioBitrate = bits;
    }
  }

  void AudioOfVideo() {
    // libamr_nb is passed on as libopencore_amrnb. An empty encoder disables audio, yet the
    // channels, volume, rate and bit rate below are still set.
    out_.AudioCodec = user_.AudioEncoder == "libamr_nb" ? "libopencore_amrnb" : user_.AudioEncoder;
    if (qv::Trim(out_.AudioCodec).empty()) out_.DisableAudio = true;
    const std::string& ch = user_.Channel;
    if (ch != kAsSourceText) {
      // Any integer within int is taken here, 0 and negatives included, while the audio-only path
      // takes only values above 0.
      if (const auto n = ParseInteger(ch); n && *n >= INT_MIN && *n <= INT_MAX)
        out_.AudioChannels = static_cast<int>(*n);
    }
    Volume();
    SampleRate();
    AudioBitrate();
  }

  void AudioOnly() {
    // The encoder passes unchanged here, without the libamr_nb mapping of the video path.
    out_.AudioCodec = user_.AudioEncoder;
    if (OneOf(preset_.Format,
              {"amr", "ac3", "asf", "aiff", "au", "voc", "flac", "flv", "avi", "matroska", "mmf"}, true))
      out_.FileFormat = Lower(preset_.Format);
    const std::string& ch = user_.Channel;
    if (ch != kAsSourceText) {
      if (const auto n = ParseInteger(ch); n && *n > 0 && *n <= INT_MAX)
        out_.AudioChannels = static_cast<int>(*n);
    }
    SampleRate();
    AudioBitrate();
    Volume();
    // The input's pictures are not even decoded.
    if (!in_.ExtOptions.empty() && in_.ExtOptions.back() != '\n') in_.ExtOptions += '\n';
    in_.ExtOptions += "vn=1";
    out_.DisableVideo = true;
    out_.DisableSubtitle = true;
  }

  const TlvFilesRecord& rec_;
  const int code_;
  TOutputOptions& out_;
  const TSourceFacts& src_;
  TInputOptions& in_;
  const TBuildEnvironment& env_;
  TFormatPreset preset_;
  TFormatSettings user_;
  // These are -1 until VideoPart reads the source size and TargetSize sets the target; the zoom
  // rules run only when all four are positive.
  int sw_ = -1, sh_ = -1, w_ = -1, h_ = -1;
  std::string filter_;
};

}  // namespace

TInputOptions JobInputOptions(const TlvFilesRecord& record, const std::string& sourceFile) {
  TInputOptions in;
  in.FileName = sourceFile;
  // A trim start of 0 is copied too; a negative one leaves StartTime at its default.
  if (record.TrimStart >= 0) in.StartTime = record.TrimStart;
  return in;
}

TOutputOptions JobOutputOptions(const TlvFilesRecord& record, const std::string& outputFile) {
  TOutputOptions out;
  out.FileName = outputFile;
  // Without a crop, the output crops keep their defaults, which VideoPart turns from -1 into 0.
  if (record.HasCrop()) {
    out.CropTop = record.CropTop;
    out.CropBottom = record.CropBottom;
    out.CropLeft = record.CropLeft;
    out.CropRight = record.CropRight;
  }
  if (record.TrimLength > 0) out.RecordingTime = record.TrimLength;
  return out;
}

void BuildOptions(const TlvFilesRecord& record, int formatCode, TOutputOptions& output,
                  const TSourceFacts& source, TInputOptions& input, const TBuildEnvironment& env) {
  // Fills output and input in place and may throw TJobError, from a crop that leaves no picture or
  // an unreadable volume.
  TBuild(record, formatCode, output, source, input, env).Run();
}
