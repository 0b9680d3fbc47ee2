// Media fixtures read through the runtime layer. This executable links the
// fixture generator (and with it the media libraries); the loader then binds
// the instances already in the process.
#include <gtest/gtest.h>

#include <clocale>

#include "engine/runtime/FFApi.h"
#include "engine/runtime/FFPtr.h"
#include "engine/runtime/FFmpegLoader.h"
#include "engine/runtime/FileNames.h"
#include "engine/runtime/TextFunctions.h"
#include "support/Fixtures.h"

namespace {

using qv::test::Fixture;

TEST(RuntimeMedia, NonAsciiFixtureIsReadToTheEndInTheCLocale) {
  // With the C locale set first, the non-ASCII file name must go through opening and reporting
  // without help from a UTF-8 locale.
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(FFLoader().LoadLibraries(ConversionLibrarySet)) << FFLoader().LastErrorMessage();
  const std::string path = qv::test::FixturePath(Fixture::NonAsciiName).string();
  const qv::test::FixtureInfo& facts = qv::test::FixtureFacts(Fixture::NonAsciiName);

  qv::InputContextPtr in;
  int rc = qv::OpenInputFile(in, path);
  ASSERT_EQ(rc, 0) << ErrorText(path, rc);
  // The name stored by the library converts back exactly to the path that was passed in.
  EXPECT_EQ(LibraryToFileName(in->url), path);
  ASSERT_GE(ff::avformat_find_stream_info(in.get(), nullptr), 0);
  EXPECT_EQ(std::string(in->iformat->name), facts.demuxer);

  std::vector<int> packets(in->nb_streams, 0);
  qv::PacketPtr pkt(ff::av_packet_alloc());
  // Reads until `av_read_frame` returns a negative code, counting packets per stream. Each packet
  // is unreferenced so the one allocation is reused.
  while ((rc = ff::av_read_frame(in.get(), pkt.get())) >= 0) {
    ++packets[pkt->stream_index];
    ff::av_packet_unref(pkt.get());
  }
  EXPECT_EQ(rc, AVERROR_EOF);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVCodecParameters* par = in->streams[i]->codecpar;
    const char* expected = par->codec_type == AVMEDIA_TYPE_VIDEO ? facts.videoCodec : facts.audioCodec;
    EXPECT_EQ(std::string(ff::avcodec_get_name(par->codec_id)), expected);
    EXPECT_GT(packets[i], 0) << "stream " << i;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      // Every picture must be read. For example, 25/1 frames per second over 2 seconds expects 25
      // * 2 / 1 = 50 video packets.
      EXPECT_EQ(packets[i], facts.media.fpsNum * facts.media.durationSec / facts.media.fpsDen) << "every picture read";
    }
  }
  // Every owner goes before its library.
  pkt.reset();
  in.reset();
  FFLoader().UnloadLibraries(ConversionLibrarySet);
}

}  // namespace
