#include "framework/chunk.h"

#include <algorithm>
#include <limits>

namespace {

void *runtimeStorage(std::size_t bytes) noexcept { return ::operator new(bytes, std::nothrow); }

LWPStorageSource storageSource = runtimeStorage;

void *obtainStorage(std::size_t bytes) noexcept { return storageSource(bytes); }
void releaseStorage(void *storage) noexcept { ::operator delete(storage); }

constexpr char kPlugTag[] = "PLUG";

} // namespace

std::uint32_t tagFromName(const char *name) noexcept {
  std::uint32_t id = 0;
  if (name == nullptr) return id;
  for (int i = 0; i < 4 && name[i] != '\0'; ++i)
    id = (id << 8) | static_cast<unsigned char>(name[i]);
  return id;
}

LWPStorageSource setChunkStorageSource(LWPStorageSource source) noexcept {
  const LWPStorageSource previous = storageSource;
  storageSource = source != nullptr ? source : runtimeStorage;
  return previous;
}

// ---- LWPChunk ----

LWPChunk::LWPChunk(const char *tag, void *target) noexcept
    : ident{tagFromName(tag), tag != nullptr ? tag : ""}, target(target) {}

void LWPChunk::load(const HostLoadRecord *) {}
void LWPChunk::save(const HostSaveRecord *) {}
void LWPChunk::copy(const LWPChunk *) {}
LWPChunk *LWPChunk::cloneInto(void *place) const noexcept { return ::new (place) LWPChunk(*this); }

// ---- LWPRing ----

LWPRing::~LWPRing() {
  for (std::int32_t i = 0; i < count; ++i) at(i).~LWPChunk();
  releaseStorage(items);
}

std::int32_t LWPRing::placeOf(std::int32_t index) const noexcept {
  const std::int32_t place = head + index; // both below capacity ≤ 2^30: no overflow
  return place >= capacity ? place - capacity : place; // GCOVR_EXCL_BR_LINE: head stays 0, the table only appends
}

LWPChunk &LWPRing::at(std::int32_t index) noexcept {
  return *std::launder(reinterpret_cast<LWPChunk *>(items[placeOf(index)].bytes));
}

const LWPChunk &LWPRing::at(std::int32_t index) const noexcept {
  return *std::launder(reinterpret_cast<const LWPChunk *>(items[placeOf(index)].bytes));
}

std::int32_t LWPRing::indexOf(const LWPChunk &handler) const noexcept {
  for (std::int32_t i = 0; i < count; ++i)
    if (&at(i) == &handler) return i;
  return -1;
}

bool LWPRing::grow() noexcept {
  // Capacities run 0, 4, 8, 16, ...; 2^30 is the last that a signed 32-bit count can double to.
  if (capacity > std::numeric_limits<std::int32_t>::max() / 2) return false; // GCOVR_EXCL_BR_LINE: 2^30 handlers
  const std::int32_t grown = capacity == 0 ? 4 : capacity * 2;
  // GCOVR_EXCL_BR_START: past 2^28 handlers on 32-bit targets, never on 64-bit ones
  if (static_cast<std::size_t>(grown) > std::numeric_limits<std::size_t>::max() / sizeof(Place)) return false;
  // GCOVR_EXCL_BR_STOP
  unsigned char *storage = static_cast<unsigned char *>(obtainStorage(grown * sizeof(Place)));
  if (storage == nullptr) return false;

  for (std::int32_t place = 0; place < grown; ++place) ::new (storage + place * sizeof(Place)) Place;
  Place *fresh = std::launder(reinterpret_cast<Place *>(storage));
  for (std::int32_t i = 0; i < count; ++i) at(i).cloneInto(fresh[i].bytes);
  for (std::int32_t i = 0; i < count; ++i) at(i).~LWPChunk();
  releaseStorage(items);
  items = fresh;
  head = 0;
  capacity = grown;
  return true;
}

bool LWPRing::push(const LWPChunk &handler) noexcept {
  const LWPChunk *source = &handler;
  if (count == capacity) {
    // The handler may be one of ours, whose storage growing releases: take it from its new place.
    const std::int32_t own = indexOf(handler);
    if (!grow()) return false;
    if (own >= 0) source = &at(own);
  }
  unsigned char *place = items[placeOf(count)].bytes;
  LWPChunk *stored = source->cloneInto(place);
  // at() finds every handler at the start of its place; a class laid out otherwise is refused.
  if (static_cast<void *>(stored) != place) { // GCOVR_EXCL_BR_LINE: no chunk class has a virtual base
    stored->~LWPChunk();
    return false;
  }
  ++count;
  return true;
}

// ---- LWPChunkTable ----

LWPChunkTable::~LWPChunkTable() {
  releaseStorage(idList); // before the handlers' storage, which the member's destructor releases
}

void LWPChunkTable::addHandler(const char *tag, const LWPChunk &handler) noexcept {
  if (!handlers.push(handler)) {
    registrationFailed = true;
    return;
  }
  LWPChunk &stored = handlers.at(handlers.getCount() - 1);
  stored.ident.tag = tag != nullptr ? tag : "";
  stored.ident.id = tagFromName(stored.ident.tag);
  // A registration after the first load would be missing from the list: the next load builds it again.
  releaseStorage(idList);
  idList = nullptr;
  idCount = 0;
}

LWPChunk *LWPChunkTable::findChunk(std::uint32_t id) noexcept {
  for (std::int32_t i = 0; i < handlers.getCount(); ++i)
    if (handlers.at(i).ident.id == id) return &handlers.at(i);
  return nullptr;
}

const LWPChunk *LWPChunkTable::findChunk(std::uint32_t id) const noexcept {
  return const_cast<LWPChunkTable *>(this)->findChunk(id);
}

const char *LWPChunkTable::registrationError() const noexcept {
  return registrationFailed ? kChunkStorageFailure : nullptr;
}

bool LWPChunkTable::buildIdList() noexcept {
  if (idCount != 0) return true;
  // A handler of the empty tag has id 0, which ends a list: it is left out, so it cannot hide the rest.
  std::int32_t listed = 0;
  for (std::int32_t i = 0; i < handlers.getCount(); ++i)
    if (handlers.at(i).ident.id != 0) ++listed;
  // The ring's storage for these handlers fitted, so the smaller list fits too.
  void *storage = obtainStorage((static_cast<std::size_t>(listed) + 1) * sizeof(HostBlockIdent));
  if (storage == nullptr) return false;

  HostBlockIdent *list = static_cast<HostBlockIdent *>(storage);
  std::int32_t entry = 0;
  for (std::int32_t i = 0; i < handlers.getCount(); ++i)
    if (handlers.at(i).ident.id != 0) ::new (&list[entry++]) HostBlockIdent(handlers.at(i).ident);
  ::new (&list[entry]) HostBlockIdent{0, nullptr};
  idList = list;
  idCount = listed + 1;
  return true;
}

const char *LWPChunkTable::saveChunks(const HostSaveRecord *record) {
  if (record == nullptr || registrationFailed) return kChunkSaveFailure;
  const HostBlockIdent plug{tagFromName(kPlugTag), kPlugTag};
  const bool inPlug = record->mode == kHostPlugMode;

  if (inPlug) record->beginBlock(record->hostData, &plug, 0);
  for (std::int32_t i = 0; i < handlers.getCount(); ++i) {
    LWPChunk &handler = handlers.at(i);
    record->beginBlock(record->hostData, &handler.ident, 0);
    handler.save(record);
    record->endBlock(record->hostData);
  }
  if (inPlug) record->endBlock(record->hostData);
  return nullptr;
}

const char *LWPChunkTable::loadChunks(const HostLoadRecord *record) {
  // Nothing is read from an incomplete table: every target keeps its value.
  if (record == nullptr || registrationFailed || !buildIdList()) return kChunkLoadFailure;
  const HostBlockIdent plug[2] = {{tagFromName(kPlugTag), kPlugTag}, {0, nullptr}};
  const bool inPlug = record->mode == kHostPlugMode;

  if (inPlug && record->findBlock(record->hostData, plug) == 0) return kChunkLoadFailure;
  for (;;) {
    // 0 means no block was entered, even when a handler of the empty tag has id 0.
    const std::uint32_t id = record->findBlock(record->hostData, idList);
    LWPChunk *handler = id != 0 ? findChunk(id) : nullptr;
    if (handler == nullptr) break;
    handler->load(record);
    record->endBlock(record->hostData);
  }
  if (inPlug) record->endBlock(record->hostData);
  return nullptr;
}

const char *LWPChunkTable::copyChunks(const LWPChunkTable &source) {
  // Two instances of one class register alike; a shorter table comes only from a failed registration.
  const std::int32_t shared = std::min(handlers.getCount(), source.handlers.getCount());
  for (std::int32_t i = 0; i < shared; ++i) handlers.at(i).copy(&source.handlers.at(i));
  const bool complete = handlers.getCount() == source.handlers.getCount() && !registrationFailed &&
                        !source.registrationFailed;
  return complete ? nullptr : kChunkCopyFailure;
}
