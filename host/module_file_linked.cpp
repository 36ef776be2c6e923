// The module file on WebAssembly, where nothing loads code at run time: the module is linked into the
// program (the vx_mistbank_linked target) and "opening" vx_mistbank.p finds its descriptor there. The
// module's static prototype was built when the program started, as a loader would build it at load; the
// descriptor is checked as a loaded one is.

#include "host/module_file.h"

#include "host/journal_text.h"

extern "C" HostModuleDescriptor _mod_descrip;

namespace {

// The name of the module file linked in: a path to any other file names a module this program lacks.
constexpr const char *kLinkedModuleName = "vx_mistbank.p";
// A server table longer than this is not terminated: the module file is broken.
constexpr int kMaxServers = 256;

std::string hex(std::uint32_t value) { return hexText(value, 8); }

std::string fileName(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<ModuleFile> ModuleFile::open(const std::string &path, std::string &error) {
  if (fileName(path) != kLinkedModuleName) {
    error = path + ": not a module file for this system: this program opens only the module linked into it, " +
            kLinkedModuleName;
    return nullptr;
  }
  std::unique_ptr<ModuleFile> file(new ModuleFile);
  file->path_ = path;
  file->descriptor_ = &_mod_descrip;
  const HostModuleDescriptor *descriptor = file->descriptor_;
  if (descriptor->magic != kHostModuleMagic) {
    error = path + ": descriptor magic number is " + hex(descriptor->magic) + ", not " + hex(kHostModuleMagic);
    return nullptr;
  }
  if (descriptor->version != kHostModuleVersion) {
    error = path + ": descriptor version is " + std::to_string(descriptor->version) + ", this host reads version " +
            std::to_string(kHostModuleVersion);
    return nullptr;
  }
  if (!descriptor->servers) {
    error = path + ": descriptor has no server table";
    return nullptr;
  }
  for (int i = 0;; ++i) {
    const LWPServerRecord &record = descriptor->servers[i];
    if (!record.className && !record.serverName && !record.activate && !record.reserved) break;
    if (i == kMaxServers) {
      error = path + ": server table has no terminating record within " + std::to_string(kMaxServers) + " servers";
      return nullptr;
    }
    if (!record.className || !record.serverName || !record.activate) {
      error = path + ": server record " + std::to_string(i) + " lacks a class name, server name or activation";
      return nullptr;
    }
    file->servers_.push_back(&record);
  }
  return file;
}

ModuleFile::~ModuleFile() { static_cast<void>(library_); } // no library: the module stays linked in

const LWPServerRecord *ModuleFile::findServer(const std::string &className) const {
  for (const LWPServerRecord *record : servers_)
    if (className == record->className) return record;
  return nullptr;
}
