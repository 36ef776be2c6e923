#include "tools/mistbank_render/toml_guard.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// The length of the UTF-8 sequence at text[at] and its code point, or 0 when the bytes there are not one:
// a stray continuation byte, an overlong form, a surrogate, a code point beyond U+10FFFF, a cut sequence.
std::size_t utf8Sequence(std::string_view text, std::size_t at, std::uint32_t &codePoint) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length;
  std::uint32_t smallest;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, smallest = 0x80, codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, smallest = 0x800, codePoint = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, smallest = 0x10000, codePoint = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (next & 0x3Fu);
  }
  if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// What may begin a key: a bare key's letters, digits, '_' and '-', or a quote.
bool startsKey(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '"' || c == '\'';
}

// What ends a value that is not a string, an array or a table: toml++ reads such a value as one run of
// characters up to the first of these, whatever stands between.
bool endsBareValue(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ']' || c == '}' ||
         c == ',' || c == '#';
}

std::string onLine(int line, const char *format, unsigned value = 0) {
  char problem[160];
  std::snprintf(problem, sizeof problem, format, value);
  return "line " + std::to_string(line) + ": " + problem;
}

} // namespace

std::string tomlTextProblem(std::string_view text) {
  enum class In { plain, comment, basicString, literalString, multiLineBasic, multiLineLiteral };
  In in = In::plain;
  int line = 1;
  // Outside strings and comments: the brackets open ('h' a table header, 'a' an array, 't' an inline
  // table), whether a key or a value comes next, and whether a bare value (a number, a date) is under way.
  std::string open;
  std::vector<int> openedOn; // the line of each bracket in open
  bool valueNext = false;
  bool inBareValue = false;
  bool escaping = false; // just after a backslash in a basic string
  bool trimming = false; // in the blanks and line breaks after a backslash that ends a line
  std::size_t at = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (at < text.size()) {
    std::uint32_t codePoint = 0;
    const std::size_t length = utf8Sequence(text, at, codePoint);
    if (length == 0)
      return onLine(line, "not UTF-8 text (byte 0x%02X)", static_cast<unsigned char>(text[at]));
    const char c = text[at];
    if (c == '\n') ++line;
    // A multi-line string ends at its first run of three or more quotes, which may hold two of its own.
    const auto closesMultiLine = [&](char quote) {
      std::size_t run = 0;
      while (at + run < text.size() && text[at + run] == quote) ++run;
      at += run;
      if (run >= 3) in = In::plain;
    };
    switch (in) {
    case In::plain:
      if (length > 1)
        return onLine(line, "the character U+%04X stands outside a string or comment; TOML allows only ASCII there",
                      codePoint);
      if (inBareValue && !endsBareValue(c)) break;
      inBareValue = false;
      if (c == '#') {
        in = In::comment;
      } else if (c == '\n') {
        if (open.empty()) valueNext = false;
      } else if (c == '=') {
        valueNext = true;
      } else if (c == ',') {
        valueNext = open.empty() || open.back() != 't';
      } else if (c == '"' || c == '\'') {
        const bool multiLine = text.substr(at, 3) == std::string(3, c);
        in = c == '"' ? (multiLine ? In::multiLineBasic : In::basicString)
                      : (multiLine ? In::multiLineLiteral : In::literalString);
        if (multiLine) at += 2;
      } else if (c == '[' && open.empty() && !valueNext) {
        // The second '[' of an array of tables' header is part of the header, no array.
        if (at + 1 < text.size() && text[at + 1] == '[') ++at;
        std::size_t next = at + 1;
        while (next < text.size() && isBlank(text[next])) ++next;
        if (next == text.size() || !startsKey(text[next]))
          return onLine(line, "a table header must start with a name or a quoted name");
        open += 'h';
        openedOn.push_back(line);
      } else if (c == '[' || c == '{') {
        open += c == '[' ? 'a' : 't';
        openedOn.push_back(line);
        valueNext = c == '[';
      } else if (c == ']' || c == '}') {
        // toml++ takes a '}' where an array wants its next value for the start of one, against an
        // assumption of its own, and names no line.
        if (!open.empty() && (c == '}') != (open.back() == 't'))
          return "line " + std::to_string(line) + ": '" + c + "' closes the '" + (open.back() == 't' ? '{' : '[') +
                 "' of line " + std::to_string(openedOn.back());
        if (!open.empty()) open.pop_back(), openedOn.pop_back();
      } else if (valueNext && !isBlank(c) && c != '\r') {
        inBareValue = true;
      }
      break;
    case In::comment:
      if (c == '\n') {
        in = In::plain;
        if (open.empty()) valueNext = false;
      }
      break;
    case In::basicString:
    case In::multiLineBasic:
      // After a backslash, and after the blanks and line breaks that follow a backslash at the end of a line,
      // toml++ asks of each character whether it is whitespace, which it cannot answer for some characters
      // beyond ASCII.
      if ((escaping || trimming) && length > 1)
        return onLine(line, "the character U+%04X follows a backslash; this reader cannot read it there",
                      codePoint);
      if (escaping) {
        escaping = false;
        // In a multi-line string a backslash before a blank or a line break trims all of them that follow.
        trimming = in == In::multiLineBasic && (isBlank(c) || c == '\r' || c == '\n');
        if (c != '\n' || trimming) break; // the escaped character
      } else if (trimming) {
        if (isBlank(c) || c == '\r' || c == '\n') break;
        trimming = false;
      }
      if (c == '\\') {
        escaping = true;
      } else if (c == '"' && in == In::multiLineBasic) {
        closesMultiLine('"');
        continue;
      } else if ((c == '"' || c == '\n') && in == In::basicString) {
        // A basic string ends at its quote; at the end of its line it is unfinished, which toml++ refuses.
        in = In::plain;
      }
      break;
    case In::literalString:
      if (c == '\'' || c == '\n') in = In::plain;
      break;
    case In::multiLineLiteral:
      if (c == '\'') {
        closesMultiLine('\'');
        continue;
      }
      break;
    }
    at += length;
  }
  return {};
}

std::string tomlErrorDescription(std::string_view text, int line, int column, std::string_view description) {
  // toml++ names a key it will not define twice by the text it last recorded, which for a quoted key
  // repeats parts of it ('"fafalloff" '). The key stands before the last '=' ahead of the error's column.
  constexpr std::string_view kRedefine = "cannot redefine existing ";
  const std::size_t named = description.find(" '");
  if (description.find(kRedefine) == std::string_view::npos || named == std::string_view::npos || line < 1 ||
      column < 1)
    return std::string(description);
  std::size_t start = 0;
  for (int l = 1; l < line && start != std::string_view::npos; ++l) {
    start = text.find('\n', start);
    if (start != std::string_view::npos) ++start;
  }
  if (start == std::string_view::npos) return std::string(description);
  const std::string_view before = text.substr(start, static_cast<std::size_t>(column - 1));
  // The key runs from the last '{' or ',' outside quotes (or the line's start) to the '='.
  std::size_t keyStart = 0, equals = std::string_view::npos;
  char quote = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const char c = before[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '{' || c == ',') {
      keyStart = i + 1, equals = std::string_view::npos;
    } else if (c == '=') {
      equals = i;
    }
  }
  if (equals == std::string_view::npos) return std::string(description);
  std::string_view key = before.substr(keyStart, equals - keyStart);
  while (!key.empty() && isBlank(key.front())) key.remove_prefix(1);
  while (!key.empty() && isBlank(key.back())) key.remove_suffix(1);
  if (key.empty()) return std::string(description);
  const std::string_view kind = description.substr(0, named);
  return std::string(kind) + " '" + std::string(key) + "'";
}
