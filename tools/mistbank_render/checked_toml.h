#pragma once
// toml++ with every assumption of its parser checked, in every build. The parser states what it assumes
// of the text with TOML_ASSERT_ASSUME, which a build with NDEBUG turns into a promise to the optimiser, so
// a text that broke one would run on into undefined behaviour. Here each is a test that throws
// BrokenTomlAssumption; in the few functions toml++ declares noexcept (its UTF-8 reader's bookkeeping)
// the throw ends the program through std::terminate, an abort rather than undefined behaviour. Every
// file that reads TOML includes toml++ through here: translation units that included it differently
// would hold two definitions of its inline functions.

#include <stdexcept>

// A text broke an assumption of toml++'s parser; what() names it.
class BrokenTomlAssumption : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

[[noreturn]] inline void breakTomlAssumption(const char *assumption) { throw BrokenTomlAssumption(assumption); }

#pragma push_macro("NDEBUG")
#undef NDEBUG
#define TOML_ASSERT(assumption) ((assumption) ? static_cast<void>(0) : breakTomlAssumption(#assumption))
#include <toml++/toml.h>
#pragma pop_macro("NDEBUG")
