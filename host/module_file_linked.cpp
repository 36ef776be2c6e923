// The module file on WebAssembly, where nothing loads code at run time: the module is linked into the
// program (the vx_mistbank_linked target) and "opening" vx_mistbank.p finds its descriptor there. The
// module's static prototype was built when the program started, as a loader would build it at load; the
// descriptor is checked as a loaded one is.

#include "host/module_file.h"

#include "host/module_descriptor.h"

extern "C" HostModuleDescriptor _mod_descrip;

namespace {

// The name of the module file linked in: a path to any other file names a module this program lacks.
constexpr const char *kLinkedModuleName = "vx_mistbank.p";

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
  error = readDescriptor(path, *file->descriptor_, file->servers_);
  if (!error.empty()) return nullptr;
  return file;
}

ModuleFile::~ModuleFile() { static_cast<void>(library_); } // no library: the module stays linked in
