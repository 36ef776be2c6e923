#include "module/entry/adaptor.h"

#include <new>
#include <type_traits>

#include "effect/height_fog.h"
#include "effect/panel.h"
#include "module/binding/plugin.h"

namespace {

// The host holds an instance as the address that create returned.
LWPVolumetric *instanceOf(HostInstance instance) { return static_cast<LWPVolumetric *>(instance); }
HostInstance handleOf(LWPVolumetric *instance) { return instance; }

// What the host gets from an operation that ended by an exception.
template <class Result>
Result failureResult() {
  if constexpr (std::is_pointer_v<Result>) {
    if constexpr (std::is_same_v<Result, const char *>) return kOperationFailure;
    else {
      static const std::remove_pointer_t<Result> emptyList[1] = {};  // an empty item list
      return emptyList;
    }
  } else {
    return Result();
  }
}

// Where a call from the host becomes a virtual call, and where its exceptions stop. The create callback,
// which builds an instance rather than calling one, stops its own.
template <class Result, class Body>
Result guarded(Body &&body) noexcept {
  try {
    return body();
  } catch (...) {
    return failureResult<Result>();
  }
}

// A forward differs from its siblings only in the operation it names.
template <auto operation, class... Args>
auto forward(HostInstance instance, Args... args) noexcept {
  using Result = decltype((instanceOf(instance)->*operation)(args...));
  return guarded<Result>([&] { return (instanceOf(instance)->*operation)(args...); });
}

const char *copyInstance(HostInstance to, HostInstance from) noexcept {
  return guarded<const char *>([&] { return instanceOf(to)->copy(instanceOf(from)); });
}

// The host asks for evaluate with the kHostRayEvaluate bit of rayFlags, for evaluateAlternate without it.
double evaluateSegment(HostInstance instance, HostVolumeAccess *access) noexcept {
  return guarded<double>([&] {
    LWPVolumetric *volumetric = instanceOf(instance);
    return (access->rayFlags & kHostRayEvaluate) ? volumetric->evaluate(access)
                                                 : volumetric->evaluateAlternate(access);
  });
}

// The per-frame services are looked up again before every new time.
const char *newTime(HostInstance instance, std::int32_t frame, double time) noexcept {
  if (const char *refused = LWPPlugin::getFrameCallbacks()) return refused;
  return forward<&LWPInstance::timeChanged>(instance, frame, time);
}

// A create that returns null holds nothing: the services it acquired are released before it returns, and
// destroy of a null instance gives nothing back, so the counts balance whether or not the host destroys it.
HostInstance createInstance(void *, void *context, const char **error) noexcept {
  const char *refused = LWPPlugin::getHandlerCallbacks();
  if (error) *error = refused;
  if (refused) return nullptr;
  HeightFog *fog = nullptr;
  try {
    fog = new HeightFog(context); // GCOVR_EXCL_BR_LINE: the unwinder's own test; both throws have tests
  } catch (...) {
    fog = nullptr;
  }
  const char *incomplete = fog ? fog->constructionError() : kCreateFailure;
  if (incomplete) {
    delete fog;
    LWPPlugin::releaseHandlerCallbacks();
    if (error) *error = incomplete;
    return nullptr;
  }
  return handleOf(fog);
}

void destroyInstance(HostInstance instance) noexcept {
  if (!instance) return;
  guarded<int>([&] {
    delete instanceOf(instance); // GCOVR_EXCL_BR_LINE: the delete-expression's own test of null
    return 0;
  });
  LWPPlugin::releaseHandlerCallbacks();
}

}  // namespace

std::int32_t activateHandler(std::int32_t version, HostGlobalFunc global, void *local) noexcept {
  if (version != kHostInterfaceVersion) return kHostActivateBadVersion;
  auto *record = static_cast<HostHandlerRecord *>(local);

  HostInstanceFuncs &instance = *record->instanceFuncs;
  instance.create = createInstance;
  instance.destroy = destroyInstance;
  instance.copy = copyInstance;
  instance.load = forward<&LWPInstance::load, const HostLoadRecord *>;
  instance.save = forward<&LWPInstance::save, const HostSaveRecord *>;
  instance.describe = forward<&LWPInstance::describe>;

  if (HostItemFuncs *items = record->itemFuncs) {
    items->usedItems = forward<&LWPInstance::usedItems>;
    items->itemIdsChanged = forward<&LWPInstance::itemIdsChanged, const HostItemId *>;
  }

  HostRenderFuncs &render = *record->renderFuncs;
  render.init = forward<&LWPInstance::init, std::int32_t>;
  render.cleanup = forward<&LWPInstance::cleanup>;
  render.newTime = newTime;

  record->evaluate = evaluateSegment;
  record->flags = forward<&LWPVolumetric::flags>;

  LWPPlugin::keepGlobalFunc(global);
  return kHostActivateOk;
}

std::int32_t activateInterface(std::int32_t version, HostGlobalFunc, void *local) noexcept {
  if (version != kHostInterfaceVersion) return kHostActivateBadVersion;
  auto *record = static_cast<HostInterfaceRecord *>(local);
  record->panel = buildPanel(record->instance);
  record->options = nullptr;
  record->command = nullptr;
  return kHostActivateOk;
}
