#pragma once
// Holders of the host's animated parameters: an instance's envelope group, one variable parameter, and
// the chunk handler that saves, loads and copies a parameter as one "VPRM" chunk.
//
// The host keeps each parameter's value, envelope and encoding; a holder keeps only the host's handle. A
// holder whose service, function or handle is missing makes no call at all: its reads leave the caller's
// buffer as it was, and the rest does nothing.

#include <cstdint>

#include "framework/chunk.h"
#include "module/binding/plugin.h"
#include "records/parameters.h"

// The host's parameter functions, or null while the service is missing.
inline const HostVParmFuncs *parameterFuncs() noexcept {
  return LWPPlugin::service<HostVParmFuncs>(LWPPlugin::Slot::vparmFuncs);
}

// The id that opens every parameter chunk: "VPRM" as tagFromName packs it.
constexpr std::uint32_t kVParmChunkId = 0x5650524D;

// One instance's envelope group. Built before the instance's parameters and given back after them.
class LWPEnvGroup {
public:
  // Empty: no group, no host call (the prototype's).
  LWPEnvGroup() noexcept = default;
  // Creates a top-level group named name through "Animation Envelopes"; without it the handle stays null.
  explicit LWPEnvGroup(const char *name);
  ~LWPEnvGroup();
  LWPEnvGroup(const LWPEnvGroup &) = delete;
  LWPEnvGroup &operator=(const LWPEnvGroup &) = delete;

  HostEnvGroupHandle handle = nullptr;
};

class LWPVParam;

// Saves, loads and copies the LWPVParam that target points to (it does not own it).
class LWPVParmChunk : public LWPChunk {
public:
  LWPVParmChunk(const char *tag, LWPVParam *parameter) noexcept : LWPChunk(tag, parameter) {}

  // Loads the parameter when the chunk opens with kVParmChunkId; otherwise the parameter keeps its value.
  void load(const HostLoadRecord *record) override;
  // kVParmChunkId, then the host's encoding of the parameter.
  void save(const HostSaveRecord *record) override;
  // Makes this target a copy of source's target, keeping this target's handle.
  void copy(const LWPChunk *source) override;
  LWPChunk *cloneInto(void *place) const noexcept override { return placeChunkCopy(*this, place); }
};

// One variable parameter of the host, owned from construction to destruction.
class LWPVParam {
public:
  // Empty: no parameter, codes zero, no host call (the prototype's).
  LWPVParam() noexcept = default;
  // Creates the parameter through "LWVParmFuncs 2", sets it to defaultValue (one double for
  // kHostParamFloat, three for kHostParamColor), names it and attaches it to group (null: none).
  LWPVParam(std::int32_t dataType, std::int32_t envType, const double *defaultValue, const char *name,
            HostEnvGroupHandle group);
  ~LWPVParam();
  LWPVParam(const LWPVParam &) = delete;
  LWPVParam &operator=(const LWPVParam &) = delete;

  // Fills values (room for one double for kHostParamFloat, three for kHostParamColor) with the value at
  // time. Allocates nothing: it runs for every ray segment, so it is inline in the evaluation.
  void getValue(double time, double *values) const {
    // Nothing to read from: the buffer keeps what the caller put there, the parameter's default.
    if (handle == nullptr) return;
    const HostVParmFuncs *funcs = parameterFuncs();
    if (funcs == nullptr) return; // GCOVR_EXCL_BR_LINE: the instance holds the common set until it is gone
    if (funcs->getValue == nullptr) return;
    funcs->getValue(handle, time, nullptr, values);
  }
  // This parameter's chunk handler, with the empty tag: addChunk gives the registered copy its tag.
  LWPVParmChunk makeChunk() noexcept { return LWPVParmChunk("", this); }

  HostParamHandle handle = nullptr;
  std::int32_t dataType = 0;
  std::int32_t envType = 0;
};
