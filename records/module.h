#pragma once
// What the host reads first from a module file: the exported descriptor `_mod_descrip` and the server
// table it points to.

#include <cstdint>

#include "records/handler.h"
#include "records/layout.h"

constexpr std::uint32_t kHostModuleMagic = 0x04121994;
constexpr std::int32_t kHostModuleVersion = 3;
constexpr std::uint32_t kHostModuleMachine = 0x300;
// What the startup function returns.
constexpr std::int32_t kHostModuleStarted = 4;

// One server of the module; a record of four zeros ends the table.
struct LWPServerRecord {
  const char *className;     // host class, e.g. "VolumetricHandler"
  const char *serverName;    // e.g. "VX_Mistbank"
  HostActivateFunc activate;
  const void *reserved;      // always zero
};
VX_HOST_OFFSET(LWPServerRecord, className, 0);
VX_HOST_OFFSET(LWPServerRecord, serverName, 4);
VX_HOST_OFFSET(LWPServerRecord, activate, 8);
VX_HOST_OFFSET(LWPServerRecord, reserved, 12);
VX_HOST_SIZE(LWPServerRecord, 16);

struct HostModuleDescriptor {
  std::uint32_t magic;    // kHostModuleMagic
  std::int32_t version;   // kHostModuleVersion
  std::uint32_t machine;  // kHostModuleMachine
  std::int32_t (*startup)();
  void (*shutdown)();
  const LWPServerRecord *servers;  // read by the host, never written
};
VX_HOST_OFFSET(HostModuleDescriptor, magic, 0);
VX_HOST_OFFSET(HostModuleDescriptor, version, 4);
VX_HOST_OFFSET(HostModuleDescriptor, machine, 8);
VX_HOST_OFFSET(HostModuleDescriptor, startup, 12);
VX_HOST_OFFSET(HostModuleDescriptor, shutdown, 16);
VX_HOST_OFFSET(HostModuleDescriptor, servers, 20);
VX_HOST_SIZE(HostModuleDescriptor, 24);

// The name under which the module file exports its descriptor.
#define VX_HOST_MODULE_DESCRIPTOR_SYMBOL "_mod_descrip"
