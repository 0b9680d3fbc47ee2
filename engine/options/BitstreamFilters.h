// Bitstream filters named by "vbsf", "absf" and "sbsf".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/options/OptionState.h"
#include "engine/runtime/FFPtr.h"

namespace qv {

// The filter named by an option value: "name" or "name=arguments". An empty
// value or one that starts with "=" names none. A filter these libraries lack
// raises FFmpegException "Unknown bitstream filter <value>", arguments it
// refuses raise the library's error text.
std::optional<TBitstreamFilterSpec> ParseBitstreamFilter(const std::string& value);

// Makes and initialises one filter per entry of `chain`, each taking the
// previous one's output, the first one taking packets described by
// `parameters` in `timeBase`. Raises FFmpegException on failure.
std::vector<BsfPtr> OpenBitstreamFilters(const std::vector<TBitstreamFilterSpec>& chain,
                                         const AVCodecParameters* parameters, AVRational timeBase);

}  // namespace qv
