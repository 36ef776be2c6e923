/*
 * Collects journal lines from several threads without a lock for each line, and joins them into
 * one journal on request. A thread finds its own part through part() and writes there; gather()
 * copies the used lines to lines_ and families_, which stay parallel. The methods that return or
 * clear lines gather first, so they must not run while another thread writes. A result is added to
 * its call's line by index, so call() and returned() belong on one thread with no gather() between
 * them.
 */
#include "host/call_journal.h"

#include <atomic>
#include <thread>

namespace {

// Starts at 1 because part() uses 0 for a thread that has not written yet, so its first lookup
// cannot match a journal.
std::atomic<std::uint64_t> nextSerial{1};

} // namespace

// One thread's lines, kept apart from every other thread's: a cache line of its own, and strings that
// keep their room when the part is gathered, so that a thread that journals steadily stops allocating.
struct alignas(64) CallJournal::Part {
  explicit Part(std::thread::id thread) : thread(thread) {}

  const std::thread::id thread;
  std::vector<std::string> lines; // the first `used` hold lines; the rest are room
  std::vector<Family> families;
  std::size_t used = 0;
  bool inCall = false;
  int ownWork = 0;
  RenderCounts counts;
};

CallJournal::CallJournal(bool journalsRendering)
    : journalsRendering_(journalsRendering), serial_(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

CallJournal::~CallJournal() = default;

CallJournal::Part &CallJournal::part() const {
  // The part this thread wrote into last: found again without a lock.
  thread_local struct {
    std::uint64_t serial;
    Part *part;
  } last{0, nullptr};
  if (last.serial == serial_) return *last.part;
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(partsMutex_);
  Part *found = nullptr;
  for (const std::unique_ptr<Part> &candidate : parts_)
    if (candidate->thread == self) found = candidate.get();
  // Parts are held by pointer, so the cached address and the reference kept in OwnWork stay valid
  // when parts_ grows.
  if (!found) found = parts_.emplace_back(std::make_unique<Part>(self)).get();
  last = {serial_, found};
  return *found;
}

void CallJournal::add(Part &part, Family family, std::string_view indent, std::string_view line) {
  if (part.ownWork > 0) return;
  // Slots past used are left over from before the last gather(); a new string is made only when
  // none remains.
  if (part.used == part.lines.size()) {
    part.lines.emplace_back();
    part.families.emplace_back();
  }
  std::string &entry = part.lines[part.used];
  entry.assign(indent);
  entry.append(line);
  part.families[part.used] = family;
  ++part.used;
}

CallJournal::Entry CallJournal::call(std::string_view line) {
  Part &mine = part();
  add(mine, Family::host, {}, line);
  mine.inCall = true;
  return mine.used - 1;
}

void CallJournal::returned(Entry entry, std::string_view result) {
  Part &mine = part();
  if (entry < mine.used) mine.lines[entry].append(" -> ").append(result);
  mine.inCall = false;
}

void CallJournal::ended() { part().inCall = false; }

void CallJournal::record(Family family, std::string_view line) {
  Part &mine = part();
  add(mine, family, mine.inCall ? "  " : "", line);
}

void CallJournal::note(std::string_view line) { add(part(), Family::host, {}, line); }

CallJournal::OwnWork::OwnWork(const CallJournal &journal) : depth_(journal.part().ownWork) { ++depth_; }

CallJournal::OwnWork::~OwnWork() { --depth_; }

void CallJournal::countEvaluation() { ++part().counts.evaluations; }

void CallJournal::countRead() { ++part().counts.reads; }

CallJournal::RenderCounts CallJournal::rendered() const {
  std::lock_guard<std::mutex> lock(partsMutex_);
  RenderCounts total;
  // The lock guards the list of parts, not the counters in them, so the total is exact only while
  // no other thread counts.
  for (const std::unique_ptr<Part> &each : parts_) {
    total.evaluations += each->counts.evaluations;
    total.reads += each->counts.reads;
  }
  return total;
}

void CallJournal::gather() const {
  std::lock_guard<std::mutex> lock(partsMutex_);
  for (const std::unique_ptr<Part> &each : parts_) {
    // Copied, not moved: the part keeps the strings' room for the lines that come next.
    lines_.insert(lines_.end(), each->lines.begin(), each->lines.begin() + each->used);
    families_.insert(families_.end(), each->families.begin(), each->families.begin() + each->used);
    each->used = 0;
  }
}

void CallJournal::reserve(std::size_t lines) {
  Part &mine = part();
  const std::size_t wanted = mine.used + lines;
  // With 3 lines in use and 5 asked for, wanted is 8 and slots 3 to 7 get their room.
  if (mine.lines.size() < wanted) {
    mine.lines.resize(wanted);
    mine.families.resize(wanted);
  }
  for (std::size_t index = mine.used; index < wanted; ++index) mine.lines[index].reserve(kReservedLineLength);
}

const std::vector<std::string> &CallJournal::lines() const {
  gather();
  return lines_;
}

std::vector<std::string> CallJournal::linesOf(Family family) const {
  gather();
  std::vector<std::string> chosen;
  for (std::size_t index = 0; index < lines_.size(); ++index)
    if (families_[index] == family) chosen.push_back(lines_[index]);
  return chosen;
}

std::string CallJournal::text() const {
  std::string text;
  for (const std::string &line : lines()) text.append(line).append(1, '\n');
  return text;
}

void CallJournal::clear() {
  // Lines still in the threads' parts are gathered first, or they would turn up in the journal
  // after the clear.
  gather();
  lines_.clear();
  families_.clear();
}
