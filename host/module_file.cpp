#include "host/module_file.h"

#include <cstring>
#include <fstream>

#include "host/elf_extent.h"
#include "host/journal_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// A server table longer than this is not terminated: the module file is broken.
constexpr int kMaxServers = 256;

std::string hex(std::uint32_t value) { return hexText(value, 8); }

#ifdef _WIN32
void *loadLibrary(const std::string &path, std::string &why) {
  // By its full path: a bare name would be searched for, the program's own folder first, and a file of
  // that name planted there loaded instead of the one checked. The altered search order looks for the
  // module's own dependencies beside it too.
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) {
    why = "its full path cannot be made (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  HMODULE module = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) why = "the system cannot load it (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void *>(module);
}
void *findSymbol(void *library, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void unloadLibrary(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
void *loadLibrary(const std::string &path, std::string &why) {
  // A path without a slash would be searched for; the host opens exactly the file it was given.
  const std::string exact = path.find('/') == std::string::npos ? "./" + path : path;
  void *library = dlopen(exact.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) why = dlerror();
  return library;
}
void *findSymbol(void *library, const char *name) { return dlsym(library, name); }
void unloadLibrary(void *library) { dlclose(library); }
#endif

}  // namespace

std::unique_ptr<ModuleFile> ModuleFile::open(const std::string &path, std::string &error) {
  if (!std::ifstream(path, std::ios::binary)) {
    error = path + ": no such file, or it cannot be read";
    return nullptr;
  }
#ifndef _WIN32
  // Windows' loader checks a file's extent itself; on Linux a cut file would end the host with SIGBUS.
  if (const std::string damage = elfExtentProblem(path); !damage.empty()) {
    error = path + ": " + damage;
    return nullptr;
  }
#endif
  std::string why;
  std::unique_ptr<ModuleFile> file(new ModuleFile);
  file->path_ = path;
  file->library_ = loadLibrary(path, why);
  if (!file->library_) {
    error = path + ": not a module file for this system: " + why;
    return nullptr;
  }
  file->descriptor_ = static_cast<const HostModuleDescriptor *>(findSymbol(file->library_, VX_HOST_MODULE_DESCRIPTOR_SYMBOL));
  const HostModuleDescriptor *descriptor = file->descriptor_;
  if (!descriptor) {
    error = path + ": exports no " VX_HOST_MODULE_DESCRIPTOR_SYMBOL ", so it is not a LightWave module";
    return nullptr;
  }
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

ModuleFile::~ModuleFile() {
  if (library_) unloadLibrary(library_);
}

const LWPServerRecord *ModuleFile::findServer(const std::string &className) const {
  for (const LWPServerRecord *record : servers_)
    if (className == record->className) return record;
  return nullptr;
}
