#pragma once
// Whether two evaluations agree to the bit: what no change of thread, state or schedule may alter.

#include <cstring>

#include "host/host_session.h"

inline bool sameBits(const HostSession::Evaluation &a, const HostSession::Evaluation &b) {
  return a.samples == b.samples && std::memcmp(&a.result, &b.result, sizeof a.result) == 0 &&
         std::memcmp(&a.sample, &b.sample, sizeof a.sample) == 0;
}
