// quorvex: the converter's entry point. The windows and the command-line
// conversion join here as they are built.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/GlobalObject.h"
#include "app/core/Version.h"

namespace {

void PrintHelp(const char* argv0) {
  std::printf(
      "Usage: %s [options]\n"
      "\n"
      "Converts video and audio files to the formats of its catalogue (MP4, MPEG,\n"
      "AVI, WMV, DV, MP3, AAC, M4A, WMA, WAV, Ogg Vorbis, AC-3).\n"
      "\n"
      "  (no option)          open the main window\n"
      "  --convert FILE...    convert files without a window\n"
      "  --version            print the version and exit\n"
      "  --help               print this help and exit\n",
      argv0);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintHelp(argv[0]);
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", qv::kApplicationTitle, QV_VERSION_STRING);
      return 0;
    }
    if (arg == "--convert") {
      std::fprintf(stderr, "%s: converting from the command line is not built yet.\n", qv::kApplicationTitle);
      return 2;
    }
    std::fprintf(stderr, "%s: unknown option \"%s\" (see --help)\n", argv[0], arg.c_str());
    return 2;
  }
  const TGlobalObject global;
  std::printf("%s%s\nThe windows are not built yet; nothing more to show. Settings: %s\n",
              global.ProductName().c_str(), global.VersionText().c_str(), global.SettingsFile().c_str());
  return 0;
}
