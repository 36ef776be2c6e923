// mistbank-render's decisions, each a unit of the renderer's library with a table of cases: which frames
// a strip shows, what a contact sheet holds, the words on its labels and titles, the memory a render
// needs, the checks before a render starts, the camera between its keys, and the module's breach of the
// host's contract during evaluate reported as one.

#include <gtest/gtest.h>
#include "tests/scratch_file.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "tools/mistbank_render/fog_render.h"
#include "tools/mistbank_render/labelled_sheet.h"
#include "tools/mistbank_render/memory_budget.h"
#include "tools/mistbank_render/picture_titles.h"
#include "tools/mistbank_render/render_job.h"
#include "tools/mistbank_render/scene.h"
#include "tools/mistbank_render/setting_text.h"
#include "tools/mistbank_render/sheet_plan.h"
#include "tools/mistbank_render/strip_frames.h"

#ifndef VX_EVALUATE_BREACH_MODULE_FILE
#error "VX_EVALUATE_BREACH_MODULE_FILE names the module file that breaks the host's contract in evaluate alone"
#endif

namespace {

// Exercises the renderer's library function by function: a table row holds the inputs beside the
// expected value or a piece of the expected message, and a loop or a parameterised test runs the
// row. Refusals come back in two ways, which the tests handle differently. stripProblem and
// memoryBudgetProblem return the problem as text, empty when there is none, while the parsers,
// planSheet, checkJob and Scene::check throw a SettingError whose setting() names the option or
// scene entry at fault. The tests share no state, so their order does not matter. The last one
// loads a real module file and expects a RenderError from it.
constexpr int kBound = 1 << 30; // the documented bound of frames, ±2^30

// ---- The strip's frames ----

struct StripCase {
  // Becomes the tail of the test's name through the generator lambda, so it must be unique in its
  // table and hold nothing but letters, digits and underscores.
  const char *name;
  // Both ends belong to the run: 0 to 2 is three frames.
  int first, last, count;
  std::vector<int> frames;
};

class StripFrames : public ::testing::TestWithParam<StripCase> {};

// With more than one cell, cell i shows first + i · (last - first) / (count - 1), rounded to the
// nearest frame. For -7 to 5 in three cells the step is 12/2 = 6, which gives -7, -1, 5. A single
// cell has no step, as count - 1 is zero, and shows the first frame.
TEST_P(StripFrames, EvenlySpreadAndRoundedToTheNearestFrame) {
  const StripCase &c = GetParam();
  EXPECT_EQ(stripFrames(c.first, c.last, c.count), c.frames);
  // The arguments stand in another order here, the count first, whereas stripFrames takes it last.
  // All are ints, so the compiler does not notice a swap.
  EXPECT_EQ(stripProblem(c.count, c.first, c.last), "");
}

// In the two rows over the whole range last - first is 2^31, one more than a 32-bit int holds, so
// the spread has to be worked out in a wider type.
INSTANTIATE_TEST_SUITE_P(
    Strips, StripFrames,
    ::testing::Values(StripCase{"OneFrame", 5, 5, 1, {5}}, StripCase{"OneOfMany", 0, 10, 1, {0}},
                      StripCase{"Ends", 0, 10, 2, {0, 10}},
                      // 10/3 = 3.33 and 20/3 = 6.67: the nearest frames, not the truncated ones.
                      StripCase{"FourOverTen", 0, 10, 4, {0, 3, 7, 10}},
                      StripCase{"EveryFrame", 0, 2, 3, {0, 1, 2}},
                      StripCase{"NegativeStart", -7, 5, 3, {-7, -1, 5}},
                      // 99/6 = 16.5 and 5 · 99/6 = 82.5: halves go up.
                      StripCase{"SevenOverNinetyNine", 1, 100, 7, {1, 18, 34, 51, 67, 84, 100}},
                      StripCase{"WholeRange", -kBound, kBound, 3, {-kBound, 0, kBound}},
                      StripCase{"WholeRangeEnds", -kBound, kBound, 2, {-kBound, kBound}}),
    [](const ::testing::TestParamInfo<StripCase> &info) { return std::string(info.param.name); });

TEST(StripFrames, CountsOutsideTheFramesAreRefused) {
  struct Case {
    // Four cells over three frames and two over one are too many for the run; 0 and -1 fall below
    // one cell. 65 cells would fit into 101 frames, so that row is refused by the cap on cells
    // alone, with the same message.
    int count, first, last;
  } const refused[] = {{4, 0, 2}, {0, 0, 10}, {-1, 0, 10}, {65, 0, 100}, {2, 3, 3}};
  for (const Case &c : refused)
    EXPECT_NE(stripProblem(c.count, c.first, c.last).find("must lie between 1 and the number of frames"),
              std::string::npos)
        << c.count << " over " << c.first << " to " << c.last;
  // 0 to 100 has more frames than the cap has cells, so this shows that the cap itself is still
  // accepted.
  EXPECT_EQ(stripProblem(kMaxStripCells, 0, 100), "");
  // 2^31 + 1 frames: more than an int counts.
  EXPECT_EQ(frameCount(-kBound, kBound), 2147483649LL);
  // Both ends are counted, so a run that starts and ends on one frame has one frame, not zero.
  EXPECT_EQ(frameCount(4, 4), 1);
}

// ---- Labels ----

struct NumberCase {
  double value;
  // The minus of a value is U+2212, not the ASCII hyphen, so a label compared with a plain "-"
  // would not match.
  const char *text;
};

// Trailing zeros are dropped, and negative zero loses its sign. Rounding is to four significant
// digits, not four decimals: 3.14159 gives 3.142. 1000 still fits in four digits and stays plain,
// while 12345.6 needs five before the point and turns to 1.235e+04. The exponent keeps its ASCII
// hyphen even where the number itself has the true minus.
TEST(SettingText, NumbersInFourSignificantDigitsWithATrueMinus) {
  const NumberCase cases[] = {
      {0.5, "0.5"},          {2, "2"},          {1.05, "1.05"},          {3.14159, "3.142"},
      {1.23449, "1.234"},    {-0.3, "\u22120.3"}, {-1.26, "\u22121.26"}, {-0.0, "0"},
      {0.1 + 0.2, "0.3"},    {12345.6, "1.235e+04"}, {-2.5e-7, "\u22122.5e-07"}, {1000, "1000"},
  };
  for (const NumberCase &c : cases) EXPECT_EQ(labelNumber(c.value), c.text) << c.value;
}

TEST(SettingText, EachSettingByItsPanelName) {
  // The two nines are there to be ignored: a setting of one number uses the first component and
  // must not print the others.
  EXPECT_EQ(settingText(FogSetting::falloff, {0.5, 9, 9}), "Falloff 0.5");
  EXPECT_EQ(settingText(FogSetting::exponent, {1.3, 0, 0}), "Exponent 1.3");
  // A colour prints all three components, separated by spaces, although a sweep on the command
  // line writes them with slashes.
  EXPECT_EQ(settingText(FogSetting::color, {0.92, 0.94, 1}), "Fog Color 0.92 0.94 1");
  EXPECT_EQ(settingText(FogSetting::groundLevel, {-0.15, 0, 0}), "Ground Level \u22120.15");
}

TEST(PictureTitles, CellsStripsAndTheSharedLine) {
  EXPECT_EQ(cellLabel({{FogSetting::falloff, {0.5, 0, 0}}, {FogSetting::exponent, {3, 0, 0}}}),
            "Falloff 0.5 \u00b7 Exponent 3");
  EXPECT_EQ(cellLabel({{FogSetting::groundLevel, {-1, 0, 0}}}), "Ground Level \u22121");
  EXPECT_EQ(stripCellLabel(12, {{FogSetting::falloff, {2.5, 0, 0}}, {FogSetting::groundLevel, {0.25, 0, 0}}}),
            "frame 12 \u00b7 Falloff 2.5 \u00b7 Ground Level 0.25");
  // Without settings the separator goes too, so no dot trails after the frame number.
  EXPECT_EQ(stripCellLabel(7, {}), "frame 7");
  // Frame numbers keep the ASCII hyphen, unlike the values of settings, which get the true minus.
  EXPECT_EQ(stripTitle(-3, 48), "Frames -3 to 48 \u2192");

  // The values stand by position: falloff, exponent, colour, ground level. The expected lines
  // below depend on that order.
  const FogValues values{{{2, 0, 0}, {1.5, 0, 0}, {1, 0.9, 0.8}, {-0.3, 0, 0}}};
  // The listed settings are those left out, since they differ from cell to cell and are named
  // there. The last two arguments are the floor's height and then the camera's.
  EXPECT_EQ(sharedSettings(values, {FogSetting::falloff}, 1, 3.25),
            "Exponent 1.5 \u00b7 Fog Color 1 0.9 0.8 \u00b7 Ground Level \u22120.3 \u00b7 floor at 1, camera at 3.25");
  EXPECT_EQ(sharedSettings(values, {FogSetting::exponent, FogSetting::color}, -0.5, 2),
            "Falloff 2 \u00b7 Ground Level \u22120.3 \u00b7 floor at \u22120.5, camera at 2");
  // With every setting left out, the line must begin at the floor, without a leading separator.
  EXPECT_EQ(sharedSettings(values, {FogSetting::falloff, FogSetting::exponent, FogSetting::color,
                                    FogSetting::groundLevel},
                           1, 2),
            "floor at 1, camera at 2");
  EXPECT_EQ(frameSharedLine(24, "Exponent 2"), "frame 24 \u00b7 Exponent 2");
}

// ---- Contact sheets ----

TEST(LabelledSheet, TheRowsArrowPointsDownTheRows) {
  Picture cell;
  cell.width = 160;
  cell.height = 180; // the titles' largest letters
  // Three values a pixel, all the same grey. The size must match width times height, as the pixels
  // are reached by index.
  cell.rgb.assign(3 * 160 * 180, 0.5);
  const std::vector<Picture> cells(4, cell);
  const Picture grid = contactSheet(cells, 2, 2);
  // The first two texts are empty, so ink found in the left margin can be taken for the arrow.
  const Picture sheet = labelledSheet(cells, 2, 2, {"", "", "\u2193"});
  // The labelled sheet is larger than the bare grid by its margins. The scan below takes them to
  // lie at the left and the top, with the grid filling the rest.
  const int left = sheet.width - grid.width, top = sheet.height - grid.height;
  ASSERT_GT(left, 0);
  // The arrow's ink beside the rows: taller than wide, its head (the widest row) in its lower half.
  const double background = sheet.pixel(0, sheet.height - 1)[0];
  // The start values lie outside the margin, so the first inked pixel sets both column bounds
  // through min and max; -1 marks a row not found yet.
  int firstRow = -1, lastRow = -1, firstColumn = left, lastColumn = -1, widestRow = -1, widest = 0;
  for (int y = top; y < sheet.height; ++y) {
    int ink = 0;
    for (int x = 0; x < left; ++x)
      if (sheet.pixel(x, y)[0] > background + 0.2) {
        ++ink;
        firstColumn = std::min(firstColumn, x);
        lastColumn = std::max(lastColumn, x);
      }
    // Rows without ink must not move the bounds, or lastRow would run on to the bottom of the
    // sheet.
    if (ink == 0) continue;
    if (firstRow < 0) firstRow = y;
    lastRow = y;
    // The comma keeps both assignments under the if. The strict comparison keeps the topmost of
    // several equally wide rows.
    if (ink > widest) widest = ink, widestRow = y;
  }
  ASSERT_GE(firstRow, 0) << "no arrow";
  // The ink must be more than one and a half times as tall as it is wide. An arrow 30 high and 12
  // wide gives 60 > 36 and passes; lying on its side it gives 24 > 90 and fails.
  EXPECT_GT(2 * (lastRow - firstRow), 3 * (lastColumn - firstColumn))
      << "the arrow lies on its side: rows " << firstRow << " to " << lastRow << ", columns " << firstColumn << " to "
      << lastColumn;
  // Compares the widest row with the middle of the arrow, doubled so that no half is lost in
  // integer division. For ink from row 40 to row 70 the head must lie below row 55.
  EXPECT_GT(2 * widestRow, firstRow + lastRow) << "the arrow points up";
}

TEST(SheetPlan, ColumnsThenRowsRowAfterRow) {
  // Three columns by two rows: the cell of column 2, row 2 is the fifth.
  const SheetPlan plan = planSheet({parseSweep("--columns", "falloff=1,2,4"), parseSweep("--rows", "exponent=1.3,3")},
                                   {}, 2, "");
  // An ASSERT, because the indexing below would run past the end of a shorter plan.
  ASSERT_EQ(plan.cells.size(), 6u);
  EXPECT_EQ(plan.columns, 3) << "wrap leaves a sheet of two settings alone";
  EXPECT_EQ(plan.rows(), 2);
  const std::vector<SettingValue> fifth{{FogSetting::falloff, {2, 0, 0}}, {FogSetting::exponent, {3, 0, 0}}};
  // Counted from zero, row 1 and column 1 of three columns give index 1 · 3 + 1 = 4. A cell lists
  // the column's setting before the row's.
  EXPECT_EQ(plan.cells[4], fifth);
  const std::vector<SettingValue> third{{FogSetting::falloff, {4, 0, 0}}, {FogSetting::exponent, {1.3, 0, 0}}};
  EXPECT_EQ(plan.cells[2], third);
  EXPECT_EQ(plan.columnTitle, "Falloff \u2192");
  EXPECT_EQ(plan.rowTitle, "Exponent \u2193");
  EXPECT_EQ(plan.varied, (std::vector<FogSetting>{FogSetting::falloff, FogSetting::exponent}));
}

// The wrap of 2 folds five values into rows of 2, 2 and 1, hence three rows with the last one
// partly filled.
TEST(SheetPlan, OneSettingWrapsAndColoursAreTriples) {
  const SheetPlan plan = planSheet({parseSweep("--columns", "color=1/1/1,0.9/0.8/0.7,0.5/0.6/0.7,0/0/0,1/0/1")}, {},
                                   2, "");
  EXPECT_EQ(plan.columns, 2);
  EXPECT_EQ(plan.rows(), 3);
  EXPECT_EQ(plan.cells[1], (std::vector<SettingValue>{{FogSetting::color, {0.9, 0.8, 0.7}}}));
  // Wrapped rows merely continue the columns' sweep, so they have no setting to name.
  EXPECT_EQ(plan.rowTitle, "");
  EXPECT_EQ(planSheet({parseSweep("--columns", "falloff=1,2,3")}, {}, 0, "").columns, 3) << "0: no wrapping";
  // A wrap wider than the sweep does not widen the sheet: three values stay three columns.
  EXPECT_EQ(planSheet({parseSweep("--columns", "falloff=1,2,3")}, {}, 5, "").columns, 3);
  EXPECT_TRUE(planSheet({}, {}, 3, "A title").cells.empty()) << "no sweep, no sheet";
}

TEST(SheetPlan, CellsEachChangeOneSetting) {
  const SheetPlan plan = planSheet({}, parseCells("falloff=0;falloff=-1;ground_level=1"), 2, "Edge cases");
  ASSERT_EQ(plan.cells.size(), 3u);
  EXPECT_EQ(plan.cells[1], (std::vector<SettingValue>{{FogSetting::falloff, {-1, 0, 0}}}));
  EXPECT_EQ(plan.columns, 2);
  // Falloff changes in two cells but is listed once, in the order of first appearance.
  EXPECT_EQ(plan.varied, (std::vector<FogSetting>{FogSetting::falloff, FogSetting::groundLevel}));
  EXPECT_EQ(plan.columnTitle, "Edge cases");
  EXPECT_EQ(planSheet({}, parseCells("exponent=3"), 0, "").columnTitle, "") << "cells have no swept setting to name";
}

struct BadSweep {
  const char *name;
  const char *option;
  const char *text;
  // A piece of the message, not the whole of it, so the wording around it may change freely.
  const char *problem;
};

class BadSweeps : public ::testing::TestWithParam<BadSweep> {};

TEST_P(BadSweeps, TheMessageSaysWhatIsWrong) {
  const BadSweep &bad = GetParam();
  try {
    // parseCells is not told the option's name, yet its errors must still carry "--cells", which
    // the check of setting() below holds it to.
    if (std::string(bad.option) == "--cells")
      parseCells(bad.text);
    else
      parseSweep(bad.option, bad.text);
    // FAIL records the failure and returns, so it does not end in the catch below. An exception of
    // another type leaves the test and is reported by the framework as a failure.
    FAIL() << "accepted";
  } catch (const SettingError &error) {
    EXPECT_EQ(error.setting(), bad.option);
    EXPECT_NE(std::string(error.what()).find(bad.problem), std::string::npos) << error.what();
  }
}

// "inf" is refused in the same words as "x": a setting must be finite. In the row of two values in
// a cell the first cell is valid, so the parser has to examine the later ones too.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, BadSweeps,
    ::testing::Values(BadSweep{"UnknownSetting", "--columns", "density=1,2", "expected falloff="},
                      BadSweep{"NoEquals", "--rows", "falloff", "expected falloff="},
                      BadSweep{"NotANumber", "--columns", "falloff=1,x", "\"x\" is not a number"},
                      BadSweep{"Infinite", "--columns", "falloff=1,inf", "\"inf\" is not a number"},
                      BadSweep{"ColourOfTwo", "--columns", "color=1/1,1/1/1", "each colour is R/G/B"},
                      BadSweep{"NumberOfThree", "--columns", "exponent=1/2/3", "\"1/2/3\" is not a number"},
                      BadSweep{"SecondSettingInASweep", "--columns", "falloff=1,exponent=3",
                               "\"exponent=3\" names a second setting"},
                      BadSweep{"TwoSettingsInACell", "--cells", "falloff=1,exponent=3",
                               "a cell changes one setting; separate cells with ';', e.g. falloff=1;exponent=3"},
                      BadSweep{"TwoValuesInACell", "--cells", "ground_level=0;falloff=1,2", "a cell takes one value"}),
    [](const ::testing::TestParamInfo<BadSweep> &info) { return std::string(info.param.name); });

TEST(SheetPlan, RowsNeedASettingOfTheirOwn) {
  try {
    // Both sweeps parse well on their own. The clash shows when they are put together, so
    // planSheet must find it, and it blames the rows.
    planSheet({parseSweep("--columns", "falloff=1,2"), parseSweep("--rows", "falloff=3,4")}, {}, 0, "");
    FAIL() << "accepted";
  } catch (const SettingError &error) {
    EXPECT_STREQ(error.what(), "--rows: sweeps falloff again; the rows need a setting of their own");
  }
}

// ---- The memory a render needs ----

TEST(MemoryBudget, TheEstimateOfEachLayout) {
  // What each layout holds at its peak (bench/render_memory measures it): a picture in linear colour (24
  // bytes a pixel) and its encoding; a sheet's cells and the sheet as it is put together, or the sheet and
  // its encoding, whichever holds more; 64 MiB for the program beside.
  struct Case {
    const char *name;
    int width, height, columns, rows, gap;
    PngEncoding encoding;
    // For one picture the arithmetic is simple. 480 · 270 = 129600 pixels at 39 bytes, 24 for the
    // colour and 15 for the encoding, plus 67108864 fixed bytes make 72163264. With linear16 the
    // figure is 54 bytes a pixel. The twenty large cells come to about 48.8 bytes a pixel of the
    // cells, close to two copies of 24.
    std::uint64_t bytes;
  } const cases[] = {
      {"OnePicture", 480, 270, 1, 1, 0, PngEncoding::srgb8, 72163264},
      {"OneLinearPicture", 640, 360, 1, 1, 0, PngEncoding::linear16, 79550464},
      // Small cells: the titles' room makes the encoding of the sheet the larger part.
      {"ThreeByTwoSheet", 100, 50, 3, 2, 2, PngEncoding::srgb8, 69575224},
      {"TwoByThreeSheet", 100, 50, 2, 3, 2, PngEncoding::srgb8, 69446524},
      // Large cells: putting the sheet together holds every pixel twice.
      {"Strip", 320, 180, 4, 1, 2, PngEncoding::srgb8, 80697472},
      {"TwentyCells", 1000, 1000, 5, 4, 2, PngEncoding::srgb8, 1043419840},
      {"LinearSheet", 200, 100, 3, 1, 2, PngEncoding::linear16, 73205248},
  };
  for (const Case &c : cases)
    EXPECT_EQ(renderMemoryEstimate(c.width, c.height, c.columns, c.rows, c.gap, c.encoding), c.bytes) << c.name;
}

// Reads the figures out of the help text and holds the estimate to them, so neither can change
// without the other.
TEST(MemoryBudget, TheHelpSaysTheEstimatesFigures) {
  unsigned picture = 0, linearPicture = 0, sheet = 0, linearSheet = 0;
  // sscanf stops at the first word that differs and returns the number of figures read so far, so
  // 4 means the whole sentence up to the last figure matched. A space in the format matches any
  // run of white space, line breaks included.
  ASSERT_EQ(std::sscanf(memoryEstimateText().c_str(),
                        "a picture about %u bytes a pixel (%u with --linear), a contact sheet or strip about %u "
                        "bytes a pixel of its cells (%u with --linear)",
                        &picture, &linearPicture, &sheet, &linearSheet),
            4)
      << memoryEstimateText();
  // Widening the picture from 1000 to 2000 adds exactly these pixels. Taking the difference of two
  // estimates cancels the fixed part, so the figure can be compared without a tolerance.
  const std::uint64_t pixels = 1000ull * 500;
  EXPECT_EQ(pictureMemoryEstimate(2000, 500) - pictureMemoryEstimate(1000, 500), pixels * picture);
  EXPECT_EQ(pictureMemoryEstimate(2000, 500, PngEncoding::linear16) -
                pictureMemoryEstimate(1000, 500, PngEncoding::linear16),
            pixels * linearPicture);
  // Six large cells without gaps: the titles' room adds under 2 % to them.
  const double cellPixels = 6.0 * 4000 * 4000;
  for (const auto &[encoding, figure] : {std::pair{PngEncoding::srgb8, sheet}, std::pair{PngEncoding::linear16, linearSheet}}) {
    // The fixed bytes come off first, as they would otherwise count towards the figure. The
    // division is in floating point because cellPixels is a double.
    const double perPixel = (sheetMemoryEstimate(4000, 4000, 3, 2, 0, encoding) - kFixedBytes) / cellPixels;
    EXPECT_GE(perPixel, figure);
    // Together with the line above, the printed figure may fall short of the true one by less than
    // 2 %, but never exceed it: 48 allows from 48 up to just below 48.96.
    EXPECT_LT(perPixel, figure * 1.02);
  }
}

// A GB here is 10^9 bytes. The need is printed finely enough to differ from the limit: 250100000
// bytes against 0.25 must read 0.2501, since three digits would show 0.25 on both sides. A need
// equal to the limit is accepted, as the row of 200000000 against 0.2 shows.
TEST(MemoryBudget, TheMessageTellsTheNeedFromTheLimit) {
  struct Case {
    std::uint64_t estimate;
    double limitGb;
    const char *text; // empty: within the limit
  } const cases[] = {
      {4900000000, 4, "needs about 4.9 GB of memory, more than the limit of 4 GB"},
      {210000000, 0.2, "needs about 0.21 GB of memory, more than the limit of 0.2 GB"},
      {250100000, 0.25, "needs about 0.2501 GB of memory, more than the limit of 0.25 GB"},
      {1600000000, 1.5, "needs about 1.6 GB of memory, more than the limit of 1.5 GB"},
      {200000000, 0.2, ""},
      {1400000000, 1.5, ""},
  };
  for (const Case &c : cases) {
    const std::string problem = memoryBudgetProblem(c.estimate, c.limitGb);
    // The empty text needs a comparison of its own, because find of an empty string succeeds in
    // any message and would prove nothing.
    if (*c.text == '\0')
      EXPECT_EQ(problem, "") << c.estimate;
    else
      EXPECT_NE(problem.find(c.text), std::string::npos) << problem;
  }
}

// ---- The checks before a render ----

RenderJob smallJob(const std::string &output) {
  // Everything not set here keeps its default. The tests start from this job and change what they
  // are about, so a refusal can be traced to that change.
  RenderJob job;
  job.output = output;
  job.scene.width = 32;
  job.scene.height = 18;
  return job;
}

TEST(RenderJob, TheGridOfAStripOrSheetIsWhatTheEstimateCounts) {
  RenderJob job = smallJob(scratchPath("estimate.png"));
  EXPECT_EQ(jobMemoryEstimate(job), pictureMemoryEstimate(32, 18));
  job.encoding = PngEncoding::linear16;
  EXPECT_EQ(jobMemoryEstimate(job), pictureMemoryEstimate(32, 18, PngEncoding::linear16));
  // A strip counts as a grid of its cells in a single row, here 5 by 1. The encoding set above
  // still applies.
  job.strip = 5;
  job.gap = 3;
  EXPECT_EQ(jobMemoryEstimate(job), sheetMemoryEstimate(32, 18, 5, 1, 3, PngEncoding::linear16));
  // The strip has to go before the plan comes: checkJob refuses a job that has both.
  job.strip = 0;
  job.encoding = PngEncoding::srgb8;
  // Five values wrapped at 2 make 2 columns by 3 rows. The empty sixth place is counted as well,
  // and the gap of 3 set earlier still holds.
  job.plan = planSheet({parseSweep("--columns", "falloff=1,2,3,4,5")}, {}, 2, "");
  EXPECT_EQ(jobMemoryEstimate(job), sheetMemoryEstimate(32, 18, 2, 3, 3));
  // A sheet of one cell is still a sheet: the cell and the sheet are held at once.
  job.gap = 0;
  job.plan = planSheet({parseSweep("--columns", "falloff=1")}, {}, 0, "");
  EXPECT_EQ(jobMemoryEstimate(job), sheetMemoryEstimate(32, 18, 1, 1, 0));
}

struct BadJob {
  const char *name;
  const char *setting;
  const char *problem;
  // A plain function pointer is enough because the lambdas in the table capture nothing. It runs
  // after the job has its valid values, so it needs to set just what the row is about.
  void (*change)(RenderJob &job);
};

class BadJobs : public ::testing::TestWithParam<BadJob> {};

TEST_P(BadJobs, RefusedBeforeTheModuleIsOpened) {
  RenderJob job = smallJob(scratchPath("job.png"));
  // Not the name of a real module: the refusal has to come from the job's own values, before
  // anything is loaded.
  job.module = "no module is opened";
  GetParam().change(job);
  try {
    // checkJob throws on a problem and returns nothing to inspect, so returning normally is the
    // failure here.
    checkJob(job);
    FAIL() << "accepted";
  } catch (const SettingError &error) {
    EXPECT_EQ(error.setting(), GetParam().setting) << error.what();
    EXPECT_NE(std::string(error.what()).find(GetParam().problem), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, BadJobs,
    ::testing::Values(
        BadJob{"StripOfASheet", "--strip", "a strip shows frames",
               [](RenderJob &job) {
                 job.strip = 2;
                 // Five frames are enough for a strip of two, which leaves the sheet's plan as the
                 // one thing wrong.
                 job.scene.lastFrame = 4;
                 job.plan = planSheet({parseSweep("--columns", "falloff=1,2")}, {}, 0, "");
               }},
        BadJob{"StripOfMoreCellsThanFrames", "--strip", "must lie between 1 and the number of frames",
               [](RenderJob &job) {
                 job.strip = 4;
                 // Frames 0 to 2 are three, one fewer than the strip's cells.
                 job.scene.lastFrame = 2;
               }},
        BadJob{"RunOfFramesToStandardOutput", "--output", "standard output takes one picture",
               [](RenderJob &job) {
                 job.output = kStandardOutput;
                 // Two frames and no strip would mean two pictures, which cannot share one output
                 // stream.
                 job.scene.lastFrame = 1;
               }},
        BadJob{"NegativeGap", "--gap", "between 0 and 64", [](RenderJob &job) { job.gap = -1; }},
        BadJob{"NegativeThreads", "--threads", "must be 0", [](RenderJob &job) { job.threads = -2; }},
        BadJob{"SceneFirst", "width", "must be a positive number", [](RenderJob &job) { job.scene.width = 0; }},
        BadJob{"BeyondTheMemoryLimit", "--memory-limit", "needs about",
               [](RenderJob &job) {
                 job.scene.width = 2000;
                 job.scene.height = 2000;
                 // 2000 · 2000 pixels at 39 bytes are 156 MB; with the fixed 67 MB that makes
                 // about 223 MB, well over the 100 MB allowed here.
                 job.memoryLimitGb = 0.1;
               }},
        BadJob{"NoMemoryLimit", "--memory-limit", "must be a positive number",
               [](RenderJob &job) { job.memoryLimitGb = 0; }}),
    [](const ::testing::TestParamInfo<BadJob> &info) { return std::string(info.param.name); });

// 2^31 + 1 frames overflow an int, so the checks must count them in a wider type. The memory
// needed follows from the strip's cells and not from the length of the run, so the job stays
// within its limit.
TEST(RenderJob, AStripOverTheWholeRangeOfFramesIsAccepted) {
  RenderJob job = smallJob(scratchPath("whole_range.png"));
  job.scene.firstFrame = -kBound;
  job.scene.lastFrame = kBound;
  job.strip = 2;
  EXPECT_NO_THROW(checkJob(job));
  job.strip = kMaxStripCells;
  EXPECT_NO_THROW(checkJob(job));
}

TEST(RenderJob, WhatToTryWhenNoThreadStarts) {
  RenderJob job = smallJob("-");
  job.threads = 8;
  // The exact text shows that fewer threads is the first advice; -q is suggested once the job is
  // down to one thread.
  EXPECT_EQ(noThreadAdvice(job), "; try fewer with -j");
  job.threads = 1;
  EXPECT_EQ(noThreadAdvice(job).find("-j"), std::string::npos) << "-j 1 is as few as there are";
  EXPECT_NE(noThreadAdvice(job).find("-q"), std::string::npos);
  // The thread count is still 1, so now neither -j nor -q may be suggested.
  job.quiet = true;
  EXPECT_EQ(noThreadAdvice(job).find("-q"), std::string::npos) << "already quiet";
}

// ---- The camera between its keys, and key times ----

TEST(CameraPath, LinearBetweenKeysHeldBeyondThem) {
  Scene scene;
  // The spans differ in length, 2 and then 1, so a time must be scaled by its own span. At 2.25
  // the camera is a quarter of the way from the second key to the third: z = -5 + 0.25 · 6 = -3.5,
  // and the point looked at moves by the same quarter to 0.5, 0.75, 0. Before the first key and
  // after the last, the nearest key holds.
  scene.camera = {{0.0, {0, 1, -5}, {0, 1, 0}}, {2.0, {4, 3, -5}, {0, 1, 0}}, {3.0, {4, 3, 1}, {2, 0, 0}}};
  struct Case {
    double time;
    Vector3 position, lookAt;
  } const cases[] = {
      {-1.0, {0, 1, -5}, {0, 1, 0}},   {0.0, {0, 1, -5}, {0, 1, 0}},  {0.5, {1, 1.5, -5}, {0, 1, 0}},
      {1.5, {3, 2.5, -5}, {0, 1, 0}},  {2.0, {4, 3, -5}, {0, 1, 0}},  {2.25, {4, 3, -3.5}, {0.5, 0.75, 0}},
      {2.75, {4, 3, -0.5}, {1.5, 0.25, 0}}, {3.0, {4, 3, 1}, {2, 0, 0}}, {9.0, {4, 3, 1}, {2, 0, 0}},
  };
  for (const Case &c : cases) {
    const CameraKey key = scene.cameraAt(c.time);
    // Exact equality works because the fractions used are quarters and halves, which binary
    // floating point holds without rounding.
    EXPECT_EQ(key.position, c.position) << "at " << c.time;
    EXPECT_EQ(key.lookAt, c.lookAt) << "at " << c.time;
  }
}

struct KeyTimes {
  const char *name;
  const char *text;
  // The scene entry the error must name: the camera's keys as a whole, or the one fog setting
  // whose keys are out of order.
  const char *setting;
};

class KeyTimesThatDoNotIncrease : public ::testing::TestWithParam<KeyTimes> {};

TEST_P(KeyTimesThatDoNotIncrease, AreRefused) {
  Scene scene;
  // Stands outside the try on purpose of the check: reading must accept the text, and an error
  // thrown here fails the test. The order of the keys is judged by check().
  readSceneText(GetParam().text, "keys.toml", scene);
  try {
    scene.check();
    FAIL() << "accepted";
  } catch (const SettingError &error) {
    EXPECT_EQ(error.setting(), GetParam().setting);
    EXPECT_NE(std::string(error.what()).find("key times must increase"), std::string::npos) << error.what();
  }
}

// Equal times are refused like falling ones, since two keys at one time leave a span of zero to
// interpolate over. In the fog row the first two keys are in order, so every neighbouring pair has
// to be compared.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTimesThatDoNotIncrease,
    ::testing::Values(
        KeyTimes{"TwoCameraKeysAtOneTime",
                 "[camera]\nkeys = [{ time = 1, position = [0, 1, -5], look_at = [0, 1, 0] },\n"
                 "        { time = 1, position = [4, 3, -5], look_at = [0, 1, 0] }]\n",
                 "camera.keys"},
        KeyTimes{"CameraKeysBackwards",
                 "[camera]\nkeys = [{ time = 2, position = [0, 1, -5], look_at = [0, 1, 0] },\n"
                 "        { time = 1, position = [4, 3, -5], look_at = [0, 1, 0] }]\n",
                 "camera.keys"},
        KeyTimes{"TwoFogKeysAtOneTime", "[fog]\nfalloff = [{time = 0, value = 1}, {time = 0.5, value = 2}, "
                                        "{time = 0.5, value = 3}]\n",
                 "fog.falloff"}),
    [](const ::testing::TestParamInfo<KeyTimes> &info) { return std::string(info.param.name); });

// ---- The module's breach of the host's contract during evaluate ----

TEST(FogRender, ABreachDuringEvaluateStopsTheRender) {
  // The module keeps the contract everywhere but in evaluate, where it hands over two samples.
  FogRender render(VX_EVALUATE_BREACH_MODULE_FILE);
  Scene scene;
  // A few pixels with one sample are enough, as a breach in evaluate shows as soon as a ray is
  // evaluated.
  scene.width = 4;
  scene.height = 3;
  scene.samples = 1;
  Picture picture;
  // Atomic because renderFrame takes them by reference as state that may be touched from several
  // threads; both must outlive the call.
  std::atomic<bool> stop{false};
  std::atomic<long long> rows{0};
  // The module is opened before the try, so an error while loading it fails the test instead of
  // passing for the expected breach.
  try {
    render.renderFrame(scene, 0, 2, picture, stop, rows);
    FAIL() << "the breach was not reported";
  } catch (const RenderError &error) {
    // The exit code tells the module's failure from other render errors, and the two texts below
    // pin down the callback and what it did: one evaluate handing over 2 samples.
    EXPECT_EQ(error.exitCode(), RenderError::kModuleFailure);
    EXPECT_NE(std::string(error.what()).find("during evaluate"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("sampleSink called 2 times"), std::string::npos) << error.what();
  }
}

} // namespace
