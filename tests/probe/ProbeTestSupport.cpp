/*
 * Writes three media files for the probe tests once per process, opens input contexts the way
 * another component would, and splits probe text into CR LF lines. ProbeFilePath maps a ProbeFile
 * to its path by the enum's value, so the list of files must keep the enum's order. OpenContext
 * reports failures only as test expectations and returns whatever context it got, which may be
 * null.
 */
#include "ProbeTestSupport.h"

#include <memory>

#include "engine/runtime/FileNames.h"
#include "support/Fixtures.h"
#include "support/LocalMedia.h"

namespace qv::test {

namespace {

MediaSpec LanguageOnlyClip() {
  MediaSpec s;
  s.container = "mpegts";
  s.audioCodec = "mp2";
  s.sampleRate = 48000;
  s.durationSec = 0.5;
  s.audioLanguage = "eng";
  s.metadata = {{"service_provider", "Quorvex"}, {"service_name", "Probe Test"}};
  return s;
}

MediaSpec UnknownDurationClip() {
  MediaSpec s;
  s.container = "m4v";
  s.videoCodec = "mpeg4";
  s.width = 160;
  s.height = 120;
  s.durationSec = 0.4;
  return s;
}

MediaSpec StampedClip() {
  MediaSpec s;
  s.container = "mp4";
  s.videoCodec = "mpeg4";
  s.width = 160;
  s.height = 120;
  s.durationSec = 0.2;
  s.metadata = {{"creation_time", "2024-07-01T12:00:00.000000Z"},
                {"title", "Stamped"},
                {"artist", "Ann Artist"},
                {"comment", "probe test"},
                {"copyright", "(c) Quorvex"},
                {"date", "2023-05-01"},
                {"track", "3/12"}};
  return s;
}

}  // namespace

const std::filesystem::path& ProbeFilePath(ProbeFile file) {
  // In the order of ProbeFile.
  static TLocalMedia media("qvprobe", {{"language.ts", LanguageOnlyClip},
                                       {"no-duration.m4v", UnknownDurationClip},
                                       {"stamped.mp4", StampedClip}});
  // The enum's value is the list position: Stamped is 2, the third entry.
  return media.Path(static_cast<size_t>(file));
}

qv::InputContextPtr OpenContext(const std::filesystem::path& file) {
  qv::InputContextPtr context;
  const int rc = qv::OpenInputFile(context, file.string());
  EXPECT_EQ(rc, 0) << file;
  // Stream information is read only when the open gave a context.
  if (context) {
    EXPECT_GE(ff::avformat_find_stream_info(context.get(), nullptr), 0) << file;
  }
  return context;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Each CR LF ends a line and the next one starts two characters later: "a\r\nb" gives "a", then
  // "<unterminated>b".
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back("<unterminated>" + text.substr(start));
  return lines;
}

}  // namespace qv::test
