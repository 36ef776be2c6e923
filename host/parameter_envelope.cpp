#include "host/parameter_envelope.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "records/parameters.h"

namespace {

bool earlier(double time, const ParameterKey &key) { return time < key.time; }

} // namespace

ParameterValue ParameterEnvelope::valueAt(double time) const noexcept {
  if (keys_.empty()) return held_;
  // `!(time > first)` also sends a time that is not a number to the first key, the one defined answer.
  if (!(time > keys_.front().time)) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  const auto after = std::upper_bound(keys_.begin(), keys_.end(), time, earlier);
  const ParameterKey &from = *(after - 1);
  const ParameterKey &to = *after;
  // At a key the key's own value, exactly: the blend below would turn an infinite neighbour into NaN.
  if (time == from.time) return from.value;
  const double fraction = (time - from.time) / (to.time - from.time);
  ParameterValue value;
  for (std::size_t channel = 0; channel < value.size(); ++channel)
    value[channel] = from.value[channel] + (to.value[channel] - from.value[channel]) * fraction;
  return value;
}

void ParameterEnvelope::setKey(double time, const ParameterValue &value) {
  if (!std::isfinite(time)) throw std::invalid_argument("a parameter key needs a finite time");
  const auto place = std::lower_bound(keys_.begin(), keys_.end(), time,
                                      [](const ParameterKey &key, double t) { return key.time < t; });
  if (place != keys_.end() && place->time == time)
    place->value = value;
  else
    keys_.insert(place, ParameterKey{time, value});
}
