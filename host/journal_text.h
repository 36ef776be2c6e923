#pragma once
// How the stand-in host writes down what a module hands it, in its journal and in its violations: a
// module's text read no further than a bound (it may lack its terminating zero), words in hex, numbers
// that read back exactly.

#include <cstddef>
#include <cstdint>
#include <string>

// The longest text of a module's the host reads: the host's own text fields hold 255 characters.
inline constexpr std::size_t kMaxTextLength = 255;

// At most limit characters of text, which must not be null.
std::string boundedText(const char *text, std::size_t limit);
// The bounded text in double quotes; "null" for a null text.
std::string quotedText(const char *text, std::size_t limit);
// "0x" and the upper-case hex digits of value, at least minDigits of them: 0x7, 0x8001, 0x0000ABCD.
std::string hexText(std::uint64_t value, int minDigits = 1);
// The shortest text that reads back as the same double.
std::string numberText(double value);
