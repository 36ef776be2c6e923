#pragma once
// Whole numbers on the command line are decimal, as in scene files: "0010" is ten (frame numbers are
// often padded), and no prefix picks another base ("0x10", "0b1", "0o7" are no whole numbers). The
// command line's reader would take a leading zero for octal and "0x" for hex.

#include <string>

// Rewrites text, an optional sign and decimal digits, in the plain form ("+0010" becomes "10", "-0" "0")
// and returns true; false, text unchanged, for anything else.
bool plainDecimal(std::string &text);
