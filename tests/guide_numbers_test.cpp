// The user guide's numbers against the module file, through the stand-in host as a renderer drives it:
// the tables of visibilities, clear-air heights and sky overhead, of shares hidden at a distance, of what
// a camera sees of the looks and how high their mist hides things are read from docs/user-guide.md, and
// each cell must be what the plug-in's own integral gives, rounded as printed. The fog at the edges the
// guide describes (Falloff 0 and below, a segment at or under the ground) is checked here too.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "tests/host_test.h"

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif
#ifndef VX_USER_GUIDE
#error "VX_USER_GUIDE names docs/user-guide.md"
#endif

namespace {

// A level ray has lost all but 5 % of what lies behind it (optical depth ln 20): the guide's visibility.
const double kVisibilityDepth = std::log(20.0);
// The guide's clear air: where a level ray sees this far, in scene units.
constexpr double kClearAirDistance = 1000;
// The line before the table in the guide.
const char kTableMarker[] = "<!-- fog quantities: checked against the plug-in -->";

// What a column of the guide's table holds, read from its header.
struct Column {
  enum Kind { kFalloff, kExponent, kVisibility, kClearAir, kSkyOverhead } kind;
  double height = 0;  // of the visibility and sky columns
};

// One printed number and the half unit of its last digit.
struct Printed {
  std::string text;
  double value = 0;
  double halfUnit = 0;
  bool clear = false;  // "clear": farther than kClearAirDistance
  bool below = false;  // "< x": less than x
};

std::vector<std::string> cells(const std::string &line) {
  std::vector<std::string> result;
  std::stringstream row(line);
  std::string cell;
  std::getline(row, cell, '|');  // before the first bar
  while (std::getline(row, cell, '|')) {
    const auto first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
    result.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  if (!result.empty() && result.back().empty()) result.pop_back();  // after the last bar
  return result;
}

// The number after `word` in a header cell, or NaN.
double numberAfter(const std::string &cell, const std::string &word) {
  const auto at = cell.find(word);
  return at == std::string::npos ? NAN : std::strtod(cell.c_str() + at + word.size(), nullptr);
}

Column column(const std::string &header) {
  if (header == "Falloff") return {Column::kFalloff};
  if (header == "Exponent") return {Column::kExponent};
  if (header.find("sky") != std::string::npos) return {Column::kSkyOverhead, numberAfter(header, "h = ")};
  if (header.find("clear air") != std::string::npos) return {Column::kClearAir};
  return {Column::kVisibility, numberAfter(header, "h = ")};
}

// The guide writes negative numbers with a minus sign (U+2212).
std::string asciiMinus(std::string text) {
  for (std::size_t at; (at = text.find("\u2212")) != std::string::npos;) text.replace(at, 3, "-");
  return text;
}

Printed printed(std::string text) {
  Printed number{text};
  text = asciiMinus(text);
  if (text == "clear") {
    number.clear = true;
    return number;
  }
  if (text.compare(0, 2, "< ") == 0) {
    number.below = true;
    text.erase(0, 2);
  }
  if (text.size() > 2 && text.compare(text.size() - 2, 2, " %") == 0) text.resize(text.size() - 2);
  char *end = nullptr;
  number.value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') number.value = NAN;
  const auto point = text.find('.');
  const int decimals = point == std::string::npos ? 0 : int(text.size() - point - 1);
  number.halfUnit = 0.5 * std::pow(10.0, -decimals);
  return number;
}

// A table of the guide as text: its header cells and its rows' cells.
struct TextTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// Every table whose header line satisfies `isHeader`, or the one table after the line `marker`.
template <typename IsHeader> std::vector<TextTable> guideTables(IsHeader isHeader) {
  std::ifstream guide(VX_USER_GUIDE);
  std::vector<TextTable> tables;
  std::string line;
  bool inTable = false;
  while (std::getline(guide, line)) {
    if (inTable && !line.empty() && line[0] == '|') {
      tables.back().rows.push_back(cells(line));
      continue;
    }
    inTable = false;
    if (isHeader(line)) {
      tables.push_back({cells(line), {}});
      std::getline(guide, line);  // |---|---|
      inTable = true;
    }
  }
  return tables;
}

TextTable tableAfter(const std::string &marker) {
  bool marked = false;
  std::vector<TextTable> found = guideTables([&](const std::string &line) {
    const bool header = marked && !line.empty() && line[0] == '|';
    marked = line == marker;
    return header;
  });
  return found.empty() ? TextTable{} : found.front();
}

struct Table {
  std::vector<Column> columns;
  std::vector<std::vector<Printed>> rows;
};

Table guideTable() {
  const TextTable text = tableAfter(kTableMarker);
  Table table;
  for (const std::string &header : text.header) table.columns.push_back(column(header));
  for (const std::vector<std::string> &textRow : text.rows) {
    std::vector<Printed> row;
    for (const std::string &cell : textRow) row.push_back(printed(cell));
    table.rows.push_back(row);
  }
  return table;
}

// A fog with one Falloff and Exponent, Ground Level 0, evaluated through the module file.
class GuideFog {
public:
  GuideFog(double falloff, double exponent) : session_(false) {
    EXPECT_TRUE(session_.open(VX_MODULE_FILE)) << session_.error();
    EXPECT_EQ(session_.activateHandler(), kHostActivateOk);
    instance_ = session_.create();
    EXPECT_NE(instance_, nullptr);
    ParameterServices &store = session_.parameters();
    store.setKey(store.findParameter("Falloff"), 0.0, {falloff});
    store.setKey(store.findParameter("Exponent"), 0.0, {exponent});
    store.setKey(store.findParameter("Ground Level"), 0.0, {0.0});
    EXPECT_EQ(session_.newTime(instance_, 0, 0.0), nullptr);
  }
  ~GuideFog() {
    session_.destroy(instance_);
    session_.unload();
    expectNoHostViolations(session_.host());
  }

  HostVolumeSample sample(const HostSession::Ray &ray) { return session_.evaluate(instance_, ray).sample; }
  // The optical depth of a level ray at height, over distance.
  double levelDepth(double height, double distance) { return sample({height, 0, 0, distance}).opticalDepth[0]; }
  // The share of the sky that a ray straight up from height shows, in percent.
  double skyOverhead(double height) {
    return 100 * std::exp(-sample({height, 1, 0, std::numeric_limits<double>::infinity()}).opticalDepth[0]);
  }
  // The optical depth of a straight ray from an eye to a point `across` away along the ground, both
  // heights above the Ground Level.
  double viewDepth(double eyeHeight, double pointHeight, double across) {
    const double length = std::hypot(across, pointHeight - eyeHeight);
    return sample({eyeHeight, (pointHeight - eyeHeight) / length, 0, length}).opticalDepth[0];
  }
  // The share of the point that the eye sees, in percent.
  double viewKept(double eyeHeight, double pointHeight, double across) {
    return 100 * std::exp(-viewDepth(eyeHeight, pointHeight, across));
  }

private:
  HostSession session_;
  HostInstance instance_ = nullptr;
};

TEST(GuideNumbers, TheTableIsWhatThePluginGives) {
  const Table table = guideTable();
  ASSERT_GE(table.rows.size(), 8u) << "no table after \"" << kTableMarker << "\" in " << VX_USER_GUIDE;
  ASSERT_EQ(table.columns[0].kind, Column::kFalloff);
  ASSERT_EQ(table.columns[1].kind, Column::kExponent);
  int visibilityColumns = 0, checkedCells = 0;
  for (const Column &column : table.columns) {
    if (column.kind == Column::kVisibility || column.kind == Column::kSkyOverhead) {
      ASSERT_GT(column.height, 0) << "a column without its height";
    }
    visibilityColumns += column.kind == Column::kVisibility;
  }
  ASSERT_GE(visibilityColumns, 2);
  for (const std::vector<Printed> &row : table.rows) {
    ASSERT_EQ(row.size(), table.columns.size()) << "a row of the table has " << row.size() << " cells";
    const double falloff = row[0].value, exponent = row[1].value;
    SCOPED_TRACE(testing::Message() << "Falloff " << row[0].text << ", Exponent " << row[1].text);
    GuideFog fog(falloff, exponent);
    for (std::size_t i = 2; i < row.size(); ++i) {
      const Printed &cell = row[i];
      const Column &column = table.columns[i];
      SCOPED_TRACE(testing::Message() << "column " << i + 1 << ", printed " << cell.text);
      ASSERT_TRUE(cell.clear || std::isfinite(cell.value));
      ++checkedCells;
      switch (column.kind) {
      case Column::kVisibility:
        if (cell.clear) {
          EXPECT_LT(fog.levelDepth(column.height, kClearAirDistance), kVisibilityDepth);
        } else if (cell.below) {
          EXPECT_GT(fog.levelDepth(column.height, cell.value), kVisibilityDepth);
        } else {
          // The printed distance, rounded, brackets the one where the depth reaches ln 20; a level ray's
          // depth grows in proportion to its length, which gives the plug-in's distance for the message.
          const double depth = fog.levelDepth(column.height, cell.value);
          EXPECT_LE(fog.levelDepth(column.height, cell.value - cell.halfUnit), kVisibilityDepth)
              << "the plug-in sees " << cell.value * kVisibilityDepth / depth;
          EXPECT_GE(fog.levelDepth(column.height, cell.value + cell.halfUnit), kVisibilityDepth)
              << "the plug-in sees " << cell.value * kVisibilityDepth / depth;
        }
        break;
      case Column::kClearAir:
        EXPECT_FALSE(cell.below) << "a bound, not a height";
        // Below the printed height a level ray sees less than kClearAirDistance, above it more.
        EXPECT_GE(fog.levelDepth(cell.value - cell.halfUnit, kClearAirDistance), kVisibilityDepth);
        EXPECT_LE(fog.levelDepth(cell.value + cell.halfUnit, kClearAirDistance), kVisibilityDepth);
        break;
      case Column::kSkyOverhead:
        EXPECT_FALSE(cell.below) << "a bound, not a share";
        EXPECT_NEAR(fog.skyOverhead(column.height), cell.value, cell.halfUnit);
        break;
      default:
        ADD_FAILURE() << "a second Falloff or Exponent column";
      }
    }
  }
  EXPECT_GE(checkedCells, 8 * 4);
}

// ---- The looks of the guide (starting points and recipes) and what a camera sees of them.

const char kLooksHeader[] = "| Look | Falloff | Exponent | Fog Color | Ground Level (from the floor) |";

// A look as the guide gives it: the Ground Level measured from the floor.
struct Look {
  double falloff = NAN, exponent = NAN, groundFromFloor = NAN;
};

double number(const std::string &text) {
  const std::string ascii = asciiMinus(text);
  char *end = nullptr;
  const double value = std::strtod(ascii.c_str(), &end);
  return end == ascii.c_str() || *end != '\0' ? NAN : value;
}

std::map<std::string, Look> guideLooks() {
  std::map<std::string, Look> looks;
  for (const TextTable &table : guideTables([](const std::string &line) { return line == kLooksHeader; }))
    for (const std::vector<std::string> &row : table.rows)
      if (row.size() == 5) looks[row[0]] = {number(row[1]), number(row[2]), number(row[4])};
  return looks;
}

// The look a row of a views table names, or a failure.
const Look *lookOf(const std::map<std::string, Look> &looks, const std::string &name) {
  const auto found = looks.find(name);
  if (found == looks.end()) {
    ADD_FAILURE() << "the look \"" << name << "\" is in no table of looks of the guide";
    return nullptr;
  }
  return &found->second;
}

TEST(GuideNumbers, SharesHiddenAtADistanceAreWhatThePluginGives) {
  // A level ray of the default fog at height 1: its depth grows in proportion to its length, so the
  // visibility V there is where it reaches ln 20, and the share kept at V / k is that of the printed k.
  const TextTable table = tableAfter("<!-- shares hidden at a distance: checked against the plug-in -->");
  ASSERT_GE(table.rows.size(), 5u);
  GuideFog fog(2, 2);
  const double visibility = kVisibilityDepth / fog.levelDepth(1, 1);
  for (const std::vector<std::string> &row : table.rows) {
    SCOPED_TRACE(testing::Message() << "the row of " << row[0] << " hidden");
    ASSERT_EQ(row.size(), 3u);
    const Printed hidden = printed(row[0]), kept = printed(row[1]);
    const std::string ratio = row[2].substr(0, row[2].find(" \u00d7 D"));
    ASSERT_NE(ratio, row[2]) << "the visibility is not written \"k \u00d7 D\"";
    const Printed factor = printed(ratio);
    EXPECT_NEAR(hidden.value + kept.value, 100, 1e-9);
    const double keptThere = 100 * std::exp(-fog.levelDepth(1, visibility / factor.value));
    EXPECT_NEAR(keptThere, kept.value, kept.halfUnit);
    // The printed factor brackets the one where the share is exactly the printed one.
    const double exact = kVisibilityDepth / -std::log(kept.value / 100);
    EXPECT_NEAR(factor.value, exact, factor.halfUnit) << "the plug-in's factor " << exact;
  }
}

TEST(GuideNumbers, WhatACameraSeesIsWhatThePluginGives) {
  const std::map<std::string, Look> looks = guideLooks();
  const TextTable table = tableAfter("<!-- views: checked against the plug-in -->");
  ASSERT_GE(table.rows.size(), 6u);
  ASSERT_EQ(table.header.size(), 6u);
  for (const std::vector<std::string> &row : table.rows) {
    SCOPED_TRACE(testing::Message() << row[0] << ", eye " << row[1] << ", point " << row[2] << " at " << row[3]);
    ASSERT_EQ(row.size(), 6u);
    const Look *look = lookOf(looks, row[0]);
    if (!look) continue;
    GuideFog fog(look->falloff, look->exponent);
    const double eye = number(row[1]) - look->groundFromFloor, point = number(row[2]) - look->groundFromFloor;
    const double across = number(row[3]);
    ASSERT_TRUE(std::isfinite(eye) && std::isfinite(point) && std::isfinite(across));
    const Printed depth = printed(row[4]), kept = printed(row[5]);
    EXPECT_NEAR(fog.viewDepth(eye, point, across), depth.value, depth.halfUnit);
    EXPECT_NEAR(fog.viewKept(eye, point, across), kept.value, kept.halfUnit);
  }
}

TEST(GuideNumbers, HowHighAMistHidesIsWhatThePluginGives) {
  // Each cell is the height above the floor below which a point that far away along the floor keeps less
  // than half of itself, seen from the row's eye: the printed height, rounded, brackets it.
  const std::map<std::string, Look> looks = guideLooks();
  const TextTable table = tableAfter("<!-- half hidden up to: checked against the plug-in -->");
  ASSERT_GE(table.rows.size(), 3u);
  ASSERT_GE(table.header.size(), 5u);
  int checked = 0;
  for (const std::vector<std::string> &row : table.rows) {
    ASSERT_EQ(row.size(), table.header.size());
    const Look *look = lookOf(looks, row[0]);
    if (!look) continue;
    GuideFog fog(look->falloff, look->exponent);
    const double eye = number(row[1]) - look->groundFromFloor;
    for (std::size_t i = 2; i < row.size(); ++i) {
      const double across = numberAfter(table.header[i], "at ");
      const Printed height = printed(row[i]);
      SCOPED_TRACE(testing::Message() << row[0] << " from " << row[1] << " at " << across << ": " << row[i]);
      ASSERT_TRUE(std::isfinite(across) && std::isfinite(height.value));
      const double point = height.value - look->groundFromFloor;
      EXPECT_LE(fog.viewKept(eye, point - height.halfUnit, across), 50);
      EXPECT_GE(fog.viewKept(eye, point + height.halfUnit, across), 50);
      ++checked;
    }
  }
  EXPECT_GE(checked, 12);
}

// What the guide says of the edges, as the plug-in does it. A level ray at height 1 over 10 units, in a
// white fog: its colour is the share of the Fog Color it adds.
struct EdgeCase {
  const char *what;
  double falloff, exponent;
  HostSession::Ray ray;
  double color;  // of each channel, the Fog Color being white
};

const EdgeCase kEdgeCases[] = {
    {"Falloff below 0, a segment clear of the ground: no fog", -1, 2, {1, 0, 0, 10}, 0},
    {"Falloff just below 0: still none", -1e-9, 2, {1, 0, 0, 10}, 0},
    {"Falloff below 0, a ray that ends on the ground: the full Fog Color", -1, 2, {2, -0.5, 0, 4}, 1},
    {"Falloff below 0, a camera below the ground: the full Fog Color", -1, 2, {-1, 0, 0, 10}, 1},
    {"Falloff 0: the density's limit, the full Fog Color", 0, 2, {1, 0, 0, 10}, 1},
    {"Falloff just above 0: the full Fog Color", 1e-9, 2, {1, 0, 0, 10}, 1},
    {"a camera below the ground: the full Fog Color", 2, 2, {-1, 0, 0, 10}, 1},
    {"a ray that ends on the ground: the full Fog Color", 2, 2, {2, -0.5, 0, 4}, 1},
};

class GuideEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(GuideEdges, ShowWhatTheGuideSays) {
  const EdgeCase &edge = GetParam();
  GuideFog fog(edge.falloff, edge.exponent);
  const HostVolumeSample sample = fog.sample(edge.ray);
  for (double channel : sample.color) EXPECT_NEAR(channel, edge.color, 1e-12) << edge.what;
}

INSTANTIATE_TEST_SUITE_P(Fog, GuideEdges, testing::ValuesIn(kEdgeCases),
                         [](const testing::TestParamInfo<EdgeCase> &info) {
                           std::string name;
                           for (const char *c = info.param.what; *c && *c != ':'; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
