#include "engine/options/LegacyOptions.h"

#include <array>
#include <string_view>

namespace qv {
namespace {

// A constant of "flags" or "flags2" that the current libraries moved into a
// private option of the encoders that use it. `on` and `off` are the values
// for "+name" (or a bare name) and "-name".
struct TLegacyFlag {
  std::string_view option;
  std::string_view token;
  const char* target;  // null: no encoder of the current libraries has it
  const char* on;
  const char* off;
  bool keepNative;  // the public flag still exists and is set as well
};

// "loop" still exists for the H.263 family, but libx264 takes its
// deblocking switch from its own "deblock" option; "true"/"false" switch the
// filter without changing its strength.
constexpr std::array kLegacyFlags{
    TLegacyFlag{"flags", "loop", "deblock", "true", "false", true},
    TLegacyFlag{"flags", "scan_offset", "scan_offset", "1", "0", false},
    TLegacyFlag{"flags", "alt", "alternate_scan", "1", "0", false},
    TLegacyFlag{"flags", "mv0", "mpv_flags", "+mv0", "-mv0", false},
    TLegacyFlag{"flags", "qprd", "mpv_flags", "+qp_rd", "-qp_rd", false},
    TLegacyFlag{"flags", "cbp", "mpv_flags", "+cbp_rd", "-cbp_rd", false},
    TLegacyFlag{"flags", "naq", "mpv_flags", "+naq", "-naq", false},
    TLegacyFlag{"flags", "umv", "umv", "1", "0", false},
    TLegacyFlag{"flags", "aiv", "aiv", "1", "0", false},
    TLegacyFlag{"flags", "obmc", "obmc", "1", "0", false},
    TLegacyFlag{"flags", "slice", "structured_slices", "1", "0", false},
    TLegacyFlag{"flags", "part", "data_partitioning", "1", "0", false},
    TLegacyFlag{"flags", "gmc", nullptr, nullptr, nullptr, false},
    TLegacyFlag{"flags", "trell", nullptr, nullptr, nullptr, false},
    TLegacyFlag{"flags2", "mixed_refs", "mixed-refs", "1", "0", false},
    TLegacyFlag{"flags2", "wpred", "weightb", "1", "0", false},
    TLegacyFlag{"flags2", "dct8x8", "8x8dct", "1", "0", false},
    TLegacyFlag{"flags2", "fastpskip", "fast-pskip", "1", "0", false},
    TLegacyFlag{"flags2", "bpyramid", "b-pyramid", "normal", "none", false},
    TLegacyFlag{"flags2", "mbtree", "mbtree", "1", "0", false},
    TLegacyFlag{"flags2", "aud", "aud", "1", "0", false},
    TLegacyFlag{"flags2", "psy", "psy", "1", "0", false},
    TLegacyFlag{"flags2", "ssim", "ssim", "1", "0", false},
    TLegacyFlag{"flags2", "intra_refresh", "intra-refresh", "1", "0", false},
    TLegacyFlag{"flags2", "ivlc", "intra_vlc", "1", "0", false},
    TLegacyFlag{"flags2", "non_linear_q", "non_linear_quant", "1", "0", false},
    TLegacyFlag{"flags2", "bit_reservoir", "reservoir", "1", "0", false},
    TLegacyFlag{"flags2", "sgop", "mpv_flags", "+strict_gop", "-strict_gop", false},
    TLegacyFlag{"flags2", "skiprd", "mpv_flags", "+skip_rd", "-skip_rd", false},
    TLegacyFlag{"flags2", "drop_frame_timecode", "drop_frame_timecode", "1", "0", false},
    TLegacyFlag{"flags2", "brdo", nullptr, nullptr, nullptr, false},
};

// Generic options of the older generation that are private options now,
// under the same or a new name, or gone.
struct TLegacyName {
  std::string_view name;
  const char* target;  // null: gone
};

constexpr std::array kLegacyNames{
    TLegacyName{"coder", "coder"},
    TLegacyName{"directpred", "direct-pred"},
    TLegacyName{"cqp", "qp"},
    TLegacyName{"crf", "crf"},
    TLegacyName{"crf_max", "crf_max"},
    TLegacyName{"rc_lookahead", "rc-lookahead"},
    TLegacyName{"aq_mode", "aq-mode"},
    TLegacyName{"aq_strength", "aq-strength"},
    TLegacyName{"psy_rd", "psy-rd"},
    TLegacyName{"complexityblur", "cplxblur"},
    TLegacyName{"chromaoffset", "chromaoffset"},
    TLegacyName{"bframebias", "b-bias"},
    TLegacyName{"nr", "noise_reduction"},
    TLegacyName{"sc_threshold", "sc_threshold"},
    TLegacyName{"b_strategy", "b_strategy"},
    TLegacyName{"b_sensitivity", "b_sensitivity"},
    TLegacyName{"brd_scale", "brd_scale"},
    TLegacyName{"lmin", "lmin"},
    TLegacyName{"lmax", "lmax"},
    TLegacyName{"rc_eq", "rc_eq"},
    TLegacyName{"qsquish", "qsquish"},
    TLegacyName{"rc_qsquish", "qsquish"},
    TLegacyName{"rc_qmod_amp", "rc_qmod_amp"},
    TLegacyName{"rc_qmod_freq", "rc_qmod_freq"},
    TLegacyName{"rc_init_cplx", "rc_init_cplx"},
    TLegacyName{"rc_buf_aggressivity", "rc_buf_aggressivity"},
    TLegacyName{"border_mask", "border_mask"},
    TLegacyName{"skip_threshold", "skip_threshold"},
    TLegacyName{"skip_factor", "skip_factor"},
    TLegacyName{"skip_exp", "skip_exp"},
    TLegacyName{"skipcmp", "skip_cmp"},
    TLegacyName{"lelim", "luma_elim_threshold"},
    TLegacyName{"celim", "chroma_elim_threshold"},
    TLegacyName{"mepc", "mepc"},
    TLegacyName{"mpeg_quant", "mpeg_quant"},
    TLegacyName{"ps", "ps"},
    TLegacyName{"qns", "quantizer_noise_shaping"},
    TLegacyName{"timecode_frame_start", "timecode_frame_start"},
    TLegacyName{"drc_scale", "drc_scale"},
    TLegacyName{"lpc_coeff_precision", "lpc_coeff_precision"},
    TLegacyName{"prediction_order_method", "prediction_order_method"},
    TLegacyName{"min_prediction_order", "min_prediction_order"},
    TLegacyName{"max_prediction_order", "max_prediction_order"},
    TLegacyName{"min_partition_order", "min_partition_order"},
    TLegacyName{"max_partition_order", "max_partition_order"},
    TLegacyName{"lpc_type", "lpc_type"},
    TLegacyName{"lpc_passes", "lpc_passes"},
    TLegacyName{"deblockalpha", nullptr},
    TLegacyName{"deblockbeta", nullptr},
    TLegacyName{"psy_trellis", nullptr},
    TLegacyName{"hurry_up", nullptr},
    TLegacyName{"antialias", nullptr},
    TLegacyName{"inter_threshold", nullptr},
    TLegacyName{"request_channels", nullptr},
};

// Old partition constants and libx264's names for them, as bits of
// TLegacyState::partitions.
struct TPartition {
  std::string_view oldName;
  const char* newName;
};
constexpr std::array kPartitions{
    TPartition{"parti4x4", "i4x4"}, TPartition{"parti8x8", "i8x8"}, TPartition{"partp8x8", "p8x8"},
    TPartition{"partp4x4", "p4x4"}, TPartition{"partb8x8", "b8x8"},
};

struct TFlagToken {
  char sign;  // '+', '-' or 0 for a bare name
  std::string name;
};

// "+a-b" -> (+a)(-b); "a+b" -> (a)(+b).
std::vector<TFlagToken> SplitFlags(const std::string& value) {
  std::vector<TFlagToken> tokens;
  size_t i = 0;
  while (i < value.size()) {
    char sign = 0;
    if (value[i] == '+' || value[i] == '-') sign = value[i++];
    size_t end = value.find_first_of("+-", i);
    if (end == std::string::npos) end = value.size();
    tokens.push_back({sign, value.substr(i, end - i)});
    i = end;
  }
  return tokens;
}

const TLegacyFlag* FindLegacyFlag(std::string_view option, std::string_view token) {
  for (const auto& f : kLegacyFlags)
    if (f.option == option && f.token == token) return &f;
  return nullptr;
}

TGenericAction Required(const std::string& name, const std::string& value) {
  return TGenericAction{{{name, value}}, false};
}

std::vector<TGenericAction> TranslateFlags(const std::string& name, const std::string& value) {
  std::vector<TFlagToken> tokens = SplitFlags(value);
  bool anyLegacy = false;
  for (const auto& t : tokens) anyLegacy = anyLegacy || FindLegacyFlag(name, t.name);
  if (!anyLegacy) return {Required(name, value)};

  std::string native;
  std::vector<TGenericAction> legacy;
  for (const auto& t : tokens) {
    const TLegacyFlag* f = FindLegacyFlag(name, t.name);
    if (!f || f->keepNative) native += (t.sign ? std::string(1, t.sign) : std::string()) + t.name;
    if (!f) continue;
    TGenericAction action;
    action.optional = true;
    if (f->target) action.candidates.emplace_back(f->target, t.sign == '-' ? f->off : f->on);
    legacy.push_back(std::move(action));
  }
  std::vector<TGenericAction> actions;
  if (!native.empty()) actions.push_back(Required(name, native));
  for (auto& a : legacy) actions.push_back(std::move(a));
  return actions;
}

// "+parti4x4+partp8x8-partb8x8" -> "i4x4,p8x8" (relative to the partitions
// named before); a value in the current syntax ("i4x4,p8x8", "all") passes.
std::string TranslatePartitions(const std::string& value, TLegacyState& state) {
  std::vector<TFlagToken> tokens = SplitFlags(value);
  uint32_t set = state.partitions;
  for (const auto& t : tokens) {
    size_t index = kPartitions.size();
    for (size_t i = 0; i < kPartitions.size(); ++i)
      if (kPartitions[i].oldName == t.name) index = i;
    if (index == kPartitions.size()) return value;
    const uint32_t bit = 1u << index;
    if (t.sign == '-')
      set &= ~bit;
    else if (t.sign == '+')
      set |= bit;
    else
      set = bit;
  }
  state.partitions = set;
  std::string list;
  for (size_t i = 0; i < kPartitions.size(); ++i) {
    if (!(set & (1u << i))) continue;
    if (!list.empty()) list += ',';
    list += kPartitions[i].newName;
  }
  return list.empty() ? "none" : list;
}

// The older motion-estimation methods of the MPEG family have the private
// option "motion_est" now; the rest are libx264's "me_method".
const char* MotionEstFor(const std::string& method) {
  if (method == "zero") return "zero";
  if (method == "epzs") return "epzs";
  if (method == "x1") return "xone";
  return nullptr;
}

}  // namespace

bool IsLegacyOptionName(const std::string& name) {
  if (name == "partitions" || name == "me_method" || name == "wpredp") return true;
  for (const auto& n : kLegacyNames)
    if (n.name == name) return true;
  return false;
}

std::vector<TGenericAction> TranslateLegacyOption(const std::string& name, const std::string& value,
                                                  TLegacyState& state) {
  if (name == "flags" || name == "flags2") return TranslateFlags(name, value);
  if (name == "partitions")
    return {TGenericAction{{{"partitions", TranslatePartitions(value, state)}}, true}};
  if (name == "me_method") {
    TGenericAction action{{{"me_method", value}}, true};
    if (const char* m = MotionEstFor(value)) action.candidates.emplace_back("motion_est", m);
    return {action};
  }
  // libx264 parses its own "wpredp" text only when the encoder opens; its
  // "weightp" takes the same numbers and is checked when it is set.
  if (name == "wpredp") return {TGenericAction{{{"weightp", value}, {"wpredp", value}}, true}};
  for (const auto& n : kLegacyNames) {
    if (n.name != name) continue;
    TGenericAction action;
    action.optional = true;
    if (n.target) action.candidates.emplace_back(n.target, value);
    return {action};
  }
  return {Required(name, value)};
}

}  // namespace qv
