/*
 * Turns a module's raw server table into a list of record pointers and looks servers up in it by
 * class name. The checks stop at the first fault, whose text is returned.
 */
#include "host/module_descriptor.h"

#include <cstdint>

#include "host/journal_text.h"
#include "host/module_file.h"

namespace {

// A server table longer than this is not terminated: the module file is broken.
constexpr int kMaxServers = 256;

std::string hex(std::uint32_t value) { return hexText(value, 8); }

}  // namespace

std::string readDescriptor(const std::string &path, const HostModuleDescriptor &descriptor,
                           std::vector<const LWPServerRecord *> &servers) {
  if (descriptor.magic != kHostModuleMagic)
    return path + ": descriptor magic number is " + hex(descriptor.magic) + ", not " + hex(kHostModuleMagic);
  if (descriptor.version != kHostModuleVersion)
    return path + ": descriptor version is " + std::to_string(descriptor.version) + ", this host reads version " +
           std::to_string(kHostModuleVersion);
  if (!descriptor.servers) return path + ": descriptor has no server table";
  for (int i = 0;; ++i) {
    const LWPServerRecord &record = descriptor.servers[i];
    // Only a record with all four fields null ends the table; one with just reserved set goes on
    // to be refused below.
    if (!record.className && !record.serverName && !record.activate && !record.reserved) break;
    // Tested after the terminator, so 256 servers with the terminating record at index 256 still
    // pass.
    if (i == kMaxServers)
      return path + ": server table has no terminating record within " + std::to_string(kMaxServers) + " servers";
    if (!record.className || !record.serverName || !record.activate)
      return path + ": server record " + std::to_string(i) + " lacks a class name, server name or activation";
    // Points into the module's own table, so it is valid only as long as that table; entries
    // listed before a later fault stay in servers.
    servers.push_back(&record);
  }
  return {};
}

const LWPServerRecord *ModuleFile::findServer(const std::string &className) const {
  // Compares text, not addresses, and the first match in list order wins; className must not be
  // null, which readDescriptor ensures for what it lists.
  for (const LWPServerRecord *record : servers_)
    if (className == record->className) return record;
  return nullptr;
}
