/*
 * Tests how file names are converted to and from the form handed to the media libraries, the
 * length limit on that form, and the opening helpers that take such names. The conversion tests
 * need no loaded libraries. MediaFileTest loads ConversionLibrarySet before each test and unloads
 * it afterwards, writes a WAV file through the output helper, and reads it back through the input
 * helper. Error tests compare the library codes and the texts ErrorText builds from them.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

#include "engine/runtime/FFApi.h"
#include "engine/runtime/FFPtr.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/FFmpegLoader.h"
#include "engine/runtime/FileNames.h"
#include "engine/runtime/TextFunctions.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(FileNames, NamesGivenToTheLibraries) {
  // Names pass unchanged unless a leading "name:" would be taken as a protocol: "clip:1.mp4" gets
  // "file:" in front, while a name starting with "/" and the known protocols pass as they are. The
  // "unicode:utf8:" prefix is dropped when a path follows it; the bare prefix is kept.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/anna/Videos/holiday.mp4", "/home/anna/Videos/holiday.mp4"},
      {"/home/anna/Vidéos/日本語 ñ.mov", "/home/anna/Vidéos/日本語 ñ.mov"},  // UTF-8 passes as it is
      {"/data/a:b.avi", "/data/a:b.avi"},
      {"http://example.com/a.mp4", "http://example.com/a.mp4"},
      {"udp:1234", "udp:1234"},
      {"pipe:0", "pipe:0"},
      {"rtsp://camera/stream", "rtsp://camera/stream"},
      {"clip:1.mp4", "file:clip:1.mp4"},  // would be read as protocol "clip"
      {"unicode:utf8:/home/anna/ñ.mp4", "/home/anna/ñ.mp4"},
      {"unicode:utf8:", "unicode:utf8:"},
      {"", ""},
  };
  for (const auto& [name, library] : cases) {
    EXPECT_EQ(FileNameToLibrary(name), library) << name;
    // Every name comes back as it went in (the older form comes back plain).
    if (!name.starts_with("unicode:utf8:/")) {
      EXPECT_EQ(LibraryToFileName(library), name) << name;
    }
  }
  EXPECT_EQ(LibraryToFileName("unicode:utf8:/x/ñ.mp4"), "/x/ñ.mp4");
  EXPECT_EQ(LibraryToFileName("unicode:utf8:"), "unicode:utf8:") << "exactly the prefix is no protocol name";
  // "file:" followed by "/" is expected to stay, whereas the loop expects "file:clip:1.mp4" to
  // return "clip:1.mp4".
  EXPECT_EQ(LibraryToFileName("file:/x/a.mp4"), "file:/x/a.mp4");
}

TEST(FileNames, OverlongNamesAreRejectedNotCut) {
  // A name of exactly kMaxLibraryNameLength characters is accepted; one more character throws with
  // ENAMETOOLONG instead of being cut.
  const std::string longest = "/" + std::string(kMaxLibraryNameLength - 1, 'a');
  EXPECT_EQ(FileNameToLibrary(longest), longest);
  try {
    FileNameToLibrary(longest + "b");
    FAIL() << "an overlong name was accepted";
  } catch (const FFmpegException& e) {
    EXPECT_EQ(e.Code(), AVERROR(ENAMETOOLONG));
    EXPECT_NE(std::string(e.what()).find("File name too long"), std::string::npos);
  }
  // "x:" plus max-3 characters is max-1 long, but the five characters of the added "file:" push it
  // over the limit.
  EXPECT_THROW(FileNameToLibrary("x:" + std::string(kMaxLibraryNameLength - 3, 'a')), FFmpegException)
      << "the added file protocol counts too";

  // The opening helpers return the same code and leave their pointers empty.
  qv::InputContextPtr in;
  EXPECT_EQ(qv::OpenInputFile(in, longest + "b"), AVERROR(ENAMETOOLONG));
  EXPECT_FALSE(in);
  qv::AVIOPtr out;
  EXPECT_EQ(qv::OpenOutputIO(out, longest + "b", AVIO_FLAG_WRITE), AVERROR(ENAMETOOLONG));
  EXPECT_FALSE(out);
}

class MediaFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FFLoader().LoadLibraries(ConversionLibrarySet)) << FFLoader().LastErrorMessage(); }
  void TearDown() override { FFLoader().UnloadLibraries(ConversionLibrarySet); }

  // Writes one second of 8 kHz mono 16-bit PCM as a WAV file through the
  // opening helper; returns the number of sample bytes.
  static int64_t WriteWav(const std::string& path) {
    // Ten packets of 800 samples make 8000 samples, one second at 8000 Hz. At 2 bytes each, that
    // is 16000 sample bytes, with a bit rate of 8000 * 16 = 128000.
    AVFormatContext* raw = nullptr;
    EXPECT_GE(ff::avformat_alloc_output_context2(&raw, nullptr, "wav", nullptr), 0);
    qv::OutputContextPtr oc(raw);
    AVStream* st = ff::avformat_new_stream(oc.get(), nullptr);
    AVCodecParameters* par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_PCM_S16LE;
    par->format = AV_SAMPLE_FMT_S16;
    par->sample_rate = 8000;
    par->bits_per_coded_sample = 16;
    par->block_align = 2;
    par->bit_rate = 128000;
    ff::av_channel_layout_default(&par->ch_layout, 1);
    st->time_base = {1, 8000};

    qv::AVIOPtr io;
    const int rc = qv::OpenOutputIO(io, path, AVIO_FLAG_WRITE);
    EXPECT_EQ(rc, 0) << ErrorText(path, rc);
    if (rc < 0) return -1;
    // The IO context passes to oc->pb; avio_closep flushes, closes it and sets pb back to null.
    oc->pb = io.release();
    EXPECT_GE(ff::avformat_write_header(oc.get(), nullptr), 0);
    const int samples = 800;
    int64_t bytes = 0;
    for (int i = 0; i < 10; ++i) {
      qv::PacketPtr pkt(ff::av_packet_alloc());
      EXPECT_EQ(ff::av_new_packet(pkt.get(), samples * 2), 0);
      // A ramp of s * 40 peaks at 31960, which fits in int16.
      for (int s = 0; s < samples; ++s) reinterpret_cast<int16_t*>(pkt->data)[s] = static_cast<int16_t>(s * 40);
      // Timestamps count samples, matching the 1/8000 time base.
      pkt->pts = pkt->dts = int64_t{i} * samples;
      pkt->duration = samples;
      bytes += pkt->size;
      EXPECT_EQ(ff::av_interleaved_write_frame(oc.get(), pkt.get()), 0);
    }
    EXPECT_EQ(ff::av_write_trailer(oc.get()), 0);
    EXPECT_EQ(ff::avio_closep(&oc->pb), 0);
    return bytes;
  }

  qv::test::TempDir tmp_{"qvnames"};
};

TEST_F(MediaFileTest, FileIsWrittenAndReadThroughTheBoundTablesAlone) {
  // Under the plain C locale, the non-ASCII path can only survive if UTF-8 passes through
  // unchanged.
  std::setlocale(LC_ALL, "C");
  const std::string path = (tmp_.path() / "Ünïcødé clip 日本語 ñ.wav").string();
  const int64_t written = WriteWav(path);
  ASSERT_GT(written, 0);
  ASSERT_TRUE(fs::exists(fs::u8path(path)));

  qv::InputContextPtr in;
  int rc = qv::OpenInputFile(in, path);
  ASSERT_EQ(rc, 0) << ErrorText(path, rc);
  // in->url holds the library form, and converting it back must give the original path.
  EXPECT_EQ(LibraryToFileName(in->url), path);
  ASSERT_GE(ff::avformat_find_stream_info(in.get(), nullptr), 0);
  ASSERT_EQ(in->nb_streams, 1u);
  EXPECT_EQ(in->streams[0]->codecpar->codec_id, AV_CODEC_ID_PCM_S16LE);

  qv::PacketPtr pkt(ff::av_packet_alloc());
  int64_t read = 0;
  // Only packet payloads are summed, so the WAV header is not counted and the total must equal the
  // 16000 bytes written.
  while ((rc = ff::av_read_frame(in.get(), pkt.get())) >= 0) {
    read += pkt->size;
    ff::av_packet_unref(pkt.get());
  }
  EXPECT_EQ(rc, AVERROR_EOF);
  EXPECT_EQ(read, written);
}

TEST_F(MediaFileTest, OpenFailuresCarryTheLibraryCode) {
  // A directory named like a media file, so that opening it fails with "Is a directory".
  fs::create_directory(tmp_ / "folder.mp4");
  const std::pair<std::string, const char*> cases[] = {
      {(tmp_ / "missing.mp4").string(), "No such file or directory"},
      {(tmp_ / "folder.mp4").string(), "Is a directory"},
  };
  for (const auto& [path, text] : cases) {
    qv::InputContextPtr in;
    const int rc = qv::OpenInputFile(in, path);
    // ErrorText is expected to join the path and the library's message with ": ".
    EXPECT_EQ(ErrorText(path, rc), path + ": " + text);
    EXPECT_FALSE(in);
  }
  qv::AVIOPtr out;
  const std::string intoMissingFolder = (tmp_ / "no" / "out.mp4").string();
  // A missing parent folder makes the output open fail with ENOENT.
  EXPECT_EQ(qv::OpenOutputIO(out, intoMissingFolder, AVIO_FLAG_WRITE), AVERROR(ENOENT));
}

// Counts each call and returns nonzero, which the library takes as a request to abort.
int Interrupted(void* calls) {
  ++*static_cast<int*>(calls);
  return 1;
}

TEST_F(MediaFileTest, InterruptCallbackReachesTheOpening) {
  const std::string path = (tmp_.path() / "clip.wav").string();
  ASSERT_GT(WriteWav(path), 0);
  int calls = 0;
  const AVIOInterruptCB cancel{Interrupted, &calls};
  qv::InputContextPtr in;
  // The abort surfaces as AVERROR_EXIT, and no context is left behind.
  EXPECT_EQ(qv::OpenInputFile(in, path, nullptr, nullptr, &cancel), AVERROR_EXIT);
  EXPECT_GT(calls, 0);
  EXPECT_FALSE(in);
}

}  // namespace
