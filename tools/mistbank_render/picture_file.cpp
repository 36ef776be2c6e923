#include "tools/mistbank_render/picture_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <thread>
#include <utility>

#include "host/utf8_paths.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A temporary name no other render picks: four random bytes in hex, drawn afresh for every file. Short,
// and the same length whatever the target's name, so that every name the system takes can be written.
std::string temporaryName() {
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
  char text[32];
  std::snprintf(text, sizeof text, ".mistbank-%08lx.partial", static_cast<unsigned long>(generator() & 0xFFFFFFFFu));
  return text;
}

// The folder of path with a separator after it, or empty for the current folder.
std::string folderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of(
#ifdef _WIN32
      "/\\:"
#else
      "/"
#endif
  );
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

constexpr int kCreateAttempts = 64;
constexpr std::size_t kWriteChunk = std::size_t(1) << 20; // stop is read between chunks

// A file's identity, whatever its name.
struct FileIdentity {
  std::uint64_t device = 0, index = 0;
  bool operator==(const FileIdentity &other) const { return device == other.device && index == other.index; }
};

struct KeptFile {
  FileIdentity identity;
  std::string what;
};
std::vector<KeptFile> &keptFiles() {
  static std::vector<KeptFile> files;
  return files;
}

#ifdef _WIN32
constexpr int kReplaceAttempts = 200; // 2 s in all

std::string windowsError(const std::string &path, DWORD error) {
  return path + ": Windows error " + std::to_string(error);
}

bool identityOf(const std::string &path, FileIdentity &identity) {
  const HANDLE file = CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (known)
    identity = {information.dwVolumeSerialNumber,
                static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
  return known;
}

// A file created beside the target under a fresh name, removed again unless it replaced the target.
class PartialFile {
public:
  ~PartialFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!name_.empty() && !replaced_) DeleteFileW(name_.c_str());
  }
  bool create(const std::string &target, std::string &why) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      const std::wstring name = widePath(folderOf(target) + temporaryName());
      // CREATE_NEW fails on any name that exists, a link among them.
      handle_ = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) {
        name_ = name;
        return true;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        why = windowsError(target, error) + " (a file beside it cannot be made)";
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
    const std::wstring wideTarget = widePath(target);
    for (int attempt = 0; attempt < kReplaceAttempts && !replaced_; ++attempt) {
      replaced_ =
          MoveFileExW(name_.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      const DWORD error = GetLastError();
      if (replaced_ || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) break;
      Sleep(10);
    }
    return replaced_;
  }
  std::string lastError(const std::string &target) const { return windowsError(target, GetLastError()); }

private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::wstring name_;
  bool replaced_ = false;
};
#else
bool identityOf(const std::string &path, FileIdentity &identity) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return false;
  identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  return true;
}

class PartialFile {
public:
  ~PartialFile() {
    if (fd_ >= 0) ::close(fd_); // an unnamed file goes with its descriptor
    if (!name_.empty() && !replaced_) ::unlink(name_.c_str());
  }
  bool create(const std::string &target, std::string &why) {
    folder_ = folderOf(target);
#ifdef O_TMPFILE
    // Linked in by its /proc name at the end, which an unprivileged process may do.
    if (::access("/proc/self/fd", X_OK) == 0) {
      fd_ = ::open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (fd_ >= 0) return true;
      // The file system has no unnamed files (or the kernel predates them): a named one instead.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        why = target + ": " + std::strerror(errno) + " (a file beside it cannot be made)";
        return false;
      }
    }
#endif
    return createNamed(target, why);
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
    if (::fsync(fd_) != 0 && errno != EINVAL) return false;
    if (name_.empty()) return true; // unnamed: its descriptor links it in
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }
  bool replace(const std::string &target) {
    if (name_.empty()) {
      // Straight under the target's name when there is none, else under a fresh one moved over it.
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        replaced_ = true;
        return true;
      }
      if (errno != EEXIST) return false;
      for (int attempt = 0; attempt < kCreateAttempts && name_.empty(); ++attempt) {
        const std::string name = folder_ + temporaryName();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) name_ = name;
        else if (errno != EEXIST) return false;
      }
      if (name_.empty()) return false;
    }
    replaced_ = std::rename(name_.c_str(), target.c_str()) == 0;
    return replaced_;
  }
  std::string lastError(const std::string &target) const { return target + ": " + std::strerror(errno); }

private:
  bool createNamed(const std::string &target, std::string &why) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      const std::string name = folder_ + temporaryName();
      // O_EXCL fails on any name that exists and never follows a link; the mode is a picture's, 0666 less
      // the umask.
      fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        name_ = name;
        return true;
      }
      if (errno != EEXIST) {
        why = target + ": " + std::strerror(errno) + " (a file beside it cannot be made)";
        return false;
      }
    }
    why = target + ": no fresh temporary name beside it";
    return false;
  }

  int fd_ = -1;
  std::string folder_;
  std::string name_; // empty while the file is unnamed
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

const char *const kNotPlain = ", not a plain file: a picture replaces nothing else";
const char *const kTooLong = "the path is longer than the system takes";

// What an existing target is kept as, or empty.
std::string keptAs(const std::string &path) {
  FileIdentity identity;
  if (keptFiles().empty() || !identityOf(path, identity)) return {};
  for (const KeptFile &kept : keptFiles())
    if (kept.identity == identity) return kept.what;
  return {};
}

} // namespace

void keepFromPictures(const std::string &path, const std::string &what) {
  FileIdentity identity;
  if (identityOf(path, identity)) keptFiles().push_back({identity, what});
}

void forgetKeptFiles() { keptFiles().clear(); }

std::string pictureTargetProblem(const std::string &path) {
  const std::string refused = path + " is ";
#ifdef _WIN32
  const std::wstring wide = widePath(path);
  // Device names (NUL, CON, COM1, ...) have full paths in the device space.
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  if (length > 0 && GetFullPathNameW(wide.c_str(), length, &full[0], nullptr) + 1 == length &&
      full.compare(0, 4, L"\\\\.\\") == 0)
    return refused + "a device" + kNotPlain;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    if (error == ERROR_FILENAME_EXCED_RANGE) return path + ": " + kTooLong;
    return path + " cannot be examined (Windows error " + std::to_string(error) + ")" + kNotPlain;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return refused + "a folder" + kNotPlain;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return refused + "a link" + kNotPlain;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return refused + "a device" + kNotPlain;
#else
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return {};
    return path + ": " + (errno == ENAMETOOLONG ? kTooLong : std::strerror(errno));
  }
  if (!S_ISREG(status.st_mode)) {
    // A link is refused too: writing through it is what a planted link would want, and replacing it would
    // break it.
    const char *what = S_ISDIR(status.st_mode)                              ? "a folder"
                       : S_ISLNK(status.st_mode)                            ? "a symbolic link"
                       : S_ISFIFO(status.st_mode)                           ? "a FIFO"
                       : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                                                                            : "a socket";
    return refused + what + kNotPlain;
  }
#endif
  if (const std::string kept = keptAs(path); !kept.empty()) return refused + kept + ", which this render reads";
  return {};
}

std::string picturePathProblem(const std::string &path) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::u8path(path);
  if (std::filesystem::is_directory(target, error)) return path + " is a folder; name the PNG file to write";
  const std::filesystem::path folder = target.parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    if (error == std::errc::filename_too_long) return path + ": " + kTooLong;
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
      return "the folder " + folder.u8string() + " cannot be examined: " + error.message();
    return "the folder " + folder.u8string() + " does not exist";
  }
  return pictureTargetProblem(path);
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
      why = file.lastError(path);
      return PictureWrite::failed;
    }
  }
  if (!file.close()) {
    why = file.lastError(path);
    return PictureWrite::failed;
  }
  // Once more just before the target is replaced: it may have changed while the picture was encoded.
  why = pictureTargetProblem(path);
  if (!why.empty()) return PictureWrite::refused;
  if (stop.load()) return PictureWrite::stopped;
  if (!file.replace(path)) {
    why = file.lastError(path);
    return PictureWrite::failed;
  }
  return PictureWrite::written;
}

PictureWrite writePngToStandardOutput(const Picture &picture, const std::atomic<bool> &stop, std::string &why,
                                      PngEncoding encoding) {
  const std::vector<std::uint8_t> png = encodePng(picture, encoding);
  if (png.empty()) throw std::bad_alloc();
  const auto failed = [&](int error) {
    if (stop.load()) return PictureWrite::stopped;
    why = error == EPIPE ? "standard output was closed before the whole picture was written"
                         : std::string("standard output: ") + std::strerror(error);
    return PictureWrite::failed;
  };
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  errno = 0;
  if (std::fwrite(png.data(), 1, png.size(), stdout) != png.size() || std::fflush(stdout) != 0)
    return failed(errno == EINVAL ? EPIPE : errno);
#else
  std::fflush(stdout);
  for (std::size_t at = 0; at < png.size();) {
    if (stop.load()) return PictureWrite::stopped;
    const ssize_t written = ::write(STDOUT_FILENO, png.data() + at, std::min(kWriteChunk, png.size() - at));
    if (written < 0 && errno == EINTR) continue; // a stop signal is seen above
    if (written <= 0) return failed(written < 0 ? errno : EIO);
    at += static_cast<std::size_t>(written);
  }
#endif
  return PictureWrite::written;
}
