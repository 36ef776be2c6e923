#include "host/module_file.h"

#include <cstring>

#include "host/elf_extent.h"
#include "host/module_descriptor.h"
#include "host/plain_file.h"
#include "host/utf8_paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
void *loadLibrary(const std::string &path, std::string &why) {
  // By its full path: a bare name would be searched for, the program's own folder first, and a file of
  // that name planted there loaded instead of the one checked. The altered search order looks for the
  // module's own dependencies beside it too.
  // Wide paths: the narrow functions would read the path in the ANSI code page.
  const std::wstring wide = widePath(path);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  if (length == 0 || GetFullPathNameW(wide.c_str(), length, &full[0], nullptr) + 1 != length) {
    why = "its full path cannot be made (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  HMODULE module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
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
  // A plain file, looked at before it is opened: opening a FIFO would wait for a writer for good.
  if (const std::string problem = plainFileProblem(path); !problem.empty()) {
    error = path + ": " + problem;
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
  if (!file->descriptor_) {
    error = path + ": exports no " VX_HOST_MODULE_DESCRIPTOR_SYMBOL ", so it is not a LightWave module";
    return nullptr;
  }
  error = readDescriptor(path, *file->descriptor_, file->servers_);
  if (!error.empty()) return nullptr;
  return file;
}

ModuleFile::~ModuleFile() {
  // The library is null when loading failed, and then there is nothing to unload.
  if (library_) unloadLibrary(library_);
}
