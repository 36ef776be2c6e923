#pragma once
// Whether an ELF file holds every byte its headers name. The system maps a shared object's segments as
// its program headers give them, and a segment that runs past the end of a cut file is met only when it
// is touched, with SIGBUS: the host looks before it loads.

#include <string>

// What is missing from the file at path, or empty when its headers and segments all lie within it. A file
// that is no little-endian ELF file, or cannot be read, is left to the loader to judge: empty.
std::string elfExtentProblem(const std::string &path);
