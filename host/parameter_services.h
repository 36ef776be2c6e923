#pragma once
// The stand-in host's animated-parameter services: "LWVParmFuncs 2" with a store of variable parameters,
// "Animation Envelopes" with their envelope groups, "Channel Info 2" with a group's text, and the
// "LW Time Info" record whose time the host sets for each new time.
//
// Every handle that comes back is checked: a null, unknown or destroyed one is a violation reported to the
// registry, naming the service and what was tried ("LWVParmFuncs 2: value read from a destroyed parameter
// (#3)"); the call then changes nothing. So is a parameter or group still alive at shutDown(), and any call
// after it. A malformed encoding met by load, or one of the other data type, is a violation too and leaves
// the parameter as it was: in this host only a module that misplaced or mangled its blocks can produce
// one. Handles are never reused; the journal names parameters "#1", "#2" and groups "group#1", "group#2"
// in the order of creation.
//
// setValue sets the value a parameter holds without keys; while it has keys, they give its value. copy
// takes data type, envelope code, held value and keys, and leaves name, group and handle.
//
// The records' functions are plain functions, so they reach their store through one process-wide pointer:
// the ParameterServices constructed last is current until it is destroyed (as with ServiceRegistry).
// Construct it after its registry and destroy it before. Not for use from several threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/parameter_envelope.h"
#include "host/service_registry.h"
#include "records/parameters.h"

class ParameterServices {
public:
  // A variable parameter as the host keeps it.
  struct Parameter {
    std::int32_t dataType = kHostParamFloat;
    std::int32_t envType = kHostParamEnvelope;
    bool named = false; // setup was called
    std::string name;
    HostEnvGroupHandle group = nullptr;
    std::string channelText;
    ParameterEnvelope envelope;
    bool alive = true;
  };
  // An envelope group as the host keeps it.
  struct Group {
    std::string name;
    HostEnvGroupHandle parent;
    std::string text; // what "Channel Info 2" answers: the names from the top group down, each after a '/'
    bool alive = true;
  };

  // Reads of parameter values that the journal takes without allocating, after any other call.
  static constexpr std::size_t kJournalReadRoom = 4096;

  explicit ParameterServices(ServiceRegistry &host);
  ~ParameterServices();
  ParameterServices(const ParameterServices &) = delete;
  ParameterServices &operator=(const ParameterServices &) = delete;

  // The services in charge, or null when none live. A record function called then is reported as a
  // violation of kBridgeService.
  static ParameterServices *current() noexcept;
  static constexpr char kBridgeService[] = "Parameter services";
  static constexpr char kClassName[] = "ParameterServices";

  // Provides all four services to the registry given at construction.
  void install();
  HostVParmFuncs &parameterFuncs() { return parameterFuncs_; }
  HostEnvelopeFuncs &envelopeFuncs() { return envelopeFuncs_; }
  HostChannelFuncs &channelFuncs() { return channelFuncs_; }
  HostTimeInfo &timeInfo() { return timeInfo_; }

  // The time the host renders next, in the time record.
  void setTime(double time) { timeInfo_.time = time; }

  // The live parameter behind a handle, or null. The reference stays valid as long as these services.
  const Parameter *parameter(HostParamHandle handle) const;
  // The nth live parameter, in creation order, named name; null if there is none.
  HostParamHandle findParameter(const std::string &name, std::size_t nth = 0) const;
  std::size_t liveParameters() const;
  // Host-side edits, as the user would make them. A handle that is not live is std::invalid_argument.
  void setKey(HostParamHandle handle, double time, const ParameterValue &value);
  void clearKeys(HostParamHandle handle);
  // The value at time, as getValue gives it; channels past the data type's are 0.
  ParameterValue valueAt(HostParamHandle handle, double time) const;

  // The live group behind a handle, or null.
  const Group *group(HostEnvGroupHandle handle) const;
  HostEnvGroupHandle findGroup(const std::string &name, std::size_t nth = 0) const;
  std::size_t liveGroups() const;

  // Every call received, in order, one line each: the service, the function, then every argument.
  // Parameters are "#n", groups "group#n", texts quoted, numbers in their shortest exact form, other
  // pointers "null" or "ptr":
  //   LWVParmFuncs 2 create 16 -1
  //   LWVParmFuncs 2 setup #1 "Falloff" group#1 null null "/VX_Mistbank" null
  //   LWVParmFuncs 2 getValue #1 0.5 null ptr
  //   Animation Envelopes createGroup null "VX_Mistbank"
  std::vector<std::string> journal() const;
  std::string journalText() const; // the lines, each ended by '\n'
  void clearJournal();
  // Room for calls more, so that that many reads of values allocate nothing.
  void reserveJournal(std::size_t calls);

  // Ends the services: every parameter and group still alive is a violation, and so is every later call.
  void shutDown();

private:
  enum class Call : std::uint8_t {
    create,
    destroy,
    setup,
    copy,
    load,
    save,
    setValue,
    createGroup,
    destroyGroup,
    groupText
  };
  // A journal line of any call but a read, before it is written out. Each entry is made in place in the
  // journal and filled there, so a call copies no record.
  struct JournalEntry {
    explicit JournalEntry(Call call) noexcept : call(call) {}
    Call call;
    std::uint8_t numberCount = 0;
    bool pointers[4] = {}; // the opaque pointer arguments: set or null
    std::int32_t codes[2] = {};
    int texts[2] = {-1, -1}; // indexes into journalTexts_; -1: a null text
    std::size_t readsBefore = 0; // places the call among the reads, which are journaled apart
    std::uintptr_t handles[2] = {};
    double numbers[3] = {};
  };

  // The record functions, reached through one bridge in the source.
  HostParamHandle create(std::int32_t dataType, std::int32_t envType);
  void destroy(HostParamHandle handle);
  std::int32_t setup(HostParamHandle handle, const char *name, HostEnvGroupHandle group, const void *unused3,
                     const void *unused4, const char *channelText, const void *unused6);
  std::int32_t copy(HostParamHandle to, HostParamHandle from);
  std::int32_t load(HostParamHandle handle, const HostLoadRecord *load);
  std::int32_t save(HostParamHandle handle, const HostSaveRecord *save);
  // noexcept, as its bridge is: so the bridge passes the read on with a jump. Out of memory ends the process.
  double getValue(HostParamHandle handle, double time, void *unused, double *values) noexcept;
  std::int32_t setValue(HostParamHandle handle, const double *values);
  HostEnvGroupHandle createGroup(HostEnvGroupHandle parent, const char *name);
  void destroyGroup(HostEnvGroupHandle handle);
  const char *groupText(HostEnvGroupHandle handle);

  // The live parameter or group behind a handle, or null, with nothing reported: the one lookup of each.
  Parameter *parameterBehind(HostParamHandle handle) const;
  Group *groupBehind(HostEnvGroupHandle handle) const;
  // The same, reporting a null result: "<use> a null ...", "<use> an unknown ..." or "<use> a destroyed ... (#n)".
  Parameter *liveParameter(HostParamHandle handle, const char *use);
  Group *liveGroup(HostEnvGroupHandle handle, const char *service, const char *use);
  // The live parameter for a host-side edit; std::invalid_argument naming the edit otherwise.
  Parameter &editable(HostParamHandle handle, const char *edit);
  // False, after reporting it, once the host has shut down.
  bool serving(const char *service, const char *function);
  void reportAfterShutDown(const char *service, const char *function);
  // The journal's new entry for a call, for the caller to fill before anything else is journaled.
  JournalEntry &journalCall(Call call);
  // A read of a value, journaled apart from the other calls: reads come once per parameter and ray segment,
  // and their entry is a third of a call's. The other calls, which are rare, mark their place among them.
  struct ReadEntry {
    std::uintptr_t handle;
    double time;
    bool unusedSet;
    bool valuesSet;
  };
  std::string readLine(const ReadEntry &read) const;
  // Room for reads more: kept apart from the store of a read, so that a read does nothing else.
  void makeReadRoom(std::size_t reads);
  // The journal's lines in the order of the calls.
  template <class Visit> void forEachLine(Visit visit) const;
  // Compared as places, not counted: a count of 24-byte entries takes a division.
  bool readRoomLeft() const noexcept { return reads_.begin() + readCount_ != reads_.end(); }
  void journalRead(HostParamHandle handle, double time, const void *unused, const double *values) noexcept;
  // A read that getValue's good path does not take: the room to make, or a check that fails.
  double readWithChecks(HostParamHandle handle, double time, void *unused, double *values) noexcept;
  int journalTextOf(const char *text);
  std::string journalLine(const JournalEntry &entry) const;

  ServiceRegistry &host_;
  ParameterServices *previous_;
  HostVParmFuncs parameterFuncs_{};
  HostEnvelopeFuncs envelopeFuncs_{};
  HostChannelFuncs channelFuncs_{};
  HostTimeInfo timeInfo_{};
  // Handle #n is parameters_[n - 1] and group#n groups_[n - 1]: every read finds its parameter by one index,
  // and nothing kept ever moves, so the references handed out stay valid.
  std::vector<std::unique_ptr<Parameter>> parameters_;
  std::vector<std::unique_ptr<Group>> groups_;
  std::vector<JournalEntry> journal_;
  std::vector<ReadEntry> reads_; // the first readCount_ are journaled; the rest are room
  std::size_t readCount_ = 0;
  std::vector<std::string> journalTexts_;
  bool shutDown_ = false;
};
