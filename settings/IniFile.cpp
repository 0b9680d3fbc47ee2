/*
 * Stores settings in an INI text file that is read from disk anew on every call, so changes made
 * by others are seen. Each read loads the whole file into a Document of classified lines that keep
 * their raw text. Each change is made under a process-wide mutex: load, edit the line list, render
 * it back with the file's BOM and line end, and replace the file atomically. Section and key names
 * are matched with IEquals, and the first match wins.
 */
#include "settings/IniFile.h"

#include <mutex>
#include <optional>

#include "settings/AtomicFile.h"
#include "settings/TextUtil.h"

namespace qv {
namespace {

enum class LineKind { Blank, Comment, Section, BadSection, Key, Malformed };

struct Line {
  // Unchanged lines are written back from raw exactly as they were, including comments and
  // malformed lines.
  std::string raw;  // as in the file, without its line end
  LineKind kind = LineKind::Blank;
  std::string name;   // section or key name
  std::string value;  // key value, unquoted
};

// bom, eol and endsWithEol keep the file's form when it is rendered again; eol is taken from the
// first line alone.
struct Document {
  std::vector<Line> lines;
  bool bom = false;
  std::string eol = "\n";
  bool endsWithEol = true;
};

Line Classify(std::string raw) {
  Line l;
  l.raw = std::move(raw);
  const std::string_view t = Trim(l.raw);
  if (t.empty()) {
    l.kind = LineKind::Blank;
  } else if (t.front() == ';' || t.front() == '#') {
    l.kind = LineKind::Comment;
  } else if (t.front() == '[') {
    const size_t close = t.find(']');
    if (close == std::string_view::npos) {
      l.kind = LineKind::BadSection;
    } else {
      l.kind = LineKind::Section;
      // Text after the first ']' is ignored, so "[a] x" is the section "a".
      l.name = std::string(Trim(t.substr(1, close - 1)));
    }
  } else {
    const size_t eq = t.find('=');
    // A key needs a non-empty name before the first '='; "=x" and "abc" are Malformed.
    if (eq == std::string_view::npos || Trim(t.substr(0, eq)).empty()) {
      l.kind = LineKind::Malformed;
    } else {
      l.kind = LineKind::Key;
      l.name = std::string(Trim(t.substr(0, eq)));
      std::string_view v = Trim(t.substr(eq + 1));
      // One pair of surrounding quotes is removed, which keeps inner blanks: `k = " x "` reads as
      // " x ".
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      l.value = std::string(v);
    }
  }
  return l;
}

Document Parse(const std::string& text) {
  Document d;
  std::string_view rest(text);
  if (rest.starts_with("\xEF\xBB\xBF")) {
    d.bom = true;
    rest.remove_prefix(3);
  }
  // "a\n" gives one line that ends with a line end; an empty text gives no lines.
  d.endsWithEol = rest.empty() || rest.back() == '\n';
  bool first = true;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      // Any later carriage return is stripped as well, so after a write every line ends with the
      // first line's ending.
      if (first) d.eol = "\r\n";
    }
    first = false;
    d.lines.push_back(Classify(std::string(line)));
  }
  return d;
}

Document Load(const std::string& path) {
  std::string text;
  // A missing or unreadable file reads as an empty Document: reads return their defaults, and a
  // write creates the file.
  if (!ReadWholeFile(path, &text)) return {};
  return Parse(text);
}

std::string Render(const Document& d) {
  std::string out;
  if (d.bom) out += "\xEF\xBB\xBF";
  for (size_t i = 0; i < d.lines.size(); ++i) {
    out += d.lines[i].raw;
    if (i + 1 < d.lines.size() || d.endsWithEol) out += d.eol;
  }
  return out;
}

// Calls f(index) for every key line of the named section(s), in file order.
template <typename F>
void ForEachKey(const Document& d, std::string_view section, F f) {
  // Every section with the same name is visited, and a BadSection closes the current one. f
  // returns false to stop the walk early.
  bool inside = false;
  for (size_t i = 0; i < d.lines.size(); ++i) {
    const Line& l = d.lines[i];
    if (l.kind == LineKind::Section)
      inside = IEquals(l.name, section);
    else if (l.kind == LineKind::BadSection)
      inside = false;
    else if (inside && l.kind == LineKind::Key && !f(i))
      return;
  }
}

std::optional<size_t> FindKey(const Document& d, std::string_view section, std::string_view key) {
  std::optional<size_t> found;
  ForEachKey(d, section, [&](size_t i) {
    if (!IEquals(d.lines[i].name, key)) return true;
    found = i;
    return false;
  });
  return found;
}

// A value that would not read back as written is stored in quotes.
std::string EncodeValue(std::string_view value) {
  // A value cannot span lines, so line breaks become blanks.
  std::string v(value);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  // Quotes are added when Trim would change the value or when it is already quoted: "\"a\"" is
  // written with a second pair and reads back with its own quotes.
  const bool needsQuotes =
      !v.empty() && (Trim(v).size() != v.size() || (v.size() >= 2 && v.front() == '"' && v.back() == '"'));
  return needsQuotes ? "\"" + v + "\"" : v;
}

bool ValidName(std::string_view name, bool isSection) {
  // A name with surrounding blanks, a line break, ']' in a section or '=' in a key would not read
  // back as written.
  if (Trim(name).empty() || Trim(name).size() != name.size()) return false;
  for (char c : name)
    if (c == '\r' || c == '\n' || (isSection ? c == ']' : c == '=')) return false;
  // A key starting with '[', ';' or '#' would be read as a section or a comment.
  if (!isSection && (name.front() == '[' || name.front() == ';' || name.front() == '#')) return false;
  return true;
}

// Serialises read-modify-write cycles of all files within the process.
std::mutex g_writeLock;

}  // namespace

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  // Each call loads and parses the whole file once.
  const Document d = Load(path_);
  const auto i = FindKey(d, section, key);
  return i ? std::string(d.lines[*i].value) : std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  const auto v = ParseInteger(ReadString(section, key, ""));
  // A missing or unparsable value, or one outside int range, gives def.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return def;
  return static_cast<int>(*v);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  const std::string v = ReadString(section, key, "");
  // "true" and "false" are checked before numbers, so "2" reads true and "yes" gives def.
  if (IEquals(Trim(v), "true")) return true;
  if (IEquals(Trim(v), "false")) return false;
  const auto n = ParseInteger(v);
  return n ? *n != 0 : def;
}

bool IniFile::SectionExists(std::string_view section) const {
  const Document d = Load(path_);
  for (const Line& l : d.lines)
    if (l.kind == LineKind::Section && IEquals(l.name, section)) return true;
  return false;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindKey(Load(path_), section, key).has_value();
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  const Document d = Load(path_);
  std::vector<std::string> keys;
  ForEachKey(d, section, [&](size_t i) {
    bool seen = false;
    // Duplicates are dropped by comparing with IEquals, keeping the first spelling in file order.
    for (const auto& k : keys) seen = seen || IEquals(k, d.lines[i].name);
    if (!seen) keys.emplace_back(d.lines[i].name);
    return true;
  });
  return keys;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string v(value);
  return Modify(section, key, &v);
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  // Written as "1" or "0", which ReadBool reads back as numbers.
  return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (key.empty()) {  // no key has an empty name (and an empty key means the whole section below)
    lastError_.clear();
    return true;
  }
  return Modify(section, key, nullptr);
}

bool IniFile::EraseSection(std::string_view section) {
  // An empty key tells Modify to drop the section header and every line under it.
  return Modify(section, {}, nullptr);
}

// value set: write the key; value null and key given: delete the key (every
// occurrence); key empty: delete the section(s) with their lines. Only a
// write checks the names: a delete matches them as the reader finds them, so
// whatever can be read (a "[ ]" section, a name holding a lone carriage
// return) can also be deleted.
bool IniFile::Modify(std::string_view section, std::string_view key, const std::string* value) {
  lastError_.clear();
  // Names are checked before the lock is taken, so a rejected write neither touches the file nor
  // waits.
  if (value && (!ValidName(section, true) || !ValidName(key, false))) {
    lastError_ = "invalid section or key name";
    return false;
  }
  // The lock spans load, edit and write, so two threads cannot overwrite each other's change;
  // other processes are not covered.
  std::lock_guard guard(g_writeLock);
  Document d = Load(path_);
  std::vector<Line>& lines = d.lines;

  if (value) {
    const std::string text = std::string(key) + "=" + EncodeValue(*value);
    if (const auto found = FindKey(d, section, key)) {
      // Keep the key's spelling and any indentation in the file.
      const Line& old = lines[*found];
      const size_t indent = old.raw.find_first_not_of(" \t");
      // Only the first occurrence changes; later duplicates stay. Anything after the old value on
      // that line is replaced.
      lines[*found] = Classify(old.raw.substr(0, indent) + old.name + "=" + EncodeValue(*value));
    } else {
      // Append to the first section of that name, after its last non-blank
      // line; or add the section at the end.
      std::optional<size_t> sectionLine, insertAfter;
      for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (l.kind == LineKind::Section || l.kind == LineKind::BadSection) {
          if (sectionLine) break;
          // Only the first section of that name is used, and the walk stops at the next header.
          // Blank lines are not counted, so a blank gap before the next section stays after the
          // new key.
          if (l.kind == LineKind::Section && IEquals(l.name, section)) sectionLine = insertAfter = i;
        } else if (sectionLine && l.kind != LineKind::Blank) {
          insertAfter = i;
        }
      }
      if (insertAfter) {
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(*insertAfter) + 1, Classify(text));
      } else {
        // A blank line separates the new section from non-blank text above it.
        if (!lines.empty() && lines.back().kind != LineKind::Blank) lines.push_back(Classify(""));
        lines.push_back(Classify("[" + std::string(section) + "]"));
        lines.push_back(Classify(text));
      }
      // Guarantees a line end after the appended key.
      d.endsWithEol = true;
    }
  } else {
    std::vector<Line> kept;
    kept.reserve(lines.size());
    bool inside = false;
    for (Line& l : lines) {
      if (l.kind == LineKind::Section)
        inside = IEquals(l.name, section);
      else if (l.kind == LineKind::BadSection)
        inside = false;
      // Deleting a section drops its header and every line under it, comments and blanks included;
      // deleting a key drops each matching key line in every section of that name.
      const bool drop = inside && (key.empty() ? true : (l.kind == LineKind::Key && IEquals(l.name, key)));
      if (!drop) kept.push_back(std::move(l));
    }
    // When nothing matched, the file is neither written nor created.
    if (kept.size() == lines.size()) return true;  // nothing to delete
    lines = std::move(kept);
  }
  // On failure, lastError_ holds the reason and the old file remains as it was.
  return WriteFileAtomically(path_, Render(d), &lastError_);
}

}  // namespace qv
