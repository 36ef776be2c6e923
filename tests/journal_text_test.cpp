// The host's texts of numbers: the shortest that reads back as the same double, in to_chars' form (fixed
// or scientific, whichever is shorter, fixed on a tie). The WebAssembly build makes them from printf's
// digits (its libc++ has no to_chars for double): the same texts, including where that is hard.

#include "host/journal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

TEST(JournalText, NumbersAreTheShortestTextThatReadsBack) {
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char *text;
  } kCases[] = {
      {0.0, "0"}, {-0.0, "-0"}, {1, "1"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1234.5, "1234.5"},
      // Fixed and scientific of one length: fixed. One character shorter: scientific.
      {1e4, "10000"}, {1e5, "1e+05"}, {0.001, "0.001"}, {1e-4, "1e-04"}, {1.5e-5, "1.5e-05"},
      // An integer of 17 digits: its exact digits, not the shortest ones padded with zeros.
      {36028797018963968.0, "36028797018963968"}, {1e23, "1e+23"},
      // 2^−1017: below a power of two the doubles lie closer, and the nearest 16 digits do not read back.
      {0x1p-1017, "7.120236347223045e-307"},
      {5e-324, "5e-324"}, {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {infinity, "inf"}, {-infinity, "-inf"}, {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(numberText(c.value), c.text);
    if (std::isfinite(c.value)) EXPECT_EQ(std::strtod(numberText(c.value).c_str(), nullptr), c.value) << c.text;
  }
}

}  // namespace
