// A conversion through the command line with a contrast change, a text and a
// picture watermark: every decoded output picture is compared with its
// source picture (found by its frame marker) under the same contrast change.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>

#include "CliTestSupport.h"
#include "editing/FrameEffects.h"
#include "editing/qt/QtWatermarkDrawing.h"
#include "support/Fixtures.h"
#include "support/LibavPtr.h"

namespace {

namespace fs = std::filesystem;
using qv::test::RunCli;
using qv::test::TempDir;

// Pairs a decoded picture with its frame marker, so an output picture can be matched to the source
// picture it came from even if pictures are dropped or reordered; the marker is -1 until read.
struct TPicture {
  int marker = -1;
  TFrameBitmap bgr;
};

// Every picture of the file's video stream as 24-bit BGR, with its marker.
std::vector<TPicture> DecodePictures(const fs::path& file) {
  using namespace qv::test;
  AVFormatContext* raw = nullptr;
  // The opened context is handed to InputPtr on the next line, so it is released however the
  // function is left.
  Check(avformat_open_input(&raw, file.c_str(), nullptr, nullptr), "open " + file.string());
  InputPtr input(raw);
  Check(avformat_find_stream_info(input.get(), nullptr), "stream info");
  // The index of the best video stream; packets of every other stream are skipped below.
  const int index = Check(av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0), "video");
  const AVCodec* codec = avcodec_find_decoder(input->streams[index]->codecpar->codec_id);
  CodecCtxPtr decoder(avcodec_alloc_context3(codec));
  Check(avcodec_parameters_to_context(decoder.get(), input->streams[index]->codecpar), "parameters");
  Check(avcodec_open2(decoder.get(), codec, nullptr), "decoder");
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  SwsPtr scaler;
  std::vector<TPicture> pictures;
  // Drains every frame the decoder has ready; it runs after each accepted packet and once more
  // after the flush.
  auto receive = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      TPicture p;
      // The marker is read from the decoded frame's first plane, before any colour conversion.
      p.marker = ReadFrameMarker(frame->data[0], frame->linesize[0], frame->width, frame->height);
      p.bgr.SetSize(frame->width, frame->height);
      // sws_getCachedContext keeps the given context when the sizes and formats match and
      // otherwise frees it and makes a new one, so ownership is released into the call and taken
      // back from its result.
      scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                        static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                        AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
      // BGR24 is packed, so only the first plane and stride are filled in.
      uint8_t* planes[4] = {p.bgr.Bits(), nullptr, nullptr, nullptr};
      int strides[4] = {p.bgr.Stride(), 0, 0, 0};
      sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
      pictures.push_back(std::move(p));
      // Unreferencing lets the same frame be reused by the next avcodec_receive_frame.
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    // A packet the decoder refuses is dropped without receiving; it is still unreferenced below.
    if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0) receive();
    av_packet_unref(packet.get());
  }
  // A null packet puts the decoder into draining mode, so frames it still holds come out in the
  // last receive.
  avcodec_send_packet(decoder.get(), nullptr);
  receive();
  return pictures;
}

// Half-open box: {240, 170, 40, 30} covers x 240 to 279 and y 170 to 199.
struct TBox {
  int left, top, width, height;
  bool Contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
};

class EffectsEndToEnd : public testing::Test {
 protected:
  // One drawing object serves the whole suite; the test uses it to measure the text the converter
  // draws.
  static void SetUpTestSuite() { drawing_ = new qv::TQtWatermarkDrawing; }
  static void TearDownTestSuite() {
    delete drawing_;
    drawing_ = nullptr;
  }
  void SetUp() override { qv::test::FreshSettings(); }

  static inline qv::TQtWatermarkDrawing* drawing_ = nullptr;
  TempDir dir_{"qveffects"};
};

TEST_F(EffectsEndToEnd, WatermarksShowOnlyInTheirSpanAtTheirPlace) {
  // 4 s at 10 pictures a second: pictures 10 to 29 lie in seconds 1 to 2.
  qv::test::MediaSpec media;
  media.container = "mov";
  media.videoCodec = "mpeg4";
  media.fpsNum = 10;
  media.durationSec = 4.0;
  media.videoBitRate = 3'000'000;
  const fs::path source = dir_ / "source.mov";
  qv::test::WriteTestMedia(media, source);

  // A pure green picture, below the travelling square and right of the text.
  const TBox picture{240, 170, 40, 30};
  QImage green(picture.width, picture.height, QImage::Format_RGB888);
  green.fill(QColor(0, 255, 0));
  const fs::path greenFile = dir_ / "green.bmp";
  ASSERT_TRUE(green.save(QString::fromStdString(greenFile.string()), "BMP"));

  // The text watermark's fields are text, x, y, opacity, start second, end second, font, size and
  // colour; the picture's are file, x, y, opacity, start and end second.
  const auto r = RunCli({"-q", "--convert", source.string(), "--format", "0", "--out", (dir_ / "out").string(),
                         "--option", "b=3000000", "--contrast", "50", "--text-watermark",
                         "HH,20,170,255,1,2,DejaVu Sans,30,white", "--image-watermark",
                         greenFile.string() + ",240,170,255,1,2"});
  ASSERT_EQ(r.rc, 0) << r.err;
  // With -q nothing else is printed, so any text on stderr means a warning or error.
  EXPECT_TRUE(r.err.empty()) << r.err;
  // Quiet mode prints the output path followed by one newline, which is cut off here.
  const fs::path output = r.out.substr(0, r.out.size() - 1);

  std::string error;
  ASSERT_TRUE(drawing_->Ready(error)) << error;
  TWmFont font;
  font.Name = "DejaVu Sans";
  font.Size = 30;
  // Measuring with the same font gives the box the text should cover in the output.
  const qv::TTextExtent extent = drawing_->MeasureText("HH", font);
  const TBox text{20, 170, extent.Width, extent.Height};
  ASSERT_GT(text.width, 20);
  // The text must end left of the picture so the two boxes never overlap.
  ASSERT_LT(text.left + text.width, picture.left);

  std::vector<TPicture> sources = DecodePictures(source);
  const std::vector<TPicture> outputs = DecodePictures(output);
  ASSERT_EQ(outputs.size(), sources.size());
  // After this, each source picture is what the output should look like away from the watermarks.
  for (TPicture& s : sources) AdjustColors(s.bgr, 255, 50, 255);

  int seen = 0, shown = 0;
  for (const TPicture& out : outputs) {
    SCOPED_TRACE(testing::Message() << "picture " << out.marker);
    ASSERT_GE(out.marker, 0);
    ASSERT_LT(out.marker, static_cast<int>(sources.size()));
    // Indexing by marker, not by position, compares each output with its own source picture.
    const TFrameBitmap& expected = sources[static_cast<size_t>(out.marker)].bgr;
    ASSERT_EQ(out.bgr.Width(), 320);
    ASSERT_EQ(out.bgr.Height(), 240);
    const bool inSpan = out.marker >= 10 && out.marker <= 29;
    ++seen;
    shown += inSpan;

    // Outside both boxes (and below the marker band): the source with the contrast change.
    double differenceSum = 0;
    int compared = 0, textChanged = 0;
    double greenSum = 0, othersSum = 0;
    int greenCount = 0;
    for (int y = 40; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        const uint8_t* o = out.bgr.ScanLine(y) + x * 3;
        const uint8_t* e = expected.ScanLine(y) + x * 3;
        // The largest of the three channel differences; above 80 counts as a pixel the text
        // changed.
        const int most = std::max({std::abs(o[0] - e[0]), std::abs(o[1] - e[1]), std::abs(o[2] - e[2])});
        if (text.Contains(x, y)) {
          textChanged += most > 80;
        } else if (picture.Contains(x, y)) {
          // Its inside, away from the edges the codec smooths.
          if (x >= picture.left + 3 && x < picture.left + picture.width - 3 && y >= picture.top + 3 &&
              y < picture.top + picture.height - 3) {
            greenSum += o[1];
            othersSum += (o[0] + o[2]) / 2.0;
            ++greenCount;
          }
        } else if (!(x >= text.left - 4 && x < picture.left + picture.width + 4 && y >= text.top - 4)) {
          differenceSum += (std::abs(o[0] - e[0]) + std::abs(o[1] - e[1]) + std::abs(o[2] - e[2])) / 3.0;
          ++compared;
        }
      }
    EXPECT_LT(differenceSum / compared, 6.0);
    // Green minus the mean of blue and red: about 255 for the pure green picture, near 0 for grey
    // content.
    const double greenness = (greenSum - othersSum) / greenCount;
    if (inSpan) {
      EXPECT_GT(greenness, 200.0);
      EXPECT_GT(textChanged, 100);
    } else {
      EXPECT_LT(greenness, 60.0);
      EXPECT_LT(textChanged, 5);
    }
  }
  // 4 seconds at 10 pictures a second give 40 pictures, 20 of them in the span.
  EXPECT_EQ(seen, 40);
  EXPECT_EQ(shown, 20);
}

}  // namespace
