/*
 * Exercises IniFile on real files in a temporary folder: the read rules case by case, integer and
 * boolean parsing, what writes add and what they leave untouched, names that writes refuse but
 * deletes accept, replacement of the file with permissions and symlinks kept, a write stopped by a
 * file size limit in a forked child, a folder path blocked by a plain file, and four threads
 * writing at once. Slurp, Put and Entries read a file back, write one byte for byte and list a
 * folder in sorted order, so the checks compare whole file texts and folder contents.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "settings/AtomicFile.h"
#include "settings/IniFile.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace qv {
namespace {

std::string Slurp(const fs::path& p) {
  std::string s;
  ReadWholeFile(p.string(), &s);
  return s;
}

void Put(const fs::path& p, const std::string& text) {
  // Binary mode keeps "\r\n" and other bytes exactly as given.
  std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Sorting keeps the comparison independent of the order the folder is listed in.
  std::sort(names.begin(), names.end());
  return names;
}

struct ReadCase {
  const char* what;
  const char* file;  // nullptr: no file at all
  const char* section;
  const char* key;
  const char* expected;  // "<def>" means the default came back
};

TEST(IniFile, ReadRules) {
  const ReadCase cases[] = {
      {"missing file", nullptr, "settings", "OutPutDir", "<def>"},
      {"empty file", "", "settings", "OutPutDir", "<def>"},
      {"plain", "[settings]\nOutPutDir=/srv/out\n", "settings", "OutPutDir", "/srv/out"},
      {"letter case of names", "[SETTINGS]\noutputdir=/srv/out\n", "Settings", "OutPutDir", "/srv/out"},
      {"missing key", "[settings]\nother=1\n", "settings", "OutPutDir", "<def>"},
      {"missing section", "[lstformat]\nOutPutDir=1\n", "settings", "OutPutDir", "<def>"},
      {"key before any section", "OutPutDir=/x\n[settings]\n", "settings", "OutPutDir", "<def>"},
      {"first duplicate wins", "[s]\nk=first\nK=second\n", "s", "k", "first"},
      {"first duplicate across sections", "[s]\nk=first\n[t]\nk=t\n[S]\nk=second\nj=only\n", "s", "k",
       "first"},
      {"later section of the same name", "[s]\nk=first\n[S]\nj=only\n", "s", "j", "only"},
      {"blanks around names and values", "  [ s ]  \n\t k \t=  v w  \n", "s", "k", "v w"},
      {"quoted value keeps blanks", "[s]\nk=\"  v \"\n", "s", "k", "  v "},
      {"empty value is not the default", "[s]\nk=\n", "s", "k", ""},
      {"value holding =", "[s]\nk=a=b\n", "s", "k", "a=b"},
      {"malformed line skipped", "[s]\n%%garbage%%\n=novalue\nk=v\n", "s", "k", "v"},
      {"comments skipped", "[s]\n;k=comment\n#k=comment\nk=v\n", "s", "k", "v"},
      {"keys under an unclosed section ignored", "[s]\nk=1\n[broken\nj=2\n", "s", "j", "<def>"},
      {"reading goes on after an unclosed section", "[broken\nj=2\n[s]\nk=1\n", "s", "k", "1"},
      {"CRLF line ends", "[s]\r\nk=v\r\n", "s", "k", "v"},
      {"byte order mark", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
      {"no final line end", "[s]\nk=v", "s", "k", "v"},
      {"UTF-8 value", "[s]\nk=/home/zoë/日本\n", "s", "k", "/home/zoë/日本"},
  };
  test::TempDir dir;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "case.ini";
    // All cases share one path; removing it first makes the "missing file" case truly have no file
    // and keeps earlier cases from leaking into later ones.
    fs::remove(file);
    if (c.file) Put(file, c.file);
    EXPECT_EQ(IniFile(file.string()).ReadString(c.section, c.key, "<def>"), c.expected);
  }
}

TEST(IniFile, NumbersAndBooleans) {
  test::TempDir dir;
  const fs::path file = dir / "n.ini";
  Put(file, "[s]\na= 12 \nb=-5\nc=abc\nd=\ne=1\nf=0\ng=true\nh=FALSE\ni=7x\nj=99999999999\n");
  IniFile ini(file.string());
  // Key j holds a number too large for int: ReadInteger falls back to 42, yet ReadBool reads it as
  // true. "true" and "FALSE" only count as booleans, and "7x" counts as neither.
  const struct {
    const char* key;
    int integer;
    int boolean;  // -1: the default (true here) came back
  } cases[] = {{"a", 12, 1}, {"b", -5, 1}, {"c", 42, -1}, {"d", 42, -1}, {"e", 1, 1},       {"f", 0, 0},
               {"g", 42, 1}, {"h", 42, 0}, {"i", 42, -1}, {"j", 42, 1},  {"absent", 42, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadInteger("s", c.key, 42), c.integer);
    // Reading with both defaults tells a parsed false from a fallback: -1 gives true with default
    // true and false with default false.
    EXPECT_EQ(ini.ReadBool("s", c.key, true), c.boolean != 0);
    EXPECT_EQ(ini.ReadBool("s", c.key, false), c.boolean == 1);
  }
}

TEST(IniFile, WriteCreatesFolderFileAndSection) {
  test::TempDir dir;
  const fs::path file = dir / "new" / "deeper" / "s.ini";
  IniFile ini(file.string());
  ASSERT_TRUE(ini.WriteString("settings", "OutPutDir", "/srv/out")) << ini.LastErrorMessage();
  ASSERT_TRUE(ini.WriteInteger("settings", "FormatCode", 103));
  ASSERT_TRUE(ini.WriteBool("lstformat", "1", false));
  // A new section is added after a blank line, new keys go at the end of their section, and false
  // is stored as "0"; the two missing folders were created too.
  EXPECT_EQ(Slurp(file), "[settings]\nOutPutDir=/srv/out\nFormatCode=103\n\n[lstformat]\n1=0\n");
  EXPECT_EQ(ini.ReadInteger("SETTINGS", "formatcode", 0), 103);
  EXPECT_EQ(ini.ReadSection("settings"), (std::vector<std::string>{"OutPutDir", "FormatCode"}));
  EXPECT_TRUE(ini.SectionExists("LstFormat"));
  EXPECT_TRUE(ini.ValueExists("lstformat", "1"));
  EXPECT_FALSE(ini.ValueExists("lstformat", "2"));
}

TEST(IniFile, WriteKeepsEverythingElse) {
  test::TempDir dir;
  const fs::path file = dir / "s.ini";
  Put(file,
      "; settings of the converter\r\n"
      "[Settings]\r\n"
      "  OUTPUTDIR = /old\r\n"
      "junk line\r\n"
      "outputdir=/second\r\n"
      "\r\n"
      "[other]\r\n"
      "x=1\r\n");
  IniFile ini(file.string());
  ASSERT_TRUE(ini.WriteString("settings", "OutPutDir", "/new"));
  ASSERT_TRUE(ini.WriteString("settings", "volume", "64"));
  // Only the first matching key is rewritten, keeping its indent and its letter case while losing
  // the blanks around "="; the comment, the junk line and the later duplicate stay, and the new
  // key goes after the section's last key line, before the blank line, with the file's CRLF
  // ending.
  EXPECT_EQ(Slurp(file),
            "; settings of the converter\r\n"
            "[Settings]\r\n"
            "  OUTPUTDIR=/new\r\n"
            "junk line\r\n"
            "outputdir=/second\r\n"
            "volume=64\r\n"
            "\r\n"
            "[other]\r\n"
            "x=1\r\n");
}

TEST(IniFile, ValuesReadBackAsWritten) {
  test::TempDir dir;
  IniFile ini((dir / "s.ini").string());
  // Each value, including ones a read would trim or unquote, must come back unchanged.
  for (const char* v : {"", "plain", "  blanks around  ", "\"quoted\"", "a=b;c#d", "[not a section]",
                        "pcm_mulaw ", "/home/zoë/日本"}) {
    ASSERT_TRUE(ini.WriteString("s", "k", v));
    EXPECT_EQ(ini.ReadString("s", "k", "<def>"), v);
  }
  // A line break cannot be stored; it must not open a way to inject lines.
  ASSERT_TRUE(ini.WriteString("s", "k", "one\n[evil]\nk=2"));
  // The line breaks come back as spaces, so no new section appears.
  EXPECT_EQ(ini.ReadString("s", "k", ""), "one [evil] k=2");
  EXPECT_FALSE(ini.SectionExists("evil"));
}

TEST(IniFile, RefusesNamesItCannotStore) {
  test::TempDir dir;
  IniFile ini((dir / "s.ini").string());
  // Besides the cases the header names, a key starting with "[" or with a blank is refused as
  // well.
  const std::pair<const char*, const char*> bad[] = {{"", "k"},     {"s]x", "k"}, {"s", ""},  {"s", "a=b"},
                                                     {"s", "a\nb"}, {"s", "[k"},  {"s", " k"}};
  for (const auto& [section, key] : bad) {
    EXPECT_FALSE(ini.WriteString(section, key, "v")) << section << "/" << key;
    EXPECT_FALSE(ini.LastErrorMessage().empty());
  }
  // Refused writes leave no file behind.
  EXPECT_FALSE(fs::exists(dir / "s.ini"));
}

TEST(IniFile, DeleteKeyAndSection) {
  test::TempDir dir;
  const fs::path file = dir / "s.ini";
  Put(file, "[a]\nk=1\nj=2\nK=3\n\n[b]\nk=4\n[A]\nk=5\n");
  IniFile ini(file.string());
  ASSERT_TRUE(ini.DeleteKey("a", "k"));
  // Every match is removed, in every section of that name and in any letter case: k=1 and K=3
  // under [a], k=5 under [A]; k=4 under [b] stays.
  EXPECT_EQ(Slurp(file), "[a]\nj=2\n\n[b]\nk=4\n[A]\n");
  ASSERT_TRUE(ini.EraseSection("b"));
  // The section line and its keys go, while the blank line before it, which belongs to [a], stays.
  EXPECT_EQ(Slurp(file), "[a]\nj=2\n\n[A]\n");
  EXPECT_TRUE(ini.DeleteKey("nothing", "here"));
}

TEST(IniFile, WhatCanBeReadCanBeDeletedThoughNotWritten) {
  test::TempDir dir;
  const fs::path file = dir / "s.ini";
  // "[ ]" reads as a section with an empty name, and a carriage return inside a name survives
  // trimming, since Trim only strips the ends.
  Put(file, "[ ]\nk=1\n[a\rb]\nk=2\nc\rd=3\n[keep]\nk=4\n");
  IniFile ini(file.string());
  ASSERT_EQ(ini.ReadString("", "k", ""), "1");
  ASSERT_EQ(ini.ReadString("a\rb", "c\rd", ""), "3");
  EXPECT_FALSE(ini.WriteString("", "k", "x"));
  EXPECT_FALSE(ini.WriteString("a\rb", "k", "x"));
  EXPECT_FALSE(ini.WriteString("keep", "c\rd", "x"));
  // An empty key matches nothing here: the call returns true and k=4 under [keep] stays.
  EXPECT_TRUE(ini.DeleteKey("keep", ""));
  EXPECT_TRUE(ini.DeleteKey("a\rb", "c\rd"));
  EXPECT_EQ(Slurp(file), "[ ]\nk=1\n[a\rb]\nk=2\n[keep]\nk=4\n");
  EXPECT_TRUE(ini.EraseSection(""));
  EXPECT_TRUE(ini.EraseSection("a\rb"));
  EXPECT_EQ(Slurp(file), "[keep]\nk=4\n");
}

TEST(IniFile, ReplacesAtomicallyAndLeavesNoTemporaryFiles) {
  test::TempDir dir;
  const fs::path file = dir / "s.ini";
  Put(file, "[s]\nk=old\n");
  ::chmod(file.c_str(), 0600);
  IniFile ini(file.string());
  const auto inode = [&] {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_ino;
  };
  const auto before = inode();
  ASSERT_TRUE(ini.WriteString("s", "k", "new"));
  EXPECT_NE(inode(), before) << "the file must be replaced, not rewritten in place";
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"s.ini"});
}

TEST(IniFile, WriteThroughSymlinkKeepsTheLink) {
  test::TempDir dir;
  Put(dir / "real.ini", "[s]\nk=old\n");
  // A relative link; the write must land in the target and leave the link in place.
  fs::create_symlink("real.ini", dir / "link.ini");
  ASSERT_TRUE(IniFile((dir / "link.ini").string()).WriteString("s", "k", "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(Slurp(dir / "real.ini"), "[s]\nk=new\n");
}

// A write that fails half-way (here: the file size limit stops it after 64
// bytes) leaves the old file as it was and no temporary file behind.
TEST(IniFile, FailedWriteLeavesTheOldFileIntact) {
  test::TempDir dir;
  const fs::path file = dir / "s.ini";
  const std::string original = "[s]\nk=old\nother=kept\n";
  Put(file, original);
  // Forking keeps the size limit and the ignored SIGXFSZ to the child; with the signal ignored,
  // writing past 64 bytes fails with an error instead of ending the process. The child exits with
  // 0 only when the write failed and gave a reason.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    IniFile ini(file.string());
    const bool ok = ini.WriteString("s", "k", std::string(4096, 'x'));
    ::_exit(!ok && !ini.LastErrorMessage().empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
  EXPECT_EQ(Slurp(file), original);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"s.ini"});
}

TEST(IniFile, WriteFailsWhenTheFolderCannotExist) {
  test::TempDir dir;
  Put(dir / "plain-file", "x");
  // The folder cannot be created under a plain file; the error message must name it, and a read
  // still gives the default.
  IniFile ini((dir / "plain-file" / "s.ini").string());
  EXPECT_FALSE(ini.WriteString("s", "k", "v"));
  EXPECT_NE(ini.LastErrorMessage().find("plain-file"), std::string::npos);
  EXPECT_EQ(ini.ReadString("s", "k", "def"), "def");
}

TEST(IniFile, ConcurrentWritersLoseNothing) {
  test::TempDir dir;
  const std::string file = (dir / "s.ini").string();
  std::vector<std::thread> threads;
  // Four threads with 20 distinct keys each make 80; a smaller count means one write replaced the
  // file without another's key.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      IniFile ini(file);
      for (int i = 0; i < 20; ++i)
        ini.WriteInteger("s", "k" + std::to_string(t) + "_" + std::to_string(i), i);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(IniFile(file).ReadSection("s").size(), 80u);
}

}  // namespace
}  // namespace qv
