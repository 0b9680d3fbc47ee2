// qv_make_docs PROGRAM DIR VERSION: writes the manual page DIR/quorvex.1 and
// the bash completion DIR/quorvex.bash, both from what the program itself
// prints for --help and --list-formats, so they never fall behind it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  if (::pclose(pipe) != 0) out.clear();
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

size_t Indent(const std::string& line) {
  const size_t n = line.find_first_not_of(' ');
  return n == std::string::npos ? line.size() : n;
}

// Text for roff: backslashes and hyphens escaped, no control character at
// the start of a line.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// One entry of the help's option lists.
struct TEntry {
  std::string term;  // "--format CODE", "--help, -h", "FILE..."
  std::string text;  // its description, lines joined
};
struct TSection {
  std::string heading;  // "Windows", "Without windows"
  std::vector<TEntry> entries;
};
struct THelp {
  std::vector<std::string> description;  // paragraphs before the first list
  std::vector<TSection> sections;
  std::vector<std::string> notes;  // paragraphs after the lists
};

// The help text: "Usage:" line, paragraphs, then "Heading:" lines, each
// followed by entries "  TERM    TEXT" (TEXT may go on in lines indented
// further, or start on the next line when TERM is long), then paragraphs.
THelp ParseHelp(const std::string& help) {
  THelp h;
  std::vector<std::string>* paragraphs = &h.description;
  bool newParagraph = true;
  for (const std::string& line : Lines(help)) {
    if (line.starts_with("Usage:")) continue;
    if (line.find_first_not_of(' ') == std::string::npos) {
      newParagraph = true;
      continue;
    }
    const size_t indent = Indent(line);
    if (indent == 0 && line.back() == ':') {
      h.sections.push_back({line.substr(0, line.size() - 1), {}});
      paragraphs = &h.notes;
      continue;
    }
    if (indent == 0) {
      if (newParagraph || paragraphs->empty())
        paragraphs->push_back(line);
      else
        paragraphs->back() += "\n" + line;
      newParagraph = false;
      continue;
    }
    if (h.sections.empty()) continue;
    std::vector<TEntry>& entries = h.sections.back().entries;
    const std::string body = line.substr(indent);
    if (indent >= 10 && !entries.empty()) {  // the text goes on
      entries.back().text += (entries.back().text.empty() ? "" : " ") + body;
      continue;
    }
    const size_t gap = body.find("  ");
    if (gap == std::string::npos) {
      entries.push_back({body, {}});
    } else {
      entries.push_back({body.substr(0, gap), body.substr(body.find_first_not_of(' ', gap))});
    }
  }
  return h;
}

// "--format CODE" -> bold option, italic placeholder; "--help, -h" -> both bold.
std::string RoffTerm(const std::string& term) {
  if (term.starts_with("(")) return Roff(term);
  std::string out;
  std::istringstream words(term);
  for (std::string w; words >> w;) {
    if (!out.empty()) out += ' ';
    std::string comma;
    if (w.ends_with(',')) {
      comma = ",";
      w.pop_back();
    }
    out += (w.starts_with("-") ? "\\fB" : "\\fI") + Roff(w) + "\\fR" + comma;
  }
  return out;
}

struct TFormat {
  std::string code, caption;
};

std::vector<TFormat> ParseFormats(const std::string& list) {
  // "  *   200  MP3 Audio  [.mp3]"
  static const std::regex entry(R"(^\s*\*?\s*(\d+)\s+(.*\S)\s+\[\.\w+\]\s*$)");
  std::vector<TFormat> formats;
  for (const std::string& line : Lines(list)) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) formats.push_back({m[1], m[2]});
  }
  return formats;
}

std::string ManPage(const THelp& help, const std::vector<TFormat>& formats, const std::string& version) {
  std::ostringstream o;
  o << ".TH QUORVEX 1 \"\" \"Quorvex Video Converter " << Roff(version) << "\" \"User Commands\"\n"
    << ".SH NAME\nquorvex \\- convert video and audio files\n"
    << ".SH SYNOPSIS\n.B quorvex\n[\\fIFILE\\fR...]\n.br\n.B quorvex\n"
    << "\\fB\\-\\-convert\\fR \\fIFILE\\fR... [\\fIOPTION\\fR...]\n.br\n.B quorvex\n"
    << "\\fB\\-\\-list\\-formats\\fR | \\fB\\-\\-info\\fR \\fIFILE\\fR... | \\fB\\-\\-help\\fR | "
       "\\fB\\-\\-version\\fR\n"
    << ".SH DESCRIPTION\n";
  for (size_t i = 0; i < help.description.size(); ++i)
    o << (i ? ".PP\n" : "") << Roff(help.description[i]) << '\n';
  o << ".SH OPTIONS\n";
  for (const TSection& s : help.sections) {
    o << ".SS \"" << Roff(s.heading) << "\"\n";
    // An entry whose text ends in ":" shares it with the entries after it,
    // up to the one whose text ends a sentence or parenthesis.
    for (size_t i = 0; i < s.entries.size(); ++i) {
      o << ".TP\n" << RoffTerm(s.entries[i].term) << '\n';
      std::string text = s.entries[i].text;
      if (text.ends_with(':')) {
        while (i + 1 < s.entries.size() && !text.ends_with(')') && !text.ends_with('.')) {
          o << ".TQ\n" << RoffTerm(s.entries[++i].term) << '\n';
          text += ' ' + s.entries[i].text;
        }
      }
      o << Roff(text) << '\n';
    }
  }
  if (!formats.empty()) {
    o << ".SH FORMATS\nThe codes that \\fB\\-\\-format\\fR takes:\n";
    o << ".PD 0\n";
    for (const TFormat& f : formats) o << ".TP\n.B " << f.code << '\n' << Roff(f.caption) << '\n';
    o << ".PD\n";
  }
  o << ".SH NOTES\n";
  for (size_t i = 0; i < help.notes.size(); ++i) o << (i ? ".PP\n" : "") << Roff(help.notes[i]) << '\n';
  o << ".SH FILES\n"
    << ".TP\n.I ~/.config/quorvex/quorvexmovmp4converter.ini\n"
    << "The settings, shared by the windows and the command line (in \\fB$XDG_CONFIG_HOME/quorvex\\fR "
       "when that is set, or in \\fB$QUORVEX_DATA_DIR\\fR).\n"
    << ".TP\n.I ~/.config/quorvex/quorvexmovmp4format.ini\n"
    << "The user's own copy of the format presets; when missing, the shipped one in the "
       "\\fIshare/quorvex\\fR folder of the installation is used "
       "(\\fI/usr/share/quorvex\\fR for the Debian package).\n"
    << ".TP\n.I ~/Videos/quorvexconv\n"
    << "The default output folder.\n";
  return o.str();
}

// The options of the help's entries, and which of them take a value (with
// the placeholder that names it).
std::map<std::string, std::string> Options(const THelp& help) {
  std::map<std::string, std::string> options;
  static const std::regex option(R"((-{1,2}[a-z][a-z-]*)(?: ([A-Z][^ ,]*))?)");
  for (const TSection& s : help.sections)
    for (const TEntry& e : s.entries)
      for (std::sregex_iterator it(e.term.begin(), e.term.end(), option), end; it != end; ++it)
        options[(*it)[1]] = (*it)[2];
  return options;
}

std::string Completion(const THelp& help, const std::vector<TFormat>& formats) {
  const std::map<std::string, std::string> options = Options(help);
  // Values of their own for --format, --zoom and --show; folders for DIR;
  // files (the default) for FILE; nothing to offer for other values.
  static const std::set<std::string> ownValues = {"--format", "--zoom", "--show"};
  std::string all, folders, noCompletion;
  for (const auto& [name, value] : options) {
    all += (all.empty() ? "" : " ") + name;
    if (value.empty() || value.starts_with("FILE") || ownValues.contains(name)) continue;
    std::string& group = value == "DIR" ? folders : noCompletion;
    group += (group.empty() ? "" : "|") + name;
  }
  std::string codes;
  for (const TFormat& f : formats) codes += (codes.empty() ? "" : " ") + f.code;

  std::ostringstream o;
  o << "# bash completion for quorvex (generated from its --help and --list-formats)\n"
    << "_quorvex() {\n"
    << "  local cur prev\n"
    << "  cur=${COMP_WORDS[COMP_CWORD]}\n"
    << "  prev=${COMP_WORDS[COMP_CWORD-1]}\n"
    << "  case $prev in\n";
  if (options.contains("--format"))
    o << "    --format) COMPREPLY=($(compgen -W '" << codes << "' -- \"$cur\")); return ;;\n";
  if (options.contains("--zoom"))
    o << "    --zoom) COMPREPLY=($(compgen -W 'full lbox pan center' -- \"$cur\")); return ;;\n";
  if (options.contains("--show"))
    o << "    --show) COMPREPLY=($(compgen -W 'formats preferences folders about settings fileinfo=' -- "
         "\"$cur\")); return ;;\n";
  if (!folders.empty()) o << "    " << folders << ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n";
  if (!noCompletion.empty()) o << "    " << noCompletion << ") COMPREPLY=(); return ;;\n";
  o << "  esac\n"
    << "  if [[ $cur == -* ]]; then\n"
    << "    COMPREPLY=($(compgen -W '" << all << "' -- \"$cur\"))\n"
    << "  else\n"
    << "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
    << "  fi\n"
    << "}\n"
    << "complete -o filenames -F _quorvex quorvex\n";
  return o.str();
}

bool Write(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  return out.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PROGRAM DIR VERSION\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1], dir = argv[2], version = argv[3];
  // The program reads settings: a data folder of its own keeps the user's
  // settings (and their format choice) out of the generated files.
  const std::string data = dir + "/docs-data";
  ::setenv("QUORVEX_DATA_DIR", data.c_str(), 1);
  const std::string help = Capture("'" + program + "' --help");
  const std::string list = Capture("'" + program + "' --list-formats");
  const THelp parsed = ParseHelp(help);
  const std::vector<TFormat> formats = ParseFormats(list);
  if (parsed.sections.empty() || formats.empty()) {
    std::fprintf(stderr, "%s: %s printed no usable --help or --list-formats\n", argv[0], argv[1]);
    return 1;
  }
  if (!Write(dir + "/quorvex.1", ManPage(parsed, formats, version)) ||
      !Write(dir + "/quorvex.bash", Completion(parsed, formats))) {
    std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
