// The user guide's numbers against the module file, through the stand-in host as a renderer drives it:
// the table of visibilities, clear-air heights and sky overhead is read from docs/user-guide.md, and each
// cell must be what the plug-in's own integral gives, rounded as printed. The fog at the edges the guide
// describes (Falloff 0 and below, a segment at or under the ground) is checked here too.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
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

Printed printed(std::string text) {
  Printed number{text};
  if (text == "clear") {
    number.clear = true;
    return number;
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

struct Table {
  std::vector<Column> columns;
  std::vector<std::vector<Printed>> rows;
};

Table guideTable() {
  std::ifstream guide(VX_USER_GUIDE);
  Table table;
  std::string line;
  while (std::getline(guide, line) && line != kTableMarker) {
  }
  if (!std::getline(guide, line)) return table;
  for (const std::string &header : cells(line)) table.columns.push_back(column(header));
  std::getline(guide, line);  // |---|---|
  while (std::getline(guide, line) && !line.empty() && line[0] == '|') {
    std::vector<Printed> row;
    for (const std::string &cell : cells(line)) row.push_back(printed(cell));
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
        // Below the printed height a level ray sees less than kClearAirDistance, above it more.
        EXPECT_GE(fog.levelDepth(cell.value - cell.halfUnit, kClearAirDistance), kVisibilityDepth);
        EXPECT_LE(fog.levelDepth(cell.value + cell.halfUnit, kClearAirDistance), kVisibilityDepth);
        break;
      case Column::kSkyOverhead:
        EXPECT_NEAR(fog.skyOverhead(column.height), cell.value, cell.halfUnit);
        break;
      default:
        ADD_FAILURE() << "a second Falloff or Exponent column";
      }
    }
  }
  EXPECT_GE(checkedCells, 8 * 4);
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
    {"Falloff below 0: no fog at all", -1, 2, {1, 0, 0, 10}, 0},
    {"Falloff just below 0: still none", -1e-9, 2, {1, 0, 0, 10}, 0},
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
