// Counts the exceptions thrown inside the test-only module file, so that a test can tell that the
// module's normal path throws none: a throw costs a guest in the host's process more than time (on
// Windows its runtime takes a thread-local index for it). The link wraps the runtime's throw
// (-Wl,--wrap=__cxa_throw); in the Windows DLL that is every throw, the runtime's own included.

#include <cxxabi.h>

#include <typeinfo>

#include "tests/allocation/module_allocations.h"

extern "C" {
ModuleAllocations *vx_module_allocations();

[[noreturn]] void __real___cxa_throw(void *exception, std::type_info *type,
                                     void(_GLIBCXX_CDTOR_CALLABI *destructor)(void *));
[[noreturn]] void __wrap___cxa_throw(void *exception, std::type_info *type,
                                     void(_GLIBCXX_CDTOR_CALLABI *destructor)(void *)) {
  ++vx_module_allocations()->thrown;
  __real___cxa_throw(exception, type, destructor);
}
}
