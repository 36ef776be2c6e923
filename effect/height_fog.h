#pragma once
// HeightFog: the module's one effect. It owns an envelope group and the fog's four animated parameters,
// saves them as four chunks, and evaluates a ray segment with the parameters' values at the current time.

#include <array>
#include <cstdint>

#include "framework/animated_parameter.h"
#include "framework/instance.h"
#include "records/handler.h"
#include "records/volume.h"

// The server name of both servers, the name of each instance's envelope group, and every instance's name:
// one text at one address.
inline constexpr char kServerName[] = "VX_Mistbank";

class HeightFog : public LWPVolumetric {
public:
  // One of the four parameters, as the host is asked to create it and as its chunk is tagged.
  struct ParameterRow {
    const char *name;
    std::int32_t dataType;
    std::array<double, 3> defaultValue; // a number uses the first element
    const char *tag;
  };
  // Rows of falloff, exponent, color and groundLevel, in the order of creation and of the chunks.
  enum : int { kFalloffRow, kExponentRow, kColorRow, kGroundLevelRow, kParameterCount };
  static const ParameterRow kParameters[kParameterCount];

  // An instance for the host: builds its group, then its four parameters, then registers their chunks.
  // The host's creation context is not used. A host function that throws leaves nothing created behind.
  // An instance whose chunks could not all be registered says so by constructionError().
  explicit HeightFog(void *context);
  // The module's static prototype: registers the kVolumetricHandlerClass server with handlerActivation,
  // and the interface server (interfaceActivation, or none). Its holders stay empty and no chunk is
  // registered: no host call. The module's entry hands over both activations: the effect never names them.
  HeightFog(LWPPrototypeTag, HostActivateFunc handlerActivation, HostActivateFunc interfaceActivation) noexcept;
  // Gives back the parameters in reverse order of creation, then the group.
  ~HeightFog() override = default;

  // The flag word's bits: the ray kinds that the host hands the fog besides camera rays. The fog is a
  // medium, so it dims shadows and what reflections and refractions see through it as it dims the view.
  static constexpr std::uint32_t kOnShadowRays = 1u << 0;
  static constexpr std::uint32_t kOnReflectionRays = 1u << 1;
  static constexpr std::uint32_t kOnRefractionRays = 1u << 2;
  static constexpr std::uint32_t kFlags = kOnShadowRays | kOnReflectionRays | kOnRefractionRays;
  static_assert(kFlags == 7, "the flag word of every instance is 7");

  const char *serverName() const override { return kServerName; }
  std::uint32_t flags() override { return kFlags; }
  // Reads color, falloff, exponent and groundLevel at the current time and integrates the segment.
  double evaluate(const HostVolumeAccess *access) override;

  // In this order: the group is built before the parameters and given back after them.
  LWPEnvGroup envelopeGroup;
  LWPVParam falloff;
  LWPVParam exponent;
  LWPVParam color;
  LWPVParam groundLevel;
};
