#include "tools/mistbank_render/picture_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A temporary name no other render picks: eight random bytes in hex, drawn afresh for every file.
std::string uniqueSuffix() {
  static std::mt19937_64 generator = [] {
    std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
      seed ^= static_cast<std::uint64_t>(std::random_device{}()) << 32 ^ std::random_device{}();
    } catch (const std::exception &) {
      // No random device: the time alone; the file is created exclusively all the same.
    }
    return std::mt19937_64(seed);
  }();
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

constexpr int kCreateAttempts = 16;
constexpr std::size_t kWriteChunk = std::size_t(1) << 20; // stop is read between chunks

#ifdef _WIN32
constexpr int kReplaceAttempts = 200; // 2 s in all

std::string windowsError(const std::string &path, DWORD error) {
  return path + ": Windows error " + std::to_string(error);
}

// A file created beside the target under a fresh name, removed again unless it replaced the target.
class PartialFile {
public:
  ~PartialFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!name_.empty() && !replaced_) DeleteFileA(name_.c_str());
  }
  bool create(const std::string &target, std::string &why) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      const std::string name = target + "." + uniqueSuffix() + ".partial";
      // CREATE_NEW fails on any name that exists, a link among them.
      handle_ = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) {
        name_ = name;
        return true;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        why = windowsError(name, error);
        return false;
      }
    }
    why = target + ": no fresh temporary name beside it";
    return false;
  }
  bool write(const unsigned char *data, std::size_t size) {
    DWORD written = 0;
    return WriteFile(handle_, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
  }
  bool close() {
    const bool flushed = FlushFileBuffers(handle_) != 0;
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return flushed && closed;
  }
  bool replace(const std::string &target) {
    // While another process replaces or reads the same target, Windows refuses for a moment (access denied,
    // a sharing violation): another try a little later succeeds, and two renders to one picture both do.
    for (int attempt = 0; attempt < kReplaceAttempts && !replaced_; ++attempt) {
      replaced_ = MoveFileExA(name_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      const DWORD error = GetLastError();
      if (replaced_ || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) break;
      Sleep(10);
    }
    return replaced_;
  }
  std::string lastError() const { return windowsError(name_, GetLastError()); }

private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::string name_;
  bool replaced_ = false;
};
#else
class PartialFile {
public:
  ~PartialFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty() && !replaced_) ::unlink(name_.c_str());
  }
  bool create(const std::string &target, std::string &why) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      const std::string name = target + "." + uniqueSuffix() + ".partial";
      // O_EXCL fails on any name that exists and never follows a link; the mode is a picture's, 0666 less
      // the umask.
      fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        name_ = name;
        return true;
      }
      if (errno != EEXIST) {
        why = name + ": " + std::strerror(errno);
        return false;
      }
    }
    why = target + ": no fresh temporary name beside it";
    return false;
  }
  bool write(const unsigned char *data, std::size_t size) {
    while (size > 0) {
      const ssize_t written = ::write(fd_, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }
  bool close() {
    // On disk before it takes the target's name, so that a crash leaves the old picture or the new one.
    const bool synced = ::fsync(fd_) == 0 || errno == EINVAL;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return synced && closed;
  }
  bool replace(const std::string &target) {
    replaced_ = std::rename(name_.c_str(), target.c_str()) == 0;
    return replaced_;
  }
  std::string lastError() const { return name_ + ": " + std::strerror(errno); }

private:
  int fd_ = -1;
  std::string name_;
  bool replaced_ = false;
};
#endif

// One encoding, shared by the thread that runs it and the caller, who may stop waiting for it.
struct EncodingJob {
  Picture picture;
  PngEncoding encoding = PngEncoding::srgb8;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::vector<std::uint8_t> png;
  std::exception_ptr failure;
};

void encode(EncodingJob &job) {
#if defined(__linux__)
  pthread_setname_np(pthread_self(), "mistbank-png"); // how a test sees that the encoding is under way
#endif
  std::vector<std::uint8_t> png;
  std::exception_ptr failure;
  try {
    png = encodePng(job.picture, job.encoding);
    if (png.empty()) throw std::bad_alloc();  // the encoder fails only when its memory runs out
  } catch (...) {
    failure = std::current_exception();
  }
  const std::lock_guard<std::mutex> lock(job.mutex);
  job.png = std::move(png);
  job.failure = failure;
  job.done = true;
  job.finished.notify_all();
}

} // namespace

std::string pictureTargetProblem(const std::string &path) {
  const std::string refused = path + " is ";
  const char *const notPlain = ", not a plain file: a picture replaces nothing else";
#ifdef _WIN32
  // Device names (NUL, CON, COM1, ...) have full paths in the device space.
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length > 0 && length < sizeof full && std::strncmp(full, "\\\\.\\", 4) == 0)
    return refused + "a device" + notPlain;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return path + " cannot be examined (Windows error " + std::to_string(error) + ")" + notPlain;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return refused + "a folder" + notPlain;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return refused + "a link" + notPlain;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return refused + "a device" + notPlain;
  return {};
#else
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? std::string() : path + ": " + std::strerror(errno);
  if (S_ISREG(status.st_mode)) return {};
  // A link is refused too: writing through it is what a planted link would want, and replacing it would
  // break it.
  const char *what = S_ISDIR(status.st_mode)                              ? "a folder"
                     : S_ISLNK(status.st_mode)                            ? "a symbolic link"
                     : S_ISFIFO(status.st_mode)                           ? "a FIFO"
                     : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                                                                          : "a socket";
  return refused + what + notPlain;
#endif
}

PictureWrite writePng(Picture picture, const std::string &path, const std::atomic<bool> &stop,
                      std::string &why, PngEncoding encoding) {
  why = pictureTargetProblem(path);
  if (!why.empty()) return PictureWrite::refused;

  const auto job = std::make_shared<EncodingJob>();
  job->picture = std::move(picture); // the encoder's own: it may outlive this call
  job->encoding = encoding;
#ifdef __EMSCRIPTEN__
  // The WebAssembly build has no threads (cmake/emscripten.cmake): the encoding runs here, and a stop is
  // honoured after it.
  encode(*job);
  if (stop.load()) return PictureWrite::stopped;
#else
  std::thread encoder([job] { encode(*job); });
  {
    std::unique_lock<std::mutex> lock(job->mutex);
    while (!job->done) {
      if (stop.load()) {
        // The encoder finishes on its own and frees what it holds; nothing waits for it.
        lock.unlock();
        encoder.detach();
        return PictureWrite::stopped;
      }
      job->finished.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
  encoder.join();
#endif
  if (job->failure) std::rethrow_exception(job->failure);

  PartialFile file;
  if (!file.create(path, why)) return PictureWrite::refused;
  for (std::size_t at = 0; at < job->png.size(); at += kWriteChunk) {
    if (stop.load()) return PictureWrite::stopped;
    if (!file.write(job->png.data() + at, std::min(kWriteChunk, job->png.size() - at))) {
      why = file.lastError();
      return PictureWrite::refused;
    }
  }
  if (!file.close()) {
    why = file.lastError();
    return PictureWrite::refused;
  }
  // Once more just before the target is replaced: it may have changed while the picture was encoded.
  why = pictureTargetProblem(path);
  if (!why.empty()) return PictureWrite::refused;
  if (stop.load()) return PictureWrite::stopped;
  if (!file.replace(path)) {
    why = file.lastError();
    return PictureWrite::refused;
  }
  return PictureWrite::written;
}
