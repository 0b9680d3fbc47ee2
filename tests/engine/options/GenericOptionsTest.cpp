/*
 * Checks how TTestTask::SetGenericOption sorts name=value pairs into per-context templates (video,
 * audio, subtitle, format, scaler) and how those settings are handed on later: copied into a codec
 * context, turned into a dictionary for a given encoder class, or into muxer options for a given
 * output format. Private encoder options are matched against the encoder chosen with vcodec, or
 * against every encoder while none is chosen, and older option names are translated into those the
 * chosen encoder accepts. Encoder lookup by old or new names and the need for loaded conversion
 * libraries are tested alongside.
 */
#include <map>

#include "OptionTestSupport.h"
#include "engine/transcode/CodecLookup.h"

namespace qv::test {
namespace {

using GenericOptionsTest = OptionTest;

// The private option class of the named encoder, passed to GenericOptionsDictionary to select that
// encoder's options.
const AVClass* EncoderClass(const char* name) {
  return ff::avcodec_find_encoder_by_name(name)->priv_class;
}

// Walks every entry: an empty key with AV_DICT_IGNORE_SUFFIX matches all keys, and passing the
// previous entry continues after it. The std::map sorts by key, so comparisons ignore insertion
// order.
std::map<std::string, std::string> Entries(const AVDictionary* dict) {
  std::map<std::string, std::string> entries;
  const AVDictionaryEntry* e = nullptr;
  while ((e = ff::av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) entries[e->key] = e->value;
  return entries;
}

// An option known to several contexts lands in each, as b does for video and audio. Names keep the
// order of setting, and spaces around name and value are trimmed, as " b " shows.
TEST_F(GenericOptionsTest, PublicOptionsLandWhereTheLibrariesKnowThem) {
  TTestTask task;
  EXPECT_TRUE(task.SetGenericOption("g", "15"));
  EXPECT_TRUE(task.SetGenericOption(" b ", " 500000 "));
  EXPECT_TRUE(task.SetGenericOption("cutoff", "15000"));
  EXPECT_TRUE(task.SetGenericOption("packetsize", "2048"));
  EXPECT_TRUE(task.SetGenericOption("sws_flags", "bilinear"));
  EXPECT_TRUE(task.SetGenericOption("vqcomp", "0.7"));  // the rest of the name, on the video template

  const TGenericOptions& g = task.Generic();
  EXPECT_EQ(g.Names(ocVideo), (std::vector<std::string>{"g", "b", "qcomp"}));
  EXPECT_EQ(g.Names(ocAudio), (std::vector<std::string>{"b", "cutoff"}));
  EXPECT_EQ(g.Names(ocSubtitle), std::vector<std::string>{});
  EXPECT_EQ(g.Names(ocFormat), std::vector<std::string>{"packetsize"});
  EXPECT_EQ(g.Names(ocScaler), std::vector<std::string>{"sws_flags"});
  // sws_flags also updates the state's scaler flags.
  EXPECT_EQ(task.State().swsFlags, SWS_BILINEAR);
  // qcomp is a floating-point option, so reading it back gives six decimals.
  EXPECT_EQ(Get(g.Template(ocVideo), "qcomp"), "0.700000");
}

// Unknown names, an empty value and an empty name fail quietly; only a known option with an
// unparsable value logs an error, once, and nothing that failed is recorded.
TEST_F(GenericOptionsTest, UnknownEmptyAndRefusedOptionsFail) {
  TTestTask task;
  EXPECT_FALSE(task.SetGenericOption("nosuchoption", "1"));
  EXPECT_FALSE(task.SetGenericOption("g", ""));
  EXPECT_FALSE(task.SetGenericOption("", "1"));
  EXPECT_TRUE(Logged("Invalid value").empty());
  EXPECT_FALSE(task.SetGenericOption("g", "many"));
  EXPECT_EQ(Logged("Invalid value \"many\" for option \"g\"", llError).size(), 1u);
  EXPECT_TRUE(task.Generic().Names(ocVideo).empty());
}

// CopyGenericOptions returns how many options it wrote, and GenericOptionsDictionary must hold the
// same set. Only options set on the source template whose flags match are taken, so decoding flags
// or the subtitle template yield none.
TEST_F(GenericOptionsTest, OnlyRecordedOptionsWithMatchingFlagsAreCopied) {
  TTestTask task;
  task.SetGenericOption("g", "15");
  task.SetGenericOption("b", "500000");
  task.SetGenericOption("cutoff", "15000");
  const struct {
    TOptionContext source;
    int flags;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {ocVideo, AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM, {{"b", "500000"}, {"g", "15"}}},
      {ocAudio, AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM, {{"b", "500000"}, {"cutoff", "15000"}}},
      {ocVideo, AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_DECODING_PARAM, {}},
      {ocSubtitle, AV_OPT_FLAG_SUBTITLE_PARAM | AV_OPT_FLAG_ENCODING_PARAM, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // Allocated without a codec, so only public options can be written.
    CodecContextPtr context(ff::avcodec_alloc_context3(nullptr));
    EXPECT_EQ(task.CopyGenericOptions(c.source, context.get(), c.flags), static_cast<int>(c.expected.size()));
    for (const auto& [name, value] : c.expected) EXPECT_EQ(Get(context.get(), name.c_str()), value) << name;
    EXPECT_EQ(Entries(task.GenericOptionsDictionary(c.source, c.flags).get()), c.expected);
  }
  // An option nobody set keeps the destination's own default.
  CodecContextPtr x264(ff::avcodec_alloc_context3(ff::avcodec_find_encoder_by_name("libx264")));
  // Read before the copy so the comparison below shows the copy left it alone.
  const std::string defaultQmin = Get(x264.get(), "qmin");
  task.CopyGenericOptions(ocVideo, x264.get(), AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
  EXPECT_EQ(Get(x264.get(), "qmin"), defaultQmin);
}

// Private options are checked against an encoder class: with vcodec set, a name unknown to that
// encoder is refused, and a known name with a bad value logs an error.
TEST_F(GenericOptionsTest, PrivateOptionsReachTheChosenEncoderOrMuxer) {
  const int videoEncode = AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM;
  {
    // Named encoder: only its class is asked.
    TTestTask task;
    task.SetOption("vcodec", "libx264");
    EXPECT_TRUE(task.SetGenericOption("preset", "slow"));
    EXPECT_EQ(Entries(task.GenericOptionsDictionary(ocVideo, videoEncode, EncoderClass("libx264")).get()),
              (std::map<std::string, std::string>{{"preset", "slow"}}));
    task.SetOption("vcodec", "mpeg4");
    EXPECT_FALSE(task.SetGenericOption("tune", "film"));  // not an mpeg4 option
    EXPECT_FALSE(task.SetGenericOption("mpeg_quant", "x"));
    EXPECT_EQ(Logged("Invalid value \"x\" for option \"mpeg_quant\"", llError).size(), 1u);
  }
  {
    // Before a codec is named, every encoder that knows the option keeps it.
    TTestTask task;
    EXPECT_TRUE(task.SetGenericOption("tune", "film"));
    EXPECT_TRUE(task.SetGenericOption("preset", "fast"));  // an option of many encoders
    EXPECT_EQ(Entries(task.GenericOptionsDictionary(ocVideo, videoEncode, EncoderClass("libx264")).get()),
              (std::map<std::string, std::string>{{"preset", "fast"}, {"tune", "film"}}));
    // preset and tune are known to libx264 but not to mpeg4, so mpeg4's dictionary stays empty.
    EXPECT_TRUE(
        Entries(task.GenericOptionsDictionary(ocVideo, videoEncode, EncoderClass("mpeg4")).get()).empty());
  }
  {
    // Muxer options: by the forced format, or any muxer before one is forced.
    TTestTask named, unnamed;
    named.SetOption("f", "dvd");
    EXPECT_TRUE(named.SetGenericOption("muxrate", "10080000"));
    EXPECT_TRUE(unnamed.SetGenericOption("muxrate", "10080000"));
    // Both tasks give the same dvd options, so forcing the format first changes nothing for dvd;
    // mp4 gets max_delay but neither muxrate nor preload.
    for (TTestTask* task : {&named, &unnamed})
      EXPECT_EQ(Entries(task->MuxerOptions(ff::av_guess_format("dvd", nullptr, nullptr)).get()),
                (std::map<std::string, std::string>{
                    {"max_delay", "700000"}, {"muxrate", "10080000"}, {"preload", "500000"}}));
    EXPECT_EQ(Entries(named.MuxerOptions(ff::av_guess_format("mp4", nullptr, nullptr)).get()),
              (std::map<std::string, std::string>{{"max_delay", "700000"}}));
  }
}

// Each row names an encoder, old-style options set in order, and the private options that must
// reach that encoder. Renamed options map one to one (directpred to direct-pred, cqp to qp, wpredp
// to weightp); flags and flags2 bits turn into booleans; partitions changes accumulate across
// settings, and removing all gives "none"; me_method turns into a number.
TEST_F(GenericOptionsTest, OldGenerationOptionsAreTranslated) {
  const int videoEncode = AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM;
  const struct {
    const char* codec;
    std::vector<std::pair<const char*, const char*>> options;
    std::map<std::string, std::string> privateOptions;
    const char* publicFlags;  // "flags" of the video template, or null
  } cases[] = {
      {"libx264", {{"directpred", "3"}}, {{"direct-pred", "3"}}, nullptr},
      {"libx264", {{"cqp", "0"}}, {{"qp", "0"}}, nullptr},
      {"libx264", {{"wpredp", "2"}}, {{"weightp", "2"}}, nullptr},
      {"libx264",
       {{"coder", "0"}, {"sc_threshold", "40"}},
       {{"coder", "0"}, {"sc_threshold", "40"}},
       nullptr},
      {"libx264", {{"flags2", "-wpred-dct8x8"}}, {{"weightb", "false"}, {"8x8dct", "false"}}, nullptr},
      {"libx264",
       {{"flags2", "+bpyramid+mixed_refs-fastpskip-mbtree"}},
       {{"b-pyramid", "2"}, {"mixed-refs", "true"}, {"fast-pskip", "false"}, {"mbtree", "false"}},
       nullptr},
      {"libx264", {{"flags", "-loop"}}, {{"deblock", "false"}}, "0x00000000"},
      {"libx264", {{"flags", "+loop+qpel"}}, {{"deblock", "true"}}, "0x00000810"},
      {"libx264",
       {{"partitions", "+parti4x4+partp8x8+partb8x8"}, {"partitions", "-partb8x8"}},
       {{"partitions", "i4x4,p8x8"}},
       nullptr},
      {"libx264", {{"partitions", "-parti8x8-parti4x4"}}, {{"partitions", "none"}}, nullptr},
      {"libx264", {{"partitions", "all"}}, {{"partitions", "all"}}, nullptr},
      {"libx264", {{"me_method", "umh"}}, {{"me_method", "2"}}, nullptr},
      {"mpeg4", {{"me_method", "x1"}}, {{"motion_est", "2"}}, nullptr},
      {"mpeg2video", {{"flags", "+scan_offset"}}, {{"scan_offset", "true"}}, nullptr},
      {"mpeg2video",
       {{"flags2", "+ivlc+non_linear_q"}},
       {{"intra_vlc", "true"}, {"non_linear_quant", "true"}},
       nullptr},
      // What the chosen encoder lacks is skipped: nothing arrives, nothing fails.
      {"mpeg4", {{"flags2", "-dct8x8"}, {"coder", "1"}, {"directpred", "1"}}, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + c.options[0].first + "=" + c.options[0].second);
    TTestTask task;
    task.SetOption("vcodec", c.codec);
    for (const auto& [name, value] : c.options) EXPECT_TRUE(task.SetGenericOption(name, value)) << name;
    auto entries = Entries(task.GenericOptionsDictionary(ocVideo, videoEncode, EncoderClass(c.codec)).get());
    // "flags" is the public flags entry, checked on the template through publicFlags instead.
    entries.erase("flags");
    EXPECT_EQ(entries, c.privateOptions);
    if (c.publicFlags) {
      EXPECT_EQ(Get(task.Generic().Template(ocVideo), "flags"), c.publicFlags);
    }
  }
}

// A translated option the encoder lacks is still accepted but logged at verbose level, with the
// source text in parentheses when a translation took place; an unknown flag or an unknown
// me_method value is refused.
TEST_F(GenericOptionsTest, SkippedAndRefusedOldOptionsAreReported) {
  TTestTask task;
  task.SetOption("vcodec", "mpeg4");
  EXPECT_TRUE(task.SetGenericOption("coder", "1"));
  EXPECT_EQ(Logged("Option coder=1 (from coder=1) is not supported here and is skipped", llVerbose).size(),
            1u);
  EXPECT_TRUE(task.SetGenericOption("deblockalpha", "1"));
  EXPECT_EQ(Logged("Option deblockalpha=1 is not supported here and is skipped", llVerbose).size(), 1u);
  EXPECT_FALSE(task.SetGenericOption("flags2", "+nosuchflag"));
  task.SetOption("vcodec", "libx264");
  EXPECT_FALSE(task.SetGenericOption("me_method", "epzs"));
  EXPECT_EQ(Logged("Invalid value \"epzs\" for option \"me_method\"", llError).size(), 1u);
}

TEST_F(GenericOptionsTest, DebugOptionRaisesTheLogLevel) {
  TTestTask task;
  // Setting debug also raises the logger to llDebug.
  task.SetGenericOption("debug", "pict");
  EXPECT_EQ(FFLogger()->LogLevel(), llDebug);
}

// FindEncoderByAnyName maps older or other names to an available encoder and reports the name it
// used in substitute, which stays empty when the name itself was found.
TEST_F(GenericOptionsTest, EncoderNamesOfEitherGeneration) {
  const std::pair<const char*, const char*> cases[] = {
      {"libx264", "libx264"},  {"libfaac", "aac"},    {"libflac", "flac"},
      {"vorbis", "libvorbis"}, {"wmv3", "wmv2"},      {"msmpeg4v1", "msmpeg4v2"},
      {"h264", "libx264"},     {"mp3", "libmp3lame"}, {"gsm", "libgsm"},
  };
  for (const auto& [name, encoder] : cases) {
    std::string substitute;
    const AVCodec* codec = FindEncoderByAnyName(name, &substitute);
    ASSERT_TRUE(codec) << name;
    EXPECT_STREQ(codec->name, encoder);
    EXPECT_EQ(substitute, std::string(name) == encoder ? "" : encoder);
  }
  EXPECT_FALSE(FindEncoderByAnyName("nosuchcodec"));
  // Decoder lookup of h264 gives the h264 decoder, whereas the encoder lookup gives libx264.
  EXPECT_STREQ(FindDecoderByAnyName("h264")->name, "h264");
}

// Constructing a task throws once the libraries are unloaded; SetUp loads them again for each
// test.
TEST_F(GenericOptionsTest, TasksNeedTheLibraries) {
  FFLoader().UnloadLibraries(ConversionLibrarySet);
  EXPECT_EQ(ErrorOf([] { TTestTask task; }), "The conversion libraries are not loaded.");
}

}  // namespace
}  // namespace qv::test
