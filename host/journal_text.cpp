/*
 * Turns raw text pointers and numbers into strings for journal lines and messages, with no state
 * kept between calls.
 */
#include "host/journal_text.h"

#include <charconv>

std::string boundedText(const char *text, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return std::string(text, length);
}

std::string quotedText(const char *text, std::size_t limit) {
  return text ? '"' + boundedText(text, limit) + '"' : std::string("null");
}

std::string hexText(std::uint64_t value, int minDigits) {
  // Sixteen hex digits hold the largest 64-bit value, so the conversion cannot run out of room.
  char digits[16];
  const char *end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  std::string text = "0x";
  for (int pad = static_cast<int>(end - digits); pad < minDigits; ++pad) text += '0';
  for (const char *digit = digits; digit != end; ++digit)
    text += *digit >= 'a' ? static_cast<char>(*digit - 'a' + 'A') : *digit;
  return text;
}

std::string numberText(double value) {
  char digits[32];
  // The shortest form of a double takes at most 24 characters, so 32 are enough.
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}
