/*
 * Decides, without starting the toolkit, whether any platform it would try can reach a display.
 * DisplayAvailable takes the platform list from a "-platform" argument or else QT_QPA_PLATFORM,
 * and tests X11 and Wayland entries through X11Reachable and WaylandReachable. Every variable
 * lookup and file test goes through the TDisplayEnvironment callbacks, which
 * SystemDisplayEnvironment binds to getenv and the file system.
 */
#include "app/core/DisplayCheck.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace qv {
namespace {

// The value of "-NAME VALUE" (or "--NAME VALUE") among the arguments before "--".
std::string ArgumentValue(const std::vector<std::string>& args, std::string_view name) {
  std::string value;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a == "--") break;
    // A double-dash form such as "--platform" loses one dash here and then matches like
    // "-platform". A name in the last argument, with no value after it, is ignored. A later repeat
    // overrides an earlier one.
    if (a.starts_with("--")) a.remove_prefix(1);
    if (a.starts_with('-') && a.substr(1) == name && i + 1 < args.size()) value = args[++i];
  }
  return value;
}

bool X11Reachable(const std::vector<std::string>& args, const TDisplayEnvironment& env) {
  return !env.Variable("DISPLAY").empty() || !ArgumentValue(args, "display").empty();
}

bool WaylandReachable(const TDisplayEnvironment& env) {
  if (!env.Variable("WAYLAND_DISPLAY").empty() || !env.Variable("WAYLAND_SOCKET").empty()) return true;
  const std::string runtime = env.Variable("XDG_RUNTIME_DIR");
  return !runtime.empty() && env.Exists(runtime + "/wayland-0");
}

}  // namespace

TDisplayEnvironment SystemDisplayEnvironment() {
  return {[](const char* name) {
            const char* v = std::getenv(name);
            return v ? std::string(v) : std::string();
          },
          [](const std::string& path) {
            std::error_code ec;
            // A file system error counts as a missing socket rather than throwing.
            return std::filesystem::exists(path, ec);
          }};
}

bool DisplayAvailable(const std::vector<std::string>& args, const TDisplayEnvironment& env) {
  std::string platforms = ArgumentValue(args, "platform");
  if (platforms.empty()) platforms = env.Variable("QT_QPA_PLATFORM");
  // "wayland;xcb" tries each in turn; "xcb:option=value" carries options.
  bool named = false;
  std::string_view rest = platforms;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    std::string_view name = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Options after a colon are dropped, so "xcb:opt=1" is tested as xcb. An empty entry, as in
    // "wayland;;xcb", is skipped.
    name = name.substr(0, name.find(':'));
    if (name.empty()) continue;
    named = true;
    if (name == "xcb") {
      if (X11Reachable(args, env)) return true;
    } else if (name.starts_with("wayland")) {
      if (WaylandReachable(env)) return true;
    } else {
      // Any other name, such as offscreen, needs no display server, so the check passes at once.
      return true;
    }
  }
  // Reached when no named platform could reach a display. When the list held no names at all,
  // either X11 or Wayland may serve. Example: "wayland;xcb" with only DISPLAY set fails the
  // wayland test and then passes at xcb.
  return !named && (X11Reachable(args, env) || WaylandReachable(env));
}

}  // namespace qv
