/*
 * Holds the fixed catalogue of three format groups and a flat row list that shows them as a
 * collapsible drop-down. Build reads each group's collapsed flag and the stored format name from
 * the settings. Toggle inserts or removes a group's entry rows in place, and then reselects the
 * row matching the field text. Pick and SelectFormat record a chosen entry, and SaveGroupStates
 * writes the flags back. An entry code carries its group in code / 100, which FormatCaption uses
 * to find the group.
 */
#include "presets/FormatCatalog.h"

#include <algorithm>

#include "settings/SettingsKeys.h"
#include "settings/TextUtil.h"

const std::vector<TFormatGroup>& FormatCatalog() {
  // A function-local static, built once on first use; the returned reference stays valid for the
  // program's lifetime.
  static const std::vector<TFormatGroup> catalog = {
      {0,
       "MPEG-4 Video Formates",
       {{0, "MPEG-4 Video(*.mp4)"}, {1, "H.264/MPEG-4 AVC Video(*.mp4)"}}},
      {1,
       "General Video formates",
       {{100, "MPEG-1 Video (*.mpg)"},
        {101, "MPEG-2 Video (*.mpg)"},
        {102, "MPEG-4 Video (*.mp4)"},
        {103, "H.264/MPEG-4 AVC Video (*.mp4)"},
        {104, "AVI Video (*.avi)"},
        {105, "WMV Video (*.wmv)"},
        {106, "Divx Video (*.avi)"},
        {107, "Xvid Video (*.avi)"},
        {108, "DV - NTSC -Digital Video Format (*.dv)"},
        {109, "DV - PAL -Digital Video Format (*.dv)"}}},
      {2,
       "General Audio formates",
       {{200, "MP3 MPEG Layer-3 Audio (*.mp3)"},
        {201, "AAC Advenced Audio Codec (*.aac)"},
        {202, "M4A MPEG-4 Audio (*.m4a)"},
        {203, "WMA - Windows Meida Audio (*.wma)"},
        {204, "WAV - Waveform Audio (*.wav)"},
        {205, "OGG Vorbis Audio Codec (*.ogg)"},
        {206, "AC-3 Audio Codec (*.ac3)"}}},
  };
  return catalog;
}

std::string FormatSection(int code) { return "formatInfo" + std::to_string(code); }

namespace {
const TFormatGroup* FindGroup(int code) {
  for (const TFormatGroup& g : FormatCatalog())
    if (g.Code == code) return &g;
  return nullptr;
}
}  // namespace

const char* FormatCaption(int code) {
  if (code < 0) return nullptr;
  // Example: 203 / 100 = 2 finds the audio group, where 203 matches the WMA caption. Negative
  // codes are rejected first because integer division would send -50 to group 0.
  const TFormatGroup* g = FindGroup(code / 100);
  if (!g) return nullptr;
  for (const TFormatEntry& e : g->Entries)
    if (e.Code == code) return e.Caption;
  return nullptr;
}

std::vector<int> FormatCodes() {
  std::vector<int> codes;
  for (const TFormatGroup& g : FormatCatalog())
    for (const TFormatEntry& e : g.Entries) codes.push_back(e.Code);
  return codes;
}

void TFormatList::Build(const qv::IniFile& settings) {
  rows_.clear();
  for (const TFormatGroup& g : FormatCatalog()) {
    // The default of true means a missing key leaves the group collapsed.
    const bool collapsed = settings.ReadBool(qv::settings::kLstFormat, std::to_string(g.Code), true);
    rows_.push_back(TFormatRow{false, true, collapsed, g.Code});
    if (!collapsed)
      for (const TFormatEntry& e : g.Entries) rows_.push_back(TFormatRow{true, false, false, e.Code});
  }
  // The field text is restored even when it matches no row; the selection is then -1.
  fieldText_ =
      settings.ReadString(qv::settings::kSection, qv::settings::kFormatName, qv::settings::kDefaultFormatName);
  SelectFieldRow();
}

std::string TFormatList::Caption(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  const TFormatRow& r = rows_[static_cast<size_t>(row)];
  if (r.IsGroup) {
    const TFormatGroup* g = FindGroup(r.Code);
    return g ? g->Caption : "";
  }
  const char* c = FormatCaption(r.Code);
  return c ? c : "";
}

int TFormatList::FindCaption(std::string_view text) const {
  // Only the given text is trimmed. Group rows are searched too, so text equal to a group caption
  // selects that group row.
  const std::string_view wanted = qv::Trim(text);
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
    if (Caption(i) == wanted) return i;
  return -1;
}

int TFormatList::SelectFieldRow() { return selected_ = FindCaption(fieldText_); }

bool TFormatList::Toggle(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || !rows_[static_cast<size_t>(row)].IsGroup) return false;
  TFormatRow& group = rows_[static_cast<size_t>(row)];
  // Taken before the insert or erase. The group's entry rows always follow it directly.
  const auto at = rows_.begin() + row + 1;
  if (group.Collapsed) {
    std::vector<TFormatRow> entries;
    for (const TFormatEntry& e : FindGroup(group.Code)->Entries) entries.push_back(TFormatRow{true, false, false, e.Code});
    group.Collapsed = false;
    rows_.insert(at, entries.begin(), entries.end());
  } else {
    group.Collapsed = true;
    // This group's entries end at the next non-format row: the next group, or the end of the list.
    const auto end = std::find_if(at, rows_.end(), [](const TFormatRow& r) { return !r.IsFormat; });
    rows_.erase(at, end);
  }
  // The selection follows its row.
  SelectFieldRow();
  return true;
}

bool TFormatList::Pick(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || !rows_[static_cast<size_t>(row)].IsFormat) return false;
  // Pick only changes the list; SelectFormat is what also writes the settings.
  fieldText_ = Caption(row);
  selected_ = row;
  return true;
}

bool TFormatList::SaveGroupStates(qv::IniFile& settings) const {
  bool ok = true;
  for (const TFormatRow& r : rows_)
    if (r.IsGroup) ok = settings.WriteBool(qv::settings::kLstFormat, std::to_string(r.Code), r.Collapsed) && ok;
  return ok;
}

bool SelectFormat(TFormatList& list, int row, qv::IniFile& settings) {
  if (!list.Pick(row)) return false;
  // Pick has already checked that row is an entry row within range.
  const TFormatRow& r = list.Rows()[static_cast<size_t>(row)];
  settings.WriteString(qv::settings::kSection, qv::settings::kFormatName, list.Caption(row));
  settings.WriteString(qv::settings::kSection, qv::settings::kFormatCode, std::to_string(r.Code));
  return true;
}

// Example: 10 rows give 200 + 20 = 220; 21 rows give min(422, 440) = 422; 22 rows give 440 > 422,
// so 422.
int FormatListHeight(int rows) { return rows * 20 > 422 ? 422 : std::min(422, rows * 20 + 20); }

int FormatListInitialHeight(int rows, int rowHeight) {
  // Example with rowHeight 20: 18 rows give 360 < 380, so 19 * 20 = 380; 19 rows give 380, which
  // is not below 380, so 379.
  return rows * rowHeight < 380 ? (rows + 1) * rowHeight : 379;
}
