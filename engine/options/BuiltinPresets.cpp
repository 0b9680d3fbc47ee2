/*
 * Holds the built-in presets as one table of names paired with texts of newline-separated
 * key=value lines. Most presets come from rows of kTunings, which TuningText renders in one fixed
 * key order, filling in the values shared by every row. The rest are written out as literal texts.
 * MakeTable fixes the order of the entries, Table builds them once on first use, and the two
 * public functions search or list that single table.
 */
#include "engine/options/BuiltinPresets.h"

#include <strings.h>

#include <utility>

namespace qv {
namespace {

// The tuning presets share their key order and most values; a null entry
// leaves that key out.
struct TTuning {
  // The table key. Each later field holds the value of the codec option that TuningText pairs with
  // it, or null to leave that line out.
  const char* name;
  const char* coder;
  const char* flags;
  const char* partitions;
  const char* meMethod;
  const char* subq;
  const char* meRange;
  const char* scThreshold;
  const char* bStrategy;
  const char* bf;
  const char* refs;
  const char* directpred;
  const char* trellis;
  const char* flags2;
  // Stored before cqp, yet TuningText writes the cqp line, when present, before the wpredp line.
  const char* wpredp;
  const char* cqp;
};

// Partition flag sets shared by several rows: a leading + turns a flag on and a leading - turns it
// off, as the option parser reads flag values.
constexpr const char* kOn = "+parti8x8+parti4x4+partp8x8+partb8x8";
constexpr const char* kOff = "-parti8x8-parti4x4-partp8x8-partb8x8";
constexpr const char* kAll = "+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8";
constexpr const char* kLosslessMax = "+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8";
// The flags2 value of six of the *_firstpass rows.
constexpr const char* kFirstPass = "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip";

// Row order does not matter, because MakeTable looks rows up by name. The six lossless rows leave
// bf and trellis null and are the only rows that carry a cqp value.
constexpr TTuning kTunings[] = {
    {"libx264-default", "1", "+loop", kOn, "hex", "7", "16", "40", "1", "3", "3", "1", "1",
     "+mixed_refs+wpred+dct8x8+fastpskip", "2", nullptr},
    {"libx264-fast", "1", "+loop", kOn, "hex", "6", "16", "40", "1", "3", "2", "1", "1",
     "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "2", nullptr},
    {"libx264-fast_firstpass", "1", "+loop", kOff, "dia", "2", "16", "40", "1", "3", "1", "1", "0",
     kFirstPass, "2", nullptr},
    {"libx264-faster", "1", "+loop", kOn, "hex", "4", "16", "40", "1", "3", "2", "1", "1",
     "+bpyramid-mixed_refs+wpred+dct8x8+fastpskip", "1", nullptr},
    {"libx264-faster_firstpass", "1", "+loop", kOff, "dia", "2", "16", "40", "1", "3", "1", "1", "0",
     kFirstPass, "1", nullptr},
    {"libx264-fastfirstpass", "1", "+loop", "-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8", "dia", "2", "16",
     "40", "1", "3", "1", "3", "0", "-bpyramid-wpred-mixed_refs-dct8x8+fastpskip", "2", nullptr},
    {"libx264-hq", "1", "+loop", kOn, "umh", "8", "16", "40", "2", "3", "4", "3", "1",
     "+wpred+mixed_refs+dct8x8+fastpskip", "2", nullptr},
    {"libx264-lossless_fast", "0", "+loop", "-parti8x8+parti4x4+partp8x8-partp4x4-partb8x8", "hex", "3", "16",
     "40", "1", nullptr, nullptr, "1", nullptr, "+fastpskip", "0", "0"},
    {"libx264-lossless_max", "1", "+loop", kLosslessMax, "esa", "8", "16", "40", "1", nullptr, "16", "1",
     nullptr, "+mixed_refs+dct8x8+fastpskip", "2", "0"},
    {"libx264-lossless_medium", "1", "+loop", "-parti8x8+parti4x4+partp8x8+partp4x4-partb8x8", "hex", "5",
     "16", "40", "1", nullptr, nullptr, "1", nullptr, "+fastpskip", "2", "0"},
    {"libx264-lossless_slow", "1", "+loop", kLosslessMax, "umh", "6", "16", "40", "1", nullptr, "2", "1",
     nullptr, "+dct8x8+fastpskip", "2", "0"},
    {"libx264-lossless_slower", "1", "+loop", kLosslessMax, "umh", "8", "16", "40", "1", nullptr, "4", "1",
     nullptr, "+mixed_refs+dct8x8+fastpskip", "2", "0"},
    {"libx264-lossless_ultrafast", "0", "+loop", "-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8", "dia", "0",
     "16", "40", "1", nullptr, nullptr, "1", nullptr, "+fastpskip", nullptr, "0"},
    {"libx264-max", "1", "+loop", kAll, "tesa", "10", "24", "40", "2", "3", "16", "3", "2",
     "+wpred+mixed_refs+dct8x8-fastpskip", "2", nullptr},
    {"libx264-medium", "1", "+loop", kOn, "hex", "7", "16", "40", "1", "3", "3", "1", "1",
     "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "2", nullptr},
    {"libx264-medium_firstpass", "1", "+loop", kOff, "dia", "2", "16", "40", "1", "3", "1", "1", "0",
     kFirstPass, "2", nullptr},
    {"libx264-normal", "1", "+loop", kOn, "hex", "6", "16", "40", "1", "3", "2", "3", "0",
     "+wpred+dct8x8+fastpskip", "2", nullptr},
    {"libx264-placebo", "1", "+loop", kAll, "tesa", "10", "24", "40", "2", "16", "16", "3", "2",
     "+bpyramid+mixed_refs+wpred+dct8x8-fastpskip", "2", nullptr},
    {"libx264-placebo_firstpass", "1", "+loop", kAll, "tesa", "10", "24", "40", "2", "16", "16", "3", "2",
     "+bpyramid+mixed_refs+wpred+dct8x8-fastpskip", "2", nullptr},
    {"libx264-slow", "1", "+loop", kOn, "umh", "8", "16", "40", "2", "3", "5", "3", "1",
     "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "2", nullptr},
    {"libx264-slow_firstpass", "1", "+loop", kOff, "dia", "2", "16", "40", "2", "3", "1", "3", "0",
     kFirstPass, "2", nullptr},
    {"libx264-slower", "1", "+loop", kAll, "umh", "9", "16", "40", "2", "3", "8", "3", "2",
     "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "2", nullptr},
    {"libx264-slower_firstpass", "1", "+loop", kOff, "dia", "2", "16", "40", "2", "3", "1", "3", "0",
     kFirstPass, "2", nullptr},
    {"libx264-slowfirstpass", "1", "+loop", kOn, "hex", "6", "16", "40", "2", "3", "1", "3", "0",
     "+wpred+dct8x8+fastpskip", "2", nullptr},
    {"libx264-superfast", "1", "+loop", "+parti8x8+parti4x4-partp8x8-partb8x8", "dia", "1", "16", "40", "1",
     "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred+dct8x8+fastpskip-mbtree", "0", nullptr},
    {"libx264-superfast_firstpass", "1", "+loop", kOff, "dia", "1", "16", "40", "1", "3", "1", "1", "0",
     "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip-mbtree", "0", nullptr},
    {"libx264-ultrafast", "0", "-loop", kOff, "dia", "0", "16", "0", "0", "0", "1", "1", "0",
     "-bpyramid-mixed_refs-wpred-dct8x8+fastpskip-mbtree", "0", nullptr},
    {"libx264-ultrafast_firstpass", "0", "-loop", kOff, "dia", "0", "16", "0", "0", "0", "1", "1", "0",
     "-bpyramid-mixed_refs-wpred-dct8x8+fastpskip-mbtree", "0", nullptr},
    {"libx264-veryfast", "1", "+loop", kOn, "hex", "2", "16", "40", "1", "3", "1", "1", "0",
     "+bpyramid-mixed_refs+wpred+dct8x8+fastpskip-mbtree", "0", nullptr},
    {"libx264-veryfast_firstpass", "1", "+loop", kOff, "dia", "2", "16", "40", "1", "3", "1", "1", "0",
     "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip-mbtree", "0", nullptr},
    {"libx264-veryslow", "1", "+loop", kAll, "umh", "10", "24", "40", "2", "8", "16", "3", "2",
     "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "2", nullptr},
    {"libx264-veryslow_firstpass", "1", "+loop", kOff, "dia", "2", "24", "40", "2", "8", "1", "3", "0",
     kFirstPass, "2", nullptr},
};

// Writes one "key=value\n" line for each pair whose value is not null, in the order of keys. cmp,
// g, keyint_min, i_qfactor, qcomp, qmin, qmax and qdiff have the same value for every row. For
// example, libx264-lossless_ultrafast skips its bf, refs, trellis and wpredp lines, so its text
// ends with "flags2=+fastpskip\ncqp=0\n".
std::string TuningText(const TTuning& t) {
  const std::pair<const char*, const char*> keys[] = {
      {"coder", t.coder},
      {"flags", t.flags},
      {"cmp", "+chroma"},
      {"partitions", t.partitions},
      {"me_method", t.meMethod},
      {"subq", t.subq},
      {"me_range", t.meRange},
      {"g", "250"},
      {"keyint_min", "25"},
      {"sc_threshold", t.scThreshold},
      {"i_qfactor", "0.71"},
      {"b_strategy", t.bStrategy},
      {"qcomp", "0.6"},
      {"qmin", "10"},
      {"qmax", "51"},
      {"qdiff", "4"},
      {"bf", t.bf},
      {"refs", t.refs},
      {"directpred", t.directpred},
      {"trellis", t.trellis},
      {"flags2", t.flags2},
      {"cqp", t.cqp},
      {"wpredp", t.wpredp},
  };
  std::string text;
  for (const auto& [key, value] : keys)
    if (value) text += std::string(key) + "=" + value + "\n";
  return text;
}

// The device presets; libx264-ps3 and libx264-mp4 derive from libx264-psp.
constexpr const char* kPsp =
    "coder=1\nflags=+loop\nlevel=30\ncmp=+chroma\npartitions=+parti4x4+parti8x8+partp8x8+partb8x8\n"
    "me_method=umh\nsubq=7\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\n"
    "b_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=1\ndirectpred=1\ntrellis=2\n"
    "b=1250000\nmaxrate=1500000\nbufsize=4000000\nbt=256000\nsc_threshold=40\n";
// The libx264-psp text without its b line and with a higher maxrate. These device texts add level
// and rate keys that no TTuning row has.
constexpr const char* kPs3 =
    "coder=1\nflags=+loop\nlevel=30\ncmp=+chroma\npartitions=+parti4x4+parti8x8+partp8x8+partb8x8\n"
    "me_method=umh\nsubq=7\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\n"
    "b_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=1\ndirectpred=1\ntrellis=2\n"
    "maxrate=3500000\nbufsize=4000000\nbt=256000\nsc_threshold=40\n";
// Differs from the libx264-psp text in coder=0, the missing partb8x8 partition, the missing bf
// line and lower rates.
constexpr const char* kIpod =
    "coder=0\nflags=+loop\nlevel=30\ncmp=+chroma\npartitions=+parti4x4+parti8x8+partp8x8\n"
    "me_method=umh\nsubq=7\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\n"
    "b_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nrefs=1\ndirectpred=1\ntrellis=2\n"
    "b=1000000\nmaxrate=1250000\nbufsize=4000000\nbt=256000\nsc_threshold=40\n";

// The entry order here is the order BuiltinPresetNames reports and the order FindBuiltinPreset
// searches. The short baseline, ipod320, ipod640 and main texts sit among the tunings, and the
// four device presets close the table: 40 entries in all.
std::vector<std::pair<std::string, std::string>> MakeTable() {
  std::vector<std::pair<std::string, std::string>> table;
  // Appends the row whose name matches; a name with no row would add nothing. Each of the 32 rows
  // is named exactly once below.
  const auto tuning = [&](const char* name) {
    for (const TTuning& t : kTunings)
      if (std::string_view(t.name) == name) table.emplace_back(name, TuningText(t));
  };
  // The short texts set only a handful of keys each, and leave every other key out.
  table.emplace_back("libx264-baseline", "coder=0\nbf=0\nflags2=-wpred-dct8x8\nwpredp=0\n");
  tuning("libx264-default");
  for (const char* name : {"libx264-fast", "libx264-fast_firstpass", "libx264-faster",
                           "libx264-faster_firstpass", "libx264-fastfirstpass", "libx264-hq"})
    tuning(name);
  table.emplace_back(
      "libx264-ipod320",
      "coder=0\nbf=0\nflags2=-wpred-dct8x8\nlevel=13\nmaxrate=768000\nbufsize=3000000\nwpredp=0\n");
  table.emplace_back("libx264-ipod640",
                     "coder=0\nbf=0\nrefs=1\nflags2=-wpred-dct8x8\nlevel=30\nmaxrate=10000000\nbufsize="
                     "10000000\nwpredp=0\n");
  for (const char* name : {"libx264-lossless_fast", "libx264-lossless_max", "libx264-lossless_medium",
                           "libx264-lossless_slow", "libx264-lossless_slower", "libx264-lossless_ultrafast"})
    tuning(name);
  table.emplace_back("libx264-main", "flags2=-dct8x8\n");
  for (const char* name :
       {"libx264-max", "libx264-medium", "libx264-medium_firstpass", "libx264-normal", "libx264-placebo",
        "libx264-placebo_firstpass", "libx264-slow", "libx264-slow_firstpass", "libx264-slower",
        "libx264-slower_firstpass", "libx264-slowfirstpass", "libx264-superfast",
        "libx264-superfast_firstpass", "libx264-ultrafast", "libx264-ultrafast_firstpass", "libx264-veryfast",
        "libx264-veryfast_firstpass", "libx264-veryslow", "libx264-veryslow_firstpass"})
    tuning(name);
  table.emplace_back("libx264-psp", kPsp);
  table.emplace_back("libx264-ps3", kPs3);
  table.emplace_back("libx264-ipod", kIpod);
  // libx264-mp4 reuses libx264-psp's text unchanged.
  table.emplace_back("libx264-mp4", kPsp);
  return table;
}

// A function-local static: it is built on the first call, its initialisation is thread-safe under
// the language rules, and it lives until the program exits, so the pointers FindBuiltinPreset
// returns stay valid.
const std::vector<std::pair<std::string, std::string>>& Table() {
  static const auto table = MakeTable();
  return table;
}

}  // namespace

const std::string* FindBuiltinPreset(std::string_view name) {
  // Lengths are compared first, so strncasecmp over name.size() compares whole names, and
  // "libx264-hq" cannot match "libx264-hqx". The count also bounds the read of name.data(), which
  // need not be null-terminated. The first matching entry wins.
  for (const auto& [key, text] : Table())
    if (key.size() == name.size() && ::strncasecmp(key.c_str(), name.data(), name.size()) == 0) return &text;
  return nullptr;
}

// Returns copies of the keys, in table order.
std::vector<std::string> BuiltinPresetNames() {
  std::vector<std::string> names;
  for (const auto& entry : Table()) names.push_back(entry.first);
  return names;
}

}  // namespace qv
