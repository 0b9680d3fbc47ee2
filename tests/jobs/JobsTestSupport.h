// Settings and preset files written per test, and a compact text of the
// option fields a case checks.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/jobs/OptionBuilder.h"
#include "presets/FormatCatalog.h"
#include "support/TempDir.h"

namespace qv::test {

using TKeys = std::vector<std::pair<std::string, std::string>>;

inline void WriteSection(const std::filesystem::path& file, int code, const TKeys& keys) {
  std::ofstream out(file, std::ios::app);
  out << '[' << FormatSection(code) << "]\n";
  for (const auto& [k, v] : keys) out << k << '=' << v << '\n';
}

// Keys replaced or added on top of a base list.
inline TKeys With(TKeys base, const TKeys& changes) {
  for (const auto& [k, v] : changes) {
    bool found = false;
    for (auto& [bk, bv] : base)
      if (bk == k) bv = v, found = true;
    if (!found) base.emplace_back(k, v);
  }
  return base;
}

// A private pair of INI files.
struct TJobFiles {
  TempDir dir{"qvjobs"};
  std::filesystem::path settings = dir / "settings.ini";
  std::filesystem::path presets = dir / "presets.ini";

  TBuildEnvironment Environment(std::function<bool()> ask = {}) const {
    return {qv::IniFile(settings.string()), qv::IniFile(presets.string()), std::move(ask)};
  }
};

// "s=320x180 aspect=320:180 crop=T,L,B,R vf=..." ("-" for an unset text).
inline std::string Geometry(const TOutputOptions& o) {
  auto text = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
  return "s=" + text(o.FrameSize) + " aspect=" + text(o.AspectRatio) + " crop=" + std::to_string(o.CropTop) +
         ',' + std::to_string(o.CropLeft) + ',' + std::to_string(o.CropBottom) + ',' +
         std::to_string(o.CropRight) + " vf=" + text(o.VideoFilters);
}

}  // namespace qv::test
