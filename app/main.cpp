// quorvex: the converter's entry point. Without options it opens the main
// window; options that ask for a conversion run it without any window.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/core/GlobalObject.h"
#include "app/core/Version.h"
#include "app/ui/Startup.h"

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
      "  --show WINDOW        open the main window, then one of its windows:\n"
      "                       formats, preferences, folders or about\n"
      "  --version            print the version and exit\n"
      "  --help               print this help and exit\n",
      argv0);
}

// Options of a conversion without windows. They are recognised before any
// window-system object exists, so such a run needs no display.
bool WantsCommandLineConversion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--convert") return true;
  return false;
}

int RunCommandLine(int /*argc*/, char** /*argv*/) {
  std::fprintf(stderr, "%s: converting from the command line is not built yet.\n", qv::kApplicationTitle);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintHelp(argv[0]);
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", qv::kApplicationTitle, QV_VERSION_STRING);
      return 0;
    }
  }
  if (WantsCommandLineConversion(argc, argv)) return RunCommandLine(argc, argv);

  qv::ui::TWindowOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view window;
    if (arg == "--show" && i + 1 < argc) {
      window = argv[++i];
    } else if (arg.starts_with("--show=")) {
      window = arg.substr(7);
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "%s: unknown option \"%s\" (see --help)\n", argv[0], argv[i]);
      return 2;
    } else {
      continue;  // the window system's own options (-platform, -display, ...)
    }
    options.showOnStart = QString::fromUtf8(window.data(), static_cast<qsizetype>(window.size()));
    if (!qv::ui::IsKnownStartWindow(options.showOnStart)) {
      std::fprintf(stderr, "%s: unknown window \"%s\" for --show (see --help)\n", argv[0], argv[i]);
      return 2;
    }
  }
  return qv::ui::RunWindows(argc, argv, options);
}
