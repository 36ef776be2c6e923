#pragma once
// A chunk handler of a derived class, for tests: it saves and loads one integer and logs every operation
// that reaches it, so a test sees which class's operation ran, for which handler, in which order.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/chunk.h"

// The target of a recording handler.
struct RecordedSlot {
  const char *name;              // names the slot in the log
  std::int32_t value;            // what the handler saves, loads and copies
  std::vector<std::string> *log; // shared by the slots of one test
};

class RecordingChunk : public LWPChunk {
public:
  RecordingChunk(const char *tag, RecordedSlot *slot) noexcept : LWPChunk(tag, slot) {}

  // Reads one integer; a read that delivers none leaves the value.
  void load(const HostLoadRecord *record) override {
    std::int32_t read = 0;
    if (record->readInt32(record->hostData, &read, 1) == 1) slot().value = read;
    note("load");
  }
  void save(const HostSaveRecord *record) override {
    record->writeInt32(record->hostData, &slot().value, 1);
    note("save");
  }
  void copy(const LWPChunk *source) override {
    const RecordedSlot &from = *static_cast<const RecordedSlot *>(source->target);
    slot().value = from.value;
    note(std::string("copy from ") + from.name + " by");
  }
  LWPChunk *cloneInto(void *place) const noexcept override { return placeChunkCopy(*this, place); }

private:
  RecordedSlot &slot() const { return *static_cast<RecordedSlot *>(target); }
  // "load ALPH alpha": the operation, the handler's tag, the slot's name.
  void note(const std::string &operation) const {
    slot().log->push_back(operation + " " + ident.tag + " " + slot().name);
  }
};
