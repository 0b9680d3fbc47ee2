// What the output settings dialog accepts in its typed boxes: the filters of
// the keys typed into them and the checks made when a box is left.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A typed key: kept, or discarded with a beep (and, for the number boxes,
// the message "Please enter numerical.").
enum class TKeyVerdict { Pass, Discard, DiscardNotNumerical };
inline constexpr char32_t kBackspaceKey = U'\b';
inline constexpr const char* kNotNumericalMessage = "Please enter numerical.";

// Frame size: any key while the box is empty; then backspace, digits and
// one "x".
TKeyVerdict FrameSizeKey(std::string_view text, char32_t key);
// Video bit rate, sample rate, audio bit rate: backspace and digits only.
TKeyVerdict NumberKey(char32_t key);

// The outcome of leaving a box.
struct TBoxCheck {
  std::string Message;  // shown when not empty
  std::string Caption;  // of the message box
  // The text the box takes, when it changes.
  std::optional<std::string> Replacement;
  // The list's second item replaces the text when the list has more than
  // one item.
  bool SelectSecondItem = false;
  // The text cannot be used at all: with fewer than two items the box falls
  // back to its only item, or to no text.
  bool Unusable = false;
};

// Frame size: exactly "as source" (ignoring case) or two positive numbers
// around the last "x". Odd numbers are made even toward zero (0 becomes 2)
// with the message "Frame Size must be a multiple of 2.\nThe correct
// value:" W "x" H; anything else is "Frame Size is not a valid value!".
TBoxCheck CheckFrameSize(std::string_view text);
// An integer or "as source", else "Video BitRate is not a valid value!".
TBoxCheck CheckVideoBitRate(std::string_view text);
// A number or "as source", else "Audio BitRate is not a valid value!".
TBoxCheck CheckAudioBitRate(std::string_view text);
// An integer or "as source", else "Audio SampleRate is not a valid value!".
TBoxCheck CheckSampleRate(std::string_view text);
