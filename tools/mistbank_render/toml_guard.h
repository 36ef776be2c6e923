#pragma once
// Scene files are TOML read by Debian's toml++ (3.3), which mishandles some kinds of text instead of
// refusing them: a table header that starts with neither a name nor a quote ("[.a]", "[=]") and a '}'
// where an array wants its next value ("[1, }") break assumptions its parser states and does not check,
// and a character outside the ASCII range where TOML allows none (outside strings and comments), or
// after the blanks and line breaks that a backslash ending a line trims in a multi-line string, can fall
// through its whitespace table into __builtin_unreachable: tried one by one, every code point of
// U+00A1 to U+0499, U+2C5E to U+2FFF, U+3001 to U+3057 and U+FB26 to U+FEFE does, in each of these
// places. A text is checked here first, and toml++ is included through checked_toml.h, which checks
// every assumption of its parser in every build.
//
// The check refuses every character beyond ASCII in those places, not only those ranges: they are what
// this one version does, its table is generated and changes from version to version, and a character
// that falls through is undefined behaviour, which nothing after it can catch. TOML allows no such
// character there but after a trimmed line break, where a user can write it as an escape (\u00E9)
// instead. Just after a backslash, where TOML allows no character beyond ASCII either, toml++ refuses
// them itself; the check refuses them too.

#include <string>
#include <string_view>

// What keeps text from being handed to toml++: "line 3: ..." naming the first fault, or empty. Refused:
// text that is not UTF-8; a character outside ASCII anywhere but in a string or a comment (TOML allows
// none there; a byte order mark at the start is allowed), or just after a backslash in a string, and
// after the blanks and line breaks that a backslash ending a line trims; a table header that starts with
// neither a name nor a quote; a bracket closed by the other kind ("[1, }"). Of all these TOML allows
// only the character after a trimmed line break, which toml++ cannot read.
std::string tomlTextProblem(std::string_view text);

// toml++'s description of an error at line and column (both from 1) of text, with a key it will not
// define twice named as the text writes it: toml++ garbles quoted ones ('"fafalloff" ').
std::string tomlErrorDescription(std::string_view text, int line, int column, std::string_view description);
