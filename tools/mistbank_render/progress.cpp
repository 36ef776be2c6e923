/*
 * Turns the counters that the render advances into text on standard error, as a bar redrawn in
 * place or as plain log lines. Unless the style is quiet or the build is for WebAssembly, the
 * constructor starts a reporter thread, which wakes at intervals, reads the atomic row count
 * without holding up the render and prints when the count has moved. finish joins that thread
 * before it writes, so its closing lines cannot mix with a periodic report. The destructor stops
 * the thread too, which covers a render left early by a return or an exception.
 */
#include "tools/mistbank_render/progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define VX_STDERR_IS_TERMINAL() (_isatty(_fileno(stderr)) != 0)
#elif defined(__EMSCRIPTEN__)
// emscripten's standard streams are terminals to isatty whatever node's are: lines, which read well on both.
#define VX_STDERR_IS_TERMINAL() false
#else
#include <unistd.h>
#define VX_STDERR_IS_TERMINAL() (isatty(fileno(stderr)) != 0)
#endif

namespace {

// The negated comparison also catches NaN. A negative time, such as the -1 that line passes before
// the first row, and anything above 99:59:59 give dashes. 75.6 seconds rounds to 76 and reads
// 1:16; 3725 reads 1:02:05.
std::string clock(double seconds) {
  if (!(seconds >= 0) || seconds > 359999) return "--:--";
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

std::string rate(double segmentsPerSecond) {
  char text[32];
  if (segmentsPerSecond >= 1e6)
    std::snprintf(text, sizeof text, "%.2f M", segmentsPerSecond / 1e6);
  else
    std::snprintf(text, sizeof text, "%.0f k", segmentsPerSecond / 1e3);
  return text;
}

} // namespace

Progress::Style Progress::styleForStandardError(bool quiet) {
  if (quiet) return Style::quiet;
  return VX_STDERR_IS_TERMINAL() ? Style::bar : Style::lines;
}

Progress::Progress(Style style, const char *noun, long long pictures, int rowsEach, int width)
    : style_(style), noun_(noun), pictures_(pictures), rowsEach_(rowsEach), width_(width) {
#ifdef __EMSCRIPTEN__
  // The WebAssembly build has no threads (cmake/emscripten.cmake): it reports as each picture ends.
#else
  if (style_ != Style::quiet) reporter_ = std::thread([this] { run(); });
#endif
}

Progress::~Progress() { stopReporter(); }

void Progress::stopReporter() {
  {
    // The reporter tests the flag under this mutex, so the wake-up cannot fall between its test
    // and its wait; otherwise the join could last a whole interval.
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  // Not joinable when no thread was started or a call before has joined it, so finish and then the
  // destructor is a valid order.
  if (reporter_.joinable()) reporter_.join();
}

std::string Progress::line(bool final) const {
  const long long rows = rowsDone_.load(std::memory_order_relaxed);
  const long long totalRows = static_cast<long long>(pictures_) * rowsEach_;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double segmentsPerSecond = elapsed > 0 ? rows * width_ / elapsed : 0;
  // The time so far scaled by the rows to come: 100 of 400 rows in 10 seconds leave 10 * 300 / 100
  // = 30 seconds.
  const double left = rows > 0 ? elapsed * (totalRows - rows) / rows : -1;
  const long long picture = rows / rowsEach_;
  char text[160];
  // After the last row the division gives pictures_ itself, so the count is held there: 2 pictures
  // of 100 rows end as 2/2, row 100/100, not 3/2, row 0/100.
  std::snprintf(text, sizeof text, "%s %lld/%lld, row %lld/%d, %s segments/s, %s %s", noun_,
                picture < pictures_ ? picture + 1 : pictures_, pictures_,
                picture < pictures_ ? rows % rowsEach_ : rowsEach_, rowsEach_, rate(segmentsPerSecond).c_str(),
                final ? "took" : "left", clock(final ? elapsed : left).c_str());
  return text;
}

void Progress::show(bool final) {
  const long long rows = rowsDone_.load(std::memory_order_relaxed);
  const long long totalRows = static_cast<long long>(pictures_) * rowsEach_;
  constexpr int kBarWidth = 30;
  // 45 of 90 rows fill 15 of the 30 places. With no rows to do the bar is full, which also avoids
  // a division by zero.
  const int filled = totalRows > 0 ? static_cast<int>(kBarWidth * rows / totalRows) : kBarWidth;
  std::string bar(filled, '#');
  bar.resize(kBarWidth, '.');
  // Padded rather than cleared with an escape sequence, which not every console reads.
  std::fprintf(stderr, "\r[%s] %-72s%s", bar.c_str(), line(final).c_str(), final ? "\n" : "");
  std::fflush(stderr);
}

void Progress::run() {
  // A bar is redrawn five times a second; a log gets a line every ten seconds.
  const auto interval = std::chrono::milliseconds(style_ == Style::bar ? 200 : 10000);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, interval, [this] { return ending_; })) {
    const long long rows = rowsDone_.load(std::memory_order_relaxed);
    if (rows == lastReportedRows_) continue;
    lastReportedRows_ = rows;
    if (style_ == Style::bar)
      show(false);
    else
      std::fprintf(stderr, "mistbank-render: %s\n", line(false).c_str());
  }
}

void Progress::pictureDone(const std::string &what) { report(what, picturesDone_.fetch_add(1) + 1); }

void Progress::fileWritten(const std::string &what) { report(what, picturesDone_.load()); }

void Progress::report(const std::string &what, long long done) {
  if (style_ != Style::lines) return;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double segmentsPerSecond = elapsed > 0 ? rowsDone_.load() * width_ / elapsed : 0;
  std::fprintf(stderr, "mistbank-render: %s (%s %lld/%lld, %s segments/s)\n", what.c_str(), noun_, done, pictures_,
               rate(segmentsPerSecond).c_str());
}

void Progress::finish(const std::string &what) {
  stopReporter();
  if (style_ == Style::bar) show(true);
  if (style_ != Style::quiet) std::fprintf(stderr, "mistbank-render: %s\n", what.c_str());
}
