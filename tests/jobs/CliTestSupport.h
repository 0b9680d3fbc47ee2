// Running the command line in-process, with the data folder and the output
// folder of the test.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/jobs/CommandLine.h"
#include "support/FreshSettings.h"
#include "support/TempDir.h"

namespace qv::test {

struct TCliResult {
  int rc = -1;
  std::string out, err;
};

inline TCliResult RunCli(const std::vector<std::string>& args, bool terminal = false) {
  std::ostringstream out, err;
  qv::cli::TConsole console{out, err, terminal, 100};
  TCliResult r;
  r.rc = qv::cli::Run(args, console);
  r.out = out.str();
  r.err = err.str();
  return r;
}

inline int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace qv::test
