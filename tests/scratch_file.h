#pragma once
// Scratch files of the test binary, in GoogleTest's temporary folder. Their names carry the process id:
// ctest runs the binary several times at once (once per host floating-point state), and each run must keep
// to files of its own. Every name handed out is removed when its test ends, whoever made the file.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
inline int testProcessId() { return _getpid(); }
#else
#include <unistd.h>
inline int testProcessId() { return static_cast<int>(getpid()); }
#endif

// Removes, at the end of each test, the scratch files named during it.
class ScratchFileSweeper : public testing::EmptyTestEventListener {
public:
  static ScratchFileSweeper &instance() {
    // Owned by GoogleTest's list of listeners, which outlives every test.
    static ScratchFileSweeper *const sweeper = [] {
      auto *made = new ScratchFileSweeper;
      testing::UnitTest::GetInstance()->listeners().Append(made);
      return made;
    }();
    return *sweeper;
  }
  void named(const std::string &path) { paths_.push_back(path); }
  void OnTestEnd(const testing::TestInfo &) override {
    for (const std::string &path : paths_) std::remove(path.c_str());
    paths_.clear();
  }

private:
  std::vector<std::string> paths_;
};

// The path of this process's scratch file name; the file goes when the test ends.
inline std::string scratchPath(const std::string &name) {
  const std::string path = testing::TempDir() + "vx_" + std::to_string(testProcessId()) + "_" + name;
  ScratchFileSweeper::instance().named(path);
  return path;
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
