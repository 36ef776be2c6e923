// The C++ runtime linked into the Windows module file is the module's own copy, and what it takes from the
// process it must give back when the host unloads the module: the host may load it thousands of times.
// Two things the runtime itself never returns:
// - the emergency buffer for exceptions thrown when memory runs out, allocated at load;
// - the thread-local-storage index of its thread-local variables (the state of exceptions in flight),
//   taken by the first throw. The module throws only when an allocation fails (and catches it before the
//   host sees it), but that must not cost the host an index for good.
// Both are given back by one object on the runtime's exit list, built before every other static object of
// the module so that it goes last. The module's entry point does nothing of its own.

#include <windows.h>

namespace __gnu_cxx {
void __freeres() noexcept; // frees libstdc++'s emergency buffer; not declared in its headers
}

// The runtime registers the destructor of every thread-local index it makes with the MinGW C runtime,
// which calls it at each thread's end and at unload. The link wraps that registration
// (-Wl,--wrap=__mingwthr_key_dtor), so the indices are known here.
extern "C" int __real___mingwthr_key_dtor(DWORD index, void (*destructor)(void *));

namespace {

// The runtime makes one (for its thread-local variables); more would stay with the process as before.
constexpr int kMaxThreadIndices = 4;
DWORD threadIndices[kMaxThreadIndices];
int threadIndexCount = 0;

struct StaticRuntimeRelease {
  // At unload the loader has already run the C runtime's thread-local destructors for this thread (its
  // TLS callback comes before the entry point, which runs this); freeing the index clears it in every
  // thread. Nothing after this uses a thread-local variable: no static destructor of the module throws.
  ~StaticRuntimeRelease() {
    for (int i = threadIndexCount; i-- > 0;) TlsFree(threadIndices[i]);
    threadIndexCount = 0;
    __gnu_cxx::__freeres();
  }
};
__attribute__((init_priority(101))) StaticRuntimeRelease release;

}  // namespace

extern "C" int __wrap___mingwthr_key_dtor(DWORD index, void (*destructor)(void *)) {
  if (destructor != nullptr && threadIndexCount < kMaxThreadIndices) threadIndices[threadIndexCount++] = index;
  return __real___mingwthr_key_dtor(index, destructor);
}
