// qv_make_fixtures DIR [NAME...]: writes every media fixture of the table
// into DIR, or only the named ones ("clip.mp4"); "clip.mp4=60" writes that
// fixture 60 seconds long.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "support/Fixtures.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Writes the fixtures named on the command line; false for an unknown name.
bool WriteNamed(const std::filesystem::path& dir, int count, char** names) {
  std::filesystem::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    std::string name = names[i];
    double seconds = 0;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      seconds = std::strtod(name.c_str() + eq + 1, nullptr);
      name.resize(eq);
    }
    const qv::test::FixtureInfo* found = nullptr;
    for (const auto& f : qv::test::FixtureTable())
      if (name == f.fileName) found = &f;
    if (!found) {
      std::fprintf(stderr, "qv_make_fixtures: no fixture named \"%s\"\n", name.c_str());
      return false;
    }
    qv::test::MediaSpec media = found->media;
    if (seconds > 0) media.durationSec = seconds;
    qv::test::WriteTestMedia(media, dir / found->fileName);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [NAME...]\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  const auto start = std::chrono::steady_clock::now();
  try {
    if (argc > 2) return WriteNamed(argv[1], argc - 2, argv + 2) ? 0 : 2;
    qv::test::WriteAllFixtures(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qv_make_fixtures: %s\n", e.what());
    return 1;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("wrote %zu media fixtures into %s in %.2f s\n", qv::test::FixtureTable().size(), argv[1],
              took.count());
  return 0;
}
