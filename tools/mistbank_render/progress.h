#pragma once
// The render's progress on standard error: on a terminal one bar redrawn in place (frames and rows, the
// rate in segments per second, the time left); otherwise a plain line for each picture and every ten
// seconds, for logs; nothing when quiet. A thread of its own reads the counters that the render threads
// advance.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class Progress {
public:
  enum class Style { bar, lines, quiet };
  // The style for standard error as it is: a bar on a terminal, else lines.
  static Style styleForStandardError(bool quiet);

  // pictures: frames or cells, as noun names them; rowsEach: the rows of each; width: the segments of a row.
  Progress(Style style, const char *noun, long long pictures, int rowsEach, int width);
  ~Progress(); // stops the reporting thread

  // The render threads count rows here.
  std::atomic<long long> &rowsDone() { return rowsDone_; }
  // A picture is done (written, or one cell of a sheet).
  void pictureDone(const std::string &what);
  // A file is written that holds pictures already counted (a contact sheet of its cells).
  void fileWritten(const std::string &what);
  // Ends the bar with a final line.
  void finish(const std::string &what);

private:
  void run();
  // Ends the reporting thread; once ended, nothing more is shown but what the caller writes.
  void stopReporter();
  std::string line(bool final) const;
  void show(bool final);
  void report(const std::string &what, long long done);

  Style style_;
  const char *noun_;
  long long pictures_;
  int rowsEach_, width_;
  std::atomic<long long> rowsDone_{0};
  std::atomic<long long> picturesDone_{0};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  long long lastReportedRows_ = -1;
  std::thread reporter_;
};
