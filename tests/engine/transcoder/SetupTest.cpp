// Opening inputs, creating outputs and the run set-up: what succeeds, what
// fails and with which message.
#include <fstream>
#include <iterator>

#include "TranscoderTestSupport.h"

namespace qv::test {
namespace {

// Out only builds a path in the test's temporary folder, and nothing creates missing.mov, so the
// open fails and no input may be counted.
TEST_F(TranscoderTest, MissingInputNamesTheFile) {
  TFFmpeg task;
  const std::string name = Out("missing.mov").string();
  EXPECT_FALSE(task.OpenInputFile(name, nullptr));
  // The message is exactly the path followed by the system's text for a missing file, so any
  // prefix or change of wording breaks this check.
  EXPECT_EQ(task.LastErrorMessage(), name + ": No such file or directory");
  EXPECT_EQ(task.InputFileCount(), 0);
}

TEST_F(TranscoderTest, InputThatIsNoMediaIsRefused) {
  TFFmpeg task;
  EXPECT_FALSE(task.OpenInputFile(FixturePath(Fixture::NotMedia).string(), nullptr));
  // rfind at position 0 tests whether the message starts with the path and a colon; the reason
  // after that is left to the demuxer, and the full message is printed on failure.
  EXPECT_EQ(task.LastErrorMessage().rfind(FixturePath(Fixture::NotMedia).string() + ": ", 0), 0u)
      << task.LastErrorMessage();
}

// Opening an output for writing empties it: an output that is one of the
// task's inputs, by its own name, a link or a "file:" name, is refused and
// the input keeps every byte.
TEST_F(TranscoderTest, OutputThatIsTheInputIsRefused) {
  // The fixture is copied so that an overwrite could only damage the copy; the symbolic link and
  // the hard link give the same file two more names.
  const std::filesystem::path source = Out("source.mov");
  std::filesystem::copy_file(FixturePath(Fixture::MovMpeg4Pcm), source);
  std::filesystem::create_symlink(source, Out("symlink.mov"));
  std::filesystem::create_hard_link(source, Out("hardlink.mov"));
  // Reads the whole source as one string of bytes, so a truncation or a rewrite shows up as a
  // difference from the first read.
  const auto bytes = [&] {
    std::ifstream in(source, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  // Five spellings of one file: the plain path, a symbolic link, a hard link, the path behind a
  // file: prefix, and a path through a dot folder.
  const std::string names[] = {source.string(), Out("symlink.mov").string(), Out("hardlink.mov").string(),
                               "file:" + source.string(), (source.parent_path() / "." / "source.mov").string()};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A new task for each spelling, so that one refusal cannot leave state behind for the next.
    TFFmpeg task;
    ASSERT_TRUE(task.OpenInputFile(source.string(), nullptr)) << task.LastErrorMessage();
    TOutputOptions o;
    // The container is named so that the output is valid in every other way, and only its being
    // the input can cause the refusal.
    o.FileFormat = "mov";
    EXPECT_FALSE(task.AddOutputFile(name, &o));
    // The output is quoted as it was given and the input as it was opened, so a link shows both
    // spellings in one message.
    EXPECT_EQ(task.LastErrorMessage(), name + ": is the input file " + source.string() + ", which is never overwritten");
    EXPECT_EQ(task.OutputFileCount(), 0);
    // Checked after each attempt, because opening the output for writing would empty the input
    // even if the task failed later.
    EXPECT_EQ(bytes(), before);
  }
}

// One row of the parameter table: a name for the test, a file name under the temporary folder, the
// options given to AddOutputFile and the expected message.
struct TOutputErrorCase {
  const char* name;
  const char* file;
  TOutputOptions options;
  std::string message;  // "%s" stands for the output's path
};
// gtest calls this to print a case, so failures show the row's name and not the struct's raw
// bytes.
void PrintTo(const TOutputErrorCase& c, std::ostream* os) {
  *os << c.name;
}

TOutputOptions WithFormat(const char* format) {
  TOutputOptions o;
  o.FileFormat = format;
  return o;
}
TOutputOptions WithCodecs(const char* video, const char* audio, const std::string& ext = "") {
  TOutputOptions o;
  o.VideoCodec = video;
  o.AudioCodec = audio;
  o.ExtOptions = ext;
  return o;
}
// Newline-separated option text that repeats one key twenty times; the overflow test needs exactly
// this count to go one stream past the limit.
std::string TwentyNewAudioStreams() {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "newaudio=\n";
  return text;
}

class OutputErrorTest : public TranscoderTest, public testing::WithParamInterface<TOutputErrorCase> {};

TEST_P(OutputErrorTest, FailsWithItsMessageAndLeavesNoFile) {
  const TOutputErrorCase& c = GetParam();
  TFFmpeg task;
  ASSERT_TRUE(task.OpenInputFile(FixturePath(Fixture::MovMpeg4Pcm).string(), nullptr))
      << task.LastErrorMessage();
  const std::string path = Out(c.file).string();
  std::string expected = c.message;
  // Only the first "%s" is replaced, by the full output path; for UnknownExtension the expected
  // text becomes "Unable to find a suitable output format for '<folder>/out.qqq'".
  if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
  EXPECT_FALSE(task.AddOutputFile(path, &c.options));
  EXPECT_EQ(task.LastErrorMessage(), expected);
  EXPECT_EQ(task.OutputFileCount(), 0);
  // A refused output must leave no empty file in the folder.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The last argument names each instance after its row, e.g.
// Transcoder/OutputErrorTest.FailsWithItsMessageAndLeavesNoFile/UnknownExtension;
// EncoderOfAnotherType gives a video encoder as the audio codec.
INSTANTIATE_TEST_SUITE_P(
    Transcoder, OutputErrorTest,
    testing::Values(TOutputErrorCase{"UnknownExtension",
                                     "out.qqq",
                                     {},
                                     "Unable to find a suitable output format for '%s'"},
                    TOutputErrorCase{"StreamingServerFormat", "out.ffm", WithFormat("ffm"),
                                     "Requested output format 'ffm' is not a suitable output format"},
                    TOutputErrorCase{"UnknownEncoder", "out.mp4", WithCodecs("nosuchcodec", ""),
                                     "new_video_stream fail: Unknown encoder 'nosuchcodec'"},
                    TOutputErrorCase{"EncoderOfAnotherType", "out.mp4", WithCodecs("", "mpeg4"),
                                     "new_audio_stream fail: Invalid encoder type 'mpeg4'"}),
    [](const testing::TestParamInfo<TOutputErrorCase>& param) { return param.param.name; });

// The limit is reached while streams are being added: twenty are taken and the next one fails.
// Unlike the refusals above, the output stays counted with its twenty streams.
TEST_F(TranscoderTest, OutputFileTakesAtMostTwentyStreams) {
  TFFmpeg task;
  ASSERT_TRUE(task.OpenInputFile(FixturePath(Fixture::WavAudio).string(), nullptr));
  TOutputOptions o;
  o.ExtOptions = TwentyNewAudioStreams();  // one audio stream of its own plus twenty
  EXPECT_FALSE(task.AddOutputFile(Out("many.mka").string(), &o));
  EXPECT_EQ(task.LastErrorMessage(), "Output file #0 cannot take more than 20 streams");
  ASSERT_EQ(task.OutputFileCount(), 1);
  EXPECT_EQ(task.OutputContext(0)->nb_streams, 20u);
}

// Twenty outputs are accepted and the twenty-first is refused; out0.wav already exists because
// adding an output creates its file.
TEST_F(TranscoderTest, TwentyOutputFilesAtMostAndUnusedOnesAreRemoved) {
  {
    TFFmpeg task;
    ASSERT_TRUE(task.OpenInputFile(FixturePath(Fixture::WavAudio).string(), nullptr));
    for (int i = 0; i < 20; ++i)
      ASSERT_TRUE(task.AddOutputFile(Out("out" + std::to_string(i) + ".wav").string(), nullptr))
          << task.LastErrorMessage();
    EXPECT_FALSE(task.AddOutputFile(Out("out20.wav").string(), nullptr));
    EXPECT_EQ(task.LastErrorMessage(), "max output files 20 reached");
    EXPECT_TRUE(std::filesystem::exists(Out("out0.wav")));
  }
  // Never run: every output is still empty and goes away with the task.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// Abandoning a task that never ran calls OnTerminate once with both flags false and removes its
// output; a later Run neither runs nor calls OnTerminate again.
TEST_F(TranscoderTest, AbandonedTaskReportsNeitherFinishedNorFailed) {
  auto task = MakeTask(FixturePath(Fixture::WavAudio), Out("never.wav"));
  ASSERT_TRUE(task);
  int calls = 0;
  task->OnTerminate = [&](TCustomFFmpeg& t) {
    ++calls;
    EXPECT_FALSE(t.Finished());
    EXPECT_FALSE(t.Failed());
  };
  task->Abandon();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(task->Terminated());
  EXPECT_FALSE(std::filesystem::exists(Out("never.wav")));
  task->Run();  // a terminated task does not run again
  EXPECT_EQ(calls, 1);
}

TEST_F(TranscoderTest, EncoderThatRefusesItsSettingsFailsTheRunAndLeavesNoFile) {
  // H.263 takes only a few frame sizes.
  TOutputOptions o = WithCodecs("h263", "", "an=1");
  // an=1 drops the audio, so only the video encoder can fail. The failure comes from opening the
  // encoder during the run, not from AddOutputFile, and the partly written file is removed.
  const TRunResult run = Convert(FixturePath(Fixture::MovMpeg4Pcm), Out("bad.avi"), &o);
  EXPECT_TRUE(run.failed);
  EXPECT_FALSE(run.finished);
  EXPECT_EQ(
      run.error,
      "Error while opening encoder for output stream #0.0 (Video) - maybe incorrect parameters such as "
      "bit_rate, rate, width or height. Please check error log message to find out more detail information.");
  EXPECT_FALSE(std::filesystem::exists(Out("bad.avi")));
}

// With video copied no frames are decoded, so the drawing hook has nothing to work on. MakeTask
// still succeeds, and the conflict is reported only when the run starts.
TEST_F(TranscoderTest, CopiedVideoRefusesTheDrawingHook) {
  TOutputOptions o = WithCodecs("copy", "copy");
  o.CustomHook = true;
  auto task = MakeTask(FixturePath(Fixture::Mp4H264Aac), Out("hooked.mp4"), &o);
  ASSERT_TRUE(task);
  task->OnCustomHook = [](THookInfo&) {};
  const TRunResult run = RunTask(*task);
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.error, "-vcodec copy and CustomHook are incompatible (frames are not decoded)");
}

TEST_F(TranscoderTest, UnsupportedSampleRateTakesTheClosest) {
  TOutputOptions o = WithCodecs("", "mp2");
  // MP2 does not take 47000 Hz; 48000 is 1000 away and 44100 is 2900 away, so 48000 is chosen and
  // the change is logged exactly once.
  o.AudioSampleRate = 47000;
  const TRunResult run = Convert(FixturePath(Fixture::WavAudio), Out("closest.mp2"), &o);
  ASSERT_TRUE(run.finished) << run.error;
  EXPECT_EQ(Logged("Requested sampling rate unsupported using closest supported (48000)").size(), 1u);
  // A raw MP2 stream is read back by the mp3 demuxer, hence that name; the empty video codec means
  // no video stream is expected.
  const MediaFacts facts = ExpectMedia(Out("closest.mp2"), {"mp3", "", 0, 0, "mp2", 3.0});
  ASSERT_NE(facts.First(AVMEDIA_TYPE_AUDIO), nullptr);
  EXPECT_EQ(facts.First(AVMEDIA_TYPE_AUDIO)->sampleRate, 48000);
}

TEST_F(TranscoderTest, NamesOutsideAsciiOpenAndCreate) {
  // Both the fixture's name and the output's name are outside ASCII, so opening and creating both
  // go through such paths.
  const std::filesystem::path out = Out("Ausgabe-äöü-日本.mp4");
  TOutputOptions o = WithCodecs("mpeg4", "aac");
  const TRunResult run = Convert(FixturePath(Fixture::NonAsciiName), out, &o);
  EXPECT_TRUE(run.finished) << run.error;
  ExpectMedia(out, {"mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", 320, 240, "aac", 1.0});
}

// Title is expected under title, Author under artist, Year under date and TimeStamp under
// creation_time.
TEST_F(TranscoderTest, MetadataOfTheRecordReachesTheContainer) {
  TOutputOptions o = WithCodecs("mpeg4", "aac");
  o.Metadata.Title = "Quorvex Title";
  o.Metadata.Author = "Zoë Author";
  o.Metadata.Year = 2024;
  o.Metadata.TimeStamp = 25569.5;  // 1970-01-01 12:00 local time
  const TRunResult run = Convert(FixturePath(Fixture::Metadata), Out("tagged.mp4"), &o);
  ASSERT_TRUE(run.finished) << run.error;
  const MediaFacts facts = DecodeMediaFully(Out("tagged.mp4"));
  EXPECT_EQ(facts.metadata.at("title"), "Quorvex Title");
  EXPECT_EQ(facts.metadata.at("artist"), "Zoë Author");
  EXPECT_EQ(facts.metadata.at("date"), "2024");
  ASSERT_TRUE(facts.metadata.count("creation_time"));
  // Only the year is compared, since the stored time comes from local time and its hour depends on
  // the time zone.
  EXPECT_EQ(facts.metadata.at("creation_time").substr(0, 4), "1970");
}

TEST_F(TranscoderTest, SecondPassWithoutItsLogFailsAndLeavesNoFile) {
  // Pass 2 with no pass-1 log: the file it tries to read is the passlogfile prefix with "-0.log"
  // appended, e.g. <folder>/stats-0.log.
  TOutputOptions o = WithCodecs("mpeg4", "", "an=1\npass=2\npasslogfile=" + Out("stats").string());
  const TRunResult run = Convert(FixturePath(Fixture::MovMpeg4Pcm), Out("pass2.avi"), &o);
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.error, "Cannot read file: Error reading log file \"" + Out("stats").string() +
                           "-0.log\" for pass-2 encoding");
  EXPECT_FALSE(std::filesystem::exists(Out("pass2.avi")));
}

TEST_F(TranscoderTest, TwoPassesShareTheirLog) {
  // Both passes share the bitrate and the log prefix; pass 1 must leave twopass-0.log non-empty
  // for pass 2 to read.
  const std::string common = "an=1\nb=200000\npasslogfile=" + Out("twopass").string();
  TOutputOptions first = WithCodecs("mpeg4", "", common + "\npass=1");
  TOutputOptions second = WithCodecs("mpeg4", "", common + "\npass=2");
  const TRunResult one = Convert(FixturePath(Fixture::MovMpeg4Pcm), Out("pass1.avi"), &first);
  ASSERT_TRUE(one.finished) << one.error;
  ASSERT_GT(std::filesystem::file_size(Out("twopass-0.log")), 0u);
  const TRunResult two = Convert(FixturePath(Fixture::MovMpeg4Pcm), Out("pass2.avi"), &second);
  ASSERT_TRUE(two.finished) << two.error;
  // The empty audio codec follows from an=1: no audio stream is expected.
  ExpectMedia(Out("pass2.avi"), {"avi", "mpeg4", 320, 240, "", 3.0});
}

}  // namespace
}  // namespace qv::test
