// A module file that keeps the host's contract in every call but one: its instance has the fog's four
// parameters, so that a renderer takes it for a fog, and each evaluation hands its sample to the sink
// twice. What a renderer must report as a breach during evaluate, and nothing before it.

#include <cstdint>

#include "records/handler.h"
#include "records/module.h"
#include "records/parameters.h"
#include "records/services.h"
#include "records/volume.h"

#ifdef _WIN32
#define VX_BREACH_EXPORT __declspec(dllexport)
#else
#define VX_BREACH_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Filled in by activateHandler and read later by create, so activation has to come before the
// first instance.
HostGlobalFunc global = nullptr;

// Static storage for the instance: create hands out this object's address, so destroy has only the
// parameter handles to give back.
struct Fog {
  HostVParmFuncs *parameters = nullptr;
  HostParamHandle handles[4] = {};
} fog;

HostInstance create(void *, void *, const char **error) {
  *error = nullptr;
  fog.parameters = static_cast<HostVParmFuncs *>(global("LWVParmFuncs 2", kHostUseNow));
  // Nothing has been created yet, so a null instance leaves nothing to undo.
  if (!fog.parameters) return nullptr;
  const char *const names[] = {"Falloff", "Exponent", "Color", "Ground Level"};
  for (int i = 0; i < 4; ++i) {
    // Index 2 is Color, the one colour parameter; 0, 1 and 3 are plain floats.
    fog.handles[i] = fog.parameters->create(i == 2 ? kHostParamColor : kHostParamFloat, 0);
    fog.parameters->setup(fog.handles[i], names[i], nullptr, nullptr, nullptr, "", nullptr);
  }
  return &fog;
}
// Goes through the service pointer that create stored, so it needs a create that succeeded.
void destroy(HostInstance) {
  for (HostParamHandle &handle : fog.handles) fog.parameters->destroy(handle);
}
const char *copy(HostInstance, HostInstance) { return nullptr; }
const char *load(HostInstance, const HostLoadRecord *) { return nullptr; }
const char *save(HostInstance, const HostSaveRecord *) { return nullptr; }
const char *describe(HostInstance) { return "evaluate breach"; }
// The list ends at a null id, so this one names no items; being static, it outlives the call.
const HostItemId *usedItems(HostInstance) {
  static const HostItemId none[] = {nullptr};
  return none;
}
void itemIdsChanged(HostInstance, const HostItemId *) {}
const char *init(HostInstance, std::int32_t) { return nullptr; }
void cleanup(HostInstance) {}
const char *newTime(HostInstance, std::int32_t, double) { return nullptr; }

double evaluate(HostInstance, HostVolumeAccess *access) {
  // Value-initialised and not changed between the two calls, so a sink gets equal samples and only
  // their number is out of order.
  HostVolumeSample sample{};
  access->sampleSink(access->hostContext, &sample);
  // A sink that counts its calls reaches 2 for one evaluate.
  access->sampleSink(access->hostContext, &sample);
  return 1;
}
std::uint32_t flags(HostInstance) { return 0; }

std::int32_t activateHandler(std::int32_t version, HostGlobalFunc lookup, void *local) {
  // Checked before the record is touched, because its layout can be relied on only for the version
  // this module was built against.
  if (version != kHostInterfaceVersion) return kHostActivateBadVersion;
  global = lookup;
  auto *record = static_cast<HostHandlerRecord *>(local);
  HostInstanceFuncs &instance = *record->instanceFuncs;
  instance.create = create;
  instance.destroy = destroy;
  instance.copy = copy;
  instance.load = load;
  instance.save = save;
  instance.describe = describe;
  // The item table may be absent and is then skipped; instanceFuncs and renderFuncs are written
  // unchecked, so the host must supply both.
  if (record->itemFuncs) {
    record->itemFuncs->usedItems = usedItems;
    record->itemFuncs->itemIdsChanged = itemIdsChanged;
  }
  record->renderFuncs->init = init;
  record->renderFuncs->cleanup = cleanup;
  record->renderFuncs->newTime = newTime;
  record->evaluate = evaluate;
  record->flags = flags;
  return kHostActivateOk;
}

// Refuses every version, so the interface entry is listed among the servers but never activates.
std::int32_t activateInterface(std::int32_t, HostGlobalFunc, void *) { return kHostActivateBadVersion; }

std::int32_t startup() { return kHostModuleStarted; }
void shutdown() {}

// The descriptor carries a bare pointer without a count, so the all-null entry has to stay last.
LWPServerRecord servers[] = {
    {"VolumetricHandler", "EvaluateBreach", activateHandler, nullptr},
    {"VolumetricInterface", "EvaluateBreach", activateInterface, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

} // namespace

// A const object at namespace scope would have internal linkage; this extern declaration gives the
// definition below its external, unmangled, exported symbol.
extern "C" VX_BREACH_EXPORT const HostModuleDescriptor _mod_descrip;
const HostModuleDescriptor _mod_descrip = {kHostModuleMagic, kHostModuleVersion, kHostModuleMachine,
                                           startup,          shutdown,           servers};
