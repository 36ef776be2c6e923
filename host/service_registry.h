#pragma once
// The stand-in host's services: the lookup function that the module is handed, and the registry behind it.
//
// A registry knows every service that the module asks for and answers each with a record of its own: an
// empty record of kEmptyRecordSlots null function pointers, until a record of working functions is plugged
// in with provide(). It journals every lookup, refuses services on demand and checks the use codes: each
// acquisition must be given back once, and nothing may stay held when the host shuts down. Breaches of that
// contract are kept as violations, each naming its service, for the test that caused them to fail on.
//
// The registry holds the host's one journal (CallJournal), which every part of the host writes into.
// Violations may be reported from several render threads at once; lookups come only
// between renders. The lookup function reaches the current registry (CurrentHost).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/call_journal.h"
#include "host/current_host.h"
#include "records/services.h"

// One lookup as the host received it.
struct ServiceLookup {
  std::string name;
  std::int32_t useCode;

  bool operator==(const ServiceLookup &other) const { return name == other.name && useCode == other.useCode; }
};

class ServiceRegistry : public CurrentHost<ServiceRegistry> {
public:
  // What the value services answer until told otherwise: non-zero values, a system word without flag bits.
  static constexpr std::uint32_t kDefaultLocale = 1;
  static constexpr std::uint32_t kDefaultProduct = 0x00000905;
  static constexpr std::uint32_t kDefaultSystemWord = 0x00012345;
  // Room of an empty record, in function pointers: more than the highest byte offset the module calls.
  static constexpr int kEmptyRecordSlots = 16;

  // With journalsRendering false, evaluations and their reads are counted rather than journaled.
  explicit ServiceRegistry(bool journalsRendering = true);
  ~ServiceRegistry();

  // The lookup function handed to the module. Answers through the current host; null without one. Throws
  // nothing into the module: should the host run out of memory, the process ends.
  static void *lookup(const char *serviceName, std::int32_t useCode) noexcept;

  // Answers name with service from now on; a name the host did not know becomes known. The service must
  // outlive its use by the module.
  void provide(const std::string &name, void *service);
  // Refuses name (answers null) from its fromRequest-th request on, counted from the host's start; 1
  // refuses every request. Lookups with kHostUseNow and kHostUseAcquire are requests; a give-back is
  // never refused. Refusing a name the host does not know is a violation (a mistyped name).
  void refuse(const std::string &name, int fromRequest = 1);
  void refuseNothing();
  // The word that "System ID" answers (kHostSystemSceneless, kHostSystemHeadless and serial bits).
  void setSystemWord(std::uint32_t word);
  // Strict (the default): a lookup of a name the host does not know is a violation. Not strict: it is
  // answered with null.
  void setStrict(bool strict);

  // What name is answered with when it is not refused; null for a name the host does not know.
  void *answer(const std::string &name) const;
  // True between an answered acquisition of name and its give-back.
  bool held(const std::string &name) const;

  // The host's one journal, in which every lookup is a line "lookup <use code> <name>".
  CallJournal &hostJournal() { return journal_; }
  const CallJournal &hostJournal() const { return journal_; }
  // The lookups in it, in order; as text, one a line: the use code, a space, the name.
  std::vector<ServiceLookup> journal() const;
  std::string journalText() const;
  // Empties the host's journal.
  void clearJournal() { journal_.clear(); }

  // Ends the host's service: every service still held is a violation, and so is any later lookup.
  void shutDown();

  // Records a breach of the host contract: "<service>: <what>". Services plugged in report here too.
  void reportViolation(const std::string &service, const std::string &what);
  // Only while no other thread reports.
  const std::vector<std::string> &violations() const { return violations_; }
  // The violations so far, which the host then forgets.
  std::vector<std::string> takeViolations();

private:
  struct EmptyRecord {
    alignas(16) void *functions[kEmptyRecordSlots] = {};
  };
  struct Service {
    void *answer = nullptr;
    std::unique_ptr<EmptyRecord> emptyRecord; // the answer until something is provided
    int requests = 0;
    int refusedFrom = 0; // 0: never refused
    int acquisitions = 0;
    bool held = false;
  };

  void *receive(const char *name, std::int32_t useCode);
  void giveBack(const std::string &name, Service &service);

  CallJournal journal_;
  std::map<std::string, Service> services_;
  std::mutex reportsMutex_; // of violations_
  std::vector<std::string> violations_;
  bool strict_ = true;
  bool shutDown_ = false;
};
