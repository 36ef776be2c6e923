#include "framework/instance.h"

#include "module/binding/server_registry.h"

#include <cstring>

namespace {

// The default list of used items: only the null id that ends it.
void *const kNoItems[1] = {nullptr};

} // namespace

// description holds the empty text until the first describe, so a stray read finds a terminated text.
LWPInstance::LWPInstance() noexcept : description{} {}

const char *LWPInstance::load(const HostLoadRecord *record) { return chunkTable.loadChunks(record); }

const char *LWPInstance::save(const HostSaveRecord *record) { return chunkTable.saveChunks(record); }

const char *LWPInstance::copy(const LWPInstance *source) {
  if (source == nullptr) return kChunkCopyFailure;
  return chunkTable.copyChunks(source->chunkTable);
}

const char *LWPInstance::describe() {
  const char *name = serverName();
  if (name == nullptr) name = "";
  // A name longer than the buffer keeps its first kDescriptionLength characters.
  std::size_t length = 0;
  while (length < kDescriptionLength && name[length] != '\0') ++length;
  std::memcpy(description, name, length);
  description[length] = '\0';
  return description;
}

const char *LWPInstance::init(std::int32_t) { return nullptr; }

void LWPInstance::cleanup() {}

const char *LWPInstance::timeChanged(std::int32_t, double) { return nullptr; }

void *const *LWPInstance::usedItems() { return kNoItems; }

void LWPInstance::itemIdsChanged(void *const *) {}

std::uint32_t LWPVolumetric::flags() { return 0; }

double LWPVolumetric::evaluate(const HostVolumeAccess *) { return 1.0; }

double LWPVolumetric::evaluateAlternate(const HostVolumeAccess *access) { return evaluate(access); }

LWPVolumetric::LWPVolumetric(const char *serverName, HostActivateFunc handlerActivation,
                             HostActivateFunc interfaceActivation) noexcept {
  if (registerServer(kVolumetricHandlerClass, serverName, handlerActivation) == 1 && interfaceActivation)
    registerServer(kVolumetricInterfaceClass, serverName, interfaceActivation);
}
