// The module file: the descriptor the host reads first, and the prototype effect whose construction, while
// the operating system loads the file, fills the server table that the descriptor points to.

#include "effect/height_fog.h"
#include "module/entry/adaptor.h"
#include "module/binding/plugin.h"
#include "records/module.h"

#ifdef _WIN32
#define VX_EXPORT __declspec(dllexport)
#else
#define VX_EXPORT __attribute__((visibility("default")))
#endif

namespace {
std::int32_t startModule() { return kHostModuleStarted; }
void stopModule() {}

// Registers both servers; holds no host handle, so building and destroying it calls no host service.
HeightFog prototype(LWPPrototypeTag{}, activateHandler, activateInterface);
}  // namespace

extern "C" {
VX_EXPORT extern HostModuleDescriptor _mod_descrip;
HostModuleDescriptor _mod_descrip = {
    kHostModuleMagic, kHostModuleVersion, kHostModuleMachine, startModule, stopModule, LWPPlugin::serverTable(),
};
}
