#pragma once
// The one ordered journal of the stand-in host. Every part of the host writes into it: the session its
// calls into the module and the samples it takes, the registry its lookups, the parameter and panel
// services and the save and load records the calls they receive. Each entry is one line:
//
//   create null -> instance#1, error null     a call the host made into the module, with its result
//     lookup 0 Locale Info                     what the module called on the host meanwhile, indented
//     LWVParmFuncs 2 create 16 -1
//   unload                                     something the host did on its own
//
// What the host's parts call on one another is the host's own work and stays out (OwnWork).
//
// Render threads: while the host renders, evaluations and their parameter reads may come from several
// threads at once, and nothing else does. Each thread writes into a part of its own, so a line takes no
// lock and touches no memory that another thread writes; gather() joins the parts to the journal, and the
// host gathers around every call that is not an evaluation. A thread's lines stay together and in order;
// between threads, the order is that in which they first wrote. A host that renders without journaling
// (journalsRendering() false) counts each thread's evaluations and reads instead.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CallJournal {
public:
  // Who made an entry.
  enum class Family : std::uint8_t { host, lookups, parameters, panels, saveRecord, loadRecord, sampleSink };
  // A call's line, for returned(): valid on the thread that made the call, until the call ends.
  using Entry = std::size_t;
  struct RenderCounts {
    std::uint64_t evaluations = 0;
    std::uint64_t reads = 0;
  };

  explicit CallJournal(bool journalsRendering = true);
  ~CallJournal();
  CallJournal(const CallJournal &) = delete;
  CallJournal &operator=(const CallJournal &) = delete;

  // A call into the module begins: a line at the margin; what follows on this thread is indented under
  // it until returned() or ended().
  Entry call(std::string_view line);
  void returned(Entry entry, std::string_view result);
  void ended();
  // A call that the module made into the host.
  void record(Family family, std::string_view line);
  // Something the host did on its own.
  void note(std::string_view line);

  // While one lives, nothing this thread records goes into the journal: the host is calling its own parts.
  class OwnWork {
  public:
    explicit OwnWork(const CallJournal &journal);
    ~OwnWork();
    OwnWork(const OwnWork &) = delete;
    OwnWork &operator=(const OwnWork &) = delete;

  private:
    int &depth_;
  };

  bool journalsRendering() const noexcept { return journalsRendering_; }
  // While rendering without journaling: one more evaluation or read on this thread.
  void countEvaluation();
  void countRead();
  RenderCounts rendered() const;

  // Joins every thread's lines to the journal. Only while no other thread writes into it.
  void gather() const;
  // Room on this thread for lines more of up to kReservedLineLength characters, so that writing them
  // allocates nothing.
  void reserve(std::size_t lines);
  static constexpr std::size_t kReservedLineLength = 80;

  // The lines so far, gathered; those of one family; all of them as text, each ended by '\n'.
  const std::vector<std::string> &lines() const;
  std::vector<std::string> linesOf(Family family) const;
  std::string text() const;
  std::size_t size() const { return lines().size(); }
  bool empty() const { return lines().empty(); }
  void clear();

private:
  struct Part;
  Part &part() const;
  void add(Part &part, Family family, std::string_view indent, std::string_view line);

  const bool journalsRendering_;
  const std::uint64_t serial_; // tells this journal from one that lived at the same address before
  mutable std::mutex partsMutex_;
  mutable std::vector<std::unique_ptr<Part>> parts_;
  mutable std::vector<std::string> lines_;
  mutable std::vector<Family> families_;
};
