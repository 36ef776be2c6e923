#include "host/parameter_encoding.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A double's bits as two words, high word first; memcpy keeps every bit, NaN payloads included.
void appendDouble(std::vector<std::int32_t> &words, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint32_t halves[2] = {static_cast<std::uint32_t>(bits >> 32), static_cast<std::uint32_t>(bits)};
  for (std::uint32_t half : halves) {
    std::int32_t word;
    std::memcpy(&word, &half, sizeof word);
    words.push_back(word);
  }
}

// Into place rather than returned: a 32-bit ABI returns a double on the x87 stack, which quiets a
// signalling NaN.
void doubleFrom(const std::int32_t *words, double &value) {
  std::uint32_t halves[2];
  std::memcpy(halves, words, sizeof halves);
  const std::uint64_t bits = (static_cast<std::uint64_t>(halves[0]) << 32) | halves[1];
  std::memcpy(&value, &bits, sizeof value);
}

// The words of one load record, read in the pieces of the encoding; a piece that is not delivered in full
// ends the reading.
class WordReader {
public:
  explicit WordReader(const HostLoadRecord &load) : load_(load) {}

  bool read(std::int32_t *words, std::int32_t count) { return load_.readInt32(load_.hostData, words, count) == count; }
  // The held value or a key's value: channels doubles, the rest of value stays 0.
  bool readValue(int channels, ParameterValue &value) {
    std::int32_t words[6];
    if (!read(words, 2 * channels)) return false;
    value = {};
    for (int channel = 0; channel < channels; ++channel) doubleFrom(words + 2 * channel, value[channel]);
    return true;
  }

private:
  const HostLoadRecord &load_;
};

} // namespace

void writeParameter(const HostSaveRecord &save, const EncodedParameter &parameter) {
  const int channels = parameterChannels(parameter.dataType);
  const auto &keys = parameter.envelope.keys();
  std::vector<std::int32_t> words = {kParameterEncodingVersion, parameter.dataType, parameter.envType};
  for (int channel = 0; channel < channels; ++channel) appendDouble(words, parameter.envelope.held()[channel]);
  words.push_back(static_cast<std::int32_t>(keys.size()));
  for (const ParameterKey &key : keys) {
    appendDouble(words, key.time);
    for (int channel = 0; channel < channels; ++channel) appendDouble(words, key.value[channel]);
  }
  save.writeInt32(save.hostData, words.data(), static_cast<std::int32_t>(words.size()));
}

bool readParameter(const HostLoadRecord &load, EncodedParameter &parameter, std::string &problem) {
  WordReader reader(load);
  std::int32_t header[3];
  if (!reader.read(header, 3)) {
    problem = "the encoding ends inside its version, data type and envelope code";
    return false;
  }
  if (header[0] != kParameterEncodingVersion) {
    problem =
        "the encoding has version " + std::to_string(header[0]) + ", not " + std::to_string(kParameterEncodingVersion);
    return false;
  }
  EncodedParameter read;
  read.dataType = header[1];
  read.envType = header[2];
  const int channels = parameterChannels(read.dataType);
  if (channels == 0) {
    problem = "the encoding has the data type " + std::to_string(read.dataType) + ", neither " +
              std::to_string(kHostParamFloat) + " nor " + std::to_string(kHostParamColor);
    return false;
  }
  ParameterValue held;
  if (!reader.readValue(channels, held)) {
    problem = "the encoding ends inside the held value";
    return false;
  }
  read.envelope.hold(held);
  std::int32_t keyCount;
  if (!reader.read(&keyCount, 1)) {
    problem = "the encoding ends before the key count";
    return false;
  }
  if (keyCount < 0 || keyCount > kParameterEncodingMaxKeys) {
    problem = "the encoding has the key count " + std::to_string(keyCount) + ", outside 0 to " +
              std::to_string(kParameterEncodingMaxKeys);
    return false;
  }
  for (std::int32_t index = 0; index < keyCount; ++index) {
    const std::string which = "key " + std::to_string(index + 1) + " of " + std::to_string(keyCount);
    std::int32_t timeWords[2];
    ParameterValue value;
    if (!reader.read(timeWords, 2) || !reader.readValue(channels, value)) {
      problem = "the encoding ends inside " + which;
      return false;
    }
    double time;
    doubleFrom(timeWords, time);
    if (!std::isfinite(time)) {
      problem = "the encoding has " + which + " at a time that is not finite";
      return false;
    }
    // Keys were written in increasing time; anything else would silently merge or reorder them.
    if (index > 0 && !(time > read.envelope.keys().back().time)) {
      problem = "the encoding has " + which + " at a time not after the key before";
      return false;
    }
    read.envelope.setKey(time, value);
  }
  parameter = std::move(read);
  return true;
}
