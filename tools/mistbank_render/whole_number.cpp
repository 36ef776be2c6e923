/*
 * Checks the digits as text and converts nothing to an integer, so no number is too long.
 */
#include "tools/mistbank_render/whole_number.h"

#include <algorithm>

bool plainDecimal(std::string &text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (text.size() == digits) return false;
  for (std::size_t i = digits; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  // In "-000" the search finds npos; min then keeps the last zero, giving "0".
  const std::size_t first = std::min(text.find_first_not_of('0', digits), text.size() - 1);
  const std::string magnitude = text.substr(first);
  text = (negative && magnitude != "0" ? "-" : "") + magnitude;
  return true;
}
