#pragma once
// The bridge between the host's records of plain callbacks and the virtual operations of an instance.

#include <cstdint>

#include "records/handler.h"

// Activation of "VolumetricHandler": fills the HostHandlerRecord at local and keeps global as the lookup
// function of the host service table. kHostActivateBadVersion, with nothing written, for a version other
// than kHostInterfaceVersion.
std::int32_t activateHandler(std::int32_t version, HostGlobalFunc global, void *local) noexcept;

// Activation of "VolumetricInterface": stores in the HostInterfaceRecord at local the panel built for the
// instance it names (null when the host has no panel service).
std::int32_t activateInterface(std::int32_t version, HostGlobalFunc global, void *local) noexcept;

// Texts the host gets when an instance cannot be made or an operation fails unexpectedly.
inline constexpr char kCreateFailure[] = "ERROR: Plugin could not create the instance!";
inline constexpr char kOperationFailure[] = "ERROR: Plugin operation failed!";
