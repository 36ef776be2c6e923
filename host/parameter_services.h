#pragma once
// The stand-in host's animated-parameter services: "LWVParmFuncs 2" with a store of variable parameters,
// "Animation Envelopes" with their envelope groups, "Channel Info 2" with a group's text, and the
// "LW Time Info" record whose time the host sets for each new time.
//
// Every handle that comes back is checked: a null, unknown or destroyed one is a violation reported to the
// registry, naming the service and what was tried ("LWVParmFuncs 2: value read from a destroyed parameter
// (#3)"); the call then changes nothing. So is a parameter or group still alive at shutDown(), and any call
// after it. So is a load of an encoding that this host did not write (truncated, another version,
// impossible counts) or of another data type than the parameter's: saved data comes only from the
// module's own saves, so the module handed over the wrong block or read into the host's words. Either way
// the parameter stays as it was. Handles are never reused; the journal names parameters "#1", "#2" and
// groups "group#1", "group#2" in the order of creation.
//
// setValue sets the value a parameter holds without keys; while it has keys, they give its value. copy
// takes data type, envelope code, held value and keys, and leaves name, group and handle.
//
// Every call goes into the registry's journal. getValue may come from several render threads at once,
// while no other call is under way: it changes nothing here, and writes only into this thread's part of
// the journal (or its count). The record functions reach the current services (CurrentHost). Construct
// the services after their registry and destroy them before.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/current_host.h"
#include "host/parameter_envelope.h"
#include "host/service_registry.h"
#include "records/parameters.h"

class ParameterServices : public CurrentHost<ParameterServices> {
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

  explicit ParameterServices(ServiceRegistry &host);
  ~ParameterServices();

  // A record function called while no services live is reported as a violation of kBridgeService.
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

  std::size_t liveGroups() const;

  // How the journal names a handle of these services, live or not: "#n" or "group#n"; empty for any other
  // value.
  std::string handleName(const void *handle) const;

  // The calls these services received, from the host's journal, one line each: the service, the function,
  // then every argument. Parameters are "#n", groups "group#n", texts quoted, numbers in their shortest
  // exact form, other pointers "null" or "ptr":
  //   LWVParmFuncs 2 create 16 -1
  //   LWVParmFuncs 2 setup #1 "Falloff" group#1 null null "/VX_Mistbank" null
  //   LWVParmFuncs 2 getValue #1 0.5 null ptr
  //   Animation Envelopes createGroup null "VX_Mistbank"
  std::vector<std::string> journal() const;
  std::string journalText() const; // the lines, each ended by '\n'
  // Empties the host's journal.
  void clearJournal();
  // Room for calls more on this thread, so that that many reads of values allocate nothing.
  void reserveJournal(std::size_t calls);

  // Ends the services: every parameter and group still alive is a violation, and so is every later call.
  void shutDown();

private:
  // The record functions, reached through one bridge in the source.
  HostParamHandle create(std::int32_t dataType, std::int32_t envType);
  void destroy(HostParamHandle handle);
  std::int32_t setup(HostParamHandle handle, const char *name, HostEnvGroupHandle group, const void *unused3,
                     const void *unused4, const char *channelText, const void *unused6);
  std::int32_t copy(HostParamHandle to, HostParamHandle from);
  std::int32_t load(HostParamHandle handle, const HostLoadRecord *load);
  std::int32_t save(HostParamHandle handle, const HostSaveRecord *save);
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
  void journalCall(const char *service, const std::string &callAndArguments);
  void journalRead(HostParamHandle handle, double time, const void *unused, const double *values) noexcept;

  ServiceRegistry &host_;
  CallJournal &journal_;
  HostVParmFuncs parameterFuncs_{};
  HostEnvelopeFuncs envelopeFuncs_{};
  HostChannelFuncs channelFuncs_{};
  HostTimeInfo timeInfo_{};
  // Handle #n is parameters_[n - 1] and group#n groups_[n - 1]; nothing kept ever moves, so the
  // references handed out stay valid.
  std::vector<std::unique_ptr<Parameter>> parameters_;
  std::vector<std::unique_ptr<Group>> groups_;
  bool shutDown_ = false;
};
