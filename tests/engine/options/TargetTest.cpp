/*
 * Checks how the "target" option fills in the format, codecs, frame size and rate, the audio rate
 * and channels, the aspect ratio and the bitrates, and how the norm is chosen when none is given.
 * Each case prepares a TTestTask, applies a target through SetOption or ApplyTarget, and compares
 * TOptionState fields, option templates and log lines. ClearLog has to run before the action whose
 * log lines are counted. The last test writes a short DVD stream using the muxer options that the
 * target produced. It then reads the pack size and mux rate back from the file's bytes.
 */
#include <fstream>
#include <functional>
#include <iterator>

#include "OptionTestSupport.h"
#include "support/TempDir.h"

namespace qv::test {
namespace {

using TargetTest = OptionTest;

// Empty codec names mean the target sets no codec, and an aspect of 0 means it sets none. gop is
// text because it is compared with the "g" entry of the video template.
struct TExpected {
  std::string format, vcodec, acodec;
  int width, height;
  AVRational rate;
  const char* gop;
  int sampleRate, channels;
  double aspect;
};

// before runs ahead of the target, so a case can set a value first. The outcomes show that ac=1
// still ends at 2 channels for film-svcd, ac=6 stays 6 for pal-svcd, and aspect 1.5 stays 1.5 with
// no "Assuming" line. more holds checks for a single target.
TEST_F(TargetTest, TargetColumnsAreApplied) {
  const struct {
    std::string value;
    std::function<void(TTestTask&)> before;
    TExpected expected;
    std::function<void(TTestTask&)> more;
  } cases[] = {
      {"pal-dvd",
       nullptr,
       {"dvd", "mpeg2video", "ac3", 720, 576, {25, 1}, "15", 48000, 2, 16.0 / 9},
       [](TTestTask& t) {
         EXPECT_EQ(Get(t.Generic().Template(ocVideo), "b"), "6000000");
         EXPECT_EQ(Get(t.Generic().Template(ocVideo), "maxrate"), "9000000");
         EXPECT_EQ(Get(t.Generic().Template(ocAudio), "b"), "448000");
         EXPECT_EQ(Get(t.Generic().Template(ocFormat), "packetsize"), "2048");
       }},
      {"ntsc-vcd",
       nullptr,
       {"vcd", "mpeg1video", "mp2", 352, 240, {30000, 1001}, "18", 44100, 2, 4.0 / 3},
       [](TTestTask& t) {
         EXPECT_EQ(Get(t.Generic().Template(ocVideo), "minrate"), "1150000");
         EXPECT_EQ(Get(t.Generic().Template(ocVideo), "bufsize"), "327680");
         // The vcd target also sets the mux preload, compared here as a double.
         EXPECT_DOUBLE_EQ(t.State().muxPreload, 0.44);
       }},
      {"film-svcd",
       [](TTestTask& t) { t.SetOption("ac", "1"); },
       {"svcd", "mpeg2video", "mp2", 480, 480, {24000, 1001}, "18", 44100, 2, 4.0 / 3},
       [](TTestTask& t) {
         const AVClass* mpeg2 = ff::avcodec_find_encoder_by_name("mpeg2video")->priv_class;
         // The film target writes into the private template of mpeg2video's own class, not into
         // the generic video template.
         EXPECT_EQ(Get(t.Generic().PrivateTemplate(mpeg2), "scan_offset"), "true");
       }},
      {"pal-svcd",
       [](TTestTask& t) { t.SetOption("ac", "6"); },
       {"svcd", "mpeg2video", "mp2", 480, 576, {25, 1}, "15", 44100, 6, 4.0 / 3},
       nullptr},
      {"pal-vcd",
       [](TTestTask& t) { t.SetOption("aspect", "1.5"); },
       {"vcd", "mpeg1video", "mp2", 352, 288, {25, 1}, "15", 44100, 2, 1.5},
       nullptr},
      {"pal-dv",
       nullptr,
       {"dv", "", "", 720, 576, {25, 1}, "12", 48000, 2, 0},
       [](TTestTask& t) { EXPECT_EQ(t.State().framePixFmt, AV_PIX_FMT_YUV420P); }},
      {"ntsc-dv",
       nullptr,
       {"dv", "", "", 720, 480, {30000, 1001}, "12", 48000, 2, 0},
       [](TTestTask& t) { EXPECT_EQ(t.State().framePixFmt, AV_PIX_FMT_YUV411P); }},
      {"pal-dv50",
       nullptr,
       {"dv", "", "", 720, 576, {25, 1}, "12", 48000, 2, 0},
       [](TTestTask& t) { EXPECT_EQ(t.State().framePixFmt, AV_PIX_FMT_YUV422P); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ClearLog();
    TTestTask task;
    // Each case starts with aspect 0 so that the target sees no aspect chosen.
    task.State().frameAspectRatio = 0;
    if (c.before) c.before(task);
    ASSERT_NO_THROW(task.SetOption("target", c.value));
    const TOptionState& s = task.State();
    const TExpected& e = c.expected;
    EXPECT_EQ(s.formatName, e.format);
    EXPECT_EQ(s.videoCodecName, e.vcodec);
    EXPECT_EQ(s.audioCodecName, e.acodec);
    EXPECT_EQ(s.frameWidth, e.width);
    EXPECT_EQ(s.frameHeight, e.height);
    EXPECT_EQ(av_cmp_q(s.frameRate, e.rate), 0);
    EXPECT_EQ(Get(task.Generic().Template(ocVideo), "g"), e.gop);  // 12: the library's default, untouched
    EXPECT_EQ(s.audioSampleRate, e.sampleRate);
    EXPECT_EQ(s.audioChannels, e.channels);
    EXPECT_DOUBLE_EQ(s.frameAspectRatio, e.aspect);
    // Exact double comparison holds because both sides compute the same expression. A value that
    // is neither 16:9 nor 4:3 gets no log check.
    const char* assumed = e.aspect == 16.0 / 9  ? "Assuming 16:9 for aspect ratio"
                          : e.aspect == 4.0 / 3 ? "Assuming 4:3 for aspect ratio"
                                                : nullptr;
    if (assumed) {
      // Exactly one line means the assumption is logged once per target.
      EXPECT_EQ(Logged(assumed, llInfo).size(), 1u);
    }
    if (c.more) c.more(task);
  }
}

// rate is the task's current frame rate, inputs are the input rates, and norm and fallback go to
// ApplyTarget. Traces: 15/1 with "auto" matches no norm, so the fallback decides, ntsc giving
// 30000/1001 and pal 25/1. The inputs 15/1 and 50/2 choose PAL through 50/2 = 25, and an input of
// 0/0 is passed over. 24000/1001 counts as NTSC. An empty norm with fallback "film" gives
// 24000/1001 but logs NTSC. An explicit norm logs nothing.
TEST_F(TargetTest, AutomaticNormFromTheFrameRates) {
  const struct {
    AVRational rate;
    std::vector<AVRational> inputs;
    const char* norm;
    const char* fallback;
    AVRational expected;
    const char* logged;
  } cases[] = {
      {{25, 1}, {}, "auto", "ntsc", {25, 1}, "Assuming PAL for target."},
      {{30000, 1001}, {}, "auto", "pal", {30000, 1001}, "Assuming NTSC for target."},
      {{24000, 1001}, {}, "auto", "pal", {30000, 1001}, "Assuming NTSC for target."},
      {{15, 1}, {}, "auto", "ntsc", {30000, 1001}, "Assuming NTSC for target."},
      {{15, 1}, {}, "auto", "pal", {25, 1}, "Assuming PAL for target."},
      {{15, 1}, {}, "", "film", {24000, 1001}, "Assuming NTSC for target."},
      {{15, 1}, {{15, 1}, {50, 2}}, "auto", "ntsc", {25, 1}, "Assuming PAL for target."},
      {{15, 1}, {{0, 0}, {2997, 100}}, "auto", "pal", {30000, 1001}, "Assuming NTSC for target."},
      {{15, 1}, {}, "pal", "ntsc", {25, 1}, nullptr},
      {{0, 0}, {}, "ntsc", "pal", {30000, 1001}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den) + " " + c.norm + " " +
                 c.fallback);
    ClearLog();
    TTestTask task;
    task.State().frameRate = c.rate;
    task.inputRates = c.inputs;
    task.ApplyTarget("vcd", c.norm, c.fallback);
    EXPECT_EQ(av_cmp_q(task.State().frameRate, c.expected), 0);
    // Every line ending in "for target." at verbose level is counted, so the norm choice is logged
    // once or not at all.
    EXPECT_EQ(Logged("for target.", llVerbose).size(), c.logged ? 1u : 0u);
    if (c.logged) {
      EXPECT_EQ(Logged(c.logged, llVerbose).size(), 1u);
    }
  }

  TTestTask quiet;
  quiet.State().frameRate = {25, 1};
  // Verbosity 0 must hide the norm message. The log is cleared after this option so that only the
  // target's lines remain.
  quiet.SetOption("v", "0");
  ClearLog();
  quiet.SetOption("target", "vcd");
  EXPECT_TRUE(Logged("for target.").empty());

  TTestTask noRate;
  // A fresh task has no usable frame rate, so a target without a norm cannot infer one.
  EXPECT_EQ(ErrorOf([&] { noRate.SetOption("target", "dvd"); }), "frame_rate is invalid.");
  // The target type is checked even when both norms are given explicitly.
  EXPECT_EQ(ErrorOf([&] { noRate.ApplyTarget("mp4", "pal", "pal"); }), "Unknown target type");
}

// Reads a whole file.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // The stream iterators copy raw bytes up to end of file. A file that cannot be opened yields an
  // empty string.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(TargetTest, DvdOutputCarriesMuxRateAndPacketSize) {
  TTestTask task;
  task.SetOption("target", "pal-dvd");
  TempDir dir;
  const std::string path = (dir / "out.vob").string();

  AVFormatContext* raw = nullptr;
  // The format name comes from the target, "dvd" for pal-dvd.
  ASSERT_GE(ff::avformat_alloc_output_context2(&raw, nullptr, task.State().formatName.c_str(), path.c_str()),
            0);
  OutputContextPtr output(raw);
  AVStream* stream = ff::avformat_new_stream(output.get(), nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  stream->codecpar->codec_id = AV_CODEC_ID_MPEG2VIDEO;
  stream->codecpar->width = 720;
  stream->codecpar->height = 576;
  stream->time_base = {1, 25};
  ASSERT_GE(ff::avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  // MuxerOptions turns the task's format options, such as packetsize 2048, into a dictionary for
  // this muxer.
  DictPtr options = task.MuxerOptions(output->oformat);
  ASSERT_GE(ff::avformat_write_header(output.get(), InOut(options)), 0);
  // avformat_write_header removes the entries the muxer accepts, so anything left was not taken.
  EXPECT_EQ(ff::av_dict_count(options.get()), 0) << "options the muxer did not take";

  PacketPtr packet(ff::av_packet_alloc());
  // The 5000 zero bytes after the four-byte start give each packet enough payload to fill packs.
  ASSERT_GE(ff::av_new_packet(packet.get(), 5000), 0);
  std::memset(packet->data, 0, packet->size);
  const uint8_t sequenceHeader[] = {0, 0, 1, 0xB3};
  std::memcpy(packet->data, sequenceHeader, sizeof sequenceHeader);
  packet->flags |= AV_PKT_FLAG_KEY;
  for (int i = 0; i < 3; ++i) {
    // avformat_write_header may replace the stream's time base, so frame i at 1/25 s is rescaled.
    // With 1/90000, frame 1 becomes 3600.
    packet->pts = packet->dts = ff::av_rescale_q(i, {1, 25}, stream->time_base);
    ASSERT_GE(ff::av_write_frame(output.get(), packet.get()), 0);
  }
  ASSERT_GE(ff::av_write_trailer(output.get()), 0);
  ASSERT_GE(ff::avio_closep(&output->pb), 0);

  const std::string data = ReadFile(path);
  ASSERT_FALSE(data.empty());
  // Every pack is padded to the 2048-byte packet size, so the file length is a whole number of
  // packs.
  EXPECT_EQ(data.size() % 2048, 0u) << "packs of the DVD packet size";
  const size_t pack = data.find(std::string("\0\0\1\xBA", 4));
  ASSERT_NE(pack, std::string::npos);
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[pack + i])); };
  // The 22-bit field is spread over three bytes after the pack marker: all of bytes 10 and 11 and
  // the top six bits of byte 12. 10080000 bits/s is 25200 units of 400 bits.
  const uint32_t muxRate = byte(10) << 14 | byte(11) << 6 | byte(12) >> 2;  // in units of 50 bytes/s
  EXPECT_EQ(muxRate * 400, 10080000u);
}

}  // namespace
}  // namespace qv::test
