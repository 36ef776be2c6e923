#pragma once
// Scratch files of the test binary, in GoogleTest's temporary folder. Their names carry the process id:
// ctest runs the binary several times at once (once per host floating-point state), and each run must keep
// to files of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <process.h>
inline int testProcessId() { return _getpid(); }
#else
#include <unistd.h>
inline int testProcessId() { return static_cast<int>(getpid()); }
#endif

// The path of this process's scratch file name.
inline std::string scratchPath(const std::string &name) {
  return testing::TempDir() + "vx_" + std::to_string(testProcessId()) + "_" + name;
}

// A scratch file that is removed when it goes out of scope.
class ScratchFile {
public:
  explicit ScratchFile(const std::string &name) : path_(scratchPath(name)) {}
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;
  const std::string &path() const { return path_; }

private:
  std::string path_;
};
