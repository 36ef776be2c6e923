// A module file that breaks the host's contract in the ways the stand-in host's session checks: its
// handler activation writes into the records when it refuses a version, touches the host's own field and
// leaves flags unset; create writes no error text; evaluate writes into the access record and hands its
// sample over with another context; init flips flush-to-zero and denormals-are-zero in MXCSR and leaves
// them so; cleanup leaves the x87 invalid-operation flag raised; the interface activation leaves the panel
// and the further fields.

#include <cstdint>

#include "records/floating_point_state.h"
#include "records/handler.h"
#include "records/module.h"

#ifdef _WIN32
#define VX_MISBEHAVING_EXPORT __declspec(dllexport)
#else
#define VX_MISBEHAVING_EXPORT __attribute__((visibility("default")))
#endif

namespace {

int object;

HostInstance create(void *, void *, const char **) { return &object; }
void destroy(HostInstance) {}
const char *copy(HostInstance, HostInstance) { return nullptr; }
const char *load(HostInstance, const HostLoadRecord *) { return nullptr; }
const char *save(HostInstance, const HostSaveRecord *) { return nullptr; }
const char *describe(HostInstance) { return "misbehaving"; }
const HostItemId *usedItems(HostInstance) {
  static const HostItemId none[] = {nullptr};
  return none;
}
void itemIdsChanged(HostInstance, const HostItemId *) {}
const char *init(HostInstance, std::int32_t) {
#if defined(__i386__) || defined(__x86_64__)
  std::uint32_t mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr ^= kMxcsrFlushToZero | kMxcsrDenormalsAreZero;
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
  return nullptr;
}
void cleanup(HostInstance) {
#if defined(__i386__) || defined(__x86_64__)
  // The flag alone, without an operation that would trap here: where the host unmasks invalid operations,
  // its own next x87 instruction traps.
  std::uint16_t environment[14]; // the 28-byte x87 environment; the status word is its third word
  __asm__ volatile("fnstenv %0" : "=m"(environment));
  environment[2] |= 0x0001; // the invalid-operation flag
  __asm__ volatile("fldenv %0" : : "m"(environment));
#endif
}
const char *newTime(HostInstance, std::int32_t, double) { return nullptr; }

double evaluate(HostInstance, HostVolumeAccess *access) {
  access->originHeight = 0;
  HostVolumeSample sample{};
  access->sampleSink(&sample, &sample);
  return 0;
}

std::int32_t activateHandler(std::int32_t version, HostGlobalFunc, void *local) {
  auto *record = static_cast<HostHandlerRecord *>(local);
  record->evaluate = evaluate;
  if (version != kHostInterfaceVersion) return kHostActivateBadVersion;
  HostInstanceFuncs &instance = *record->instanceFuncs;
  instance.hostData = nullptr;
  instance.create = create;
  instance.destroy = destroy;
  instance.copy = copy;
  instance.load = load;
  instance.save = save;
  instance.describe = describe;
  if (record->itemFuncs) {
    record->itemFuncs->usedItems = usedItems;
    record->itemFuncs->itemIdsChanged = itemIdsChanged;
  }
  record->renderFuncs->init = init;
  record->renderFuncs->cleanup = cleanup;
  record->renderFuncs->newTime = newTime;
  return kHostActivateOk;
}

std::int32_t activateInterface(std::int32_t, HostGlobalFunc, void *) { return kHostActivateOk; }

std::int32_t startup() { return kHostModuleStarted; }
void shutdown() {}

LWPServerRecord servers[] = {
    {"VolumetricHandler", "Misbehaving", activateHandler, nullptr},
    {"VolumetricInterface", "Misbehaving", activateInterface, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

} // namespace

extern "C" VX_MISBEHAVING_EXPORT const HostModuleDescriptor _mod_descrip;
const HostModuleDescriptor _mod_descrip = {kHostModuleMagic, kHostModuleVersion, kHostModuleMachine,
                                           startup,          shutdown,           servers};
