#pragma once
// The host's service lookup: the one function through which the module reaches every named host service.
// The records of the individual services' functions stand in headers of their own.

#include <cstdint>

#include "records/layout.h"

// Answers a service by name (a zero-terminated text) and use code. Returns the service, usually the address
// of its record of functions, or null when the host does not provide it. A few services answer a value in
// place of an address ("Locale Info", "Product Info", "System ID").
using HostGlobalFunc = void *(*)(const char *serviceName, std::int32_t useCode);
VX_HOST_SIZE(HostGlobalFunc, 4);

// Use codes, the second argument of HostGlobalFunc.
// Look up for use now: the answer may be kept until the next lookup of the same service; never given back.
constexpr std::int32_t kHostUseNow = 0;
// Acquire for keeps: every service acquired so is given back once with kHostUseGiveBack.
constexpr std::int32_t kHostUseAcquire = 1;
// Give back a service acquired with kHostUseAcquire. The answer carries no meaning.
constexpr std::int32_t kHostUseGiveBack = 2;

// Bits of the "System ID" word.
// The host offers no scene or render queries: the handler's services are not asked for.
constexpr std::uint32_t kHostSystemSceneless = 0x10000000;
// The host has no user interface: panels, requesters and pickers are not asked for.
constexpr std::uint32_t kHostSystemHeadless = 0x20000000;
