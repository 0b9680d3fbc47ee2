// Stop, pause, the interrupt of blocking reads, and runs that fail.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "TranscoderTestSupport.h"
#include "engine/runtime/TextFunctions.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

TEST_F(TranscoderTest, StopLeavesACompleteFileAndReportsNeitherFinishedNorFailed) {
  TOutputOptions o = Codecs("mpeg4", "aac");
  auto task = MakeTask(TranscoderFilePath(TranscoderFile::Long), Out("stopped.mp4"), &o);
  ASSERT_TRUE(task);
  const TRunResult run = RunTask(*task, 0, [](TFFmpeg& t, const TProgressInfo& p) {
    // OutputTime is in microseconds, so the stop is requested once the output reaches 2 seconds.
    // It is requested again on every later report until the run ends.
    if (p.OutputTime >= 2000000) t.RequestStop();
  });
  EXPECT_FALSE(run.finished);
  EXPECT_FALSE(run.failed) << run.error;
  // The last progress report of a stopped run carries input index -1.
  EXPECT_EQ(run.progress.back().InputIndex, -1);
  const MediaFacts facts = ExpectMedia(Out("stopped.mp4"), {kMov, "mpeg4", 160, 120, "aac", 0});
  const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  EXPECT_GE(v->endTime, 2.0);
  // The stop lands shortly after 2 s, so the output ends between 2 and 4 seconds.
  EXPECT_LT(v->endTime, 4.0);
  // The picture times and the pictures agree to the end.
  EXPECT_EQ(v->markers.back(), static_cast<int>(v->frames) - 1);
}

TEST_F(TranscoderTest, StopBeforeTheRunStartsWritesNothing) {
  auto task = MakeTask(FixturePath(Fixture::WavAudio), Out("early.mp3"));
  ASSERT_TRUE(task);
  ASSERT_TRUE(task->BeginRun());
  // A second BeginRun returns false while the first is still marked running.
  EXPECT_FALSE(task->BeginRun());  // already running
  // A stop requested before RunTask must still end with one terminate call and no output file.
  task->RequestStop();
  const TRunResult run = RunTask(*task);
  EXPECT_EQ(run.terminateCalls, 1);
  EXPECT_FALSE(run.finished);
  EXPECT_FALSE(run.failed) << run.error;
  EXPECT_FALSE(std::filesystem::exists(Out("early.mp3")));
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
      // exchange lets only the first report past 1 s pause the run, and it sets the flag the main
      // thread waits for.
      if (p.OutputTime >= 1000000 && !pausedOnce.exchange(true)) t.Pause();
    });
  });
  while (!pausedOnce) std::this_thread::sleep_for(1ms);
  // The short wait lets the callback return and the loop reach its pause point before counting
  // starts.
  std::this_thread::sleep_for(50ms);
  const int held = reports;
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(reports, held);  // nothing happens while paused
  EXPECT_TRUE(task->Running());
  task->Resume();
  // The join has to come after Resume, because the paused worker does not return by itself.
  worker.join();
  EXPECT_TRUE(run.finished) << run.error;
  EXPECT_GT(reports, held);
  ExpectMedia(Out("paused.mp4"), {kMov, "mpeg4", 160, 120, "aac", 16.0});
}

TEST_F(TranscoderTest, StopEndsAPausedRun) {
  auto task = MakeTask(TranscoderFilePath(TranscoderFile::Long), Out("paused-stop.mp4"));
  ASSERT_TRUE(task);
  // Pausing before the run starts checks that RequestStop also wakes a loop that is held from the
  // start.
  task->Pause();
  TRunResult run;
  std::thread worker([&] { run = RunTask(*task); });
  std::this_thread::sleep_for(50ms);
  task->RequestStop();
  worker.join();
  EXPECT_FALSE(run.finished);
  EXPECT_FALSE(run.failed) << run.error;
}

// A local network server that sends the first second of the WAV fixture to
// one client, then either keeps the connection open (reads block) or resets
// it (reads fail). It closes by itself after ten seconds, so that a broken
// interrupt fails a test instead of hanging it.
class TWavServer {
 public:
  enum TEnd { Hold, Reset };
  // The address is zeroed, so port 0 lets the system pick a free port. getsockname reads back that
  // port for the URL.
  explicit TWavServer(TEnd end) {
    server_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (server_ < 0 || ::bind(server_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(server_, 1) != 0 ||
        ::getsockname(server_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no local server");
    url_ = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // At most this many bytes are read. If the fixture is shorter, the rest stays zero and is
    // still sent.
    std::vector<char> wav(44 + 44100 * 4);
    std::ifstream in(FixturePath(Fixture::WavAudio), std::ios::binary);
    in.read(wav.data(), static_cast<std::streamsize>(wav.size()));
    // The thread serves one client and owns its copy of the bytes.
    thread_ = std::thread([this, end, wav = std::move(wav)] {
      const int connection = ::accept(server_, nullptr, nullptr);
      if (connection < 0) return;
      for (size_t done = 0; done < wav.size();) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process.
        const ssize_t n = ::send(connection, wav.data() + done, wav.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      // A zero linger time makes close() reset the connection instead of ending it normally, so
      // the client's read fails with ECONNRESET.
      if (end == Reset) {
        std::this_thread::sleep_for(200ms);
        const linger abort{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      // Hold polls at most 2000 times at 5 ms, about ten seconds, or until the destructor sets
      // release_.
      for (int i = 0; end == Hold && i < 2000 && !release_; ++i) std::this_thread::sleep_for(5ms);
      ::close(connection);
    });
  }
  ~TWavServer() {
    // release_ is set before the join so that a holding server closes at once instead of waiting
    // out its ten seconds.
    release_ = true;
    thread_.join();
    ::close(server_);
  }
  const std::string& Url() const { return url_; }

 private:
  int server_ = -1;
  std::string url_;
  std::atomic<bool> release_{false};
  std::thread thread_;
};

// The demuxer is named, and the probe is limited to 0.1 s and 32768 bytes. This keeps the opening
// inside the data the server sends before it holds or resets.
TInputOptions NetworkWav() {
  TInputOptions in;
  in.FileFormat = "wav";
  in.ExtOptions = "analyzeduration=100000\nprobesize=32768";
  return in;
}

TEST_F(TranscoderTest, StopInterruptsABlockingRead) {
  TWavServer server(TWavServer::Hold);
  const TInputOptions in = NetworkWav();
  auto task = MakeTask(server.Url(), Out("live.mp3"), nullptr, &in);
  ASSERT_TRUE(task);
  TRunResult run;
  std::thread worker([&] { run = RunTask(*task); });
  // The worker has time to read everything the server sends and block on the held connection.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(task->Running());  // waiting for the server
  const auto stopAt = std::chrono::steady_clock::now();
  task->RequestStop();
  worker.join();
  // Returning well under the server's ten-second limit shows that the stop, not the server, ended
  // the read.
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 5s);  // long before the server gives up
  EXPECT_FALSE(run.finished);
  EXPECT_FALSE(run.failed) << run.error;
  ExpectMedia(Out("live.mp3"), {"mp3", "", 0, 0, "mp3", 1.0});
}

TEST_F(TranscoderTest, ReadErrorFailsTheRunAfterWritingWhatWasRead) {
  TWavServer server(TWavServer::Reset);
  const TInputOptions in = NetworkWav();
  auto task = MakeTask(server.Url(), Out("cut.mp3"), nullptr, &in);
  ASSERT_TRUE(task);
  const TRunResult run = RunTask(*task);
  EXPECT_TRUE(run.failed);
  EXPECT_FALSE(run.finished);
  // The error is the text ErrorText builds from the URL and ECONNRESET. The second that was read
  // is still in the output.
  EXPECT_EQ(run.error, ErrorText(server.Url(), AVERROR(ECONNRESET)));
  ExpectMedia(Out("cut.mp3"), {"mp3", "", 0, 0, "mp3", 1.0});
}

struct TCorruptCase {
  const char* name;
  bool exitOnError;
};
void PrintTo(const TCorruptCase& c, std::ostream* os) {
  *os << c.name;
}

class CorruptInputTest : public TranscoderTest, public testing::WithParamInterface<TCorruptCase> {};

TEST_P(CorruptInputTest, DecodingErrorsFailTheRunOnlyWithExitOnError) {
  const std::filesystem::path damaged = Out("damaged.mov");
  std::filesystem::copy_file(FixturePath(Fixture::MovMpeg4Pcm), damaged);
  DamagePackets(damaged, AVMEDIA_TYPE_VIDEO, 30, 3);
  // "an=1" drops audio. With exit-on-error, "xerror=1" is added on its own line.
  TOutputOptions o = Codecs("mpeg4", "", std::string("an=1") + (GetParam().exitOnError ? "\nxerror=1" : ""));
  const TRunResult run = Convert(damaged, Out("from-damaged.avi"), &o);
  if (GetParam().exitOnError) {
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.error, "Error while decoding stream #0.0 (Video)");
  } else {
    EXPECT_TRUE(run.finished) << run.error;
    EXPECT_FALSE(run.failed);
    EXPECT_FALSE(Logged("Error while decoding stream #0.0 (Video)").empty());
    // Without exit-on-error, the damaged packets are only logged and the run writes a video-only
    // AVI.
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
  // A short recording time keeps the output small enough to stay buffered, as the comment above
  // says.
  o.RecordingTime = 200000;
  const TRunResult run = Convert(FixturePath(Fixture::WavAudio), "/dev/full", &o);
  EXPECT_TRUE(run.failed);
  EXPECT_FALSE(run.finished);
  // The error names the call that failed and the system's text for a full device.
  EXPECT_EQ(run.error, "av_write_trailer(): No space left on device");
  // A run that fails must not remove an output path that is a device.
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));  // a device is never deleted
}

}  // namespace
}  // namespace qv::test
