// A check shared by the tests that convert part of a marked source.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "support/Fixtures.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace qv::test {

// `file` holds `lengthSec` seconds of the source written from `media`,
// starting with its picture at `startSec`, the sound lined up with the
// pictures and nothing failing to decode.
inline void ExpectTrimmedOutput(const std::filesystem::path& file, const MediaSpec& media, int startSec,
                                double lengthSec) {
  const MediaFacts facts = DecodeMediaFully(file);
  const auto* video = facts.First(AVMEDIA_TYPE_VIDEO);
  const auto* audio = facts.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_NEAR(video->endTime - video->firstTime, lengthSec, 0.1);
  ASSERT_FALSE(video->markers.empty());
  EXPECT_EQ(video->markers.front(), startSec * media.fpsNum / media.fpsDen);
  EXPECT_NEAR(audio->firstTime, video->firstTime, 0.04);
  EXPECT_NEAR(audio->endTime, video->endTime, 0.04);
  EXPECT_EQ(video->decodeErrors + audio->decodeErrors, 0);
}

}  // namespace qv::test
