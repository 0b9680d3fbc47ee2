/*
 * Implements the program's command line without windows. ParseArguments turns the arguments into a
 * TCommand, and Run sends it to help, version, the format list, file information or a conversion.
 * A conversion (TConversion::Run) first swaps in a main-thread dispatcher, logger settings and
 * stop-signal handlers, all put back when it returns. It then loads the libraries and checks the
 * output folder, the format and the watermarks, queues one engine task per file through
 * TBatchStart, and waits. Engine callbacks and log lines arrive on other threads; they only update
 * per-file state under one mutex and wake the main thread, and only the main thread writes
 * progress, finished files and the summary to the console.
 */
#include "app/jobs/CommandLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "app/core/Folders.h"
#include "app/core/GlobalObject.h"
#include "app/core/Version.h"
#include "app/jobs/BatchEffects.h"
#include "app/jobs/BatchStart.h"
#include "app/jobs/ProgressText.h"
#include "editing/WatermarkDrawing.h"
#include "engine/component/ConvertEngine.h"
#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FFmpegLoader.h"
#include "engine/runtime/MainThread.h"
#include "engine/runtime/ThreadId.h"
#include "presets/FormatCatalog.h"
#include "probe/AVProbe.h"
#include "settings/SettingsKeys.h"
#include "settings/TextUtil.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace qv::cli {
namespace {

// Prefixes every message on standard error and heads the usage line of the help.
constexpr const char* kProgram = "quorvex";

// ---- arguments ----

enum class TMode { Convert, ListFormats, Info, Help, Version };

// A watermark as given, for messages, and the item it makes.
struct TWatermarkArgument {
  // The option as typed and its raw value, kept so that later errors about the picture can quote
  // what the user wrote.
  std::string option, value;
  TWmRec item;
};

// The parsed command line: ParseArguments fills it and TConversion reads it. A default one is in
// Help mode, with neutral picture adjustments, no trim, no crop, one file at a time, and no
// watermarks or extra options.
struct TCommand {
  TMode mode = TMode::Help;
  std::vector<std::string> files;
  TBatchOverrides overrides;
  int parallel = 1;
  // Both stay 0 unless --trim is given; --trim stores the start and the length (END minus START),
  // and the length is then always positive.
  int64_t trimStart = 0, trimLength = 0;  // µs
  // Each value is already rounded down to an even count by ParseArguments.
  int crop[4] = {0, 0, 0, 0};             // top, left, bottom, right
  int32_t brightness = kNeutralBrightness, contrast = kNeutralContrast;
  int32_t saturation = kNeutralSaturation, exposure = kNeutralExposure;
  std::vector<TWatermarkArgument> watermarks;  // in drawing order
  bool quiet = false;
  bool verbose = false;  // the whole log of each conversion
  std::string logFile;   // ... into this file instead of standard error
};

// A wrong command line. Run prints it with a pointer to --help and returns kExitUsage;
// CheckArguments turns it into false plus its text.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "[[h:]m:]s[.fraction]" as microseconds.
std::optional<int64_t> ParseTime(std::string_view text) {
  // Each colon-separated part is folded in as seconds*60+part. Only the last part may have a
  // fraction, and every part after the first must be below 60. "1:02:03.5" gives 1, then 62, then
  // 3723.5 s, returned as 3723500000 µs. "90" alone is accepted, but "1:90" is not.
  text = Trim(text);
  double seconds = 0;
  int parts = 0;
  for (;;) {
    const size_t colon = text.find(':');
    const std::string_view part = text.substr(0, colon);
    const bool last = colon == std::string_view::npos;
    // More than three parts, or any empty part ("1::2", ":5", "5:"), makes the text invalid.
    if (++parts > 3 || part.empty()) return std::nullopt;
    if (last) {
      const auto s = ParseNumber(part);
      if (!s || *s < 0 || (parts > 1 && *s >= 60)) return std::nullopt;
      seconds = seconds * 60 + *s;
      break;
    }
    const auto whole = ParseInteger(part);
    if (!whole || *whole < 0 || (parts > 1 && *whole >= 60)) return std::nullopt;
    seconds = seconds * 60 + static_cast<double>(*whole);
    text.remove_prefix(colon + 1);
  }
  // The cap keeps the microsecond result well inside int64: 1e9 s becomes 1e15 µs.
  if (seconds > 1e9) return std::nullopt;
  // Rounds to the nearest microsecond, so 0.0000004 s gives 0.
  return static_cast<int64_t>(std::llround(seconds * 1e6));
}

// Splits at every comma and trims each piece. A trailing comma or an empty text yields an empty
// item, so "5," gives {"5", ""} and the callers' parsers then reject the empty piece.
std::vector<std::string> SplitCommas(std::string_view text) {
  std::vector<std::string> items;
  for (;;) {
    const size_t comma = text.find(',');
    items.emplace_back(Trim(text.substr(0, comma)));
    if (comma == std::string_view::npos) return items;
    text.remove_prefix(comma + 1);
  }
}

// Both bounds are inclusive, and the message names the option and its range; "--parallel 0"
// reports "needs a whole number from 1 to 64".
int ParseCount(const std::string& option, const std::string& value, int min, int max) {
  const auto n = ParseInteger(value);
  if (!n || *n < min || *n > max)
    throw TUsageError(option + " needs a whole number from " + std::to_string(min) + " to " +
                      std::to_string(max) + ", not \"" + value + "\"");
  return static_cast<int>(*n);
}

// The watermark's fields: split at commas, where "\," is a comma of the
// text or file name and "\\" a backslash.
std::vector<std::string> SplitFields(std::string_view text) {
  // Starts with one empty field, so a text with no commas is one field and a trailing comma adds
  // an empty last field. "a\,b,10,20" gives {"a,b", "10", "20"}. A backslash before any other
  // character is kept as it is.
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == ',' || text[i + 1] == '\\'))
      fields.back() += text[++i];
    else if (text[i] == ',')
      fields.emplace_back();
    else
      fields.back() += text[i];
  }
  return fields;
}

// Colours by name (the sixteen standard ones) or as #RRGGBB / RRGGBB.
std::optional<uint32_t> ParseColor(std::string_view text) {
  // Matched without regard to case by IEquals before the hex form is tried, so "White" and "WHITE"
  // both give 0xFFFFFF.
  static const std::pair<const char*, uint32_t> kNames[] = {
      {"black", 0x000000},  {"maroon", 0x800000}, {"green", 0x008000}, {"olive", 0x808000},
      {"navy", 0x000080},   {"purple", 0x800080}, {"teal", 0x008080},  {"gray", 0x808080},
      {"grey", 0x808080},   {"silver", 0xC0C0C0}, {"red", 0xFF0000},   {"lime", 0x00FF00},
      {"yellow", 0xFFFF00}, {"blue", 0x0000FF},   {"fuchsia", 0xFF00FF}, {"aqua", 0x00FFFF},
      {"white", 0xFFFFFF}};
  for (const auto& [name, rgb] : kNames)
    if (IEquals(text, name)) return rgb;
  // The hex form is an optional '#' and exactly six hex digits, each folded in as rgb*16+digit:
  // "#FF8000" gives 0xFF8000. Any other length, or a non-hex character, gives nullopt.
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  uint32_t rgb = 0;
  for (const char c : text) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (c >= 'a' && c <= 'f')                     ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F')                     ? c - 'A' + 10
                                                                   : -1;
    if (digit < 0) return std::nullopt;
    rgb = rgb * 16 + static_cast<uint32_t>(digit);
  }
  return rgb;
}

// Default look of a text watermark given without one: the watermark
// editor's new text (26 points, blue), in the installed sans-serif family.
constexpr const char* kDefaultWatermarkFont = "DejaVu Sans";
// "To the end of the file" when START,END are left out.
constexpr int32_t kToTheEnd = std::numeric_limits<int32_t>::max();

// --text-watermark TEXT,X,Y[,OPACITY[,START,END[,FONT,SIZE,COLOR]]] and
// --image-watermark FILE,X,Y[,OPACITY[,START,END]]. The size of the text's
// box and of the picture are filled in before the conversion.
TWatermarkArgument ParseWatermark(const std::string& option, const std::string& value) {
  const bool text = option == "--text-watermark";
  const std::string form = text ? "TEXT,X,Y[,OPACITY[,START,END[,FONT,SIZE,COLOR]]]" : "FILE,X,Y[,OPACITY[,START,END]]";
  const auto fields = SplitFields(value);
  const size_t n = fields.size();
  // Only 3, 4 or 6 fields are valid, plus 9 for text. 5, 7 and 8 are refused because START needs
  // END, and FONT needs SIZE and COLOR.
  if (n != 3 && n != 4 && n != 6 && !(text && n == 9))
    throw TUsageError(option + " needs " + form + ", not \"" + value + "\"");
  // Builds the error without throwing it, so the call sites read "throw bad(...)".
  auto bad = [&](const std::string& what, const std::string& field) {
    return TUsageError(option + " needs " + what + ", not \"" + field + "\" (in \"" + value + "\")");
  };
  // Parses field k within the inclusive range [min, max] and narrows it to int32. Every range
  // passed here fits in int32.
  auto integer = [&](size_t k, const std::string& what, int64_t min, int64_t max) {
    const auto v = ParseInteger(fields[k]);
    if (!v || *v < min || *v > max) throw bad(what, fields[k]);
    return static_cast<int32_t>(*v);
  };
  TWatermarkArgument w{option, value, {}};
  TWmRec& item = w.item;
  if (fields[0].empty()) throw bad(text ? "a text" : "a picture file", fields[0]);
  // Positions are limited to plus or minus one million pixels and may be negative, which places
  // the watermark partly outside the picture.
  constexpr int64_t kPlace = 1'000'000;
  const int32_t x = integer(1, "a position X in pixels", -kPlace, kPlace);
  const int32_t y = integer(2, "a position Y in pixels", -kPlace, kPlace);
  // Fully opaque when OPACITY is left out.
  const int32_t opacity = n > 3 ? integer(3, "an opacity from 0 to 255", 0, 255) : 255;
  item.StartSecond = 0;
  // Without START,END the watermark lasts from second 0 to kToTheEnd.
  item.EndSecond = kToTheEnd;
  if (n > 4) {
    item.StartSecond = integer(4, "a start second of 0 or more", 0, kToTheEnd);
    // END's lower bound is START itself, so END equal to START is accepted.
    item.EndSecond = integer(5, "an end second not before the start", item.StartSecond, kToTheEnd);
  }
  if (text) {
    item.Kind = wkText;
    item.Text = fields[0];
    item.TextLeft = x, item.TextTop = y;
    item.TextOpacity = opacity;
    // These defaults are replaced only by the nine-field form.
    item.Font.Name = kDefaultWatermarkFont;
    item.Font.Size = 26;
    item.Font.Color = kWmBlue;
    item.HasBackColor = false;
    if (n == 9) {
      // The font name is trimmed and must not be empty afterwards; the colour is also trimmed
      // before ParseColor.
      if (Trim(fields[6]).empty()) throw bad("a font name", fields[6]);
      item.Font.Name = std::string(Trim(fields[6]));
      item.Font.Size = integer(7, "a font size from 1 to 500 points", 1, 500);
      const auto color = ParseColor(Trim(fields[8]));
      if (!color) throw bad("a colour as #RRGGBB or a name such as white", fields[8]);
      item.Font.Color = *color;
    }
  } else {
    item.Kind = wkImage;
    // Made absolute and normalised at parse time, so a relative picture path is resolved against
    // the current directory when the program starts.
    item.ImageFile = fs::absolute(fields[0]).lexically_normal().string();
    item.ImageLeft = x, item.ImageTop = y;
    item.ImageOpacity = opacity;
  }
  return w;
}

// The value must contain an '=' that is not its first character, and no line break, because it is
// added to the record as one name=value line. The value itself is returned unchanged, so "vcodec="
// with an empty value passes.
std::string NameValue(const std::string& option, const std::string& value) {
  const size_t eq = value.find('=');
  if (eq == 0 || eq == std::string::npos || value.find('\n') != std::string::npos)
    throw TUsageError(option + " needs NAME=VALUE, not \"" + value + "\"");
  return value;
}

// Parses the arguments in one pass. Empty arguments, "-", anything not starting with '-', and
// everything after "--" are files. A valued option takes either "--name=value" or the next
// argument. For single-valued options the last one given wins; --option, --input-option and the
// watermark options accumulate.
TCommand ParseArguments(const std::vector<std::string>& args) {
  TCommand cmd;
  bool modeSet = false;
  // The same mode may be repeated, but two different ones may not: "--convert --info" is refused.
  auto setMode = [&](TMode m, const std::string& arg) {
    if (modeSet && cmd.mode != m) throw TUsageError(arg + " cannot be combined with the other command given");
    cmd.mode = m;
    modeSet = true;
  };
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      cmd.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" and "--name value" alike.
    std::optional<std::string> inlineValue;
    // Only long options are split at '='. "-q=1" stays whole and ends as an unknown option.
    if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      inlineValue = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      // Takes the next argument even if it starts with '-', so "--out --quiet" names a folder
      // "--quiet".
      if (i + 1 >= args.size()) throw TUsageError(arg + " needs a value");
      return args[++i];
    };
    auto noValue = [&] {
      if (inlineValue) throw TUsageError(arg + " takes no value");
    };

    if (arg == "--convert") {
      noValue();
      setMode(TMode::Convert, arg);
    } else if (arg == "--list-formats") {
      noValue();
      setMode(TMode::ListFormats, arg);
    } else if (arg == "--info") {
      noValue();
      setMode(TMode::Info, arg);
    } else if (arg == "--help" || arg == "-h") {
      noValue();
      cmd.mode = TMode::Help;
      // Arguments after the help option are never looked at, but errors in the ones before it have
      // already been thrown.
      return cmd;  // help wins over everything else
    } else if (arg == "--version") {
      noValue();
      setMode(TMode::Version, arg);
    } else if (arg == "--format") {
      const std::string v = value();
      const auto code = ParseInteger(v);
      // This only bounds the code; whether the preset file has that format is checked later, by
      // CheckFormat.
      if (!code || *code < 0 || *code > 100000)
        throw TUsageError("--format needs a format code, not \"" + v + "\"");
      cmd.overrides.FormatCode = static_cast<int>(*code);
    } else if (arg == "--out") {
      const std::string v = value();
      if (v.empty()) throw TUsageError("--out needs a folder");
      // Resolved against the current directory now, so later changes of directory do not move it.
      cmd.overrides.OutputDir = fs::absolute(v).lexically_normal().string();
    } else if (arg == "--parallel") {
      cmd.parallel = ParseCount(arg, value(), 1, 64);
    } else if (arg == "--trim") {
      const std::string v = value();
      const auto parts = SplitCommas(v);
      std::optional<int64_t> start, end;
      // Needs exactly two parts. "10,20" becomes a start of 10,000,000 µs and a length of
      // 10,000,000 µs, while "20,10" or "10,10" is refused.
      if (parts.size() == 2) start = ParseTime(parts[0]), end = ParseTime(parts[1]);
      if (!start || !end || *end <= *start)
        throw TUsageError("--trim needs START,END in seconds (or h:mm:ss) with END after START, not \"" + v +
                          "\"");
      cmd.trimStart = *start;
      cmd.trimLength = *end - *start;
    } else if (arg == "--crop") {
      const std::string v = value();
      const auto parts = SplitCommas(v);
      if (parts.size() != 4) throw TUsageError("--crop needs TOP,LEFT,BOTTOM,RIGHT, not \"" + v + "\"");
      for (int k = 0; k < 4; ++k) {
        const auto n = ParseInteger(parts[static_cast<size_t>(k)]);
        if (!n || *n < 0 || *n > 100000)
          throw TUsageError("--crop needs pixel counts of 0 or more, not \"" + v + "\"");
        // Integer halving rounds odd counts down: 7 becomes 6, and 1 becomes 0.
        cmd.crop[k] = static_cast<int>(*n) / 2 * 2;  // crops are even
      }
    } else if (arg == "--zoom") {
      const std::string v = value();
      if (v != "full" && v != "lbox" && v != "pan" && v != "center")
        throw TUsageError("--zoom needs full, lbox, pan or center, not \"" + v + "\"");
      // Stored as an override of the format's own zoom mode for every file.
      cmd.overrides.ZoomMode = v;
    } else if (arg == "--brightness") {
      // Each adjustment replaces the kNeutral default in TCommand, and each range is inclusive.
      cmd.brightness = ParseCount(arg, value(), 0, 512);
    } else if (arg == "--contrast") {
      cmd.contrast = ParseCount(arg, value(), -100, 100);
    } else if (arg == "--saturation") {
      cmd.saturation = ParseCount(arg, value(), 0, 512);
    } else if (arg == "--exposure") {
      cmd.exposure = ParseCount(arg, value(), -255, 512);
    } else if (arg == "--text-watermark" || arg == "--image-watermark") {
      // Kept in command-line order, which is the order they are drawn in, each over the ones
      // before.
      cmd.watermarks.push_back(ParseWatermark(arg, value()));
    } else if (arg == "--option") {
      cmd.overrides.OutputOptions.push_back(NameValue(arg, value()));
    } else if (arg == "--input-option") {
      cmd.overrides.InputOptions.push_back(NameValue(arg, value()));
    } else if (arg == "--quiet" || arg == "-q") {
      noValue();
      cmd.quiet = true;
    } else if (arg == "--verbose" || arg == "-v") {
      noValue();
      cmd.verbose = true;
    } else if (arg == "--log") {
      const std::string v = value();
      if (v.empty()) throw TUsageError("--log needs a file");
      cmd.logFile = v;
      // A log file implies the verbose log; without --log the same lines go to standard error.
      cmd.verbose = true;
    } else {
      // Quotes args[i] rather than arg, so the message shows the whole argument, including any
      // "=value" already cut off.
      throw TUsageError("unknown option \"" + args[i] + "\"");
    }
  }
  // With no mode, bare files are refused: "quorvex a.mp4" ends here with "nothing to do".
  if (!modeSet)
    throw TUsageError("nothing to do: give --convert, --list-formats, --info, --help or --version");
  // Convert and Info need at least one file, and the other modes accept none.
  if ((cmd.mode == TMode::Convert || cmd.mode == TMode::Info) && cmd.files.empty())
    throw TUsageError(std::string(cmd.mode == TMode::Convert ? "--convert" : "--info") +
                      " needs at least one file");
  if (cmd.mode != TMode::Convert && cmd.mode != TMode::Info && !cmd.files.empty())
    throw TUsageError("unexpected argument \"" + cmd.files.front() + "\"");
  return cmd;
}

// ---- Ctrl-C and the other stop signals ----

// SIGINT (Ctrl-C), SIGTERM (kill, logout, service managers) and SIGHUP (the
// terminal went away) all ask for a clean stop.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the signal handler and read by the main thread's loops. It is atomic because a
// handler and the threads share it, and TInterruptGuard resets it for each run.
std::atomic<int> g_stopSignal{0};           // the first stop signal; 0 none yet
std::atomic<int64_t> g_firstSignalTime{0};  // its time, monotonic ns

// Uses clock_gettime with CLOCK_MONOTONIC, which POSIX allows inside a signal handler and which
// wall-clock changes do not affect.
int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The first stop signal is only recorded, through compare-exchange, so exactly one number wins. A
// later signal less than a second after it is ignored. From a second on, the later signal's
// default action is restored and the signal re-raised, so the process ends by that signal.
extern "C" void OnStopSignal(int number) {
  const int64_t now = MonotonicNanoseconds();
  int none = 0;
  if (g_stopSignal.compare_exchange_strong(none, number)) {
    g_firstSignalTime = now;
    return;
  }
  // Another signal ends the process at once, but only a second or more
  // after the first: a supervisor that signals the whole process group
  // delivers one signal twice within microseconds.
  if (now - g_firstSignalTime.load() >= 1'000'000'000) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    raise(number);  // delivered when the handler returns
  }
}

class TInterruptGuard {
 public:
  TInterruptGuard() {
    // Cleared so that a second conversion in the same process does not see the previous run's
    // signal.
    g_stopSignal = 0;
    g_firstSignalTime = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Blocks all three stop signals while the handler runs, so handler calls never interleave on
    // the shared atomics.
    for (const int number : kStopSignals) sigaddset(&action.sa_mask, number);
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
      installed_[i] = sigaction(kStopSignals[i], &action, &previous_[i]) == 0;
  }
  ~TInterruptGuard() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
      if (installed_[i]) sigaction(kStopSignals[i], &previous_[i], nullptr);
  }
  TInterruptGuard(const TInterruptGuard&) = delete;
  TInterruptGuard& operator=(const TInterruptGuard&) = delete;

 private:
  struct sigaction previous_[std::size(kStopSignals)]{};
  bool installed_[std::size(kStopSignals)] = {};
};

// The exit status of a run stopped by a signal: 128 + its number.
int StoppedExitCode() {
  const int number = g_stopSignal.load();
  // A recorded signal gives 128 plus its number: SIGINT gives 130 and SIGTERM gives 143. With none
  // recorded, kExitInterrupted is used instead.
  return number > 0 ? 128 + number : kExitInterrupted;
}

// ---- the engine's surroundings ----

// A main-thread dispatcher and the logger's settings for one run, put back
// as they were afterwards.
class TRunEnvironment {
 public:
  // The previous dispatcher is captured before this run's is installed. The logger's state is
  // captured here, before SetUpLogger changes it, and the destructor restores both in reverse
  // order.
  TRunEnvironment() : previousDispatcher_(MainThreadDispatcher()) {
    SetMainThreadDispatcher(&dispatcher_);
    TFFLogger* logger = FFLogger();
    previousLevel_ = logger->LogLevel();
    previousInMain_ = logger->TriggerEventInMainThread();
    previousOnLog_ = logger->OnLog;
  }
  ~TRunEnvironment() {
    TFFLogger* logger = FFLogger();
    logger->OnLog = previousOnLog_;
    logger->SetTriggerEventInMainThread(previousInMain_);
    logger->SetLogLevel(previousLevel_);
    SetMainThreadDispatcher(previousDispatcher_);
  }
  TRunEnvironment(const TRunEnvironment&) = delete;
  TRunEnvironment& operator=(const TRunEnvironment&) = delete;

  TPlainDispatcher& Dispatcher() { return dispatcher_; }

 private:
  TPlainDispatcher dispatcher_;
  IMainThreadDispatcher* previousDispatcher_;
  TLogLevel previousLevel_ = llInfo;
  bool previousInMain_ = true;
  TLogEvent previousOnLog_;
};

// Falls back to the whole path when it has no file-name part; "dir/" stays "dir/".
std::string FileNameOf(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  return name.empty() ? path : name;
}

// One decimal place: 3.46 prints as "3.5 s".
std::string Seconds(double s) {
  std::ostringstream text;
  text.precision(1);
  text << std::fixed << s << " s";
  return text.str();
}

// ---- one conversion run ----

struct TFileState {
  std::string source, output;
  std::string name;  // the source's file name, for log lines
  // Stays -1 for a file that could not be queued; otherwise it is the engine's task index, mapped
  // back through tasks_.
  int task = -1;
  std::deque<std::string> errorTail;  // the last error lines logged for this file
  int errorLines = 0;
  // "reported" makes ReportEnd run once per ended file. "ended" is also set for files never
  // queued, or skipped after a stop.
  bool started = false, ended = false, reported = false;
  bool finished = false, failed = false;
  std::string error;
  Clock::time_point startTime, endTime;
  // "total" is -1 until a progress report gives a positive duration; "done" only grows.
  int64_t done = 0, total = -1;
  // Starts at -100 so that the first plain progress line always differs in its tenth from the one
  // before and is printed.
  int lastPlainPercent = -100;
  Clock::time_point lastPlainLine;
};

// One --convert run. It owns the per-file state, the maps that tie engine tasks and log lines to
// files, and the console output. It is used once, through Run.
class TConversion {
 public:
  TConversion(const TCommand& cmd, const TConsole& console)
      : cmd_(cmd), con_(console), watermarks_(cmd.watermarks) {}

  // The order is needed: the environment and signal guard come first so they are undone last, and
  // the logger is set up before the engine loads anything. A missing format or an unreadable
  // watermark picture returns the usage status; other setup problems return the failure status.
  int Run() {
    TRunEnvironment environment;
    TInterruptGuard interrupts;
    TGlobalObject global;
    // Messages from the settings and presets go straight to standard error, as errors or warnings.
    global.OnMessage = [this](const std::string& text, const std::string&, TMessageKind kind) {
      con_.err << kProgram << ": " << (kind == TMessageKind::mkError ? "error: " : "warning: ") << text
               << '\n';
    };
    if (!SetUpLogger()) return kExitFailed;

    TConvertEngine engine;
    // The libraries are loaded from the LibAV folder beside the executable.
    if (!engine.LoadLibraries(ExecutableFolder() + "LibAV")) {
      con_.err << kProgram << ": cannot load the FFmpeg libraries: " << engine.LastErrorMessage() << '\n';
      return kExitFailed;
    }
    if (!PrepareOutputFolder()) return kExitFailed;
    if (!CheckFormat(global)) return kExitUsage;
    if (const int rc = PrepareWatermarks(); rc != kExitOk) return rc;

    // Events are not moved to the main thread. The callbacks below run on engine threads and only
    // touch state under mutex_ before waking Wait.
    engine.SetTriggerEventInMainThread(false);
    engine.SetPreview(false);
    engine.SetPreviewBitmap(false);
    engine.SetProgressInterval(250);
    engine.OnProgress = [this](TCustomConvertEngine*, PProgressInfo info) { Progress(*info); };
    engine.OnTerminate = [this](TCustomConvertEngine*, const TTerminateInfo& info) { Terminated(info); };
    engine.OnCustomHook = [this](TCustomConvertEngine*, PHookInfo info) { effects_.Render(*info); };
    effects_.OnMessage = [this](int task, const std::string& message) { EffectProblem(task, message); };

    runStart_ = Clock::now();
    Prepare(engine, global);
    // No task was queued, because every file failed to prepare or a stop came first. What happened
    // is reported, and the run ends as failed or as stopped.
    if (tasks_.empty()) {
      FlushMessages();
      Summary();
      return interrupted_ ? StoppedExitCode() : kExitFailed;
    }
    // The --parallel count is handed to the engine when the run starts; Prepare has already marked
    // that many of the first tasks as started.
    engine.StartTask(cmd_.parallel);
    Wait(engine, environment.Dispatcher());
    engine.ClearTasks();
    Report();
    Summary();
    if (interrupted_) return StoppedExitCode();
    // Any file that did not both finish and avoid failure makes the run fail; this includes files
    // that could not be queued.
    for (const TFileState& f : files_)
      if (!TaskSucceeded(f.finished, f.failed)) return kExitFailed;
    return kExitOk;
  }

 private:
  // The log file is truncated on each run. Without --verbose only error-level lines reach LogLine.
  bool SetUpLogger() {
    if (!cmd_.logFile.empty()) {
      logFile_.open(cmd_.logFile, std::ios::out | std::ios::trunc);
      if (!logFile_) {
        con_.err << kProgram << ": cannot write the log file " << cmd_.logFile << '\n';
        return false;
      }
    }
    TFFLogger* logger = FFLogger();
    logger->SetTriggerEventInMainThread(false);
    logger->SetLogLevel(cmd_.verbose ? llInfo : llError);
    logger->OnLog = [this](const void* sender, uint32_t thread, TLogLevel level, const std::string& line) {
      LogLine(sender, thread, level, line);
    };
    return true;
  }

  // A line of the log (any thread). Lines are told apart by the task that
  // sent them, or else by the thread that runs that task: a task's first
  // line on its thread names it.
  void LogLine(const void* sender, uint32_t thread, TLogLevel level, const std::string& raw) {
    // Trailing CR and LF are stripped, and blank lines are dropped before the lock is taken.
    std::string_view text = raw;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    if (Trim(text).empty()) return;
    std::lock_guard lock(mutex_);
    int file = -1;
    // Each line with a known sender rebinds its thread to that file, so a thread that moves on to
    // another task follows the latest sender's file.
    if (const auto known = senderFile_.find(sender); known != senderFile_.end()) {
      file = known->second;
      threadFile_[thread] = file;
    } else if (const auto bound = threadFile_.find(thread); bound != threadFile_.end()) {
      file = bound->second;
    }
    // Verbose lines arrive whatever the level; errors are kept per file
    // (the engine's own failure, at llQuiet, comes back as the file's error).
    const bool error = level <= llError;
    // Lines at llError or below count as errors; levels are ordered with the quietest lowest. Each
    // file keeps only its last kErrorTailLines (6) error lines, plus a count of all of them.
    if (error && level != llQuiet && file >= 0) {
      TFileState& f = files_[static_cast<size_t>(file)];
      ++f.errorLines;
      f.errorTail.emplace_back(Trim(text));
      if (f.errorTail.size() > kErrorTailLines) f.errorTail.pop_front();
    }
    if (cmd_.verbose) {
      // Lines carry the file's name only when Several() holds, since with one file at a time the
      // order already tells them apart.
      std::string out =
          file >= 0 && Several() ? files_[static_cast<size_t>(file)].name + ": " : std::string();
      out += text;
      // Lines go to the log file at once while the lock is held. Otherwise they are buffered for
      // FlushMessages, which prints them on the main thread.
      if (logFile_.is_open())
        logFile_ << out << '\n';
      else
        logLines_.push_back(std::move(out));
      return;
    }
    // The libraries' errors ("[component @ address] text") that belong to
    // no file are told as they come; the engine's own come back as the
    // files' error texts.
    if (!error || file >= 0 || cmd_.quiet || !text.starts_with('[')) return;
    // The first kMaxLibraryLines (20) such lines are kept, the 21st becomes one note, and the rest
    // are dropped.
    if (++libraryLines_ <= kMaxLibraryLines)
      messages_.emplace_back(Trim(text));
    else if (libraryLines_ == kMaxLibraryLines + 1)
      messages_.push_back("(further library messages left out)");
  }

  // Several files convert at once, so log lines name their file.
  bool Several() const { return cmd_.parallel > 1 && files_.size() > 1; }

  // create_directories with an error_code does not throw, and success is judged by is_directory
  // afterwards, so an existing folder passes too.
  bool PrepareOutputFolder() {
    if (!cmd_.overrides.OutputDir) return true;
    std::error_code ec;
    fs::create_directories(*cmd_.overrides.OutputDir, ec);
    if (!fs::is_directory(*cmd_.overrides.OutputDir, ec)) {
      con_.err << kProgram << ": cannot create the output folder " << *cmd_.overrides.OutputDir << '\n';
      return false;
    }
    return true;
  }

  // Measures the text watermarks and reads the pictures, as the watermark
  // editor does when it adds them, so a picture that cannot be read is told
  // before anything converts.
  int PrepareWatermarks() {
    // Fills in the sizes on the copies in watermarks_; the command itself stays unchanged.
    for (TWatermarkArgument& w : watermarks_) {
      TWmRec& item = w.item;
      std::string error;
      if (item.Kind == wkText) {
        ITextRenderer* text = TextRenderer();
        if (!text || !text->Ready(error)) {
          con_.err << kProgram << ": text watermarks cannot be drawn"
                   << (error.empty() ? std::string() : ": " + error) << '\n';
          return kExitFailed;
        }
        // The text's box size comes from measuring it with its font, before any file is converted.
        const TTextExtent size = text->MeasureText(item.Text, item.Font);
        item.TextWidth = size.Width;
        item.TextHeight = size.Height;
        continue;
      }
      IPictureReader* reader = PictureReader();
      TOverlayPicture picture;
      if (!reader) {
        con_.err << kProgram << ": picture watermarks cannot be read in this program\n";
        return kExitFailed;
      }
      if (!reader->ReadPicture(item.ImageFile, picture, error)) {
        con_.err << kProgram << ": " << w.option << " cannot read the picture \"" << item.ImageFile << "\" ("
                 << error << "), in \"" << w.value << "\" (see --help)\n";
        // A picture that cannot be read counts as a wrong command line, unlike a missing renderer
        // or reader, which is a failure.
        return kExitUsage;
      }
      item.ImageWidth = picture.Pixels.Width();
      item.ImageHeight = picture.Pixels.Height();
    }
    return kExitOk;
  }

  // A watermark that cannot be drawn during a conversion: told once, the
  // file converts without it.
  void EffectProblem(int task, const std::string& message) {
    // Buffered under the lock and printed by the next FlushMessages on the main thread.
    std::lock_guard lock(mutex_);
    const TFileState* f = FileOfTaskLocked(task);
    messages_.push_back("warning: " + (f ? f->source + ": " : std::string()) + message);
  }

  bool CheckFormat(const TGlobalObject& global) {
    // The code is taken from --format, or else from the settings, and the preset file must have a
    // section for it.
    const int code = cmd_.overrides.FormatCode
                         ? *cmd_.overrides.FormatCode
                         : global.Settings().ReadInteger(settings::kSection, settings::kFormatCode,
                                                         settings::kDefaultFormatCode);
    if (global.Presets().SectionExists(FormatSection(code))) return true;
    con_.err << kProgram << ": the preset file " << global.Presets().Path() << " has no format " << code
             << " (see --list-formats)\n";
    return false;
  }

  void Prepare(TConvertEngine& engine, const TGlobalObject& global) {
    TBatchStart start(engine, global, cmd_.overrides);
    // Answers true for every row that asks, after a warning on standard error; it never waits for
    // input.
    start.AskDefaultSize = [this] {
      con_.err << kProgram << ": warning: the stored frame size cannot be read; using 320x240\n";
      return true;
    };
    start.Begin();
    // Every argument gets a TFileState before any task is made, so file indexes follow argument
    // order and match the record ids passed to NewJobRecord.
    files_.resize(cmd_.files.size());
    for (size_t k = 0; k < cmd_.files.size(); ++k) {
      files_[k].source = cmd_.files[k];
      files_[k].name = FileNameOf(cmd_.files[k]);
    }
    const uint32_t mainThread = CurrentThreadId();
    for (size_t k = 0; k < cmd_.files.size(); ++k) {
      TFileState& f = files_[k];
      // Once a stop signal arrives, each remaining file is marked ended without being queued or
      // failed, and Summary counts it as stopped.
      if (g_stopSignal > 0) interrupted_ = true;
      if (interrupted_) {
        f.ended = true;  // not started: neither converted nor failed
        continue;
      }
      // The command-line values then overwrite the record's trim, crop, adjustments and
      // watermarks, the same for every file.
      TlvFilesRecord record = NewJobRecord(static_cast<int32_t>(k), f.source, "", 0, "lbox");
      record.TrimStart = cmd_.trimStart;
      record.TrimLength = cmd_.trimLength;
      record.CropTop = cmd_.crop[0], record.CropLeft = cmd_.crop[1];
      record.CropBottom = cmd_.crop[2], record.CropRight = cmd_.crop[3];
      record.Brightness = cmd_.brightness;
      record.Contrast = cmd_.contrast;
      record.Saturation = cmd_.saturation;
      record.Exposure = cmd_.exposure;
      // Each record owns its own copy of every watermark item.
      for (const TWatermarkArgument& w : watermarks_) record.WaterMarks.push_back(std::make_unique<TWmRec>(w.item));
      {
        // What opening the file logs on this thread belongs to it.
        std::lock_guard lock(mutex_);
        // While PrepareRow opens the file, lines logged on this thread are credited to file k; the
        // binding is removed right after.
        threadFile_[mainThread] = static_cast<int>(k);
      }
      try {
        const TRowStart row = start.PrepareRow(f.source, record);
        f.output = row.OutputFile;
        f.task = row.Task;
        f.error = row.Error;
      } catch (const std::exception& e) {
        // PrepareRow's exceptions are caught per file, so one unusable file does not stop the
        // others from being queued.
        f.error = e.what();
      }
      {
        std::lock_guard lock(mutex_);
        threadFile_.erase(mainThread);
        // Only a queued task gets a sender mapping, so its later log lines from any thread find
        // their file.
        if (f.task >= 0)
          if (const void* sender = engine.TaskLogSender(f.task)) senderFile_[sender] = static_cast<int>(k);
      }
      if (f.task < 0) {
        f.ended = f.failed = true;
        // A file left unqueued always has an error text, even when PrepareRow gave none.
        if (f.error.empty()) f.error = "cannot be converted";
      } else {
        // tasks_ grows to cover this task index, and any gaps hold -1, which FileOfTaskLocked
        // treats as no file.
        if (static_cast<int>(tasks_.size()) <= f.task) tasks_.resize(static_cast<size_t>(f.task) + 1, -1);
        tasks_[static_cast<size_t>(f.task)] = static_cast<int>(k);
        // Hands the record to the effects that draw the watermarks in the engine's custom hook for
        // this task.
        effects_.Add(f.task, record);
      }
      // Called inside the loop, so a file that failed to prepare is reported before the remaining
      // files are opened.
      Report();  // a file that failed here is told at once
    }
    // The first tasks start together with the run.
    std::lock_guard lock(mutex_);
    // Marks at most parallel tasks as started, so their timing and bars begin now; Terminated
    // marks each one after.
    for (int t = 0; t < static_cast<int>(tasks_.size()) && t < cmd_.parallel; ++t) StartedLocked(t);
  }

  void StartedLocked(int task) {
    if (TFileState* f = FileOfTaskLocked(task)) {
      f->started = true;
      f->startTime = Clock::now();
    }
  }

  // The caller must hold mutex_. It returns null for a negative, unknown or unmapped task index.
  TFileState* FileOfTaskLocked(int task) {
    if (task < 0 || task >= static_cast<int>(tasks_.size()) || tasks_[static_cast<size_t>(task)] < 0)
      return nullptr;
    return &files_[static_cast<size_t>(tasks_[static_cast<size_t>(task)])];
  }

  // Engine events (worker and delivery threads): record and wake the main
  // thread, nothing more.
  void Progress(const TProgressInfo& info) {
    std::lock_guard lock(mutex_);
    if (TFileState* f = FileOfTaskLocked(info.TaskIndex)) {
      // Reports may interleave streams; the bar never goes back.
      f->done = std::max(f->done, info.OutputTime);
      if (info.TotalDuration > 0) f->total = info.TotalDuration;
      // A task that reports progress before being marked counts as started from this moment.
      if (!f->started) f->started = true, f->startTime = Clock::now();
    }
    changed_.notify_all();
  }

  void Terminated(const TTerminateInfo& info) {
    std::lock_guard lock(mutex_);
    // A negative task index marks the end of the whole run; that ends Wait's loop.
    if (info.TaskIndex < 0) {
      allEnded_ = true;
    } else if (TFileState* f = FileOfTaskLocked(info.TaskIndex)) {
      f->ended = true;
      f->finished = info.Finished;
      f->failed = info.Failed;
      f->error = info.ErrorMessage;
      f->endTime = Clock::now();
      // Tasks start in index order as others end, until a stop.
      ++terminated_;
      // Assumes tasks start in index order. With parallel 2, the first ending starts task 2 and
      // the second ending starts task 3; after a stop nothing new is marked.
      if (!stopping_) StartedLocked(cmd_.parallel + terminated_ - 1);
    }
    changed_.notify_all();
  }

  // Loops: it runs pending main-thread work, handles the first stop signal once, waits up to 100
  // ms (terminal) or 200 ms for an engine event, then reports. After the end event, pending work
  // is run one last time.
  void Wait(TConvertEngine& engine, TPlainDispatcher& dispatcher) {
    for (;;) {
      dispatcher.ProcessPending();
      if (const int number = g_stopSignal.load(); number > 0 && !interrupted_) {
        interrupted_ = true;
        stopping_ = true;
        if (!cmd_.quiet) {
          ClearBars();
          con_.err << kProgram << ": stopping";
          if (number != SIGINT) con_.err << " on " << (number == SIGTERM ? "SIGTERM" : "SIGHUP");
          con_.err << " (press Ctrl-C again to quit at once)\n";
        }
        // The engine is told to stop once; later signals are left to OnStopSignal's own one-second
        // rule.
        engine.Stop(true);
      }
      {
        std::unique_lock lock(mutex_);
        // A timeout or a spurious wakeup only leads to another Report, so the wait needs no
        // condition.
        changed_.wait_for(lock, std::chrono::milliseconds(con_.terminal ? 100 : 200));
        if (allEnded_) break;
      }
      Report();
    }
    dispatcher.ProcessPending();
  }

  // ---- output (main thread only) ----

  void ClearBars() {
    // Uses the terminal control sequences "ESC[nF" (up n lines, to the line start) and "ESC[J"
    // (clear to the end of the screen) to erase the bars drawn last time.
    if (barsDrawn_ > 0) con_.err << "\x1b[" << barsDrawn_ << "F\x1b[J";
    barsDrawn_ = 0;
  }

  // Swaps the buffers out under the lock and prints outside it, so engine threads are never held
  // up by console writes.
  void FlushMessages() {
    std::vector<std::string> lines, log;
    {
      std::lock_guard lock(mutex_);
      lines.swap(messages_);
      log.swap(logLines_);
      if (logFile_.is_open()) logFile_.flush();
    }
    for (const std::string& line : log) con_.err << line << '\n';
    for (const std::string& line : lines) con_.err << kProgram << ": " << line << '\n';
  }

  // Tells what happened since the last call: library messages, files that
  // ended, then the progress of the running ones.
  void Report() {
    // The bars are erased before any other output so messages do not mix with them, and they are
    // drawn again at the end.
    if (con_.terminal) ClearBars();
    con_.err.flush();
    FlushMessages();
    std::vector<TFileState*> ended;
    std::vector<std::pair<TFileState*, TFileProgress>> running;
    {
      std::lock_guard lock(mutex_);
      const auto now = Clock::now();
      for (TFileState& f : files_) {
        // Each ended file is handed to ReportEnd exactly once; running files are copied as
        // snapshots while the lock is held.
        if (f.ended && !f.reported) {
          f.reported = true;
          ended.push_back(&f);
        } else if (!f.ended && f.started) {
          TFileProgress p{FileNameOf(f.source), f.done, f.total,
                          std::chrono::duration<double>(now - f.startTime).count()};
          running.emplace_back(&f, p);
        }
      }
    }
    for (TFileState* f : ended) ReportEnd(*f);
    con_.err.flush();
    con_.out.flush();
    if (cmd_.quiet) return;
    if (con_.terminal) {
      // Each bar is one column narrower than the terminal's width, one line per running file.
      for (const auto& [f, p] : running) con_.err << ProgressBarLine(p, con_.width - 1) << '\n';
      // Remembers how many lines ClearBars must go back up next time.
      barsDrawn_ = static_cast<int>(running.size());
    } else {
      const auto now = Clock::now();
      for (auto& [f, p] : running) {
        const int percent = PercentDone(p);
        // A file with neither a known percentage nor any output time yet prints nothing.
        if (percent < 0 && p.Done <= 0) continue;  // nothing to tell yet
        // A line per tenth of the way, and at least every 5 seconds.
        if (percent / 10 != f->lastPlainPercent / 10 || now - f->lastPlainLine >= std::chrono::seconds(5)) {
          f->lastPlainPercent = percent;
          f->lastPlainLine = now;
          con_.err << ProgressPlainLine(p) << '\n';
        }
      }
    }
    con_.err.flush();
  }

  // The error tail is copied under the lock because LogLine may still be appending to it. There
  // are four outcomes: converted, failed, stopped after starting, and never started.
  void ReportEnd(const TFileState& f) {
    std::deque<std::string> tail;
    int errorLines = 0;
    {
      std::lock_guard lock(mutex_);
      tail = f.errorTail;
      errorLines = f.errorLines;
    }
    if (TaskSucceeded(f.finished, f.failed)) {
      if (cmd_.quiet) {
        // With --quiet a success prints only the output path on standard output, one per line.
        con_.out << f.output << '\n';
      } else {
        const double took = std::chrono::duration<double>(f.endTime - f.startTime).count();
        con_.out << f.source << " -> " << f.output << " (" << Seconds(took) << ")\n";
        if (errorLines > 0 && !cmd_.verbose)
          con_.err << kProgram << ": " << f.source << ": converted with " << errorLines
                   << (errorLines == 1 ? " error message" : " error messages")
                   << " from the libraries (--verbose shows them)\n";
      }
    } else if (f.failed) {
      const std::string error = f.error.empty() ? "conversion failed" : f.error;
      // Error texts of the libraries often name the file already.
      if (error.starts_with(f.source + ":"))
        con_.err << kProgram << ": " << error << '\n';
      else
        con_.err << kProgram << ": " << f.source << ": " << error << '\n';
      // What was logged before it: the libraries' reasons behind the
      // engine's error.
      for (const std::string& line : tail)
        if (line != error && line != f.source + ": " + error) con_.err << "    " << line << '\n';
    } else if (f.started) {
      con_.err << kProgram << ": " << f.source << ": stopped";
      std::error_code ec;
      // The partial output is mentioned only if the file exists.
      if (!f.output.empty() && fs::exists(f.output, ec))
        con_.err << "; the part converted is in " << f.output;
      con_.err << '\n';
    } else {
      con_.err << kProgram << ": " << f.source << ": not converted (stopped before it began)\n";
    }
  }

  // Anything neither converted nor failed counts as stopped, including files skipped after a stop.
  // Nothing is printed with --quiet.
  void Summary() {
    int converted = 0, failed = 0, stopped = 0;
    for (const TFileState& f : files_) {
      if (TaskSucceeded(f.finished, f.failed))
        ++converted;
      else if (f.failed)
        ++failed;
      else
        ++stopped;
    }
    if (cmd_.quiet) return;
    const double took = std::chrono::duration<double>(Clock::now() - runStart_).count();
    con_.out << converted << " of " << files_.size() << (files_.size() == 1 ? " file" : " files")
             << " converted";
    if (failed) con_.out << ", " << failed << " failed";
    if (stopped) con_.out << ", " << stopped << " stopped";
    // The run's time is rounded to whole seconds for FormatSeconds.
    con_.out << " in " << FormatSeconds(std::llround(took)) << '\n';
    con_.out.flush();
  }

  static constexpr int kMaxLibraryLines = 20;
  static constexpr size_t kErrorTailLines = 6;

  // References to the caller's command and console, which must outlive the conversion; Run keeps
  // both alive for its whole call.
  const TCommand& cmd_;
  const TConsole& con_;
  std::vector<TWatermarkArgument> watermarks_;  // with their measured sizes
  TBatchEffects effects_;
  Clock::time_point runStart_;
  std::vector<TFileState> files_;
  std::vector<int> tasks_;  // task index -> file index

  // Engine threads and the main thread meet only here; changed_ wakes Wait after every event.
  std::mutex mutex_;  // guards files_' run fields, messages_, the counters
  std::condition_variable changed_;
  std::vector<std::string> messages_;
  std::vector<std::string> logLines_;                // --verbose lines for standard error
  std::ofstream logFile_;                            // --log
  // Maps each task's log sender to its file, so lines are attributed even after a thread moves on.
  std::unordered_map<const void*, int> senderFile_;  // task log sender -> file index
  // The file each thread is currently tied to, for lines whose sender is unknown.
  std::unordered_map<uint32_t, int> threadFile_;     // thread -> file index it runs
  int libraryLines_ = 0;
  // How many tasks have ended; Terminated uses it to mark the next task as started.
  int terminated_ = 0;
  bool allEnded_ = false;

  // Read and written only on the main thread.
  bool interrupted_ = false;
  // Atomic because Terminated reads it on engine threads while Wait sets it.
  std::atomic<bool> stopping_{false};
  int barsDrawn_ = 0;
};

// ---- the other commands ----

int ListFormats(const TConsole& con) {
  // Marks with "*" the format stored in the settings. --format does not change the mark, because
  // only the settings are read here.
  TGlobalObject global;
  const int current =
      global.Settings().ReadInteger(settings::kSection, settings::kFormatCode, settings::kDefaultFormatCode);
  const qv::IniFile presets = global.Presets();
  for (const TFormatGroup& group : FormatCatalog()) {
    con.out << group.Caption << '\n';
    for (const TFormatEntry& e : group.Entries) {
      // The extension comes from the format's preset section, with "mp4" when none is stored.
      const std::string ext = presets.ReadString(FormatSection(e.Code), "FileExt", "mp4");
      char code[16];
      // The code is right-aligned five wide, so the captions line up.
      std::snprintf(code, sizeof code, "%5d", e.Code);
      con.out << (e.Code == current ? "  * " : "    ") << code << "  " << e.Caption << "  [." << ext << "]\n";
    }
  }
  con.out << "(* the format in the settings; choose another with --format CODE)\n";
  return kExitOk;
}

int Info(const std::vector<std::string>& files, const TConsole& con) {
  // Loads the libraries through the loader alone, without an engine, from the LibAV folder beside
  // the executable.
  FFLoader().SetLibraryFolder(ExecutableFolder() + "LibAV");
  if (!FFLoader().LoadLibraries(ConversionLibrarySet)) {
    con.err << kProgram << ": cannot load the FFmpeg libraries: " << FFLoader().LastErrorMessage() << '\n';
    return kExitFailed;
  }
  int rc = kExitOk;
  for (size_t i = 0; i < files.size(); ++i) {
    TAVProbe probe;
    // Each file is probed on its own; one that cannot be opened is reported, the rest still print,
    // and the status becomes failed.
    if (!probe.LoadFile(files[i])) {
      con.err << kProgram << ": " << files[i] << ": " << probe.LastErrorMessage() << '\n';
      rc = kExitFailed;
      continue;
    }
    std::string text = probe.FormatInfoText();
    // Carriage returns are removed so the text prints with plain line ends.
    std::erase(text, '\r');
    // A blank line separates the description of each file from the one before.
    if (i > 0) con.out << '\n';
    con.out << text;
    if (!text.empty() && text.back() != '\n') con.out << '\n';
  }
  return rc;
}

}  // namespace

// The text printed for --help or -h; the exit statuses it names are those returned by Run and
// TConversion::Run.
std::string HelpText() {
  return std::string("Usage: ") + kProgram +
         " [options]\n"
         "\n"
         "Converts video and audio files to the formats of its catalogue (MP4, MPEG,\n"
         "AVI, WMV, DV, MP3, AAC, M4A, WMA, WAV, Ogg Vorbis, AC-3).\n"
         "\n"
         "Windows:\n"
         "  (no option)             open the main window\n"
         "  FILE...                 open the main window with the files (and the media\n"
         "                          files of folders) in its list\n"
         "  --show WINDOW           open the main window, then one of its windows:\n"
         "                          formats, preferences, folders, about, settings,\n"
         "                          progress (converts the FILEs), playing (plays the\n"
         "                          first FILE in the preview and pauses at 2 s),\n"
         "                          crop (the crop dialog for the first FILE), trim\n"
         "                          (the trim dialog for the first FILE, with a range),\n"
         "                          watermark (the watermark editor for the first\n"
         "                          FILE, with a text and a picture) or\n"
         "                          fileinfo=FILE (the file information of FILE)\n"
         "\n"
         "Without windows:\n"
         "  --convert FILE...       convert the files with the format and settings of\n"
         "                          the main window (each file on its own; a file that\n"
         "                          cannot be read is reported and the others go on)\n"
         "    --format CODE         use this format instead (see --list-formats)\n"
         "    --out DIR             write into DIR instead of the output folder\n"
         "    --parallel N          convert up to N files at a time (default 1)\n"
         "    --trim START,END      keep only START to END, in seconds or h:mm:ss\n"
         "    --crop T,L,B,R        cut pixels off the top, left, bottom and right\n"
         "                          (rounded down to even numbers)\n"
         "    --zoom MODE           fit the picture to the frame size: full (stretch),\n"
         "                          lbox (letterbox), pan (pan and scan), center\n"
         "    --option NAME=VALUE   an output option of the engine's ffmpeg-style\n"
         "                          option language, after the format's own; repeat\n"
         "                          it for more (e.g. vcodec=copy, vframes=100)\n"
         "    --input-option NAME=VALUE\n"
         "                          the same for the input (e.g. ss=10)\n"
         "    --brightness N        picture adjustments, as in the crop dialog:\n"
         "    --contrast N          brightness 0..512 (255 leaves it), contrast\n"
         "    --saturation N        -100..100 (0), saturation 0..512 (255),\n"
         "    --exposure N          exposure -255..512 (0)\n"
         "    --text-watermark TEXT,X,Y[,OPACITY[,START,END[,FONT,SIZE,COLOR]]]\n"
         "                          draw TEXT with its top-left corner at X,Y of the\n"
         "                          source picture (before any crop or scaling), with\n"
         "                          OPACITY 0..255 (default 255), from second START to\n"
         "                          second END (default: the whole file), in FONT\n"
         "                          (DejaVu Sans), SIZE points (26) and COLOR, a name\n"
         "                          such as white or #RRGGBB (blue); write a comma in\n"
         "                          TEXT as \\,\n"
         "    --image-watermark FILE,X,Y[,OPACITY[,START,END]]\n"
         "                          draw a picture (BMP, PNG with transparency, JPEG)\n"
         "                          the same way; repeat either option for more\n"
         "                          watermarks, each drawn over the ones before\n"
         "    --quiet, -q           no progress or summary: only the output paths\n"
         "                          and errors\n"
         "    --verbose, -v         print the whole log of each conversion on\n"
         "                          standard error (each line starts with the\n"
         "                          file's name when several convert at once)\n"
         "    --log FILE            write that log into FILE instead\n"
         "  --list-formats          list the formats and their codes\n"
         "  --info FILE...          describe the container and streams of files\n"
         "  --version               print the version\n"
         "  --help, -h              print this help\n"
         "\n"
         "A file that fails is reported with the last error lines of its log.\n"
         "Ctrl-C, SIGTERM and SIGHUP stop a conversion cleanly: the files being\n"
         "converted keep what was converted so far. Ctrl-C again, a second or more\n"
         "later, quits at once. Exit status: 0 when every file was converted, 1 when\n"
         "a file failed, 2 for a wrong command line, 128 + the signal's number when\n"
         "stopped (130 for Ctrl-C).\n";
}

// Decides on the argument text alone, before any "--": any argument equal to a mode option counts,
// wherever it stands.
bool IsCommandLineRequest(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--convert" || a == "--list-formats" || a == "--info" || a == "--help" || a == "-h" ||
        a == "--version")
      return true;
  }
  return false;
}

// Parses only to check; the command is thrown away, and the first usage error's text goes to error
// when it is given.
bool CheckArguments(const std::vector<std::string>& args, std::string* error) {
  try {
    ParseArguments(args);
    return true;
  } catch (const TUsageError& e) {
    if (error) *error = e.what();
    return false;
  }
}

// Usage errors return kExitUsage. Any other exception escaping a mode is printed and returns
// kExitFailed, as does leaving the switch without a return.
int Run(const std::vector<std::string>& args, const TConsole& console) {
  TCommand cmd;
  try {
    cmd = ParseArguments(args);
  } catch (const TUsageError& e) {
    console.err << kProgram << ": " << e.what() << " (see --help)\n";
    return kExitUsage;
  }
  try {
    switch (cmd.mode) {
      case TMode::Help:
        console.out << HelpText();
        return kExitOk;
      case TMode::Version:
        console.out << kApplicationTitle << ' ' << QV_VERSION_STRING << '\n';
        return kExitOk;
      case TMode::ListFormats:
        return ListFormats(console);
      case TMode::Info:
        return Info(cmd.files, console);
      case TMode::Convert:
        return TConversion(cmd, console).Run();
    }
  } catch (const std::exception& e) {
    console.err << kProgram << ": " << e.what() << '\n';
  }
  return kExitFailed;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args;
  // argv[0] is skipped, so args holds only what the user typed.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  TConsole console{std::cout, std::cerr};
  // Terminal detection and width are taken from standard error, where the bars are drawn. A width
  // below 40 columns leaves TConsole's own default.
  console.terminal = isatty(STDERR_FILENO) == 1;
  if (console.terminal) {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40) console.width = size.ws_col;
  }
  const int rc = Run(args, console);
  // Flushes standard output before returning, so output paths are complete even when the caller
  // exits at once.
  std::cout.flush();
  return rc;
}

}  // namespace qv::cli
