#include "tests/allocation/module_allocations.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// A second load of a loaded file only counts one more reference on it: the function's address stays
// good after the reference is given back, as long as the host keeps the file loaded.
ModuleAllocations *moduleAllocations(const std::string &path) {
  ModuleAllocationsFunction function = nullptr;
#ifdef _WIN32
  HMODULE library = LoadLibraryA(path.c_str());
  if (!library) return nullptr;
  function = reinterpret_cast<ModuleAllocationsFunction>(
      reinterpret_cast<void *>(GetProcAddress(library, kModuleAllocationsSymbol)));
  FreeLibrary(library);
#else
  void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) return nullptr;
  function = reinterpret_cast<ModuleAllocationsFunction>(dlsym(library, kModuleAllocationsSymbol));
  dlclose(library);
#endif
  return function ? function() : nullptr;
}
