// A module file that a host must turn away, built once per fault: without a descriptor
// (VX_FOREIGN_NO_DESCRIPTOR), or with a descriptor whose magic number or version is another
// (VX_FOREIGN_MAGIC, VX_FOREIGN_VERSION); or, on Windows, one whose code reads the head of the chain of
// exception handlers, as code that registers a handler does (VX_FOREIGN_SEH_FRAME): it declares that it
// has none all the same, as every DLL of this build does. Everything else is as a host expects.

#include <cstdint>

#include "records/module.h"

#ifndef VX_FOREIGN_MAGIC
#define VX_FOREIGN_MAGIC kHostModuleMagic
#endif
#ifndef VX_FOREIGN_VERSION
#define VX_FOREIGN_VERSION kHostModuleVersion
#endif

#ifdef _WIN32
#define VX_FOREIGN_EXPORT __declspec(dllexport)
#else
#define VX_FOREIGN_EXPORT __attribute__((visibility("default")))
#endif

namespace {

std::int32_t startup() {
#ifdef VX_FOREIGN_SEH_FRAME
  void *head = nullptr;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
  (void)head;
#endif
  return kHostModuleStarted;
}
void shutdown() {}
LWPServerRecord servers[1] = {};

} // namespace

#ifdef VX_FOREIGN_NO_DESCRIPTOR
// Some other module's export, so that the file loads but has nothing for the host.
extern "C" VX_FOREIGN_EXPORT const HostModuleDescriptor module_descriptor;
const HostModuleDescriptor module_descriptor = {kHostModuleMagic, kHostModuleVersion, kHostModuleMachine,
                                                startup,          shutdown,           servers};
#else
extern "C" VX_FOREIGN_EXPORT const HostModuleDescriptor _mod_descrip;
const HostModuleDescriptor _mod_descrip = {VX_FOREIGN_MAGIC, VX_FOREIGN_VERSION, kHostModuleMachine,
                                           startup,          shutdown,           servers};
#endif
