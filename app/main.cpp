// quorvex: the converter's entry point. Without options it opens the main
// window, with the files given as arguments in its list; options that ask
// for a conversion, the format list, file information, help or the version
// run without any window.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/DisplayCheck.h"
#include "app/jobs/CommandLine.h"
#include "app/ui/Startup.h"
#include "editing/qt/QtWatermarkDrawing.h"

int main(int argc, char** argv) {
  // Decided before any window-system object exists, so such a run needs no
  // display.
  std::vector<std::string> args(argv + 1, argv + argc);
  // Watermark text and pictures, for conversions with or without windows.
  qv::TQtWatermarkDrawing watermarkDrawing;
  if (qv::cli::IsCommandLineRequest(args)) return qv::cli::Main(argc, argv);

  qv::ui::TWindowOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view window;
    if (arg == "--") {
      break;  // files only from here on
    } else if (arg == "--show" && i + 1 < argc) {
      window = argv[++i];
    } else if (arg.starts_with("--show=")) {
      window = arg.substr(7);
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "%s: unknown option \"%s\" (see --help)\n", argv[0], argv[i]);
      return 2;
    } else {
      continue;  // a file, or the window system's own options (-platform, -display, ...)
    }
    options.showOnStart = QString::fromUtf8(window.data(), static_cast<qsizetype>(window.size()));
    if (!qv::ui::IsKnownStartWindow(options.showOnStart)) {
      std::fprintf(stderr, "%s: unknown window \"%s\" for --show (see --help)\n", argv[0], argv[i]);
      return 2;
    }
  }
  // The toolkit would abort without a display; say what to do instead.
  if (!qv::DisplayAvailable(args, qv::SystemDisplayEnvironment())) {
    std::fprintf(stderr, "%s\n", qv::kNoDisplayMessage);
    return 2;
  }
  return qv::ui::RunWindows(argc, argv, options);
}
