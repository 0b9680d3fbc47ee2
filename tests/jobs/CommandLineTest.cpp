// The command line: arguments, the other commands, batches with bad files,
// same-named sources, engine options, progress output, quiet mode and Ctrl-C.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include "CliTestSupport.h"
#include "presets/FormatCatalog.h"
#include "settings/SettingsKeys.h"
#include "support/Fixtures.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

namespace fs = std::filesystem;
using qv::test::CountOf;
using qv::test::Fixture;
using qv::test::FixturePath;
using qv::test::RunCli;
using qv::test::TempDir;

std::string Clip() {
  return FixturePath(Fixture::MovMpeg4Pcm).string();
}

class CommandLine : public testing::Test {
 protected:
  void SetUp() override { qv::test::FreshSettings(); }
  std::string Out() const { return out_.path().string(); }
  TempDir out_{"qvcli"};
};

TEST(CommandLineArgs, UsageErrors) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "nothing to do"},
      {{"--convert"}, "needs at least one file"},
      {{"--convert", "a.mov", "--parallel", "0"}, "--parallel"},
      {{"--convert", "a.mov", "--trim", "5,2"}, "--trim"},
      {{"--convert", "a.mov", "--trim", "1:75,2"}, "--trim"},
      {{"--convert", "a.mov", "--crop", "1,2,3"}, "--crop"},
      {{"--convert", "a.mov", "--crop", "1,2,3,-4"}, "--crop"},
      {{"--convert", "a.mov", "--zoom", "wide"}, "--zoom"},
      {{"--convert", "a.mov", "--option", "novalue"}, "NAME=VALUE"},
      {{"--convert", "a.mov", "--format"}, "needs a value"},
      {{"--convert", "a.mov", "--format", "mp4"}, "format code"},
      {{"--convert", "a.mov", "--bogus"}, "unknown option"},
      {{"--list-formats", "extra"}, "unexpected argument"},
      {{"--info", "--convert", "a.mov"}, "cannot be combined"},
      {{"--quiet=1", "--convert", "a.mov"}, "takes no value"},
      {{"--convert", "a.mov", "--log"}, "--log needs a value"},
      {{"--convert", "a.mov", "--log="}, "--log needs a file"},
      {{"--convert", "a.mov", "--brightness", "513"},
       "--brightness needs a whole number from 0 to 512, not \"513\""},
      {{"--convert", "a.mov", "--contrast", "-101"}, "--contrast needs a whole number from -100 to 100"},
      {{"--convert", "a.mov", "--saturation", "x"}, "--saturation needs a whole number from 0 to 512"},
      {{"--convert", "a.mov", "--exposure", "-256"}, "--exposure needs a whole number from -255 to 512"},
      {{"--convert", "a.mov", "--text-watermark", "Hi,1"}, "--text-watermark needs TEXT,X,Y["},
      {{"--convert", "a.mov", "--text-watermark", "Hi,1,2,300"},
       "--text-watermark needs an opacity from 0 to 255, not \"300\""},
      {{"--convert", "a.mov", "--text-watermark", ",1,2"}, "--text-watermark needs a text"},
      {{"--convert", "a.mov", "--text-watermark", "Hi,a,2"}, "--text-watermark needs a position X"},
      {{"--convert", "a.mov", "--text-watermark", "Hi,1,2,9,5,4"},
       "an end second not before the start, not \"4\""},
      {{"--convert", "a.mov", "--text-watermark", "Hi,1,2,9,0,4,DejaVu Sans,0,red"}, "a font size"},
      {{"--convert", "a.mov", "--text-watermark", "Hi,1,2,9,0,4,DejaVu Sans,9,pink"}, "a colour"},
      {{"--convert", "a.mov", "--image-watermark", "a.bmp,1,2,9,0,4,DejaVu Sans,9,red"},
       "--image-watermark needs FILE,X,Y["},
  };
  for (const auto& [args, message] : cases) {
    const auto r = RunCli(args);
    EXPECT_EQ(r.rc, qv::cli::kExitUsage) << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(CommandLineArgs, WhichArgumentsBelongToTheCommandLine) {
  using qv::cli::IsCommandLineRequest;
  EXPECT_TRUE(IsCommandLineRequest({"x.mov", "--convert"}));
  EXPECT_TRUE(IsCommandLineRequest({"-h"}));
  EXPECT_TRUE(IsCommandLineRequest({"--list-formats"}));
  EXPECT_FALSE(IsCommandLineRequest({}));
  EXPECT_FALSE(IsCommandLineRequest({"--show", "about"}));
  EXPECT_FALSE(IsCommandLineRequest({"--", "--convert"}));
}

TEST_F(CommandLine, HelpVersionFormatsAndInfo) {
  auto r = RunCli({"--help", "--bogus"});
  EXPECT_EQ(r.rc, 0);
  for (const char* flag :
       {"--convert", "--format", "--out", "--parallel", "--trim", "--crop", "--zoom", "--option",
        "--input-option", "--quiet", "--list-formats", "--info", "--version", "--show"})
    EXPECT_NE(r.out.find(flag), std::string::npos) << flag;

  r = RunCli({"--version"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.out.find(qv::kApplicationTitle), std::string::npos);

  qv::test::FreshSettings().WriteInteger(qv::settings::kSection, qv::settings::kFormatCode, 205);
  r = RunCli({"--list-formats"});
  EXPECT_EQ(r.rc, 0);
  for (int code : FormatCodes()) EXPECT_NE(r.out.find(FormatCaption(code)), std::string::npos) << code;
  EXPECT_NE(r.out.find("*   205  OGG Vorbis Audio Codec (*.ogg)  [.ogg]"), std::string::npos) << r.out;

  r = RunCli({"--info", Clip(), (out_ / "missing.mov").string()});
  EXPECT_EQ(r.rc, qv::cli::kExitFailed);
  EXPECT_NE(r.out.find("Format Name: mov,mp4,m4a,3gp,3g2,mj2"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  EXPECT_NE(r.err.find("missing.mov"), std::string::npos);
}

// Bad files are reported and the others still convert; two sources with the
// same base name get two outputs.
TEST_F(CommandLine, BatchWithBadAndSameNamedFiles) {
  TempDir sources{"qvclisrc"};
  fs::create_directories(sources / "a");
  fs::create_directories(sources / "b");
  fs::copy_file(Clip(), sources / "a" / "clip.mov");
  fs::copy_file(Clip(), sources / "b" / "clip.mov");
  fs::copy_file(Clip(), sources / "clip.qt");
  const std::string missing = (sources / "gone.mov").string();
  const std::string notMedia = FixturePath(Fixture::NotMedia).string();

  const auto r = RunCli({"--convert", (sources / "a" / "clip.mov").string(), notMedia, missing,
                         (sources / "b" / "clip.mov").string(), (sources / "clip.qt").string(), "--out",
                         Out(), "--format", "0", "--option", "vframes=5"});
  EXPECT_EQ(r.rc, qv::cli::kExitFailed);
  EXPECT_NE(r.err.find(notMedia), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("3 of 5 files converted, 2 failed"), std::string::npos) << r.out;
  for (const char* name : {"clip_(new).mp4", "clip_(new_1).mp4", "clip_(new_2).mp4"}) {
    EXPECT_NE(r.out.find(out_ / name), std::string::npos) << name << '\n' << r.out;
    const auto facts = qv::test::DecodeMediaFully(out_ / name);
    const auto* video = facts.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr) << name;
    EXPECT_EQ(video->frames, 5) << name;  // the --option line reached the engine
    EXPECT_EQ(video->decodeErrors, 0);
  }
  // Plain progress lines on a pipe.
  EXPECT_GT(CountOf(r.err, "% ("), 0) << r.err;
  EXPECT_EQ(r.err.find("\x1b["), std::string::npos);
}

TEST_F(CommandLine, EngineRejectsAnOption) {
  const auto bad = RunCli({"--convert", Clip(), "--out", Out(), "--option", "vcodec=no-such-codec"});
  EXPECT_EQ(bad.rc, qv::cli::kExitFailed);
  EXPECT_NE(bad.err.find("no-such-codec"), std::string::npos) << bad.err;
  EXPECT_NE(bad.out.find("0 of 1 file converted, 1 failed"), std::string::npos) << bad.out;

  const auto badInput = RunCli({"--convert", Clip(), "--out", Out(), "--input-option", "itsscale=fast"});
  EXPECT_EQ(badInput.rc, qv::cli::kExitFailed);
  EXPECT_NE(badInput.err.find("fast"), std::string::npos) << badInput.err;
}

// The engine's option language reaches the output: stream copy and targets.
TEST_F(CommandLine, PowerUserOptions) {
  auto r = RunCli({"--convert", Clip(), "--out", Out(), "--format", "1", "--option", "vcodec=copy"});
  EXPECT_EQ(r.rc, 0) << r.err;
  auto facts = qv::test::DecodeMediaFully(out_ / "clip_(new).mp4");
  ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
  EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->codec, "mpeg4");  // the source's, copied
  EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->frames, 75);

  r = RunCli({"--convert", Clip(), "--out", Out(), "--option", "target=pal-dvd"});
  EXPECT_EQ(r.rc, 0) << r.err;
  facts = qv::test::DecodeMediaFully(out_ / "clip_(new_1).mp4");
  EXPECT_EQ(facts.demuxer, "mpeg");
  const auto* video = facts.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->codec, "mpeg2video");
  EXPECT_EQ(video->width, 720);
  EXPECT_EQ(video->height, 576);
  ASSERT_NE(facts.First(AVMEDIA_TYPE_AUDIO), nullptr);
  EXPECT_EQ(facts.First(AVMEDIA_TYPE_AUDIO)->codec, "ac3");
}

// Every zoom mode's options (sizes, crops and filter texts) are accepted by
// the engine and give the stored frame size (the letterbox and center rows
// go through the filter graph's pad and crop).
TEST_F(CommandLine, ZoomModesGiveTheFrameSize) {
  qv::test::FreshSettings().WriteString(FormatSection(102), "paraVideoSize", "320x240");
  const std::string wide = FixturePath(Fixture::FullHd).string();
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--zoom", "full"}, "full"},
      {{"--zoom", "lbox"}, "lbox"},
      {{"--zoom", "lbox", "--crop", "0,8,0,8"}, "lbox with crop"},
      {{"--zoom", "pan"}, "pan"},
      {{"--zoom", "pan", "--crop", "10,0,10,100"}, "pan with crop"},
      {{"--zoom", "center"}, "center"},
  };
  int n = 0;
  for (const auto& [extra, name] : cases) {
    std::vector<std::string> args = {"-q",        "--convert", wide,
                                     "--format",  "102",       "--option",
                                     "vframes=3", "--out",     (out_ / std::to_string(n++)).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = RunCli(args);
    EXPECT_EQ(r.rc, 0) << name << ": " << r.err;
    if (r.rc != 0) continue;
    const auto facts = qv::test::DecodeMediaFully(r.out.substr(0, r.out.size() - 1));
    const auto* video = facts.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr) << name;
    EXPECT_EQ(video->frames, 3) << name;
    EXPECT_EQ(video->decodeErrors, 0) << name;
    EXPECT_EQ(video->width, 320) << name;
    EXPECT_EQ(video->height, 240) << name;
  }
}

TEST_F(CommandLine, QuietPrintsOnlyTheOutputPaths) {
  const auto r = RunCli({"-q", "--convert", Clip(), "--out", Out(), "--format", "204"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, (out_ / "clip_(new).wav").string() + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(CommandLine, ProgressBarsOnATerminal) {
  const auto r =
      RunCli({"--convert", Clip(), Clip(), "--out", Out(), "--format", "1", "--parallel", "2"}, true);
  EXPECT_EQ(r.rc, 0) << r.err;
  // Bars redrawn in place: the cursor goes back up over them. (How far a bar
  // is filled depends on how many reports came before the end; the filling
  // itself is checked with the bar's text.)
  EXPECT_NE(r.err.find("  ["), std::string::npos) << r.err;
  EXPECT_GT(CountOf(r.err, "F\x1b[J"), 0);
  EXPECT_NE(r.out.find("2 of 2 files converted"), std::string::npos);
}

// The output folder and format of the settings, and the frame-size question
// answered with Yes on the command line.
TEST_F(CommandLine, UsesTheSettingsOfTheMainWindow) {
  qv::IniFile settings = qv::test::FreshSettings();
  settings.WriteString(qv::settings::kSection, qv::settings::kOutPutDir, Out());
  settings.WriteInteger(qv::settings::kSection, qv::settings::kFormatCode, 102);
  settings.WriteString(FormatSection(102), "paraVideoSize", "wide");
  const auto r = RunCli({"--convert", Clip()});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("320x240"), std::string::npos) << r.err;
  const auto facts = qv::test::DecodeMediaFully(out_ / "clip_(new).mp4");
  ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
  EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->codec, "mpeg4");

  // A format the preset file does not have.
  const auto unknown = RunCli({"--convert", Clip(), "--format", "999"});
  EXPECT_EQ(unknown.rc, qv::cli::kExitUsage);
  EXPECT_NE(unknown.err.find("999"), std::string::npos);
}

// Ctrl-C stops the conversion through the component: the file being
// converted keeps a playable part, the exit status tells it was stopped.
TEST_F(CommandLine, InterruptStopsCleanly) {
  const fs::path output = out_ / "clip_(new).mp4";
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    // Real-time reading makes the 3-second source take 3 seconds: stop it
    // a second into the run.
    for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) std::raise(SIGINT);
  });
  const auto r =
      RunCli({"--convert", Clip(), Clip(), "--out", Out(), "--format", "0", "--input-option", "re=1"});
  done = true;
  interrupter.join();
  EXPECT_EQ(r.rc, qv::cli::kExitInterrupted) << r.err;
  EXPECT_NE(r.err.find("stopping"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("0 of 2 files converted, 2 stopped"), std::string::npos) << r.out;
  const auto facts = qv::test::DecodeMediaFully(output);
  const auto* video = facts.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->decodeErrors, 0);
  EXPECT_GT(video->frames, 0);
  EXPECT_LT(video->endTime, 2.9);
  EXPECT_FALSE(fs::exists(out_ / "clip_(new_1).mp4"));  // the second file never started
}

// SIGTERM and SIGHUP stop as the first Ctrl-C does: the MP4 being written
// gets its index and plays up to where it stopped; the exit status is
// 128 + the signal's number.
TEST_F(CommandLine, TerminationSignalsStopCleanly) {
  for (const int number : {SIGTERM, SIGHUP}) {
    const TempDir out("qvsignal");
    std::atomic<bool> done{false};
    std::thread signaller([&] {
      for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done) std::raise(number);
    });
    const auto r = RunCli(
        {"--convert", Clip(), "--out", out.path().string(), "--format", "0", "--input-option", "re=1"});
    done = true;
    signaller.join();
    EXPECT_EQ(r.rc, 128 + number) << r.err;
    EXPECT_NE(r.err.find("stopping"), std::string::npos) << r.err;
    const fs::path output = out / "clip_(new).mp4";
    const auto probed = qv::test::ProbeMedia(output);  // fails without the index
    const auto facts = qv::test::DecodeMediaFully(output);
    const auto* video = facts.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr) << number;
    EXPECT_EQ(video->decodeErrors, 0);
    EXPECT_GT(video->frames, 0);
    EXPECT_LT(video->endTime, 2.9);
    EXPECT_NEAR(probed.durationSec, video->endTime, 0.2);
  }
}

// A supervisor that signals the whole process group delivers Ctrl-C twice
// at once: that is one request to stop, not "quit at once".
TEST_F(CommandLine, InterruptDeliveredTwiceAtOnceStopsCleanly) {
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) {
      std::raise(SIGINT);
      std::raise(SIGINT);
    }
  });
  const auto r = RunCli({"--convert", Clip(), "--out", Out(), "--format", "0", "--input-option", "re=1"});
  done = true;
  interrupter.join();
  EXPECT_EQ(r.rc, qv::cli::kExitInterrupted) << r.err;
  const auto facts = qv::test::DecodeMediaFully(out_ / "clip_(new).mp4");
  ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
  EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->decodeErrors, 0);
}

// A failed file is told with the library's reason under the engine's error;
// --verbose gives the whole log (each line naming its file when several
// convert at once) and --log writes it into a file instead.
TEST_F(CommandLine, FailureReasonsAndTheLog) {
  // The DV muxer refuses this rate and says why.
  const auto failed =
      RunCli({"--convert", Clip(), "--out", Out(), "--format", "109", "--option", "ar=22050"});
  EXPECT_EQ(failed.rc, qv::cli::kExitFailed);
  const size_t error = failed.err.find(Clip() + ": ");
  const size_t reason = failed.err.find("\n    [dv @");
  EXPECT_NE(error, std::string::npos) << failed.err;
  EXPECT_NE(reason, std::string::npos) << failed.err;
  EXPECT_LT(error, reason) << failed.err;

  const std::string tone = qv::test::FixturePath(Fixture::WavAudio).string();
  const auto verbose =
      RunCli({"-v", "--convert", Clip(), tone, "--out", Out(), "--format", "204", "--parallel", "2"});
  EXPECT_EQ(verbose.rc, 0) << verbose.err;
  EXPECT_NE(verbose.err.find("clip.mov: Converting "), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find("tone.wav: Converting "), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find("tone.wav: Stream mapping:"), std::string::npos) << verbose.err;

  const fs::path logFile = out_ / "conversion.log";
  const auto logged =
      RunCli({"--convert", Clip(), "--out", Out(), "--format", "204", "--log", logFile.string()});
  EXPECT_EQ(logged.rc, 0) << logged.err;
  EXPECT_EQ(logged.err.find("Stream mapping:"), std::string::npos) << logged.err;
  std::ifstream in(logFile);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Converting " + Clip()), std::string::npos) << log;
  EXPECT_NE(log.find("Stream mapping:"), std::string::npos) << log;
}

}  // namespace
