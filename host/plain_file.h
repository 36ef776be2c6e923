#pragma once
// Files the host and the tools read are plain files, looked at before they are opened: opening a FIFO
// waits for a writer that may never come, a device such as /dev/zero never ends, and a folder is no
// file. Paths are UTF-8 (utf8_paths.h).

#include <cerrno>
#include <cstring>
#include <string>

#include "host/utf8_paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace plain_file_detail {

#ifdef _WIN32
inline std::string windowsProblem(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_NAME:
    return "no such file";
  case ERROR_FILENAME_EXCED_RANGE: return "the path is longer than the system takes";
  case ERROR_ACCESS_DENIED: return "cannot be read (access denied)";
  default: return "cannot be read (Windows error " + std::to_string(error) + ")";
  }
}

// An open handle of a plain file, or INVALID_HANDLE_VALUE and why not.
inline HANDLE openPlain(const std::string &path, std::string &problem) {
  const std::wstring wide = widePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    problem = windowsProblem(wide.empty() ? ERROR_INVALID_NAME : GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    problem = "is a folder";
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    problem = windowsProblem(GetLastError());
    return file;
  }
  // Devices (NUL, CON, COM1) and pipes open as files too.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    problem = "is a device, not a plain file";
    return INVALID_HANDLE_VALUE;
  }
  return file;
}
#else
inline std::string kindProblem(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO, not a plain file";
  if (S_ISSOCK(mode)) return "is a socket, not a plain file";
  return "is a device, not a plain file";
}

inline std::string errorProblem(int error) {
  if (error == ENOENT || error == ENOTDIR) return "no such file";
  if (error == ENAMETOOLONG) return "the path is longer than the system takes";
  return std::string("cannot be read (") + std::strerror(error) + ")";
}

// An open descriptor of a plain file, or -1 and why not. The kind is looked at before the open, which
// therefore never waits, and again on what was opened, in case the file was replaced in between.
inline int openPlain(const std::string &path, std::string &problem) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    problem = errorProblem(errno);
    return -1;
  }
  if (!(problem = kindProblem(status.st_mode)).empty()) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = errorProblem(errno);
    return -1;
  }
  if (::fstat(fd, &status) != 0 || !(problem = kindProblem(status.st_mode)).empty()) {
    if (problem.empty()) problem = errorProblem(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}
#endif

} // namespace plain_file_detail

// Why path cannot be read as a plain file ("no such file", "is a FIFO, not a plain file", ...), or empty.
inline std::string plainFileProblem(const std::string &path) {
  std::string problem;
#ifdef _WIN32
  const HANDLE file = plain_file_detail::openPlain(path, problem);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
#else
  const int fd = plain_file_detail::openPlain(path, problem);
  if (fd >= 0) ::close(fd);
#endif
  return problem;
}

// Reads the plain file at path whole into text, or returns why not; more than bound bytes are refused
// without being read.
inline std::string readPlainFile(const std::string &path, std::size_t bound, std::string &text) {
  std::string problem;
  text.clear();
  const std::string tooLarge = "is larger than " + std::to_string(bound / 1024) + " KB, more than such a file holds";
  char buffer[65536];
#ifdef _WIN32
  const HANDLE file = plain_file_detail::openPlain(path, problem);
  if (file == INVALID_HANDLE_VALUE) return problem;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
      problem = plain_file_detail::windowsProblem(GetLastError());
      break;
    }
    if (read == 0) break;
    if (text.size() + read > bound) {
      problem = tooLarge;
      break;
    }
    text.append(buffer, read);
  }
  CloseHandle(file);
#else
  const int fd = plain_file_detail::openPlain(path, problem);
  if (fd < 0) return problem;
  for (;;) {
    const ssize_t read = ::read(fd, buffer, sizeof buffer);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) {
      problem = plain_file_detail::errorProblem(errno);
      break;
    }
    if (read == 0) break;
    if (text.size() + static_cast<std::size_t>(read) > bound) {
      problem = tooLarge;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(read));
  }
  ::close(fd);
#endif
  if (!problem.empty()) text.clear();
  return problem;
}
