/*
 * Reads a requested pair of floating-point control words from the environment and puts them in
 * force at the start of each test. A static initialiser does the reading and, if a state was asked
 * for, registers a listener that restores it. Text that does not parse in full yields no state,
 * which for a non-empty variable ends the process.
 */
#include "tests/floating_point_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Sets the requested state before every test, in the thread that runs it: neither the test framework's
// start-up nor a test that changes the state carries over to the next one.
class FloatingPointStateListener : public testing::EmptyTestEventListener {
public:
  explicit FloatingPointStateListener(FloatingPointWords state) : state_(state) {}
  // The framework calls this before it constructs the fixture, so constructors and SetUp already
  // run in the state.
  void OnTestStart(const testing::TestInfo &) override { state_.restoreOnThisThread(); }

private:
  FloatingPointWords state_;
};

// Installed before main, so that the state holds from the first test on.
const bool installed = [] {
  // The listener list takes ownership of what is appended, so nothing here deletes it.
  if (const std::optional<FloatingPointWords> state = requestedFloatingPointState())
    testing::UnitTest::GetInstance()->listeners().Append(new FloatingPointStateListener(*state));
  return true;
}();

} // namespace

std::optional<FloatingPointWords> parseFloatingPointState(const std::string &text) {
  std::istringstream in(text);
  // Optionals tell a missing word from one given as 0.
  std::optional<unsigned long> x87, mxcsr;
  std::string field;
  while (in >> field) {
    const std::size_t equals = field.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string name = field.substr(0, equals), value = field.substr(equals + 1);
    char *end = nullptr;
    // Base 0 takes hex or decimal: 0x37F and 895 give the same word. An empty value would also
    // stop at the terminator, hence its own check below.
    const unsigned long number = std::strtoul(value.c_str(), &end, 0);
    if (value.empty() || *end != '\0') return std::nullopt;
    if (name == "x87" && number <= 0xFFFF) x87 = number;
    else if (name == "mxcsr" && number <= 0xFFFF && (number & kMxcsrExceptionFlags) == 0) mxcsr = number;
    else return std::nullopt;
  }
  if (!x87 || !mxcsr) return std::nullopt;
  return FloatingPointWords{static_cast<std::uint16_t>(*x87), static_cast<std::uint32_t>(*mxcsr)};
}

std::optional<FloatingPointWords> requestedFloatingPointState() {
  const char *text = std::getenv("VX_FLOATING_POINT_STATE");
  // An empty variable counts as unset.
  if (!text || !*text) return std::nullopt;
  const std::optional<FloatingPointWords> state = parseFloatingPointState(text);
  if (!state) {
    std::fprintf(stderr, "VX_FLOATING_POINT_STATE=\"%s\": expected \"x87=<word> mxcsr=<word>\", e.g. "
                         "\"x87=0x27F mxcsr=0x1F80\", without exception flags\n", text);
    std::exit(2);
  }
  return state;
}

std::ostream &operator<<(std::ostream &out, const FloatingPointWords &state) {
  // The longest text, with four and eight hex digits, is 27 characters and fits.
  char text[40];
  std::snprintf(text, sizeof text, "x87=0x%X mxcsr=0x%X", static_cast<unsigned>(state.x87ControlWord),
                static_cast<unsigned>(state.mxcsr));
  return out << text;
}
