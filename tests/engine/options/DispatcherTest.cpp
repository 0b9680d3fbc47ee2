/*
 * Drives TTestTask::SetOption one option at a time and checks what each name and value leave
 * behind: fields of TOptionState, the exact FFmpegException message, log lines at a given level,
 * the generic codec templates, the new-stream list, the logger's level and the video hook chain.
 * Most rows start from OpenPalInput, so crop and size options have a 720x576, 25 fps input to work
 * from. Table-driven tests wrap each row in SCOPED_TRACE with "name=value", so a failure names its
 * row. Hook argument splitting and the opening of bitstream filter chains for a stream's codec
 * parameters are checked separately.
 */
#include <functional>
#include <regex>

#include "OptionTestSupport.h"
#include "engine/options/BitstreamFilters.h"

namespace qv::test {
namespace {

using DispatcherTest = OptionTest;

// Joins count copies of item with separator only between them, so Repeat("16", 3) gives
// "16,16,16", and a count of 0 or less gives "". Used to build 64-entry quantizer matrices and
// long hook argument lists.
std::string Repeat(const std::string& item, int count, const std::string& separator = ",") {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? separator : "") + item;
  return text;
}

// One row of OptionsSetTheirFields: an option name, its value text, and a check run on the state
// that SetOption leaves.
struct TStateCase {
  const char* name;
  std::string value;
  std::function<void(const TOptionState&)> check;
};

TEST_F(DispatcherTest, OptionsSetTheirFields) {
  // Rules read from the rows: vn is on unless its value is "0", while copyts ends up set even with
  // "0"; ar 0 and ac -1 fall back to 44100 and 2; the timestamp 2020-01-02 03:04:05.6Z comes out
  // as 1577934246, one more than its whole seconds, so the .6 is not simply dropped; fs takes a
  // size beyond 32 bits.
  const TStateCase cases[] = {
      {"vn", "", [](const TOptionState& s) { EXPECT_TRUE(s.videoDisable); }},
      {"vn", "0", [](const TOptionState& s) { EXPECT_FALSE(s.videoDisable); }},
      {"vn", "no", [](const TOptionState& s) { EXPECT_TRUE(s.videoDisable); }},
      {"copyts", "0", [](const TOptionState& s) { EXPECT_TRUE(s.copyTimestamps); }},
      {"f", "pgmyuv",
       [](const TOptionState& s) {
         // The deprecated pgmyuv format is stored as image2 with the image compatibility flag set.
         EXPECT_EQ(s.formatName, "image2");
         EXPECT_TRUE(s.imageCompat);
       }},
      {"f", "mp4", [](const TOptionState& s) { EXPECT_EQ(s.formatName, "mp4"); }},
      {"aspect", "16:9", [](const TOptionState& s) { EXPECT_DOUBLE_EQ(s.frameAspectRatio, 16.0 / 9.0); }},
      {"aspect", "1.5", [](const TOptionState& s) { EXPECT_DOUBLE_EQ(s.frameAspectRatio, 1.5); }},
      {"croptop", "10",
       [](const TOptionState& s) {
         EXPECT_EQ(s.cropTop, 10);
         // Cropping shrinks the frame: 576 - 10 = 566.
         EXPECT_EQ(s.frameHeight, 566);
       }},
      {"cropright", "20",
       [](const TOptionState& s) {
         EXPECT_EQ(s.cropRight, 20);
         // 720 - 20 = 700.
         EXPECT_EQ(s.frameWidth, 700);
       }},
      {"cropleft", "0",
       [](const TOptionState& s) {
         EXPECT_EQ(s.cropLeft, 0);
         // A zero crop leaves the PAL width of 720 unchanged.
         EXPECT_EQ(s.frameWidth, 720);
       }},
      {"r", "30000/1001",
       [](const TOptionState& s) {
         EXPECT_EQ(av_cmp_q(s.frameRate, {30000, 1001}), 0);
       }},
      {"r", "ntsc",
       [](const TOptionState& s) {
         // The name ntsc gives the same rational as the literal 30000/1001.
         EXPECT_EQ(av_cmp_q(s.frameRate, {30000, 1001}), 0);
       }},
      {"s", "cif",
       [](const TOptionState& s) {
         // cif is a named size of 352x288.
         EXPECT_EQ(s.frameWidth, 352);
         EXPECT_EQ(s.frameHeight, 288);
       }},
      {"s", "640x360", [](const TOptionState& s) { EXPECT_EQ(s.frameHeight, 360); }},
      {"pix_fmt", "yuv422p", [](const TOptionState& s) { EXPECT_EQ(s.framePixFmt, AV_PIX_FMT_YUV422P); }},
      {"sample_fmt", "fltp", [](const TOptionState& s) { EXPECT_EQ(s.audioSampleFmt, AV_SAMPLE_FMT_FLTP); }},
      {"qscale", "3.5", [](const TOptionState& s) { EXPECT_DOUBLE_EQ(s.videoQScale, 3.5); }},
      {"t", "00:01:02.5",
       [](const TOptionState& s) {
         // 00:01:02.5 is 62.5 seconds, stored in microseconds as 62,500,000; t sets both the
         // recording time and the total duration.
         EXPECT_EQ(s.recordingTime, 62500000);
         EXPECT_EQ(s.totalDuration, 62500000);
       }},
      {"ss", "1.5", [](const TOptionState& s) { EXPECT_EQ(s.startTime, 1500000); }},
      {"itsoffset", "-2", [](const TOptionState& s) { EXPECT_EQ(s.inputTsOffset, -2000000); }},
      {"timestamp", "2020-01-02 03:04:05.6Z",
       [](const TOptionState& s) { EXPECT_EQ(s.recordingTimestamp, 1577934246); }},
      {"fs", "5000000000", [](const TOptionState& s) { EXPECT_EQ(s.limitFileSize, 5000000000LL); }},
      {"metadata", "title=A=B",
       [](const TOptionState& s) {
         // The value splits at its first '=' only, so "title=A=B" keeps "A=B"; ASSERT stops before
         // [0] is read from an empty list.
         ASSERT_EQ(s.metadata.size(), 1u);
         EXPECT_EQ(s.metadata[0].first, "title");
         EXPECT_EQ(s.metadata[0].second, "A=B");
       }},
      {"itsscale", "3:1.5", [](const TOptionState& s) { EXPECT_DOUBLE_EQ(s.inputTsScale[3], 1.5); }},
      {"itsscale", "19:2", [](const TOptionState& s) { EXPECT_DOUBLE_EQ(s.inputTsScale[19], 2); }},
      {"streamid", "2:301",
       [](const TOptionState& s) {
         // Only the named index is filled; every other entry stays an empty optional.
         EXPECT_EQ(s.streamIds[2], 301);
         EXPECT_FALSE(s.streamIds[0].has_value());
       }},
      {"map", "0.1",
       [](const TOptionState& s) {
         // A '.' works as the file/stream separator, and with no sync part after a comma the last
         // two fields repeat the file and stream, giving {0, 1, 0, 1}.
         EXPECT_EQ(s.streamMaps.at(0), (TStreamMap{0, 1, 0, 1}));
       }},
      {"map", "0:1,1:0",
       [](const TOptionState& s) {
         // The part after the comma fills the sync file and stream: "0:1,1:0" gives {0, 1, 1, 0}.
         EXPECT_EQ(s.streamMaps.at(0), (TStreamMap{0, 1, 1, 0}));
       }},
      {"map_meta_data", "1:0",
       [](const TOptionState& s) {
         EXPECT_EQ(s.metaDataMaps.at(0), (TMetaDataMap{1, 0}));
       }},
      {"vtag", "DX50", [](const TOptionState& s) { EXPECT_EQ(s.videoCodecTag, MKTAG('D', 'X', '5', '0')); }},
      {"vcodec", "copy",
       [](const TOptionState& s) {
         // copy turns on stream copy and leaves no codec name behind.
         EXPECT_TRUE(s.videoStreamCopy);
         EXPECT_EQ(s.videoCodecName, "");
       }},
      {"acodec", "mp2", [](const TOptionState& s) { EXPECT_EQ(s.audioCodecName, "mp2"); }},
      {"ar", "0", [](const TOptionState& s) { EXPECT_EQ(s.audioSampleRate, 44100); }},
      {"ar", "48000", [](const TOptionState& s) { EXPECT_EQ(s.audioSampleRate, 48000); }},
      {"ac", "-1", [](const TOptionState& s) { EXPECT_EQ(s.audioChannels, 2); }},
      {"vol", "512", [](const TOptionState& s) { EXPECT_EQ(s.audioVolume, 512); }},
      {"pass", "2", [](const TOptionState& s) { EXPECT_EQ(s.passNumber, 2); }},
      {"muxdelay", "0.25", [](const TOptionState& s) { EXPECT_DOUBLE_EQ(s.muxMaxDelay, 0.25); }},
      {"intra_matrix", Repeat("16", 64),
       [](const TOptionState& s) {
         // Repeat builds exactly 64 values, so the last index, 63, must hold 16.
         ASSERT_TRUE(s.intraMatrix.has_value());
         EXPECT_EQ((*s.intraMatrix)[63], 16);
       }},
      {"vbsf", "h264_mp4toannexb",
       [](const TOptionState& s) {
         // A name without '=' gets an empty argument string.
         EXPECT_EQ(s.videoBitstreamFilters, (std::vector<TBitstreamFilterSpec>{{"h264_mp4toannexb", ""}}));
       }},
      {"absf", "noise=100",
       [](const TOptionState& s) {
         // Text after the first '=' becomes the filter's argument string, while an empty name
         // before '=' adds no filter.
         EXPECT_EQ(s.audioBitstreamFilters, (std::vector<TBitstreamFilterSpec>{{"noise", "100"}}));
       }},
      {"absf", "=noise", [](const TOptionState& s) { EXPECT_TRUE(s.audioBitstreamFilters.empty()); }},
      {"vstats", "",
       [](const TOptionState& s) {
         // An empty vstats value still yields a file name: a directory path, then vstats_, six
         // digits and .log; the name is printed when the match fails.
         EXPECT_TRUE(std::regex_match(s.vstatsFileName, std::regex("/.+/vstats_[0-9]{6}\\.log")))
             << s.vstatsFileName;
       }},
  };
  // Each row gets its own task so no option carries into the next check.
  for (const TStateCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    TTestTask task;
    task.OpenPalInput();
    // A throw ends the test here, before the check reads a half-set state.
    ASSERT_NO_THROW(task.SetOption(c.name, c.value));
    c.check(task.State());
  }
}

// Each invalid value must raise an FFmpegException whose message equals the expected text; ErrorOf
// returns "" when nothing is thrown, so an accepted value also fails the comparison.
TEST_F(DispatcherTest, InvalidValuesRaiseTheirMessages) {
  // 64 coefficients make a full matrix; one more value makes 65 and fails at index 64.
  const std::string sixtyFour = Repeat("8", 64);
  struct TErrorCase {
    const char* name;
    std::string value;
    std::string message;
  };
  // Bounds read from the rows: aspect must be positive with a nonzero denominator, croptop 576 and
  // cropleft 720 remove the whole 720x576 frame, stream indices run 0 to 19, tags need exactly 4
  // characters, qscale must lie in (0, 255], and vframes and ar take whole numbers only. The
  // matrix rows report where parsing stopped: 2 for a three-value list, 5 for a zero, 0 for 256.
  const TErrorCase errors[] = {
      {"threads", "4", "TODO: option - threads"},
      {"aspect", "4:0", "Incorrect aspect ratio specification."},
      {"aspect", "0", "Incorrect aspect ratio specification."},
      {"aspect", "-4:3", "Incorrect aspect ratio specification."},
      {"croptop", "576",
       "Vertical crop dimensions are outside the range of the original image.\nRemember to crop first and "
       "scale "
       "second."},
      {"cropleft", "720",
       "Horizontal crop dimensions are outside the range of the original image.\nRemember to crop first and "
       "scale "
       "second."},
      {"metadata", "title", "Missing ="},
      {"itsscale", "20:2", "stream index over MAX_STREAMS(20)"},
      {"itsscale", "-1:2", "stream index over MAX_STREAMS(20)"},
      {"itsscale", "2", "Invalid value \"2\" for option \"itsscale\", required syntax is \"index:scale\""},
      {"itsscale", "2:x", "Invalid value \"2:x\" for option \"itsscale\""},
      {"streamid", "5", "Invalid value \"5\" for option \"streamid\", required syntax is \"index:value\""},
      {"streamid", "5:", "Invalid value \"5:\" for option \"streamid\", required syntax is \"index:value\""},
      {"streamid", "20:1", "stream index over MAX_STREAMS(20)"},
      {"streamid", "-1:1", "stream index over MAX_STREAMS(20)"},
      {"vtag", "DX5", "video tag parameter must be 4 chars"},
      {"atag", "", "audio tag parameter must be 4 chars"},
      {"stag", "abcde", "subtitle tag parameter must be 4 chars"},
      {"intra_matrix", "8,8,8", "Syntax error in matrix \"8,8,8\" at coeff 2"},
      {"inter_matrix", sixtyFour + ",8", "Syntax error in matrix \"" + sixtyFour + ",8\" at coeff 64"},
      {"inter_matrix", "8,8,8,8,8,0," + Repeat("8", 58),
       "Syntax error in matrix \"8,8,8,8,8,0," + Repeat("8", 58) + "\" at coeff 5"},
      {"intra_matrix", "256," + Repeat("8", 63),
       "Syntax error in matrix \"256," + Repeat("8", 63) + "\" at coeff 0"},
      {"r", "fast", "Incorrect frame rate"},
      {"s", "12", "Incorrect frame size"},
      {"pix_fmt", "nosuch", "Unknown pixel format requested: nosuch"},
      {"qscale", "0", "qscale must be > 0.0 and <= 255"},
      {"qscale", "255.5", "qscale must be > 0.0 and <= 255"},
      {"pass", "3", "pass number can be only 1 or 2"},
      {"padtop", "10", "Please use vfilters=pad"},
      {"t", "soon", "Invalid duration specification for t: soon"},
      {"timestamp", "someday", "Invalid date specification for timestamp: someday"},
      {"newvideo", "", "At least one output file must be specified"},
      {"vbsf", "nosuch", "Unknown bitstream filter nosuch"},
      {"vbsf", "nosuch=1", "Unknown bitstream filter nosuch=1"},
      {"vhook", "/nonexistent/hook.so 1", "Failed to add video hook function: /nonexistent/hook.so 1"},
      {"vframes", "ten", "Invalid value \"ten\" for option \"vframes\""},
      {"ar", "44.1", "Invalid value \"44.1\" for option \"ar\""},
      {"map", "x", "Invalid value \"x\" for option \"map\""},
      {"target", "pal-foo", "Unknown target type"},
      {"loglevel", "loud", "Invalid loglevel \"loud\""},
  };
  for (const TErrorCase& c : errors) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    TTestTask task;
    task.OpenPalInput();
    EXPECT_EQ(ErrorOf([&] { task.SetOption(c.name, c.value); }), c.message);
  }
}

// Options that only report something must log their line exactly once at the given level.
TEST_F(DispatcherTest, InformationalOptionsOnlyLog) {
  const struct {
    const char* name;
    TLogLevel level;
    const char* line;
  } cases[] = {
      {"L", llInfo, "Do nothing: option - L"},
      {"benchmark", llInfo, "Do nothing: option - benchmark"},
      {"timelimit", llWarning, "Warning: -timelimit not implemented on Windows"},
      {"f", llInfo, "pgmyuv format is deprecated, use image2"},
      {"croptop", llWarning, "CropTop is deprecated in favor of the crop avfilter"},
      {"cropbottom", llWarning, "CropBottom is deprecated in favor of the crop avfilter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per row so each count sees only that row's lines.
    ClearLog();
    TTestTask task;
    task.OpenPalInput();
    // f needs "pgmyuv" to trigger its notice; every other option gets "10".
    task.SetOption(c.name, std::string(c.name) == "f" ? "pgmyuv" : "10");
    EXPECT_EQ(Logged(c.line, c.level).size(), 1u);
  }
}

// b and vb write the video template's "b", ab the audio template's "b"; a value under 1000 is
// stored as given but logs one units warning, and "128k" shows the k suffix multiplying by 1000.
TEST_F(DispatcherTest, BitRateBelow1000WarnsAboutUnits) {
  const struct {
    const char* name;
    const char* value;
    TOptionContext context;
    int64_t bitRate;
    bool warns;
  } cases[] = {
      {"b", "500", ocVideo, 500, true},       {"b", "500000", ocVideo, 500000, false},
      {"vb", "64000", ocVideo, 64000, false}, {"ab", "500", ocAudio, 500, true},
      {"ab", "128k", ocAudio, 128000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    ClearLog();
    TTestTask task;
    task.SetOption(c.name, c.value);
    int64_t bitRate = 0;
    // Reads the stored integer back from the template of the option's context.
    ff::av_opt_get_int(task.Generic().Template(c.context), "b", 0, &bitRate);
    EXPECT_EQ(bitRate, c.bitRate);
    EXPECT_EQ(
        Logged("WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s",
               llWarning)
            .size(),
        c.warns ? 1u : 0u);
  }
}

// Without an output file the new* options throw, so one is declared first; the streams are
// recorded in the order asked.
TEST_F(DispatcherTest, NewStreamsGoToTheLastOutput) {
  TTestTask task;
  task.outputFiles = 1;
  task.SetOption("newaudio", "");
  task.SetOption("newsubtitle", "");
  task.SetOption("newvideo", "");
  EXPECT_EQ(task.newStreams,
            (std::vector<AVMediaType>{AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE, AVMEDIA_TYPE_VIDEO}));
}

TEST_F(DispatcherTest, ListsOfFormatsAreLogged) {
  TTestTask task;
  // "list" logs the known names at info level instead of choosing one, so framePixFmt stays -1.
  task.SetOption("pix_fmt", "list");
  task.SetOption("sample_fmt", "list");
  EXPECT_EQ(task.State().framePixFmt, -1);
  EXPECT_FALSE(Logged("yuv420p", llInfo).empty());
  EXPECT_FALSE(Logged("s16", llInfo).empty());
}

TEST_F(DispatcherTest, LogLevelReachesTheLogger) {
  TTestTask task;
  task.SetOption("loglevel", "debug");
  EXPECT_EQ(FFLogger()->LogLevel(), llDebug);
  // A number is accepted as well as a level name; 24 lands on llWarning.
  task.SetOption("loglevel", "24");
  EXPECT_EQ(FFLogger()->LogLevel(), llWarning);
}

TEST_F(DispatcherTest, VideoHookJoinsTheChain) {
  TTestTask task;
  EXPECT_FALSE(task.UseVideoHooks());
  // The hook path plus its argument adds exactly one entry and turns hook use on.
  task.SetOption("vhook", std::string(QV_TEST_HOOK) + " 5");
  EXPECT_TRUE(task.UseVideoHooks());
  EXPECT_EQ(task.HookChain().Size(), 1u);
}

// A value containing '|' splits only at bars, so spaces stay inside words; otherwise it splits at
// spaces. Runs of separators and leading or trailing ones give no empty words.
TEST(HookArguments, SplitAtSpacesOrBars) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"hook.so -f  10", {"hook.so", "-f", "10"}},
      {"/my hooks/x.so|-t|Hello world", {"/my hooks/x.so", "-t", "Hello world"}},
      {"|a||b|", {"a", "b"}},
      {"", {}},
  };
  for (const auto& [value, words] : cases) EXPECT_EQ(SplitHookArguments(value), words) << value;
  // 300 words come back as 254, so the split stops at that many words.
  EXPECT_EQ(SplitHookArguments(Repeat("w", 300, " ")).size(), 254u);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// Each vbsf appends to the list, so null then noise=100 make a two-filter chain. An unknown key in
// the arguments is refused when set, with a message that starts with the filter spec;
// rfind(prefix, 0) == 0 tests for that prefix.
TEST_F(DispatcherTest, BitstreamFilterChainsOpenForTheirStream) {
  TTestTask task;
  task.SetOption("vbsf", "null");
  task.SetOption("vbsf", "noise=100");
  EXPECT_EQ(ErrorOf([&] {
              task.SetOption("vbsf", "noise=nosuchkey=1");
            }).rfind("Bitstream filter noise=nosuchkey=1: ", 0),
            0u);

  CodecParametersPtr parameters(ff::avcodec_parameters_alloc());
  parameters->codec_type = AVMEDIA_TYPE_VIDEO;
  parameters->codec_id = AV_CODEC_ID_MPEG4;
  // Opening passes the stream's parameters and a 1/25 time base into the chain: the second filter
  // sees MPEG-4 input, and its amount option holds the 100 from the spec.
  const std::vector<BsfPtr> chain =
      OpenBitstreamFilters(task.State().videoBitstreamFilters, parameters.get(), {1, 25});
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1]->par_in->codec_id, AV_CODEC_ID_MPEG4);
  EXPECT_EQ(Get(chain[1]->priv_data, "amount"), "100");

  // A filter that does not take this codec fails when the chain is opened.
  const std::vector<TBitstreamFilterSpec> wrong{{"h264_mp4toannexb", ""}};
  EXPECT_EQ(ErrorOf([&] {
              OpenBitstreamFilters(wrong, parameters.get(), {1, 25});
            }).rfind("Bitstream filter h264_mp4toannexb: ", 0),
            0u);
}

}  // namespace
}  // namespace qv::test
