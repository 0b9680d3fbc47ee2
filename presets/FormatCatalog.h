// The fixed catalogue of output formats, grouped under three headings, and
// the grouped drop-down list built from it (the windows draw what this
// logic decides).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/IniFile.h"

struct TFormatEntry {
  int Code;  // group code * 100 + position in the group
  const char* Caption;
};

struct TFormatGroup {
  int Code;
  const char* Caption;
  std::vector<TFormatEntry> Entries;  // in slot order; empty slots are skipped
};

// One row of the grouped list.
struct TFormatRow {
  bool IsFormat = false;
  bool IsGroup = false;
  bool Collapsed = false;  // group rows only
  int Code = 0;  // group code or entry code
  bool operator==(const TFormatRow&) const = default;
};

namespace qv {
inline constexpr int kMaxGroupEntries = 50;
}

const std::vector<TFormatGroup>& FormatCatalog();
// "formatInfo" + code: the section of a format in the preset and settings files.
std::string FormatSection(int code);
// The caption of an entry code; nullptr when the code is no catalogue entry.
const char* FormatCaption(int code);
// Every entry code in catalogue order.
std::vector<int> FormatCodes();

// The list of the main window and of the settings dialog.
class TFormatList {
 public:
  // BuildFormatList: the three group rows in code order, each followed by its
  // entries when its "lstformat" key of the settings file reads false (an
  // absent key means collapsed); the field text is the stored FormatName and
  // the selected row the one whose caption equals the trimmed field text.
  void Build(const qv::IniFile& settings);

  const std::vector<TFormatRow>& Rows() const { return rows_; }
  const std::string& FieldText() const { return fieldText_; }
  int SelectedRow() const { return selected_; }
  void SetFieldText(const std::string& text) { fieldText_ = text; }

  // Caption of a row (group or entry); empty for an index out of range.
  std::string Caption(int row) const;
  // The row whose caption equals the trimmed text; -1 when none.
  int FindCaption(std::string_view text) const;
  // Selects the row of the trimmed field text (or none) and returns it.
  int SelectFieldRow();
  // A collapsed group inserts its entries right after itself, an expanded
  // one removes them. False for rows that are no group.
  bool Toggle(int row);
  // Entry rows only: the field shows the caption and the row is selected.
  // Returns false (and changes nothing) for group rows.
  bool Pick(int row);

  // SaveGroupStates: every group's collapsed flag to "lstformat" as 1/0.
  bool SaveGroupStates(qv::IniFile& settings) const;

 private:
  std::vector<TFormatRow> rows_;
  std::string fieldText_;
  int selected_ = -1;
};

// SelectFormat: for an entry row, stores FormatName (the caption) and
// FormatCode in the settings file and shows the caption in the list's field.
// Group rows are ignored (false).
bool SelectFormat(TFormatList& list, int row, qv::IniFile& settings);

// Drop-down height after a click in the list: 422 when rows * 20 exceeds
// 422, else rows * 20 + 20, never above 422.
int FormatListHeight(int rows);
// Height when the list is first built, for the given row height.
int FormatListInitialHeight(int rows, int rowHeight);
