// Generic option names and values of the older library generation that the
// current libraries renamed, split or moved into the private options of one
// encoder. Presets and option lists written for the older generation are
// translated here, in one place, for every path that sets a generic option.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// One option to set. The candidates are tried in order until one of them is
// known to the libraries. An optional action whose candidates are all unknown
// is skipped (the older generation knew the option, the current libraries or
// the chosen encoder lack it); a required one fails like any unknown name.
struct TGenericAction {
  std::vector<std::pair<std::string, std::string>> candidates;
  bool optional = false;
};

// The set of macroblock partitions named so far by "partitions" in the older
// flag syntax (+parti4x4-partb8x8...); starts empty for every task.
struct TLegacyState {
  uint32_t partitions = 0;
};

// The actions that set `name` = `value`. A name or value of the current
// generation comes back as one required action of its own.
std::vector<TGenericAction> TranslateLegacyOption(const std::string& name, const std::string& value,
                                                  TLegacyState& state);

// True when the older generation knew `name` as a generic option that the
// current public option classes lack.
bool IsLegacyOptionName(const std::string& name);

}  // namespace qv
