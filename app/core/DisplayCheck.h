// Whether the windows have a display to open on, decided before the toolkit
// starts (which aborts the process when it finds none).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qv {

// The line printed, and exit status 2, when the windows have no display.
inline constexpr const char* kNoDisplayMessage =
    "quorvex: no display to open the window on; use --convert to convert without one";

struct TDisplayEnvironment {
  // A variable's value; empty when it is not set.
  std::function<std::string(const char* name)> Variable;
  // Whether a file (a display socket) exists.
  std::function<bool(const std::string& path)> Exists;
};
// The process's own environment and file system.
TDisplayEnvironment SystemDisplayEnvironment();

// False only when no platform the toolkit would try can reach a display: the
// platforms are those of "-platform NAME" in args, else QT_QPA_PLATFORM,
// else the default (X11 or Wayland). X11 needs DISPLAY or "-display NAME";
// Wayland needs WAYLAND_DISPLAY, WAYLAND_SOCKET or the default socket
// $XDG_RUNTIME_DIR/wayland-0. Platforms that need no display server
// (offscreen, vnc, eglfs, linuxfb, ...) are always available.
bool DisplayAvailable(const std::vector<std::string>& args, const TDisplayEnvironment& env);

}  // namespace qv
