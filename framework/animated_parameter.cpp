#include "framework/animated_parameter.h"

#include "module/binding/plugin.h"

static_assert(kVParmChunkId == ('V' << 24 | 'P' << 16 | 'R' << 8 | 'M'), "the parameter chunk opens with \"VPRM\"");

namespace {

using Slot = LWPPlugin::Slot;

// The target of a parameter chunk. A handler of another class has a target of another type.
LWPVParam *parameterOf(const LWPChunk *chunk) noexcept {
  const auto *parameterChunk = dynamic_cast<const LWPVParmChunk *>(chunk);
  return parameterChunk != nullptr ? static_cast<LWPVParam *>(parameterChunk->target) : nullptr;
}

// The text that names a parameter into its group. A missing "Channel Info 2", or a null answer, gives the
// empty text, as for a parameter without a group: the host never receives a null text.
const char *channelTextOf(HostEnvGroupHandle group) {
  if (group == nullptr) return "";
  const auto *channels = LWPPlugin::service<HostChannelFuncs>(Slot::channelInfo);
  if (channels == nullptr) return ""; // GCOVR_EXCL_BR_LINE: acquired with "LWVParmFuncs 2", in one set
  if (channels->groupText == nullptr) return "";
  const char *text = channels->groupText(group);
  return text != nullptr ? text : "";
}

} // namespace

// ---- LWPEnvGroup ----

LWPEnvGroup::LWPEnvGroup(const char *name) {
  const auto *envelopes = LWPPlugin::service<HostEnvelopeFuncs>(Slot::animationEnvelopes);
  // A record without the function counts as no service: nothing is called through null.
  if (envelopes != nullptr && envelopes->createGroup != nullptr) handle = envelopes->createGroup(nullptr, name);
}

LWPEnvGroup::~LWPEnvGroup() {
  if (handle == nullptr) return;
  const auto *envelopes = LWPPlugin::service<HostEnvelopeFuncs>(Slot::animationEnvelopes);
  if (envelopes == nullptr) return; // GCOVR_EXCL_BR_LINE: the instance holds the common set until it is gone
  if (envelopes->destroyGroup != nullptr) envelopes->destroyGroup(handle);
}

// ---- LWPVParam ----

LWPVParam::LWPVParam(std::int32_t dataType, std::int32_t envType, const double *defaultValue, const char *name,
                     HostEnvGroupHandle group)
    : dataType(dataType), envType(envType) {
  const HostVParmFuncs *funcs = parameterFuncs();
  if (funcs == nullptr || funcs->create == nullptr) return;
  handle = funcs->create(dataType, envType);
  // A host that made no parameter gets no calls with a null handle; the holder stays empty.
  if (handle == nullptr) return;
  try {
    if (funcs->setValue != nullptr && defaultValue != nullptr) funcs->setValue(handle, defaultValue);
    if (funcs->setup != nullptr) {
      const char *channelText = channelTextOf(group);
      funcs->setup(handle, name != nullptr ? name : "", group, nullptr, nullptr, channelText, nullptr);
    }
  } catch (...) {
    // A holder whose construction throws is never destroyed: the parameter it made goes back here.
    if (funcs->destroy != nullptr) funcs->destroy(handle);
    handle = nullptr;
    throw;
  }
}

LWPVParam::~LWPVParam() {
  if (handle == nullptr) return;
  const HostVParmFuncs *funcs = parameterFuncs();
  if (funcs == nullptr) return; // GCOVR_EXCL_BR_LINE: the instance holds the common set until it is gone
  if (funcs->destroy != nullptr) funcs->destroy(handle);
}

// ---- LWPVParmChunk ----

void LWPVParmChunk::load(const HostLoadRecord *record) {
  const LWPVParam *parameter = static_cast<const LWPVParam *>(target);
  // Anything that is not a "VPRM" chunk leaves the parameter as it was; so does a read that delivers no
  // integer, which finds the id 0.
  if (record == nullptr) return; // GCOVR_EXCL_BR_LINE: the chunk table calls no handler without a record
  if (record->readInt32 == nullptr) return;
  std::int32_t id = 0;
  record->readInt32(record->hostData, &id, 1);
  if (static_cast<std::uint32_t>(id) != kVParmChunkId) return;
  const HostVParmFuncs *funcs = parameterFuncs();
  if (parameter == nullptr || funcs == nullptr) return; // GCOVR_EXCL_BR_LINE: a chunk of makeChunk, of a live instance
  if (parameter->handle == nullptr || funcs->load == nullptr) return;
  funcs->load(parameter->handle, record);
}

void LWPVParmChunk::save(const HostSaveRecord *record) {
  const LWPVParam *parameter = static_cast<const LWPVParam *>(target);
  const HostVParmFuncs *funcs = parameterFuncs();
  // A parameter that cannot be written leaves its block empty rather than a "VPRM" id with nothing after
  // it: on load the empty block reads as another id, and the parameter keeps its value.
  if (record == nullptr) return; // GCOVR_EXCL_BR_LINE: the chunk table calls no handler without a record
  if (record->writeInt32 == nullptr) return;
  if (parameter == nullptr || funcs == nullptr) return; // GCOVR_EXCL_BR_LINE: a chunk of makeChunk, of a live instance
  if (parameter->handle == nullptr || funcs->save == nullptr) return;
  const std::int32_t id = static_cast<std::int32_t>(kVParmChunkId);
  record->writeInt32(record->hostData, &id, 1);
  funcs->save(parameter->handle, record);
}

void LWPVParmChunk::copy(const LWPChunk *source) {
  LWPVParam *to = static_cast<LWPVParam *>(target);
  const LWPVParam *from = parameterOf(source);
  if (to == nullptr) return; // GCOVR_EXCL_BR_LINE: made by makeChunk, whose target is its parameter
  if (from == nullptr || from == to) return;
  // Codes and value change together or not at all: a copy the host cannot make changes nothing.
  const HostVParmFuncs *funcs = parameterFuncs();
  if (funcs == nullptr) return; // GCOVR_EXCL_BR_LINE: the instance holds the common set until it is gone
  if (to->handle == nullptr || from->handle == nullptr || funcs->copy == nullptr) return;
  to->dataType = from->dataType;
  to->envType = from->envType;
  funcs->copy(to->handle, from->handle);
}
