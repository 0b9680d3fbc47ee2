// The error type of the engine: every failure inside a conversion, probe or
// player is raised as an FFmpegException carrying the message the user sees.
#pragma once

#include <stdexcept>
#include <string>

class FFmpegException : public std::runtime_error {
 public:
  // code: the library error code behind the failure, 0 when there is none.
  explicit FFmpegException(const std::string& message, int code = 0)
      : std::runtime_error(message), code_(code) {}

  int Code() const noexcept { return code_; }

 private:
  int code_;
};
