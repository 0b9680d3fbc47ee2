// Stop, pause, the interrupt of blocking reads, and runs that fail.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "TranscoderTestSupport.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMov = "mov,mp4,m4a,3gp,3g2,mj2";

TOutputOptions Codecs(const char* video, const char* audio, const std::string& ext = "") {
  TOutputOptions o;
  o.VideoCodec = video;
  o.AudioCodec = audio;
  o.ExtOptions = ext;
  return o;
}

TEST_F(TranscoderTest, StopLeavesACompleteFileAndReportsNeitherFinishedNorFailed) {
  TOutputOptions o = Codecs("mpeg4", "aac");
  auto task = MakeTask(TranscoderFilePath(TranscoderFile::Long), Out("stopped.mp4"), &o);
  ASSERT_TRUE(task);
  const TRunResult run = RunTask(*task, 0, [](TFFmpeg& t, const TProgressInfo& p) {
    if (p.OutputTime >= 2000000) t.RequestStop();
  });
  EXPECT_FALSE(run.finished);
  EXPECT_FALSE(run.failed) << run.error;
  EXPECT_EQ(run.progress.back().InputIndex, -1);
  const MediaFacts facts = ExpectMedia(Out("stopped.mp4"), {kMov, "mpeg4", 160, 120, "aac", 0});
  const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  EXPECT_GE(v->endTime, 2.0);
  EXPECT_LT(v->endTime, 4.0);
  // The picture times and the pictures agree to the end.
  EXPECT_EQ(v->markers.back(), static_cast<int>(v->frames) - 1);
}

TEST_F(TranscoderTest, PauseHoldsTheLoopUntilResumed) {
  TOutputOptions o = Codecs("mpeg4", "aac");
  auto task = MakeTask(TranscoderFilePath(TranscoderFile::Long), Out("paused.mp4"), &o);
  ASSERT_TRUE(task);
  std::atomic<int> reports{0};
  std::atomic<bool> pausedOnce{false};
  TRunResult run;
  std::thread worker([&] {
    run = RunTask(*task, 0, [&](TFFmpeg& t, const TProgressInfo& p) {
      ++reports;
      if (p.OutputTime >= 1000000 && !pausedOnce.exchange(true)) t.Pause();
    });
  });
  while (!pausedOnce) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);
  const int held = reports;
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(reports, held);  // nothing happens while paused
  EXPECT_TRUE(task->Running());
  task->Resume();
  worker.join();
  EXPECT_TRUE(run.finished) << run.error;
  EXPECT_GT(reports, held);
  ExpectMedia(Out("paused.mp4"), {kMov, "mpeg4", 160, 120, "aac", 16.0});
}

TEST_F(TranscoderTest, StopEndsAPausedRun) {
  auto task = MakeTask(TranscoderFilePath(TranscoderFile::Long), Out("paused-stop.mp4"));
  ASSERT_TRUE(task);
  task->Pause();
  TRunResult run;
  std::thread worker([&] { run = RunTask(*task); });
  std::this_thread::sleep_for(50ms);
  task->RequestStop();
  worker.join();
  EXPECT_FALSE(run.finished);
  EXPECT_FALSE(run.failed) << run.error;
}

// A WAV stream from a local network server that sends a second of sound and
// then keeps the connection open: reading blocks until the stop request.
TEST_F(TranscoderTest, StopInterruptsABlockingRead) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<char> wav(44 + 44100 * 4);  // the header and the first second
  {
    std::ifstream in(FixturePath(Fixture::WavAudio), std::ios::binary);
    in.read(wav.data(), static_cast<std::streamsize>(wav.size()));
  }
  std::atomic<bool> release{false};
  std::thread sender([&] {
    const int connection = ::accept(server, nullptr, nullptr);
    if (connection < 0) return;
    for (size_t done = 0; done < wav.size();) {
      const ssize_t n = ::send(connection, wav.data() + done, wav.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // Closing ends any read; it happens by itself after a while, so that a
    // broken interrupt fails the test instead of hanging it.
    for (int i = 0; i < 2000 && !release; ++i) std::this_thread::sleep_for(5ms);
    ::close(connection);
  });

  TInputOptions in;
  in.FileFormat = "wav";
  in.ExtOptions = "analyzeduration=100000\nprobesize=32768";
  const std::string url = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  auto task = MakeTask(url, Out("live.mp3"), nullptr, &in);
  TRunResult run;
  std::chrono::steady_clock::duration stopTook{};
  if (task) {
    std::thread worker([&] { run = RunTask(*task); });
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(task->Running());  // waiting for the sender
    const auto stopAt = std::chrono::steady_clock::now();
    task->RequestStop();
    worker.join();
    stopTook = std::chrono::steady_clock::now() - stopAt;
  }
  release = true;
  sender.join();
  ::close(server);
  ASSERT_TRUE(task);
  EXPECT_LT(stopTook, 5s);  // the sender would close after 10 s
  EXPECT_FALSE(run.finished);
  EXPECT_FALSE(run.failed) << run.error;
  ExpectMedia(Out("live.mp3"), {"mp3", "", 0, 0, "mp3", 1.0});
}

struct TCorruptCase {
  const char* name;
  bool exitOnError;
};
void PrintTo(const TCorruptCase& c, std::ostream* os) { *os << c.name; }

class CorruptInputTest : public TranscoderTest, public testing::WithParamInterface<TCorruptCase> {};

TEST_P(CorruptInputTest, DecodingErrorsFailTheRunOnlyWithExitOnError) {
  const std::filesystem::path damaged = Out("damaged.mov");
  std::filesystem::copy_file(FixturePath(Fixture::MovMpeg4Pcm), damaged);
  DamagePackets(damaged, AVMEDIA_TYPE_VIDEO, 30, 3);
  TOutputOptions o = Codecs("mpeg4", "", std::string("an=1") + (GetParam().exitOnError ? "\nxerror=1" : ""));
  const TRunResult run = Convert(damaged, Out("from-damaged.avi"), &o);
  if (GetParam().exitOnError) {
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.error, "Error while decoding stream #0.0 (Video)");
  } else {
    EXPECT_TRUE(run.finished) << run.error;
    EXPECT_FALSE(run.failed);
    EXPECT_FALSE(Logged("Error while decoding stream #0.0 (Video)").empty());
    ExpectMedia(Out("from-damaged.avi"), {"avi", "mpeg4", 320, 240, "", 0});
  }
}

INSTANTIATE_TEST_SUITE_P(Transcoder, CorruptInputTest,
                         testing::Values(TCorruptCase{"SkipsDamagedPackets", false},
                                         TCorruptCase{"ExitOnError", true}),
                         [](const testing::TestParamInfo<TCorruptCase>& param) { return param.param.name; });

TEST_F(TranscoderTest, TrailerThatCannotBeWrittenFailsTheRun) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Small enough to stay in the write buffer until the trailer.
  TOutputOptions o = Codecs("", "mp2");
  o.FileFormat = "mp2";
  o.RecordingTime = 200000;
  const TRunResult run = Convert(FixturePath(Fixture::WavAudio), "/dev/full", &o);
  EXPECT_TRUE(run.failed);
  EXPECT_FALSE(run.finished);
  EXPECT_EQ(run.error, "av_write_trailer(): No space left on device");
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));  // a device is never deleted
}

}  // namespace
}  // namespace qv::test
