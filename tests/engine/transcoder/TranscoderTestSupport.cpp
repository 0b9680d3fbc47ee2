/*
 * Helpers behind the transcoder tests. MakeTask opens one input on a new TFFmpeg and adds one
 * output. RunTask connects the progress and terminate callbacks to a TRunResult and runs the task
 * on the calling thread. Convert does both in turn. TranscoderFilePath creates the tests' own
 * media on first use, and ExpectMedia decodes a finished file and compares it with a TExpected,
 * allowing one frame of difference in durations.
 */
#include "TranscoderTestSupport.h"

#include "support/LocalMedia.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace qv::test {

TOutputOptions Codecs(const char* video, const char* audio, const std::string& ext) {
  TOutputOptions o;
  o.VideoCodec = video;
  o.AudioCodec = audio;
  o.ExtOptions = ext;
  return o;
}

namespace {

// The size and the 16 s length must match what the TranscoderFile enum describes, because TrimTest
// and CopyKeyFrameTest work out picture numbers and packet counts from them.
MediaSpec LongClip() {
  MediaSpec s;
  s.container = "mp4";
  s.videoCodec = "mpeg4";
  s.audioCodec = "aac";
  s.width = 160;
  s.height = 120;
  s.durationSec = 16.0;
  return s;
}

// Three SRT cues, at 0.5–1.5 s, 2–3 s and 3.5–4.25 s.
MediaSpec SubtitleLines() {
  MediaSpec s;
  s.text =
      "1\n00:00:00,500 --> 00:00:01,500\nFirst line\n\n"
      "2\n00:00:02,000 --> 00:00:03,000\nSecond line\n\n"
      "3\n00:00:03,500 --> 00:00:04,250\nThird line\n";
  return s;
}

}  // namespace

const std::filesystem::path& TranscoderFilePath(TranscoderFile file) {
  // In the order of TranscoderFile.
  static TLocalMedia media("qvtranscodemedia", {{"long.mp4", LongClip}, {"lines.srt", SubtitleLines}});
  // The function-local static is built on the first call only; the cast relies on Long being index
  // 0 and Subtitles index 1.
  return media.Path(static_cast<size_t>(file));
}

std::unique_ptr<TFFmpeg> TranscoderTest::MakeTask(const std::filesystem::path& input,
                                                  const std::filesystem::path& output,
                                                  const TOutputOptions* outputOptions,
                                                  const TInputOptions* inputOptions) {
  auto task = std::make_unique<TFFmpeg>();
  if (!task->OpenInputFile(input.string(), inputOptions)) {
    // ADD_FAILURE, not ASSERT, because this function returns a value; callers must check for null.
    ADD_FAILURE() << "open " << input << ": " << task->LastErrorMessage();
    return nullptr;
  }
  if (!task->AddOutputFile(output.string(), outputOptions)) {
    ADD_FAILURE() << "output " << output << ": " << task->LastErrorMessage();
    return nullptr;
  }
  return task;
}

TRunResult TranscoderTest::RunTask(TFFmpeg& task, int64_t progressInterval,
                                   std::function<void(TFFmpeg&, const TProgressInfo&)> onProgress) {
  TRunResult result;
  task.SetProgressInterval(progressInterval);
  // onProgress sees each report before it is stored; both lambdas write into this call's result by
  // reference while Run is executing.
  task.OnProgress = [&](const TProgressInfo& info) {
    if (onProgress) onProgress(task, info);
    result.progress.push_back(info);
  };
  task.OnTerminate = [&](TCustomFFmpeg& t) {
    // Counting the calls lets tests check there was exactly one; each call overwrites the flags
    // and the error text.
    ++result.terminateCalls;
    result.finished = t.Finished();
    result.failed = t.Failed();
    result.error = t.ErrorMessage();
  };
  task.Run();
  return result;
}

TRunResult TranscoderTest::Convert(const std::filesystem::path& input, const std::filesystem::path& output,
                                   const TOutputOptions* outputOptions, const TInputOptions* inputOptions) {
  std::unique_ptr<TFFmpeg> task = MakeTask(input, output, outputOptions, inputOptions);
  // The values follow the order of TRunResult's fields: not finished, failed, with a fixed error
  // text.
  if (!task) return TRunResult{false, true, "not configured"};
  return RunTask(*task);
}

MediaFacts ExpectMedia(const std::filesystem::path& file, const TExpected& expected) {
  MediaFacts facts;
  try {
    // Decoding failures are thrown; the exception is caught and turned into a test failure, and
    // empty facts are returned.
    facts = DecodeMediaFully(file);
  } catch (const std::exception& e) {
    ADD_FAILURE() << file << ": " << e.what();
    return facts;
  }
  SCOPED_TRACE(file.string());
  EXPECT_EQ(facts.demuxer, expected.demuxer);
  // An empty codec name expects no stream of that type; any other name expects exactly one.
  EXPECT_EQ(facts.Count(AVMEDIA_TYPE_VIDEO), expected.videoCodec.empty() ? 0 : 1);
  EXPECT_EQ(facts.Count(AVMEDIA_TYPE_AUDIO), expected.audioCodec.empty() ? 0 : 1);
  if (const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO); v && !expected.videoCodec.empty()) {
    EXPECT_EQ(v->codec, expected.videoCodec);
    EXPECT_EQ(v->width, expected.width);
    EXPECT_EQ(v->height, expected.height);
    EXPECT_EQ(v->decodeErrors, 0) << v->firstError;
    EXPECT_GT(v->frames, 0);
    if (expected.durationSec > 0 && v->frames > 0) {
      // Within one frame, by the pictures' times and by their number.
      const double frame =
          v->times.size() > 1 ? (v->times.back() - v->times.front()) / (v->times.size() - 1) : 0.04;
      // The frame length is the mean gap between picture times, or 0.04 s when there is only one
      // picture; 75 pictures from 0 to 2.96 s give 0.04 s. The factor 1.01 allows for rounding.
      EXPECT_NEAR(v->endTime - v->firstTime, expected.durationSec, frame * 1.01);
      EXPECT_NEAR(v->frames * frame, expected.durationSec, frame * 1.01);
    }
  }
  if (const StreamFacts* a = facts.First(AVMEDIA_TYPE_AUDIO); a && !expected.audioCodec.empty()) {
    EXPECT_EQ(a->codec, expected.audioCodec);
    EXPECT_EQ(a->decodeErrors, 0) << a->firstError;
    EXPECT_GT(a->samples, 0);
    if (expected.durationSec > 0 && a->samples > 0) {
      // Within one audio frame, plus the encoder's priming and the padding
      // of its last frame where the container does not trim them.
      const double frame = static_cast<double>(a->samples) / a->frames / a->sampleRate;
      EXPECT_NEAR(static_cast<double>(a->samples) / a->sampleRate, expected.durationSec, frame * 3.01);
    }
  }
  const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
  const StreamFacts* a = facts.First(AVMEDIA_TYPE_AUDIO);
  // Checked only when both streams decoded at least one frame; otherwise the start times mean
  // nothing.
  if (v && a && v->frames > 0 && a->frames > 0) {
    // Sound and pictures start together, within one audio frame.
    EXPECT_NEAR(a->firstTime, v->firstTime,
                static_cast<double>(a->samples) / a->frames / a->sampleRate * 1.01);
  }
  return facts;
}

}  // namespace qv::test
