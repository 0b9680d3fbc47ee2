// The converter without windows: "quorvex --convert FILE...", the format
// list, file information, help and version. Conversions run the same Start
// steps through the same component as the main window, with the same
// settings and preset files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qv::cli {

// Where the command line writes. Results and the summary go to out; errors,
// warnings and progress to err. With terminal set, progress is drawn as
// bars redrawn in place (err is a terminal of `width` columns); otherwise it
// comes as plain lines.
struct TConsole {
  std::ostream& out;
  std::ostream& err;
  bool terminal = false;
  int width = 80;
};

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;         // a file failed (the others were converted)
inline constexpr int kExitUsage = 2;          // the command line itself is wrong
inline constexpr int kExitInterrupted = 130;  // stopped with Ctrl-C (128 + SIGINT; other signals likewise)

// Whether the arguments (without the program name) ask for the command line
// rather than the windows: --convert, --list-formats, --info, --help, -h,
// --version.
bool IsCommandLineRequest(const std::vector<std::string>& args);

// Whether the arguments (without the program name) make a valid command
// line; false with the reason in *error, which Run prints as a usage error.
// Nothing is run, read or written.
bool CheckArguments(const std::vector<std::string>& args, std::string* error);

// Runs a command line (arguments without the program name). While a
// conversion runs, Ctrl-C (SIGINT), SIGTERM and SIGHUP stop it through the
// component: running files end with playable partial outputs, files not
// started are skipped, and the exit status is 128 + the signal's number; a
// second signal a second or more after the first ends the process at once.
int Run(const std::vector<std::string>& args, const TConsole& console);

// main's entry: the process's arguments and standard streams, progress bars
// when standard error is a terminal.
int Main(int argc, char** argv);

// The usage text of --help.
std::string HelpText();

}  // namespace qv::cli
