#pragma once
// What the host reads of a module's descriptor once it has found it, however the module came to be there
// (loaded from its file, or linked into the program on WebAssembly).

#include <string>
#include <vector>

#include "records/module.h"

// Checks the descriptor's magic number, version and server table, and lists the table up to its
// terminating record. Returns what is wrong with it, naming the path, or the empty text when it is sound.
std::string readDescriptor(const std::string &path, const HostModuleDescriptor &descriptor,
                           std::vector<const LWPServerRecord *> &servers);
