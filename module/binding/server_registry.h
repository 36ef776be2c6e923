#pragma once
// The module's server table: what the host finds through the descriptor. Filled by the registering
// constructor of the prototype effect while the module loads; never changed afterwards.

#include <cstdint>

#include "records/handler.h"

// Appends a server: 1 when appended, 0 when the same class-name and server-name addresses are already
// registered (addresses, not texts, are compared) or the table is full. The texts must live as long as the
// module: the table keeps their addresses.
std::int32_t registerServer(const char *className, const char *serverName, HostActivateFunc activate) noexcept;
