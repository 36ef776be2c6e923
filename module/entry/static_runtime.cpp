// The C++ runtime linked into the Windows module file is the module's own copy, and what it takes from the
// process it must give back when the host unloads the module: the host may load it thousands of times.
// Three things the runtime itself never returns:
// - the emergency buffer for exceptions thrown when memory runs out, allocated at load;
// - the semaphore of the unwinder's table of exception frames, made at load (and, after a throw, the one
//   of its thread-local variables): a handle each;
// - the thread-local-storage index of its thread-local variables (the state of exceptions in flight),
//   taken by the first throw. The module throws only when an allocation fails (and catches it before the
//   host sees it), but that must not cost the host an index for good.
// They are given back by one object on the runtime's exit list, built before every other static object of
// the module so that it goes last. The module's entry point does nothing of its own.

#include <windows.h>

#include <bits/gthr.h>

namespace __gnu_cxx {
void __freeres() noexcept; // frees libstdc++'s emergency buffer; not declared in its headers
}

namespace {

// Fixed tables: the runtime makes three semaphores and one index at most; more would stay with the process.
// Constant-initialized: the runtime makes its first semaphore before any static object is constructed.
template <class Value, int capacity>
struct HeldSet {
  Value values[capacity] = {};
  int count = 0;
  void add(Value value) {
    if (count < capacity) values[count++] = value;
  }
  // True when value was held; it is not any more.
  bool remove(Value value) {
    for (int i = 0; i < count; ++i) {
      if (values[i] == value) {
        values[i] = values[--count];
        return true;
      }
    }
    return false;
  }
};
// Filled while the runtime makes them, under its own once-guards or the loader's lock.
HeldSet<HANDLE, 8> semaphores;
HeldSet<DWORD, 4> threadIndices;
bool released = false;

// Every semaphore of the runtime comes from here (see imp_CreateSemaphoreW below); the module's own code
// makes none, as it takes no locks. CreateSemaphoreExW with these flags makes the same semaphore as
// CreateSemaphoreW.
HANDLE WINAPI createHeldSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum, LPCWSTR name) {
  HANDLE semaphore = CreateSemaphoreExW(attributes, initial, maximum, name, 0, SEMAPHORE_ALL_ACCESS);
  if (semaphore != nullptr) semaphores.add(semaphore);
  return semaphore;
}

struct StaticRuntimeRelease {
  // At unload the loader has already run the C runtime's thread-local destructors for this thread (its
  // TLS callback comes before the entry point, which runs this); freeing the index clears it in every
  // thread. Nothing after this locks the runtime's mutexes or uses a thread-local variable: no static
  // destructor of the module throws.
  ~StaticRuntimeRelease() {
    for (int i = 0; i < semaphores.count; ++i) CloseHandle(semaphores.values[i]);
    semaphores.count = 0;
    for (int i = 0; i < threadIndices.count; ++i) TlsFree(threadIndices.values[i]);
    threadIndices.count = 0;
    __gnu_cxx::__freeres();
    released = true;
  }
};
__attribute__((init_priority(101))) StaticRuntimeRelease release;

}  // namespace

extern "C" {

// The runtime calls CreateSemaphoreW through this pointer, its import: defined here, the import library's
// is not linked, and the module's semaphores are known.
HANDLE(WINAPI *imp_CreateSemaphoreW)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR) __asm__("__imp__CreateSemaphoreW@16") =
    createHeldSemaphore;

// The link wraps the runtime's mutex destruction (-Wl,--wrap=__gthr_win32_mutex_destroy): a semaphore it
// closes is not closed again at unload, and one closed at unload already is not closed twice.
void __real___gthr_win32_mutex_destroy(__gthread_mutex_t *mutex);
void __wrap___gthr_win32_mutex_destroy(__gthread_mutex_t *mutex) {
  if (!semaphores.remove(mutex->sema) && released) mutex->sema = nullptr;
  __real___gthr_win32_mutex_destroy(mutex);
}

// The runtime registers the destructor of every thread-local index it makes with the MinGW C runtime,
// which calls it at each thread's end and at unload. The link wraps that registration
// (-Wl,--wrap=__mingwthr_key_dtor), so the indices are known here.
int __real___mingwthr_key_dtor(DWORD index, void (*destructor)(void *));
int __wrap___mingwthr_key_dtor(DWORD index, void (*destructor)(void *)) {
  if (destructor != nullptr) threadIndices.add(index);
  return __real___mingwthr_key_dtor(index, destructor);
}

}  // extern "C"
