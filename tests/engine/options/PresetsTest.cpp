/*
 * Checks the built-in encoder presets and how a preset is found by name, codec prefix or file
 * path. Each test builds a TTestTask, sets the video codec, applies a preset under the kind "vpre"
 * or "fpre", and then inspects the option templates, the preset text, or a real libx264 encoder.
 * OpenX264 and X264Settings are used in that order. The first opens the encoder from the task's
 * video options and reports the entries it left over. The second encodes one gray frame and pulls
 * libx264's settings text out of the packets.
 */
#include <fstream>
#include <map>

#include "OptionTestSupport.h"
#include "engine/options/BuiltinPresets.h"
#include "support/TempDir.h"

namespace qv::test {
namespace {

using PresetsTest = OptionTest;

// Only options flagged as both video and encoding parameters pass into the dictionary that
// GenericOptionsDictionary builds.
constexpr int kVideoEncode = AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM;

// A libx264 encoder for a small picture with the task's video options,
// opened as the transcoder opens it. Leftover entries of the dictionary
// (options the encoder did not take) are returned in `unused`.
CodecContextPtr OpenX264(const TTaskOptions& task, int& result, std::vector<std::string>& unused) {
  const AVCodec* codec = ff::avcodec_find_encoder_by_name("libx264");
  CodecContextPtr context(ff::avcodec_alloc_context3(codec));
  context->width = 64;
  context->height = 48;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = {1, 25};
  context->framerate = {25, 1};
  context->thread_count = 1;
  // Passing the encoder's private class lets libx264's own options, as well as the generic ones,
  // enter the dictionary.
  DictPtr options = task.GenericOptionsDictionary(ocVideo, kVideoEncode, codec->priv_class);
  {
    TCodecLock lock;
    // avcodec_open2 removes the entries it accepts and leaves the rest in the dictionary, which
    // the loop below collects as unused.
    result = ff::avcodec_open2(context.get(), codec, InOut(options));
  }
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every key, so passing the previous entry back
  // walks the whole dictionary in order.
  const AVDictionaryEntry* e = nullptr;
  while ((e = ff::av_dict_get(options.get(), "", e, AV_DICT_IGNORE_SUFFIX))) unused.push_back(e->key);
  // The context is returned even when the open failed, so callers must check result before using
  // it.
  return context;
}

// The settings text libx264 writes into its first packet ("cabac=1 ref=3 ...").
std::string X264Settings(AVCodecContext* context) {
  FramePtr frame(ff::av_frame_alloc());
  frame->format = context->pix_fmt;
  frame->width = context->width;
  frame->height = context->height;
  EXPECT_GE(ff::av_frame_get_buffer(frame.get(), 0), 0);
  // Every byte of each plane is set to mid-gray, including padding to linesize. The two chroma
  // planes of 4:2:0 have half the rows: 48 luma rows and 24 rows per chroma plane.
  for (int plane = 0; plane < 3; ++plane)
    std::memset(frame->data[plane], 128,
                frame->linesize[plane] * (plane ? context->height / 2 : context->height));
  frame->pts = 0;
  std::string data;
  PacketPtr packet(ff::av_packet_alloc());
  EXPECT_GE(ff::avcodec_send_frame(context, frame.get()), 0);
  // A null frame flushes the encoder, so every delayed packet comes out and the receive loop ends
  // at end of stream instead of waiting for more input.
  EXPECT_GE(ff::avcodec_send_frame(context, nullptr), 0);
  while (ff::avcodec_receive_packet(context, packet.get()) >= 0) {
    data.append(reinterpret_cast<const char*>(packet->data), packet->size);
    ff::av_packet_unref(packet.get());
  }
  // Without the marker, an empty string is returned and every word search by the caller fails.
  const size_t begin = data.find("options: ");
  if (begin == std::string::npos) return {};
  // The text runs up to its terminating NUL, or to the end of the data if there is none. The
  // appended space puts a space after the last word too, so callers can match " word " for every
  // word.
  return data.substr(begin, data.find('\0', begin) - begin) + " ";
}

TEST_F(PresetsTest, EveryBuiltInPresetOpensLibx264) {
  const std::vector<std::string> names = BuiltinPresetNames();
  // The count pins the size of the built-in table, so adding or removing a preset must change it.
  ASSERT_EQ(names.size(), 40u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TTestTask task;
    task.SetOption("vcodec", "libx264");
    // An ASSERT inside the loop ends the whole test, not just this preset's pass.
    ASSERT_NO_THROW(task.ApplyPreset("vpre", name));
    int result = 0;
    std::vector<std::string> unused;
    OpenX264(task, result, unused);
    EXPECT_GE(result, 0);
    // gtest evaluates the streamed message only on failure, when unused has at least one entry, so
    // front() is read only then.
    EXPECT_TRUE(unused.empty()) << unused.front();
  }
}

// Each case names a preset, the values libx264's private options read back after the open, and
// words that must appear in its settings text. For example, libx264-ipod640 must give coder 0 and
// "cabac=0".
TEST_F(PresetsTest, TranslatedValuesReachTheEncoder) {
  const struct {
    const char* preset;
    std::map<std::string, std::string> privateOptions;
    std::vector<std::string> settings;  // words of libx264's own settings text
  } cases[] = {
      {"libx264-ipod640",
       {{"8x8dct", "false"}, {"weightb", "false"}, {"weightp", "0"}, {"coder", "0"}},
       {"cabac=0", "ref=1", "8x8dct=0", "weightp=0", "bframes=0"}},
      {"libx264-ipod",
       {{"direct-pred", "1"}, {"coder", "0"}, {"partitions", "i4x4,i8x8,p8x8"}, {"me_method", "2"}},
       {"cabac=0", "me=umh", "subme=7", "direct=1", "trellis=2", "deblock=1:0:0", "me_range=16",
        "analyse=0x3:0x13"}},
      {"libx264-ultrafast",
       {{"deblock", "false"}, {"b-pyramid", "0"}, {"mbtree", "false"}, {"mixed-refs", "false"}},
       {"deblock=0:0:0", "mbtree=0", "8x8dct=0", "mixed_ref=0", "me=dia", "subme=0", "analyse=0x1:0"}},
      {"libx264-lossless_fast", {{"qp", "0"}, {"partitions", "i4x4,p8x8"}}, {"qp=0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    TTestTask task;
    task.SetOption("vcodec", "libx264");
    task.ApplyPreset("vpre", c.preset);
    int result = 0;
    std::vector<std::string> unused;
    CodecContextPtr context = OpenX264(task, result, unused);
    ASSERT_GE(result, 0);
    // Get reads the private option back as text, so boolean options compare as "true" or "false".
    for (const auto& [name, value] : c.privateOptions)
      EXPECT_EQ(Get(context->priv_data, name.c_str()), value) << name;
    const std::string settings = X264Settings(context.get());
    for (const std::string& word : c.settings)
      EXPECT_NE(settings.find(" " + word + " "), std::string::npos) << word << " in " << settings;
  }
}

TEST_F(PresetsTest, LookupByNameCodecAndFile) {
  TempDir dir;
  // Binary mode keeps the "\r\n" bytes as written. The full path is returned because error
  // messages begin with it.
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  // One file covers leading blanks, CRLF endings, an empty line, an upper-case key, and spaces
  // around '='. It must give subq 5, refs 3 and the libx264 codec.
  const std::string good = write("good.preset", "  subq=5\r\n\r\nVCODEC=libx264\n  refs = 3 \n");
  // The first line is valid, but the error quotes only the line without '='.
  const std::string noEquals = write("noequals.preset", "refs=2\nsubq\n");
  const std::string noKey = write("nokey.preset", "=5\n");
  const std::string unknown = write("unknown.preset", "nosuchoption=1\n");
  const std::string badValue = write("badvalue.preset", "refs=many\n");

  struct TCase {
    const char* codec;
    const char* kind;
    std::string value;
    std::string error;
    int subq;  // expected video "subq" when no error
  };
  // The cases show that "fast" is found with the libx264 codec, that a full name matches
  // regardless of case with no codec set, and that "fpre" does not search the built-in names. A
  // directory path counts as not found. The last field is a placeholder when an error is expected.
  const TCase cases[] = {
      {"libx264", "vpre", "fast", "", 6},
      {"", "vpre", "LIBX264-Fast", "", 6},
      {"mpeg4", "vpre", "libx264-hq", "", 8},  // libx264's own keys are skipped for mpeg4
      {"libx264", "vpre", "nosuch", "Preset \"nosuch\" not found", 0},
      {"libx264", "fpre", "libx264-fast", "Preset \"libx264-fast\" not found", 0},
      {"libx264", "vpre", dir.path().string(), "Preset \"" + dir.path().string() + "\" not found", 0},
      {"", "fpre", good, "", 5},
      {"", "vpre", noEquals, noEquals + ": Invalid syntax: \"subq\"", 0},
      {"", "vpre", noKey, noKey + ": Invalid syntax: \"=5\"", 0},
      {"", "vpre", unknown,
       unknown + ": Invalid option or argument: \"nosuchoption=1\", parsed as \"nosuchoption\" = \"1\"", 0},
      {"", "vpre", badValue,
       badValue + ": Invalid option or argument: \"refs=many\", parsed as \"refs\" = \"many\"", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.value);
    TTestTask task;
    // An empty codec leaves vcodec unset, so a bare name such as "fast" has no prefix to complete
    // it.
    if (*c.codec) task.SetOption("vcodec", c.codec);
    // ErrorOf yields an empty string when nothing is thrown, which matches the cases that expect
    // success.
    EXPECT_EQ(ErrorOf([&] { task.ApplyPreset(c.kind, c.value); }), c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(Get(task.Generic().Template(ocVideo), "subq"), std::to_string(c.subq));
  }

  // A fresh task shows that the file's VCODEC line sets the video codec name in the state, and
  // that the spaced "refs = 3" line is read.
  TTestTask task;
  task.ApplyPreset("fpre", good);
  EXPECT_EQ(task.State().videoCodecName, "libx264");
  EXPECT_EQ(Get(task.Generic().Template(ocVideo), "refs"), "3");
  // Nothing is asserted. The test fails only if this call throws.
  task.ApplyPreset("vpre", "");  // nothing happens for an empty value
}

// The whole libx264-fast text is compared, so both the values and the line order are fixed.
TEST_F(PresetsTest, TableHoldsEveryKeyInOrder) {
  // The tuning presets share one key order; a key left out keeps its place.
  const std::string* fast = FindBuiltinPreset("libx264-fast");
  ASSERT_TRUE(fast);
  EXPECT_EQ(
      *fast,
      "coder=1\nflags=+loop\ncmp=+chroma\npartitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=hex\n"
      "subq=6\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=1\n"
      "qcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=2\ndirectpred=1\ntrellis=1\n"
      "flags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\nwpredp=2\n");
  const std::string* lossless = FindBuiltinPreset("libx264-lossless_ultrafast");
  ASSERT_TRUE(lossless);
  // The lossless preset leaves out bf and wpredp. The check below shows that cqp comes right after
  // flags2, keeping the shared order.
  EXPECT_EQ(lossless->find("bf="), std::string::npos);
  EXPECT_EQ(lossless->find("wpredp="), std::string::npos);
  EXPECT_NE(lossless->find("flags2=+fastpskip\ncqp=0\n"), std::string::npos);
  // A key listed twice is applied twice.
  const std::string* psp = FindBuiltinPreset("libx264-psp");
  ASSERT_TRUE(psp);
  // Different first and last positions mean the line occurs at least twice.
  EXPECT_NE(psp->find("sc_threshold=40\n"), psp->rfind("sc_threshold=40\n"));
  EXPECT_EQ(*FindBuiltinPreset("libx264-mp4"), *psp);
  // The leading newline anchors the match to a line start, so only the key "b" counts, not keys
  // ending in "b".
  EXPECT_EQ(FindBuiltinPreset("libx264-ps3")->find("\nb="), std::string::npos);
  EXPECT_NE(FindBuiltinPreset("libx264-ps3")->find("maxrate=3500000"), std::string::npos);
  // A bare codec name is not a preset and gives null.
  EXPECT_FALSE(FindBuiltinPreset("libx264"));
}

}  // namespace
}  // namespace qv::test
