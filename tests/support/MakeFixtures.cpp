// qv_make_fixtures DIR: writes every media fixture of the table into DIR.
#include <chrono>
#include <cstdio>
#include <exception>

#include "support/Fixtures.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  const auto start = std::chrono::steady_clock::now();
  try {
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
