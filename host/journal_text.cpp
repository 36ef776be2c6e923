#include "host/journal_text.h"

#include <charconv>
#ifdef __EMSCRIPTEN__
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

std::string boundedText(const char *text, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return std::string(text, length);
}

std::string quotedText(const char *text, std::size_t limit) {
  return text ? '"' + boundedText(text, limit) + '"' : std::string("null");
}

std::string hexText(std::uint64_t value, int minDigits) {
  char digits[16];
  const char *end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  std::string text = "0x";
  for (int pad = static_cast<int>(end - digits); pad < minDigits; ++pad) text += '0';
  for (const char *digit = digits; digit != end; ++digit)
    text += *digit >= 'a' ? static_cast<char>(*digit - 'a' + 'A') : *digit;
  return text;
}

#ifndef __EMSCRIPTEN__
std::string numberText(double value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}
#else
namespace {
// The digits of text ([-]d.ddde±xx) one unit up in their last place, or false when that carries out of
// the first digit (the shorter number it makes was tried before).
bool nextDigitsUp(char *text) {
  char *last = std::strchr(text, 'e') - 1;
  for (char *at = last; at >= text && *at != '-'; --at) {
    if (*at == '.') continue;
    if (*at != '9') {
      ++*at;
      return true;
    }
    *at = '0';
  }
  return false;
}
}  // namespace

// emscripten's libc++ has no to_chars for double: the same text from printf's correctly rounded digits.
// The fewest significant digits that read back as value, then to_chars' choice of form: fixed or
// scientific, whichever is shorter, fixed on a tie.
std::string numberText(double value) {
  char text[40];
  if (!std::isfinite(value)) {
    std::snprintf(text, sizeof text, "%g", value);  // inf, -inf, nan, -nan, as to_chars writes them
    return text;
  }
  for (int precision = 0;; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision, value);
    if (precision == 16 || std::strtod(text, nullptr) == value) break;
    // Below a power of two the doubles lie twice as close as above it: the nearest digits may fall
    // short of value's interval below it while the next ones up still read back as value.
    char up[sizeof text];
    std::memcpy(up, text, sizeof text);
    if (nextDigitsUp(up) && std::strtod(up, nullptr) == value) {
      std::memcpy(text, up, sizeof text);
      break;
    }
  }
  // text: [-]d[.ddd]e±xx
  const char *at = text;
  std::string sign;
  if (*at == '-') sign = *at++;
  std::string digits;
  for (; *at != 'e'; ++at)
    if (*at != '.') digits += *at;
  const int exponent = std::atoi(at + 1);
  const int count = static_cast<int>(digits.size());
  std::string scientific = digits.substr(0, 1);
  if (count > 1) scientific += '.' + digits.substr(1);
  const int magnitude = exponent < 0 ? -exponent : exponent;
  scientific += std::string(exponent < 0 ? "e-" : "e+") + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
  if (exponent >= count - 1) {
    // An integer: exponent + 1 digits in fixed form, and of those that read back, the exact ones, as
    // to_chars chooses.
    if (exponent + 1 > static_cast<int>(scientific.size())) return sign + scientific;
    std::snprintf(text, sizeof text, "%.0f", std::fabs(value));
    return sign + text;
  }
  const std::string fixed = exponent >= 0 ? digits.substr(0, exponent + 1) + '.' + digits.substr(exponent + 1)
                                          : "0." + std::string(-exponent - 1, '0') + digits;
  return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}
#endif
