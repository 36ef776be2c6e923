#pragma once
// Scene files are TOML read by Debian's toml++ (3.3), which mishandles two kinds of text instead of
// refusing them: a table header that starts with neither a name nor a quote ("[.a]", "[=]") breaks an
// assumption its parser states and does not check, and a character outside the ASCII range where TOML
// allows none (outside strings and comments) can fall through its whitespace table into
// __builtin_unreachable (U+00A1 to U+0499 and U+FC06 to U+FEFE do). A text is checked here first, and
// toml++ is included through checked_toml.h, which checks every assumption of its parser in every build.

#include <string>
#include <string_view>

// What keeps text from being handed to toml++: "line 3: ..." naming the first fault, or empty. Refused:
// text that is not UTF-8; a character outside ASCII anywhere but in a string or a comment (TOML allows
// none there; a byte order mark at the start is allowed), or just after a backslash in a string, and
// after the blanks and line breaks that a backslash ending a line trims; a table header that starts with
// neither a name nor a quote. Of all these TOML allows only the character after a trimmed line break,
// which toml++ cannot read.
std::string tomlTextProblem(std::string_view text);
