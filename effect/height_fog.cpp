#include "effect/height_fog.h"

#include "effect/fog_integral.h"
#include "module/binding/plugin.h"

const HeightFog::ParameterRow HeightFog::kParameters[kParameterCount] = {
    {"Falloff", kHostParamFloat, {2.0, 0.0, 0.0}, "ALPH"},
    {"Exponent", kHostParamFloat, {2.0, 0.0, 0.0}, "BETA"},
    {"Color", kHostParamColor, {1.0, 1.0, 1.0}, "COLR"},
    {"Ground Level", kHostParamFloat, {0.0, 0.0, 0.0}, "GRND"},
};

namespace {

// A parameter as its row describes it, named into group.
LWPVParam parameterOf(int row, const LWPEnvGroup &group) {
  const HeightFog::ParameterRow &parameter = HeightFog::kParameters[row];
  return LWPVParam(parameter.dataType, kHostParamEnvelope, parameter.defaultValue.data(), parameter.name,
                   group.handle);
}

} // namespace

// A member whose construction throws unwinds the ones before it in reverse order, each giving back what
// it holds; LWPVParam gives back a parameter that it made before the throw itself.
HeightFog::HeightFog(void *)
    : envelopeGroup(kServerName),
      falloff(parameterOf(kFalloffRow, envelopeGroup)),
      exponent(parameterOf(kExponentRow, envelopeGroup)),
      color(parameterOf(kColorRow, envelopeGroup)),
      groundLevel(parameterOf(kGroundLevelRow, envelopeGroup)) {
  chunkTable.addChunk(kParameters[kFalloffRow].tag, falloff.makeChunk());
  chunkTable.addChunk(kParameters[kExponentRow].tag, exponent.makeChunk());
  chunkTable.addChunk(kParameters[kColorRow].tag, color.makeChunk());
  chunkTable.addChunk(kParameters[kGroundLevelRow].tag, groundLevel.makeChunk());
}

HeightFog::HeightFog(LWPPrototypeTag, HostActivateFunc handlerActivation,
                     HostActivateFunc interfaceActivation) noexcept
    : LWPVolumetric(kServerName, handlerActivation, interfaceActivation) {}

double HeightFog::evaluate(const HostVolumeAccess *access) {
  // Without a time record the values are those of time 0, the start of the scene.
  const auto *timeInfo = LWPPlugin::service<HostTimeInfo>(LWPPlugin::Slot::timeInfo);
  const double time = timeInfo != nullptr ? timeInfo->time : 0.0;
  // Each buffer starts as its parameter's default, which a value that cannot be read leaves in place. A
  // number's buffer has a colour's room, but only its first double is written and read.
  std::array<double, 3> colorValue = kParameters[kColorRow].defaultValue;
  std::array<double, 3> falloffValue, exponentValue, groundLevelValue;
  falloffValue[0] = kParameters[kFalloffRow].defaultValue[0];
  exponentValue[0] = kParameters[kExponentRow].defaultValue[0];
  groundLevelValue[0] = kParameters[kGroundLevelRow].defaultValue[0];
  color.getValue(time, colorValue.data());
  falloff.getValue(time, falloffValue.data());
  exponent.getValue(time, exponentValue.data());
  groundLevel.getValue(time, groundLevelValue.data());
  return integrateFog(colorValue.data(), falloffValue[0], exponentValue[0], groundLevelValue[0], *access);
}
