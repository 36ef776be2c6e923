#pragma once
// The stand-in host's own encoding of one variable parameter, inside the block that the module opened
// for it. Only 32-bit words go through the records, so a double travels as the two words of its bits,
// high word first, and comes back exact to the bit. In order:
//
//   version          kParameterEncodingVersion
//   data type        kHostParamFloat or kHostParamColor
//   envelope code
//   held value       one double per channel of the data type
//   key count        0 to kParameterEncodingMaxKeys
//   keys             per key its time, then one double per channel; times finite and increasing

#include <cstdint>
#include <string>

#include "host/parameter_envelope.h"
#include "records/blocks.h"
#include "records/parameters.h"

constexpr std::int32_t kParameterEncodingVersion = 1;
// More keys than any scene of this host holds: a larger count is a damaged encoding.
constexpr std::int32_t kParameterEncodingMaxKeys = 65536;

// What the encoding carries of a parameter; name and group come from the module, not from the file.
struct EncodedParameter {
  std::int32_t dataType = kHostParamFloat;
  std::int32_t envType = kHostParamEnvelope;
  ParameterEnvelope envelope;
};

// Writes the encoding through save.writeInt32, which must be set. Only the channels of the data type go
// out; dataType must be one this host has.
void writeParameter(const HostSaveRecord &save, const EncodedParameter &parameter);

// Reads one encoding through load.readInt32, which must be set. On success fills parameter and returns
// true; on a malformed encoding (truncated, another version, a data type or key count this host cannot
// have, keys out of order) leaves parameter as it was and says why in problem.
bool readParameter(const HostLoadRecord &load, EncodedParameter &parameter, std::string &problem);
