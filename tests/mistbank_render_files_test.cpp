// How mistbank-render treats files: the checks before the TOML reader (nothing it mishandles gets
// through, nothing it reads well is refused), frame names, the picture file and what it refuses to
// replace, the memory budget, and the module file's extent.

#include <gtest/gtest.h>
#include "tests/scratch_file.h"
#include "tests/target_limits.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "host/elf_extent.h"
#include "tools/mistbank_render/checked_toml.h"
#include "tools/mistbank_render/frame_names.h"
#include "tools/mistbank_render/memory_budget.h"
#include "tools/mistbank_render/picture_file.h"
#include "tools/mistbank_render/toml_guard.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace {

// ---- The checks before the TOML reader ----

struct TomlText {
  const char *name;
  const char *text;
  const char *problem; // empty: the text passes, and toml++ reads it
};

class TomlTexts : public ::testing::TestWithParam<TomlText> {};

TEST_P(TomlTexts, RefusedExactlyWhereTheReaderWouldFail) {
  const TomlText &text = GetParam();
  const std::string problem = tomlTextProblem(text.text);
  if (*text.problem == '\0') {
    EXPECT_EQ(problem, "");
    EXPECT_NO_THROW(toml::parse(text.text)) << "the check passed a text toml++ cannot read";
  } else {
    EXPECT_NE(problem.find(text.problem), std::string::npos) << problem;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TomlTexts,
    ::testing::Values(
        // Beyond ASCII where TOML allows it: comments and every kind of string, a byte order mark first.
        TomlText{"CommentsBeyondAscii", "# caf\xC3\xA9 \xE2\x80\x94 \xEF\xBB\xBE\na = 1 # \xC2\xBD\n", ""},
        TomlText{"StringsBeyondAscii",
                 "a = \"\xC3\xA9\"\nb = '\xC3\xA9'\nc = \"\"\"\n\xC3\xA9\"\"\"\n"
                 "d = '''\xC3\xA9'''\n\"\xC3\xA9\" = 1\n",
                 ""},
        TomlText{"ByteOrderMark", "\xEF\xBB\xBF[fog]\r\nfalloff = 2\r\n", ""},
        TomlText{"QuotesInsideStrings", "a = \"\\\"# [.x]\"\nb = \"\"\"x\"\"\"\"\nc = '''\"'''\n# \xC3\xA9\n", ""},
        TomlText{"LineEndingBackslash", "a = \"\"\"x \\\n   y\"\"\"\nb = '\xC3\xA9'\n", ""},
        // Brackets that open no table header: arrays, nested, across lines, in inline tables.
        TomlText{"NestedArrays", "a = [ [1], [2] ]\nb = [\n  [3],\n  { c = [ [4] ] },\n]\n[t]\nd = [[5]]\n", ""},
        TomlText{"HeadersOfEveryKind", "[a]\n[ b . \"c\" ]\n[[d]]\n[[ 'e' ]]\n", ""},
        // What toml++ mishandles.
        TomlText{"HeaderStartingWithADot", "a = 1\n[.b]\n", "line 2: a table header must start"},
        TomlText{"ArrayHeaderStartingWithEquals", "[[ =]]\n", "line 1: a table header must start"},
        TomlText{"HeaderAfterAMultiLineArray", "a = [\n1,\n]\n[#]\n", "line 4: a table header must start"},
        TomlText{"AccentInABareKey", "caf\xC3\xA9 = 1\n", "line 1: the character U+00E9 stands outside"},
        TomlText{"AccentAfterAHeader", "[a]\xC3\xA9\n", "U+00E9"},
        TomlText{"AccentInABareValue", "a = 1979-05-27T07:32:00\xC3\xA9\n", "U+00E9"},
        // A quote inside a bare value opens no string for toml++, which reads on to the value's end.
        TomlText{"QuoteInsideABareValue", "a = 1=\"\xC3\xA9\"\n", "U+00E9"},
        TomlText{"TwoLineEndingBackslashes", "a = \"\"\"x\\\r\n\t\\\r\n\t\xEF\xBB\xBE\"\"\"\n",
                 "U+FEFE follows a backslash"},
        // An array of tables' header is no array: what follows is a key, here a multi-line string.
        TomlText{"ArrayHeaderHoldingAMultiLineString", "[[a.\"\"\"\n#\\\xC3\xA9\"\"\"]]\n",
                 "U+00E9 follows a backslash"},
        // A bracket closed by the other kind: toml++ takes a '}' where an array wants a value for one.
        TomlText{"BraceClosingAnArray", "a = [1, }\n", "line 1: '}' closes the '[' of line 1"},
        TomlText{"BraceClosingAnArrayLater", "a = [\n  [1],\n  # }\n}\n", "line 4: '}' closes the '[' of line 1"},
        TomlText{"BracketClosingAnInlineTable", "a = [{ b = [1] ]]\n", "line 1: ']' closes the '{' of line 1"},
        TomlText{"BracketsInStringsAndComments", "a = [\"}\", '{', \"\"\"]\"\"\"] # ]}\nb = { c = \"]\" }\n", ""},
        TomlText{"Overlong", "# \xC0\xAF\n", "not UTF-8 text (byte 0xC0)"},
        TomlText{"Surrogate", "# \xED\xA0\x80\n", "not UTF-8 text (byte 0xED)"},
        TomlText{"CutSequence", "a = 1 # \xE2\x80", "not UTF-8 text (byte 0xE2)"}),
    [](const ::testing::TestParamInfo<TomlText> &info) { return std::string(info.param.name); });

TEST(CheckedToml, ABrokenAssumptionOfTheParserThrows) {
  // Not UTF-8 trouble and no table header: toml++ takes the value for a time and assumes a digit.
  EXPECT_EQ(tomlTextProblem("a = 1979-05-27T:\n"), "");
  EXPECT_THROW(toml::parse("a = 1979-05-27T:\n"), BrokenTomlAssumption);
}

// ---- Frame names ----

struct FrameName {
  const char *pattern;
  int frame;
  const char *name;
};

TEST(FrameNames, EachRunOfHashesIsTheWholeNumberPadded) {
  const std::string hashes(32, '#');
  const FrameName cases[] = {
      {"f_#.png", 7, "f_7.png"},
      {"f_###.png", 7, "f_007.png"},
      {"f_###.png", -7, "f_-07.png"},
      {"f_##.png", 12345, "f_12345.png"},
      {"a#b##", 3, "a3b03"},
      {"#", INT_MIN, "-2147483648"},
      {"plain.png", 5, "plain.png"},
  };
  for (const FrameName &c : cases) EXPECT_EQ(frameFileName(c.pattern, c.frame), c.name) << c.pattern;
  // A run longer than any number: frames 7 to 10 once shared one name, cut to 31 characters.
  EXPECT_EQ(frameFileName("x" + hashes, 7), "x" + std::string(31, '0') + "7");
  EXPECT_EQ(frameFileName("x" + hashes, 10), "x" + std::string(30, '0') + "10");
}

TEST(FrameNames, ARunOfFramesNeedsTheNumberInTheFilesOwnName) {
  struct Case {
    const char *pattern;
    int first, last;
    bool refused;
  } const cases[] = {
      {"out.png", 3, 3, false},         {"out.png", 0, 1, true},
      {"out_#.png", 0, 1, false},       {"frames/out_##.png", -5, 5, false},
      {"take_#/../out.png", 0, 1, true}, // every frame the one file out.png
      {"take_#/out_#.png", 0, 1, true}, {"take_#/out.png", 4, 4, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(!frameNamesProblem(c.pattern, c.first, c.last).empty(), c.refused) << c.pattern;
}

// ---- The picture file ----

Picture testPicture(int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(3 * static_cast<std::size_t>(width) * height, 0.5);
  return picture;
}

std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

TEST(PictureFile, ReplacesAPlainFileWholeAndLeavesNothingElse) {
  ScratchFile target("replaced.png");
  writeText(target.path(), "an earlier picture");
  std::atomic<bool> stop{false};
  std::string why;
  ASSERT_EQ(writePng(testPicture(17, 5), target.path(), stop, why), PictureWrite::written) << why;
  EXPECT_EQ(contents(target.path()).substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Written again over itself: the new picture replaces the old one.
  ASSERT_EQ(writePng(testPicture(3, 2), target.path(), stop, why), PictureWrite::written) << why;
  EXPECT_LT(contents(target.path()).size(), 100u);
}

TEST(PictureFile, AStoppedWriteLeavesTheTargetAsItWas) {
  ScratchFile target("stopped.png");
  writeText(target.path(), "an earlier picture");
  std::atomic<bool> stop{true};
  std::string why;
  EXPECT_EQ(writePng(testPicture(64, 64), target.path(), stop, why), PictureWrite::stopped);
  EXPECT_EQ(contents(target.path()), "an earlier picture");
}

TEST(PictureFile, OnlyAPlainFileOrNothingIsATarget) {
  ScratchFile plain("plain_target.png"), absent("absent_target.png");
  writeText(plain.path(), "x");
  EXPECT_EQ(pictureTargetProblem(plain.path()), "");
  EXPECT_EQ(pictureTargetProblem(absent.path()), "");
  EXPECT_NE(pictureTargetProblem(::testing::TempDir()).find("is a folder"), std::string::npos);
#ifdef _WIN32
  EXPECT_NE(pictureTargetProblem("NUL").find("is a device"), std::string::npos);
#else
  EXPECT_NE(pictureTargetProblem("/dev/null").find("is a device"), std::string::npos);
  ScratchFile link("link_target.png");
  ASSERT_EQ(symlink(plain.path().c_str(), link.path().c_str()), 0);
  EXPECT_NE(pictureTargetProblem(link.path()).find("is a symbolic link"), std::string::npos);
#ifndef __EMSCRIPTEN__  // node's file system, under the WebAssembly build, makes no FIFO
  ScratchFile fifo("fifo_target.png");
  ASSERT_EQ(mkfifo(fifo.path().c_str(), 0600), 0);
  EXPECT_NE(pictureTargetProblem(fifo.path()).find("is a FIFO"), std::string::npos);
  // And writePng refuses them itself, leaving them as they are.
  std::atomic<bool> stop{false};
  std::string why;
  EXPECT_EQ(writePng(testPicture(4, 4), fifo.path(), stop, why), PictureWrite::refused);
  struct stat status;
  ASSERT_EQ(lstat(fifo.path().c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
#endif
#endif
}

// ---- The memory budget ----

TEST(MemoryBudget, RendersBeyondTheLimitAreRefused) {
  struct Case {
    const char *name;
    int width, height, columns, rows, gap;
    double limitGb;
    bool refused;
  } const cases[] = {
      // 20 cells of 2000x2000 held 3.9 GB at their peak (bench/render_memory).
      {"TwentyLargeCells", 2000, 2000, 5, 4, 2, 3.5, true},
      {"TwentyLargeCellsRaisedLimit", 2000, 2000, 5, 4, 2, 8.0, false},
      {"LargestPicture", 16384, 16384, 1, 1, 0, 4.0, true},
      {"FullHdPicture", 1920, 1080, 1, 1, 0, 1.5, false},
      {"SmallSheet", 480, 270, 4, 5, 2, 1.5, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(!memoryBudgetProblem(renderMemoryEstimate(c.width, c.height, c.columns, c.rows, c.gap), c.limitGb)
                   .empty(),
              c.refused)
        << c.name;
  // At least what the cells and the sheet hold in linear colour.
  const std::uint64_t cells = 20ull * 2000 * 2000 * 24, sheet = 10012ull * 8010 * 24;
  EXPECT_GE(renderMemoryEstimate(2000, 2000, 5, 4, 2), cells + sheet);
}

// ---- The module file's extent ----

#ifndef _WIN32
TEST(ModuleFileExtent, ACutModuleFileIsDamaged) {
  VX_SKIP_WITHOUT_MODULE_FILES();
  const std::string whole = contents(VX_MODULE_FILE);
  ASSERT_GT(whole.size(), 8192u);
  EXPECT_EQ(elfExtentProblem(VX_MODULE_FILE), "");
  ScratchFile cut("cut_module.p");
  for (std::size_t size : {std::size_t(4096), std::size_t(64), std::size_t(40), whole.size() - 1}) {
    writeText(cut.path(), whole.substr(0, size));
    EXPECT_NE(elfExtentProblem(cut.path()).find("damaged module file"), std::string::npos) << size << " bytes";
  }
  // What is no ELF file is left to the loader.
  writeText(cut.path(), "Not a module: a text file.\n");
  EXPECT_EQ(elfExtentProblem(cut.path()), "");
}
#endif

} // namespace
