// SetOption: every option name the engine knows and what it does.
#include <cmath>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "engine/options/BitstreamFilters.h"
#include "engine/options/OptionText.h"
#include "engine/options/TaskOptions.h"
#include "engine/runtime/FFmpegException.h"

namespace qv {

// Holds every handler as a static function with the THandler signature, so the name table can
// store plain function pointers; each handler parses `value`, raises FFmpegException through Fail
// on bad input, and otherwise writes into `t.State()` or calls a TTaskOptions method.
struct TOptionDispatch {
  using THandler = void (*)(TTaskOptions&, const std::string& name, const std::string& value);

  static void Fail(const std::string& message) { throw FFmpegException(message); }
  static void FailValue(const std::string& name, const std::string& value) {
    Fail(FormatText("Invalid value \"%s\" for option \"%s\"", value.c_str(), name.c_str()));
  }

  // ParseInt32 decides validity; FailValue throws, so `v` is returned only after a successful
  // parse.
  static int Int(const std::string& name, const std::string& value) {
    int v = 0;
    if (!ParseInt32(value, v)) FailValue(name, value);
    return v;
  }
  static double Real(const std::string& name, const std::string& value) {
    double v = 0;
    if (!ParseReal(value, v)) FailValue(name, value);
    return v;
  }
  // A boolean option is on unless its value is exactly "0".
  static bool Bool(const std::string& value) { return value != "0"; }

  // `Field` is a pointer to a TOptionState member, and each instantiation is a separate function,
  // which is what lets one template fill many table entries.
  template <auto Field>
  static void SetInt(TTaskOptions& t, const std::string& n, const std::string& v) {
    t.State().*Field = Int(n, v);
  }
  template <auto Field>
  static void SetReal(TTaskOptions& t, const std::string& n, const std::string& v) {
    t.State().*Field = Real(n, v);
  }
  // Only the exact text "0" turns the field off, so "-dump no" or "-dump false" switches it on.
  template <auto Field>
  static void SetBool(TTaskOptions& t, const std::string&, const std::string& v) {
    t.State().*Field = Bool(v);
  }
  // The value is ignored: "-copyts 0" still sets the field to true.
  template <auto Field>
  static void SetOn(TTaskOptions& t, const std::string&, const std::string&) {
    t.State().*Field = true;
  }
  template <auto Field>
  static void SetText(TTaskOptions& t, const std::string&, const std::string& v) {
    t.State().*Field = v;
  }

  // Listing these names in the table keeps them from falling through to SetGenericOption; they
  // only log at info level.
  static void DoNothing(TTaskOptions& t, const std::string& n, const std::string&) {
    t.Log(llInfo, "Do nothing: option - " + n);
  }
  // Fails instead of passing silently, so "-threads 4" stops the task with an error.
  static void Todo(TTaskOptions&, const std::string& n, const std::string&) { Fail("TODO: option - " + n); }

  // ---- formats, maps, time ----

  static void Format(TTaskOptions& t, const std::string&, const std::string& v) {
    // "pgmyuv" is turned into "image2" with imageCompat set; any other name is stored unchecked.
    if (v == "pgmyuv") {
      t.State().imageCompat = true;
      t.State().formatName = "image2";
      t.Log(llInfo, "pgmyuv format is deprecated, use image2");
    } else {
      t.State().formatName = v;
    }
  }

  // Reads "N<sep>N<sep>..." where every separator is any one character.
  static bool ReadNumbers(const std::string& text, int* numbers, int maxCount, int& count) {
    // Trace for "0:1": field "0" ends at index 1, which is not the end, so the separator ':' is
    // skipped and "1" is read, and the end of the text returns true with count 2; "0.1" reads the
    // same because any character separates.
    count = 0;
    size_t at = 0;
    // Leaving the loop means `maxCount` numbers were read and text remains, e.g. "1:2:3" with a
    // limit of 2, which fails.
    while (count < maxCount) {
      size_t end = at;
      if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      // The sign and digit scan only marks where the field ends; ParseInt32 decides whether the
      // field is a number.
      if (!ParseInt32(std::string_view(text).substr(at, end - at), numbers[count])) return false;
      ++count;
      if (end == text.size()) return true;
      at = end + 1;  // skip the separator
    }
    return false;
  }

  static void Map(TTaskOptions& t, const std::string& n, const std::string& v) {
    int numbers[4] = {};
    int count = 0;
    // Accepts exactly two or four numbers; "0:1:2" fails.
    if (!ReadNumbers(v, numbers, 4, count) || (count != 2 && count != 4)) FailValue(n, v);
    // Without a sync pair, the sync file and stream repeat the mapped ones: "0:1" gives {0,1,0,1},
    // and "0:1:2:3" sets syncFile 2 and syncStream 3.
    TStreamMap map{numbers[0], numbers[1], numbers[0], numbers[1]};
    if (count == 4) map.syncFile = numbers[2], map.syncStream = numbers[3];
    t.State().streamMaps.push_back(map);
  }

  static void MapMetaData(TTaskOptions& t, const std::string& n, const std::string& v) {
    int numbers[2] = {};
    int count = 0;
    if (!ReadNumbers(v, numbers, 2, count) || count != 2) FailValue(n, v);
    t.State().metaDataMaps.push_back({numbers[0], numbers[1]});
  }

  // Passing 1 to av_parse_time parses a duration, 0 a date; both results are in microseconds, and
  // a result equal to AV_NOPTS_VALUE counts as a failure as well.
  static int64_t ParseTime(const std::string& n, const std::string& v, bool duration) {
    int64_t us = AV_NOPTS_VALUE;
    if (ff::av_parse_time(&us, v.c_str(), duration ? 1 : 0) < 0 || us == AV_NOPTS_VALUE)
      Fail(FormatText("Invalid %s specification for %s: %s", duration ? "duration" : "date", n.c_str(),
                      v.c_str()));
    return us;
  }
  static void RecordingTime(TTaskOptions& t, const std::string& n, const std::string& v) {
    const int64_t us = ParseTime(n, v, true);
    // "-t" sets both limits to the same microsecond value.
    t.State().recordingTime = us;
    t.State().totalDuration = us;
  }
  static void StartTime(TTaskOptions& t, const std::string& n, const std::string& v) {
    t.State().startTime = ParseTime(n, v, true);
  }
  static void InputTsOffset(TTaskOptions& t, const std::string& n, const std::string& v) {
    t.State().inputTsOffset = ParseTime(n, v, true);
  }
  static void Timestamp(TTaskOptions& t, const std::string& n, const std::string& v) {
    // Converts microseconds to whole seconds with rounding to nearest: 1700000 becomes 2.
    t.State().recordingTimestamp = static_cast<int64_t>(std::nearbyint(ParseTime(n, v, false) / 1e6));
  }
  static void FileSize(TTaskOptions& t, const std::string& n, const std::string& v) {
    if (!ParseInt64(v, t.State().limitFileSize)) FailValue(n, v);
  }

  // "INDEX:REST" with 0 <= INDEX < kMaxStreams.
  static int StreamIndex(const std::string& n, const std::string& v, const char* syntax, std::string& rest) {
    // Splits at the first colon, so "2:1.5" gives index 2 and rest "1.5"; a missing colon, a colon
    // at the end or a non-numeric index all fail with the required syntax.
    const size_t colon = v.find(':');
    int index = 0;
    if (colon == std::string::npos || colon + 1 == v.size() ||
        !ParseInt32(std::string_view(v).substr(0, colon), index))
      Fail(FormatText("Invalid value \"%s\" for option \"%s\", required syntax is \"%s\"", v.c_str(),
                      n.c_str(), syntax));
    // A negative index would write before the table.
    if (index < 0 || index >= kMaxStreams) Fail(FormatText("stream index over MAX_STREAMS(%d)", kMaxStreams));
    rest = v.substr(colon + 1);
    return index;
  }
  static void TsScale(TTaskOptions& t, const std::string& n, const std::string& v) {
    std::string scale;
    const int index = StreamIndex(n, v, "index:scale", scale);
    double value = 0;
    if (!ParseReal(scale, value)) FailValue(n, v);
    // The index is bounded by StreamIndex, so this write stays inside the table.
    t.State().inputTsScale[index] = value;
  }
  static void StreamId(TTaskOptions& t, const std::string& n, const std::string& v) {
    std::string id;
    const int index = StreamIndex(n, v, "index:value", id);
    int value = 0;
    if (!ParseInt32(id, value))
      Fail(FormatText("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"", v.c_str(),
                      n.c_str()));
    t.State().streamIds[index] = value;
  }

  static void Metadata(TTaskOptions& t, const std::string&, const std::string& v) {
    // Splits at the first '=', so the value may itself contain '=': "title=a=b" stores ("title",
    // "a=b").
    const size_t eq = v.find('=');
    if (eq == std::string::npos) Fail("Missing =");
    t.State().metadata.emplace_back(v.substr(0, eq), v.substr(eq + 1));
  }

  // Accepts the option so it does not reach the generic templates, and only warns; the value is
  // ignored.
  static void TimeLimit(TTaskOptions& t, const std::string&, const std::string&) {
    t.Log(llWarning, "Warning: -timelimit not implemented on Windows");
  }
  static void LogLevel(TTaskOptions&, const std::string&, const std::string& v) {
    // The level goes to FFLogger() rather than to this task's state.
    FFLogger()->SetLogLevelName(v);
  }

  static void Target(TTaskOptions& t, const std::string&, const std::string& v) {
    // A norm prefix is split off: "pal-dvd" calls ApplyTarget("dvd", "pal", ...), while "dvd"
    // alone goes to the call below with norm "auto".
    for (const char* norm : {"pal", "ntsc", "film"}) {
      const std::string prefix = std::string(norm) + "-";
      if (v.compare(0, prefix.size(), prefix) == 0)
        return t.ApplyTarget(v.substr(prefix.size()), norm, "ntsc");
    }
    t.ApplyTarget(v, "auto", "ntsc");
  }

  // ---- video ----

  static void BitRate(TTaskOptions& t, const std::string& n, const std::string& v) {
    // "ab" is not a template option, so SetPublic strips the leading "a" and sets "b" on the audio
    // template; that is why the check below reads "b" from the audio template for "ab" and from
    // the video one otherwise.
    t.SetGenericOption(n, v);
    int64_t bitRate = 0;
    ff::av_opt_get_int(t.Generic().Template(n == "ab" ? ocAudio : ocVideo), "b", 0, &bitRate);
    // Catches values given in kbit/s: "-b 800" reads back as 800 and warns.
    if (bitRate < 1000)
      t.Log(llWarning,
            "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
  }

  static void FrameRate(TTaskOptions& t, const std::string&, const std::string& v) {
    // av_parse_video_rate accepts forms such as "25" or "30000/1001".
    if (ff::av_parse_video_rate(&t.State().frameRate, v.c_str()) < 0) Fail("Incorrect frame rate");
  }
  static void FrameSize(TTaskOptions& t, const std::string&, const std::string& v) {
    // av_parse_video_size accepts "WxH" text such as "640x480".
    if (ff::av_parse_video_size(&t.State().frameWidth, &t.State().frameHeight, v.c_str()) < 0)
      Fail("Incorrect frame size");
  }
  // "16:9" gives 1.777..., and a plain number is taken as the ratio; a zero height or unparsable
  // text leaves 0, and the test below also rejects NaN.
  static void Aspect(TTaskOptions& t, const std::string&, const std::string& v) {
    double aspect = 0;
    const size_t colon = v.find(':');
    if (colon != std::string::npos) {
      double w = 0, h = 0;
      if (ParseReal(v.substr(0, colon), w) && ParseReal(v.substr(colon + 1), h) && h != 0) aspect = w / h;
    } else {
      ParseReal(v, aspect);
    }
    // A negative ratio is as meaningless as none.
    if (!(aspect > 0)) Fail("Incorrect aspect ratio specification.");
    t.State().frameAspectRatio = aspect;
  }

  static void PixFmt(TTaskOptions& t, const std::string&, const std::string& v) {
    // "list" only logs: the AV_PIX_FMT_NONE call yields the header line, then one line per
    // descriptor; no format is stored.
    if (v == "list") {
      char line[128];
      t.Log(llInfo, ff::av_get_pix_fmt_string(line, sizeof line, AV_PIX_FMT_NONE));
      for (const AVPixFmtDescriptor* d = nullptr; (d = ff::av_pix_fmt_desc_next(d));)
        t.Log(llInfo, ff::av_get_pix_fmt_string(line, sizeof line, ff::av_pix_fmt_desc_get_id(d)));
      return;
    }
    const AVPixelFormat format = ff::av_get_pix_fmt(v.c_str());
    if (format == AV_PIX_FMT_NONE) Fail(FormatText("Unknown pixel format requested: %s", v.c_str()));
    t.State().framePixFmt = format;
  }
  static void SampleFmt(TTaskOptions& t, const std::string&, const std::string& v) {
    if (v == "list") {
      char line[128];
      // Starting at -1 (AV_SAMPLE_FMT_NONE) logs the header line before the formats.
      for (int f = -1; f < AV_SAMPLE_FMT_NB; ++f)
        t.Log(llInfo, ff::av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(f)));
      return;
    }
    t.State().audioSampleFmt = ff::av_get_sample_fmt(v.c_str());
  }

  // `Band` names the crop field, and `Vertical` selects the height or the width that the band is
  // cut from.
  template <int TOptionState::*Band, bool Vertical>
  static void Crop(TTaskOptions& t, const std::string& n, const std::string& v) {
    const int band = Int(n, v);
    // Zero or negative bands are accepted and ignored.
    if (band <= 0) return;
    TOptionState& s = t.State();
    int& size = Vertical ? s.frameHeight : s.frameWidth;
    // Each crop shrinks the size it is checked against, so with width 640, "cropleft 100" leaves
    // 540 and a later "cropright 600" fails.
    if (band >= size)
      Fail(Vertical ? "Vertical crop dimensions are outside the range of the original image.\n"
                      "Remember to crop first and scale second."
                    : "Horizontal crop dimensions are outside the range of the original image.\n"
                      "Remember to crop first and scale second.");
    // "croptop" becomes "Top", so the warning reads "CropTop is deprecated...".
    std::string which = n.substr(4);  // "top", "bottom", ...
    which[0] = static_cast<char>(which[0] - 'a' + 'A');
    t.Log(llWarning, "Crop" + which + " is deprecated in favor of the crop avfilter");
    s.*Band = band;
    size -= band;
  }
  // Each pad option fails, pointing to the filter.
  static void Pad(TTaskOptions&, const std::string&, const std::string&) { Fail("Please use vfilters=pad"); }

  static void QScale(TTaskOptions& t, const std::string&, const std::string& v) {
    double q = 0;
    // Accepts values in (0, 255]; 0 and unparsable text fail.
    if (!ParseReal(v, q) || !(q > 0.0 && q <= 255)) Fail("qscale must be > 0.0 and <= 255");
    t.State().videoQScale = q;
  }

  template <std::string TOptionState::*Name, bool TOptionState::*Copy>
  static void Codec(TTaskOptions& t, const std::string&, const std::string& v) {
    // "copy" sets only the copy flag and leaves the name as it was; any other value is stored as
    // the name without touching the flag.
    if (v == "copy")
      t.State().*Copy = true;
    else
      t.State().*Name = v;
  }

  static void Pass(TTaskOptions& t, const std::string&, const std::string& v) {
    int pass = 0;
    // Only 1 or 2 are accepted.
    if (!ParseInt32(v, pass) || (pass != 1 && pass != 2)) Fail("pass number can be only 1 or 2");
    t.State().passNumber = pass;
  }

  static void Vstats(TTaskOptions& t, const std::string&, const std::string&) {
    std::error_code error;
    // The file goes beside the running executable; if the link cannot be read the path is empty
    // and the name is relative, e.g. "vstats_142530.log".
    std::string folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H%M%S", &local);
    t.State().vstatsFileName = FormatText("%svstats_%s.log", folder.c_str(), clock);
  }

  static void VideoHook(TTaskOptions& t, const std::string&, const std::string& v) { t.AddVideoHook(v); }

  // Takes exactly 64 comma-separated coefficients in 1..255, each trimmed of spaces.
  template <std::optional<TQuantMatrix> TOptionState::*Matrix>
  static void QuantMatrix(TTaskOptions& t, const std::string&, const std::string& v) {
    TQuantMatrix matrix{};
    int index = 0;
    size_t at = 0;
    const auto syntaxError = [&](int coeff) {
      Fail(FormatText("Syntax error in matrix \"%s\" at coeff %d", v.c_str(), coeff));
    };
    for (;; ++index) {
      const size_t comma = v.find(',', at);
      // For the last field `comma` is npos, so the substring runs to the end of the text.
      const std::string coeff = TrimText(std::string_view(v).substr(at, comma - at));
      int value = 0;
      // Checked before the write, so a 65th value fails with coeff 64 instead of writing past the
      // matrix.
      if (index >= 64) syntaxError(64);
      // The MPEG encoders divide by every coefficient: 0 is not a matrix.
      if (!ParseInt32(coeff, value) || value < 1 || value > 255) syntaxError(index);
      matrix[index] = static_cast<uint16_t>(value);
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    // A full matrix breaks at index 63; with 63 values the loop ends at 62 and fails.
    if (index != 63) syntaxError(index);
    t.State().*Matrix = matrix;
  }

  template <uint32_t TOptionState::*Tag>
  static void CodecTag(TTaskOptions& t, const std::string& n, const std::string& v) {
    // Only exactly four characters are accepted.
    if (v.size() != 4) {
      // Tags come from files users edit: a wrong one is an error, not a crash.
      const char* kind = n == "vtag" ? "video" : n == "atag" ? "audio" : "subtitle";
      Fail(FormatText("%s tag parameter must be 4 chars", kind));
    }
    const auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(v[i])); };
    // Packs the four characters with the first one in the lowest byte: "abcd" gives 0x64636261.
    t.State().*Tag = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  }

  template <AVMediaType Type>
  static void NewStream(TTaskOptions& t, const std::string&, const std::string&) {
    // Needs an output file to be named first, so "-newvideo" must follow an output name.
    if (t.OutputFileCount() <= 0) Fail("At least one output file must be specified");
    t.NewStream(Type);
  }

  // ---- audio ----

  template <int TOptionState::*Field>
  static void SetPositive(TTaskOptions& t, const std::string& n, const std::string& v) {
    // Non-numeric text fails, but zero or negative numbers leave the previous value in place.
    const int value = Int(n, v);
    if (value > 0) t.State().*Field = value;
  }

  // ---- bitstream filters, presets ----

  template <std::vector<TBitstreamFilterSpec> TOptionState::*Chain>
  static void BitstreamFilter(TTaskOptions& t, const std::string&, const std::string& v) {
    // An empty parse result adds nothing; filters are appended in the order they are given.
    if (auto step = ParseBitstreamFilter(v)) (t.State().*Chain).push_back(std::move(*step));
  }
  // The option name is passed on so that ApplyPreset can tell apre, vpre, spre and fpre apart.
  static void Preset(TTaskOptions& t, const std::string& n, const std::string& v) { t.ApplyPreset(n, v); }

  static const std::unordered_map<std::string_view, THandler>& Table() {
    using S = TOptionState;
    // Built once on the first call; the string_view keys point at string literals, so they stay
    // valid for the life of the program.
    static const std::unordered_map<std::string_view, THandler> table = {
        {"L", DoNothing},
        {"h", DoNothing},
        {"version", DoNothing},
        {"formats", DoNothing},
        {"codecs", DoNothing},
        {"bsfs", DoNothing},
        {"protocols", DoNothing},
        {"filters", DoNothing},
        {"i", DoNothing},
        {"y", DoNothing},
        {"benchmark", DoNothing},
        {"loglevel", LogLevel},
        {"f", Format},
        {"map", Map},
        {"map_meta_data", MapMetaData},
        {"t", RecordingTime},
        {"fs", FileSize},
        {"ss", StartTime},
        {"itsoffset", InputTsOffset},
        {"itsscale", TsScale},
        {"timestamp", Timestamp},
        {"metadata", Metadata},
        {"dframes", SetInt<&S::maxDataFrames>},
        {"timelimit", TimeLimit},
        {"dump", SetBool<&S::doPktDump>},
        {"hex", SetBool<&S::doHexDump>},
        {"re", SetBool<&S::rateEmulation>},
        {"loop_input", SetBool<&S::loopInput>},
        {"loop_output", SetInt<&S::loopOutput>},
        {"v", SetInt<&S::verbose>},
        {"target", Target},
        {"threads", Todo},
        {"vsync", SetInt<&S::videoSyncMethod>},
        {"async", SetInt<&S::audioSyncMethod>},
        {"adrift_threshold", SetReal<&S::audioDriftThreshold>},
        {"vglobal", SetInt<&S::videoGlobalHeader>},
        {"copyts", SetOn<&S::copyTimestamps>},
        {"shortest", SetBool<&S::shortest>},
        {"dts_delta_threshold", SetReal<&S::dtsDeltaThreshold>},
        {"programid", SetInt<&S::programId>},
        {"xerror", SetOn<&S::exitOnError>},
        {"copyinkf", SetInt<&S::copyInitialNonKeyframes>},
        {"b", BitRate},
        {"vb", BitRate},
        {"ab", BitRate},
        {"vframes", SetInt<&S::maxVideoFrames>},
        {"r", FrameRate},
        {"s", FrameSize},
        {"aspect", Aspect},
        {"pix_fmt", PixFmt},
        {"croptop", Crop<&S::cropTop, true>},
        {"cropbottom", Crop<&S::cropBottom, true>},
        {"cropleft", Crop<&S::cropLeft, false>},
        {"cropright", Crop<&S::cropRight, false>},
        {"padtop", Pad},
        {"padbottom", Pad},
        {"padleft", Pad},
        {"padright", Pad},
        {"padcolor", Pad},
        {"intra", SetBool<&S::intraOnly>},
        {"vn", SetBool<&S::videoDisable>},
        {"vdt", SetInt<&S::videoDiscard>},
        {"qscale", QScale},
        {"rc_override", SetText<&S::rcOverride>},
        {"vcodec", Codec<&S::videoCodecName, &S::videoStreamCopy>},
        {"me_threshold", SetInt<&S::meThreshold>},
        {"sameq", SetBool<&S::sameQuality>},
        {"pass", Pass},
        {"passlogfile", SetText<&S::passLogFileName>},
        {"deinterlace", SetBool<&S::deinterlace>},
        {"psnr", SetBool<&S::doPsnr>},
        {"vstats", Vstats},
        {"vstats_file", SetText<&S::vstatsFileName>},
        {"vhook", VideoHook},
        {"vfilters", SetText<&S::videoFilters>},
        {"vf", SetText<&S::videoFilters>},
        {"intra_matrix", QuantMatrix<&S::intraMatrix>},
        {"inter_matrix", QuantMatrix<&S::interMatrix>},
        {"top", SetInt<&S::topFieldFirst>},
        {"dc", SetInt<&S::intraDcPrecision>},
        {"vtag", CodecTag<&S::videoCodecTag>},
        {"atag", CodecTag<&S::audioCodecTag>},
        {"stag", CodecTag<&S::subtitleCodecTag>},
        {"newvideo", NewStream<AVMEDIA_TYPE_VIDEO>},
        {"newaudio", NewStream<AVMEDIA_TYPE_AUDIO>},
        {"newsubtitle", NewStream<AVMEDIA_TYPE_SUBTITLE>},
        {"vlang", SetText<&S::videoLanguage>},
        {"alang", SetText<&S::audioLanguage>},
        {"slang", SetText<&S::subtitleLanguage>},
        {"qphist", SetBool<&S::qpHistogram>},
        {"force_fps", SetBool<&S::forceFps>},
        {"streamid", StreamId},
        {"aframes", SetInt<&S::maxAudioFrames>},
        {"aq", SetReal<&S::audioQScale>},
        {"ar", SetPositive<&S::audioSampleRate>},
        {"ac", SetPositive<&S::audioChannels>},
        {"an", SetBool<&S::audioDisable>},
        {"sn", SetBool<&S::subtitleDisable>},
        {"acodec", Codec<&S::audioCodecName, &S::audioStreamCopy>},
        {"scodec", Codec<&S::subtitleCodecName, &S::subtitleStreamCopy>},
        {"vol", SetInt<&S::audioVolume>},
        {"sample_fmt", SampleFmt},
        {"vc", SetInt<&S::videoChannel>},
        {"tvstd", SetText<&S::tvStandard>},
        {"isync", SetBool<&S::inputSync>},
        {"muxdelay", SetReal<&S::muxMaxDelay>},
        {"muxpreload", SetReal<&S::muxPreload>},
        {"absf", BitstreamFilter<&S::audioBitstreamFilters>},
        {"vbsf", BitstreamFilter<&S::videoBitstreamFilters>},
        {"sbsf", BitstreamFilter<&S::subtitleBitstreamFilters>},
        {"apre", Preset},
        {"vpre", Preset},
        {"spre", Preset},
        {"fpre", Preset},
    };
    return table;
  }
};

void TTaskOptions::SetOption(const std::string& name, const std::string& value) {
  const auto& table = TOptionDispatch::Table();
  const auto it = table.find(name);
  // Table names take priority: "b" goes through BitRate, which then sets the generic option
  // itself.
  if (it == table.end()) {
    // Generic option: the result is ignored, so an unknown name has no effect.
    SetGenericOption(name, value);
    return;
  }
  it->second(*this, name, value);
}

}  // namespace qv
