// What mistbank-render touches, and only that, in its parts: whole numbers read as decimals, one
// frame's file name, inputs read only when they are plain files of a bounded size, outputs that replace
// no input, names of every length the system takes, a bracket closed by the other kind, a key defined
// twice named as written.

#include <gtest/gtest.h>
#include "tests/scratch_file.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>

#include "host/plain_file.h"
#include "tools/mistbank_render/checked_toml.h"
#include "tools/mistbank_render/frame_names.h"
#include "tools/mistbank_render/picture_file.h"
#include "tools/mistbank_render/scene.h"
#include "tools/mistbank_render/toml_guard.h"
#include "tools/mistbank_render/whole_number.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

TEST(WholeNumbers, DecimalOnlyLeadingZerosAndAll) {
  struct Case {
    const char *text;
    const char *plain; // null: no whole number
  } const cases[] = {
      {"10", "10"},   {"010", "10"}, {"0010", "10"}, {"09", "9"},   {"-007", "-7"}, {"+5", "5"},
      {"0", "0"},     {"-0", "0"},   {"000", "0"},   {"0x10", nullptr}, {"0b1", nullptr}, {"0o7", nullptr},
      {"1e1", nullptr}, {"", nullptr}, {"-", nullptr}, {" 1", nullptr}, {"1.0", nullptr}, {"--1", nullptr},
  };
  for (const Case &c : cases) {
    std::string text = c.text;
    EXPECT_EQ(plainDecimal(text), c.plain != nullptr) << c.text;
    EXPECT_EQ(text, c.plain ? c.plain : c.text) << c.text;
  }
}

TEST(FrameNames, OneFramesFileIsTheOutputItself) {
  struct Case {
    const char *output;
    int first, last, frame;
    const char *name;
  } const cases[] = {
      {"out#/pic.png", 0, 0, 0, "out#/pic.png"}, {"one_#.png", 5, 5, 5, "one_#.png"},
      {"run_##.png", 4, 6, 5, "run_05.png"},     {"-", 0, 0, 0, "-"},
  };
  for (const Case &c : cases) EXPECT_EQ(frameOutputName(c.output, c.first, c.last, c.frame), c.name) << c.output;
}

void writeText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

TEST(PlainFiles, OnlyPlainFilesOfABoundedSizeAreRead) {
  ScratchFile small("plain_small.toml"), large("plain_large.toml");
  writeText(small.path(), "width = 8\n");
  writeText(large.path(), std::string(4097, '#'));
  std::string text;
  EXPECT_EQ(readPlainFile(small.path(), 4096, text), "");
  EXPECT_EQ(text, "width = 8\n");
  EXPECT_EQ(readPlainFile(large.path(), 4096, text), "is larger than 4 KB, more than such a file holds");
  EXPECT_EQ(text, "");
  EXPECT_EQ(readPlainFile(scratchPath("plain_missing.toml"), 4096, text), "no such file");
  EXPECT_EQ(readPlainFile(::testing::TempDir(), 4096, text), "is a folder");
#ifdef _WIN32
  EXPECT_EQ(plainFileProblem("NUL"), "is a device, not a plain file");
#else
  EXPECT_EQ(readPlainFile("/dev/zero", 4096, text), "is a device, not a plain file");
  EXPECT_EQ(plainFileProblem(std::string(5000, 'p')), "the path is longer than the system takes");
#endif
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__) // node's file system under WebAssembly makes no FIFO
  // A FIFO nobody writes to: refused at once rather than waited on.
  ScratchFile fifo("plain_fifo.toml");
  ASSERT_EQ(mkfifo(fifo.path().c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(plainFileProblem(fifo.path()), "is a FIFO, not a plain file");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
#endif
}

TEST(SceneFile, ADeviceIsNoSceneFile) {
  Scene scene;
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "/dev/zero";
#endif
  try {
    loadSceneFile(device, scene);
    FAIL() << "read " << device;
  } catch (const SettingError &error) {
    EXPECT_EQ(std::string(error.what()), "scene file " + device + ": is a device, not a plain file");
  }
}

TEST(PictureFile, NoInputIsReplacedByAnyName) {
  ScratchFile input("kept_input.toml"), other("kept_other.png");
  writeText(input.path(), "width = 8\n");
  keepFromPictures(input.path(), "the scene file");
  EXPECT_EQ(pictureTargetProblem(input.path()), input.path() + " is the scene file, which this render reads");
  EXPECT_EQ(pictureTargetProblem(other.path()), "");
  std::atomic<bool> stop{false};
  std::string why;
  Picture picture;
  picture.width = picture.height = 2;
  picture.rgb.assign(12, 0.5);
  EXPECT_EQ(writePng(picture, input.path(), stop, why), PictureWrite::refused);
  std::ifstream kept(input.path(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "width = 8\n");
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__) // node's file system under WebAssembly makes no hard link
  ScratchFile link("kept_link.png");
  ASSERT_EQ(::link(input.path().c_str(), link.path().c_str()), 0);
  EXPECT_EQ(pictureTargetProblem(link.path()), link.path() + " is the scene file, which this render reads");
#endif
  forgetKeptFiles();
  EXPECT_EQ(pictureTargetProblem(input.path()), "");
}

#ifndef _WIN32
// (On Windows a path of 260 characters in all is the bound that comes first.)
TEST(PictureFile, EveryNameTheSystemTakesIsWritten) {
  // 255 bytes, the longest name of a Linux file system. The temporary name beside it once added 26
  // bytes to it.
  ScratchFile longest(std::string(255 - scratchPath("").size() + ::testing::TempDir().size(), 'n'));
  std::atomic<bool> stop{false};
  std::string why;
  Picture picture;
  picture.width = picture.height = 2;
  picture.rgb.assign(12, 0.5);
  ASSERT_EQ(writePng(picture, longest.path(), stop, why), PictureWrite::written) << why;
  std::ifstream written(longest.path(), std::ios::binary);
  std::string header(8, '\0');
  written.read(&header[0], 8);
  EXPECT_EQ(header, "\x89PNG\r\n\x1a\n");
}
#endif

TEST(PicturePath, WhatIsWrongWithThePathItself) {
  ScratchFile plain("path_plain.png");
  writeText(plain.path(), "x");
  EXPECT_EQ(picturePathProblem(plain.path()), "");
  EXPECT_NE(picturePathProblem(::testing::TempDir()).find("is a folder; name the PNG file"), std::string::npos);
  EXPECT_EQ(picturePathProblem(::testing::TempDir() + "vx_no_such_folder/a.png"),
            "the folder " + ::testing::TempDir() + "vx_no_such_folder does not exist");
#ifndef _WIN32
  const std::string tooLong = ::testing::TempDir() + std::string(300, 'f') + "/a.png";
  EXPECT_EQ(picturePathProblem(tooLong), tooLong + ": the path is longer than the system takes");
#endif
}

struct Redefined {
  const char *text;
  int line, column; // where toml++ reports the error
  const char *named;
};

TEST(TomlErrors, AKeyDefinedTwiceIsNamedAsWritten) {
  // toml++'s own descriptions of these texts, positions and all: '"fafalloff" ', '"b"b" ', 'a.'x x y' '.
  const Redefined cases[] = {
      {"[fog]\n\"falloff\" = 1\n\"falloff\" = 2\n", 3, 13, "'\"falloff\"'"},
      {"a = { \"b\" = 1, \"b\" = 2 }", 1, 22, "'\"b\"'"},
      {"a.'x y' = 1\na.'x y' = 2", 2, 11, "'a.'x y''"},
      {"a = 1\na = 2", 2, 5, "'a'"},
  };
  for (const Redefined &c : cases) {
    std::string description;
    try {
      static_cast<void>(toml::parse(c.text));
    } catch (const toml::parse_error &error) {
      EXPECT_EQ(error.source().begin.line, static_cast<unsigned>(c.line)) << c.text;
      EXPECT_EQ(error.source().begin.column, static_cast<unsigned>(c.column)) << c.text;
      description = tomlErrorDescription(c.text, c.line, c.column, error.description());
    }
    EXPECT_EQ(description, std::string("Error while parsing key-value pair: cannot redefine existing integer ") +
                               c.named)
        << c.text;
  }
}

} // namespace
