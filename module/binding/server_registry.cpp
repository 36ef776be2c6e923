#include "module/binding/server_registry.h"

#include "module/binding/plugin.h"

LWPServerRecord LWPPlugin::servers[LWPPlugin::kMaxServers + 1];
std::int32_t LWPPlugin::serverCount;

std::int32_t registerServer(const char *className, const char *serverName, HostActivateFunc activate) noexcept {
  for (std::int32_t i = 0; i < LWPPlugin::serverCount; ++i) {
    const LWPServerRecord &record = LWPPlugin::servers[i];
    if (record.className == className && record.serverName == serverName) return 0;
  }
  // A full table keeps its terminator: one more server would be written past the end.
  if (LWPPlugin::serverCount == LWPPlugin::kMaxServers) return 0;
  LWPPlugin::servers[LWPPlugin::serverCount] = {className, serverName, activate, nullptr};
  ++LWPPlugin::serverCount;
  LWPPlugin::servers[LWPPlugin::serverCount] = {};
  return 1;
}
