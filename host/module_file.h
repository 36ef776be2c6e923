#pragma once
// A module file as the host sees it: loaded by the operating system, found through its one exported
// descriptor, unloaded when this object goes.

#include <memory>
#include <string>
#include <vector>

#include "records/module.h"

class ModuleFile {
public:
  // Loads the file and checks its descriptor's magic number and version. On failure returns null and sets
  // `error` to a message naming the file and what is wrong with it.
  static std::unique_ptr<ModuleFile> open(const std::string &path, std::string &error);
  ~ModuleFile();
  ModuleFile(const ModuleFile &) = delete;
  ModuleFile &operator=(const ModuleFile &) = delete;

  const std::string &path() const { return path_; }
  const HostModuleDescriptor &descriptor() const { return *descriptor_; }
  // The server table up to its terminating record.
  const std::vector<const LWPServerRecord *> &servers() const { return servers_; }
  // The first server of a host class, or null.
  const LWPServerRecord *findServer(const std::string &className) const;

private:
  ModuleFile() = default;
  std::string path_;
  void *library_ = nullptr;
  const HostModuleDescriptor *descriptor_ = nullptr;
  std::vector<const LWPServerRecord *> servers_;
};
