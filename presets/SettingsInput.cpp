/*
 * Filters the keys typed into the settings dialog's frame size and number boxes, and checks a
 * box's whole text when the box is left. Key filters judge each key against the text already in
 * the box. Checks parse the text with qv::ParseInteger or qv::ParseNumber, or match kAsSource
 * ignoring case. They return a TBoxCheck, which the dialog turns into a message box, a replacement
 * text or a fallback item.
 */
#include "presets/SettingsInput.h"

#include "presets/PresetFile.h"
#include "settings/TextUtil.h"

namespace {

constexpr const char* kWarning = "Warning";

bool IsDigit(char32_t key) {
  return key >= U'0' && key <= U'9';
}

// The second item replaces the rejected text only when the list has more than one item; otherwise
// the dialog keeps the text, unless Unusable is also set.
TBoxCheck Invalid(const char* message) {
  TBoxCheck check;
  check.Message = message;
  check.Caption = kWarning;
  check.SelectSecondItem = true;
  return check;
}

// Rounded toward zero to an even number; 0 becomes 2.
int64_t EvenSize(int64_t v) {
  // Integer division truncates toward zero: 7 gives 6 and 1 gives 0. That 0, like a typed 0,
  // becomes 2.
  v = v / 2 * 2;
  return v == 0 ? 2 : v;
}

}  // namespace

TKeyVerdict FrameSizeKey(std::string_view text, char32_t key) {
  // While the box is empty, any key passes, so the first character need not be a digit.
  if (text.empty() || key == kBackspaceKey || IsDigit(key)) return TKeyVerdict::Pass;
  // A second "x" is refused, so the frame size text can hold at most one "x".
  if (key == U'x' && text.find('x') == std::string_view::npos) return TKeyVerdict::Pass;
  return TKeyVerdict::Discard;
}

TKeyVerdict NumberKey(char32_t key) {
  return key == kBackspaceKey || IsDigit(key) ? TKeyVerdict::Pass : TKeyVerdict::DiscardNotNumerical;
}

TBoxCheck CheckFrameSize(std::string_view text) {
  constexpr const char* kInvalid = "Frame Size is not a valid value!";
  if (qv::IEquals(text, kAsSource)) {
    TBoxCheck accepted;
    // The text matched kAsSource only when case is ignored, so the box is given kAsSource's own
    // spelling.
    if (text != kAsSource) accepted.Replacement = kAsSource;
    return accepted;
  }
  // The split is at the last "x": "640x480" gives width "640" and height "480".
  const size_t x = text.rfind('x');
  if (x == std::string_view::npos) return Invalid(kInvalid);
  const auto w = qv::ParseInteger(text.substr(0, x));
  const auto h = qv::ParseInteger(text.substr(x + 1));
  if (!w || !h) return Invalid(kInvalid);
  // Negative sizes also carry SelectSecondItem from Invalid, so Unusable matters only when the
  // list has fewer than two items.
  if (*w < 0 || *h < 0) {
    TBoxCheck negative = Invalid(kInvalid);
    negative.Unusable = true;
    return negative;
  }
  // Two even, non-zero sizes are accepted as typed and produce no message.
  if (*w % 2 == 0 && *h % 2 == 0 && *w != 0 && *h != 0) return {};
  // For example, "641x0" becomes "640x2", shown in the message and put into the box.
  const std::string size = std::to_string(EvenSize(*w)) + "x" + std::to_string(EvenSize(*h));
  TBoxCheck corrected;
  corrected.Message = "Frame Size must be a multiple of 2.\nThe correct value:" + size;
  corrected.Caption = "Input Error!";
  corrected.Replacement = size;
  return corrected;
}

TBoxCheck CheckVideoBitRate(std::string_view text) {
  if (qv::ParseInteger(text) || qv::IEquals(text, kAsSource)) return {};
  return Invalid("Video BitRate is not a valid value!");
}

TBoxCheck CheckAudioBitRate(std::string_view text) {
  if (qv::ParseNumber(text) || qv::IEquals(text, kAsSource)) return {};
  return Invalid("Audio BitRate is not a valid value!");
}

TBoxCheck CheckSampleRate(std::string_view text) {
  if (qv::ParseInteger(text) || qv::IEquals(text, kAsSource)) return {};
  return Invalid("Audio SampleRate is not a valid value!");
}
