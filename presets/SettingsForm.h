// The boxes of the output settings dialog as plain data: what the nine lists
// of a format offer, what each box shows, and what "&Ok" stores from them.
// The dialog shows this state and reads it back; tests use it without a
// window.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "presets/PresetFile.h"
#include "presets/SettingsChoices.h"
#include "settings/IniFile.h"

// The nine boxes, in the order of kPresetLists.
enum TSettingsBox {
  sbVideoSize,
  sbVideoBitRate,
  sbFrameRate,
  sbVideoEncoder,
  sbAudioBitRate,
  sbSampleRate,
  sbAudioEncoder,
  sbChannel,
  sbVolume,
};
inline constexpr int kSettingsBoxCount = 9;

// Frame size, the bit rates and the sample rate take typed text; the other
// boxes are pick lists.
bool IsEditableBox(TSettingsBox box);

struct TBoxState {
  std::vector<std::string> Items;
  int Index = -1;    // the selected item; -1 for none or a typed text
  std::string Text;  // what the box shows
  bool Enabled = false;

  // The item at index (no selection and no text when out of range).
  void Select(int index);
  // A text as if typed: it selects the first item equal to it, if any. A
  // pick list shows only its items, so another text leaves it empty.
  void SetText(std::string text, bool editable);
};

// Zoom list: "Full screen", "Letterbox", "Pan and Scan" store "full", "lbox",
// "pan"; a stored "center" (or anything else) selects nothing and is kept.
inline constexpr int kZoomEntries = 3;

struct TSettingsForm {
  std::array<TBoxState, kSettingsBoxCount> Boxes;
  int Zoom = -1;             // 0..2, or -1 for no selection
  bool ZoomEnabled = false;  // the zoom list goes with the video boxes

  TBoxState& operator[](TSettingsBox box) { return Boxes[static_cast<size_t>(box)]; }
  const TBoxState& operator[](TSettingsBox box) const { return Boxes[static_cast<size_t>(box)]; }
};

// LoadLists: the items of every box from the preset section ("null" offers
// nothing), nothing selected. The video boxes and the zoom list are enabled
// when the video encoder list has items, the five audio boxes when the audio
// encoder list has; an audio bit rate box without items stays disabled.
TSettingsForm LoadSettingsLists(const TFormatPreset& preset);

// RestoreChoices: the stored index of each box from the format's settings
// section; where an index is negative the box shows the stored text instead
// (frame size, bit rates, frame rate, sample rate); the zoom from paraZoom.
// A key the section lacks takes the format's default choice (`defaults`, from
// DefaultSettingsChoices), so the dialog shows what a conversion uses.
void RestoreChoices(TSettingsForm& form, const qv::IniFile& settings, int code,
                    const TSettingsChoices& defaults);

// "&Default": each list's default item from the preset, zoom "Full screen".
void SelectDefaultChoices(TSettingsForm& form, const TFormatPreset& preset);

// "&Ok": the keys written into the format's settings section (Description
// aside), in the order they are written: the nine indexes, the texts of
// frame size, video bit rate and frame rate, the zoom keyword (only with a
// zoom entry selected), the video encoder by its display name with the
// preset's H.264 extras for "h264", the sample rate and audio bit rate texts,
// then channels, volume and audio encoder by their tables ("gsm" also stores
// 8000 Hz and one channel). A name missing from its table stores nothing.
TSettingsChoices ChoicesToStore(const TSettingsForm& form, const TFormatPreset& preset);
