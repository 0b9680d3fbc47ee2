// The encoder presets built into the engine: texts of key=value lines for
// the libx264 encoder, applied in order by "vpre" and its relatives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The text of the built-in preset `name` (any letter case), or null.
const std::string* FindBuiltinPreset(std::string_view name);
// Every built-in preset's name, in table order.
std::vector<std::string> BuiltinPresetNames();

}  // namespace qv
