#pragma once
// A whole session of the stand-in host with a module file, driven as the real host drives it: the file
// opened through its descriptor, both servers activated, instances created and used through every callback
// of the handler record, shown in a panel, destroyed, and the module unloaded; then the balance checks of
// every service.
//
// Everything goes into the host's one journal (CallJournal), in order: each call into the module and,
// inside it, every call the module makes on the host: service lookups, the parameter, envelope, channel
// and panel services, "Instance Update", the save and load records and the sample sink. What the host's
// parts call on one another stays out.
//
// The session checks what its own records prove: an activation that refuses writes nothing, one that
// accepts sets every field (and none of the host's own), create writes its error text, an evaluation
// hands over exactly one sample with the host's context and leaves the access record as it was, and every
// call leaves the floating-point state as it found it, with no x87 exception pending. A breach is a
// violation in the registry, beside those of the services.
//
// Render threads: evaluate may be called from several threads at once on one instance while no other
// call is under way. Each evaluation keeps its state in the call (the access record's hostContext is the
// call's own Evaluation), and the services' reads change nothing in the host; each thread journals into
// a part of its own (see CallJournal). Every other call is made from one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/block_tree.h"
#include "host/call_journal.h"
#include "host/module_file.h"
#include "host/panel_services.h"
#include "host/parameter_services.h"
#include "host/service_registry.h"
#include "records/blocks.h"
#include "records/floating_point_state.h"
#include "records/handler.h"
#include "records/volume.h"


class HostSession {
public:
  // A ray segment, in the fields of the access record that the fog reads.
  struct Ray {
    double originHeight;
    double directionHeight;
    double nearDistance;
    double farDistance;
  };
  // What one evaluation gave back: the result and the last sample handed to the sink.
  struct Evaluation {
    double result = 0.0;
    int samples = 0;
    HostVolumeSample sample{};
  };

  // With journalRendering false, as a renderer runs it, evaluations and their parameter reads are
  // counted per thread (journal().rendered()) instead of journaled; every other call is journaled.
  explicit HostSession(bool journalRendering = true);
  ~HostSession();
  HostSession(const HostSession &) = delete;
  HostSession &operator=(const HostSession &) = delete;

  // The host's parts, for a test to configure (refuse a service, set a key, refuse panels) or to inspect.
  ServiceRegistry &host() { return registry_; }
  ParameterServices &parameters() { return parameters_; }
  PanelServices &panels() { return panels_; }
  const CallJournal &journal() const { return registry_.hostJournal(); }
  CallJournal &journal() { return registry_.hostJournal(); }

  // Opens the module file and calls its startup function. False when the file is no usable module, with
  // the reason in error().
  bool open(const std::string &path);
  const std::string &error() const { return error_; }
  bool loaded() const { return module_ != nullptr; }
  const ModuleFile &module() const { return *module_; }

  // Activates the first "VolumetricHandler" server. Without item functions the record's address of the
  // item sub-record is null.
  std::int32_t activateHandler(std::int32_t version = kHostInterfaceVersion, bool itemFunctions = true);
  const HostHandlerRecord &handlerRecord() const { return handler_; }
  const HostInstanceFuncs &instanceFuncs() const { return instanceFuncs_; }
  const HostItemFuncs &itemFuncs() const { return itemFuncs_; }
  const HostRenderFuncs &renderFuncs() const { return renderFuncs_; }

  // Activates the first "VolumetricInterface" server for instance; the record as the module left it.
  std::int32_t activateInterface(HostInstance instance, std::int32_t version = kHostInterfaceVersion);
  const HostInterfaceRecord &interfaceRecord() const { return interface_; }

  // The callbacks of the handler record. Texts are the module's constants, valid while it is loaded.
  HostInstance create(void *context = nullptr);
  const char *createError() const { return createError_; }
  void destroy(HostInstance instance);
  const char *copy(HostInstance to, HostInstance from);
  const char *save(HostInstance instance, BlockTree &tree, std::int32_t mode = kHostPlugMode);
  const char *load(HostInstance instance, const BlockTree &tree, std::int32_t mode = kHostPlugMode);
  std::string describe(HostInstance instance);
  std::vector<HostItemId> usedItems(HostInstance instance);
  void itemIdsChanged(HostInstance instance, const std::vector<HostItemId> &ids);
  const char *init(HostInstance instance, std::int32_t mode);
  void cleanup(HostInstance instance);
  // Sets the time record to time, as the host does before a new time, and calls newTime.
  const char *newTime(HostInstance instance, std::int32_t frame, double time);
  Evaluation evaluate(HostInstance instance, const Ray &ray, std::uint32_t rayFlags = kHostRayEvaluate);
  std::uint32_t flags(HostInstance instance);

  // The panel an interface activation builds for instance, or null when it gives none.
  HostPanelHandle buildPanel(HostInstance instance);
  // The panel's callbacks as the host calls them, with the instance the panel shows.
  void *panelGet(HostPanelHandle panel, std::uint32_t id);
  std::int32_t panelSet(HostPanelHandle panel, std::uint32_t id, void *value = nullptr);
  void panelNotify(HostPanelHandle panel, std::uint32_t control, std::int32_t event, std::uint32_t value = 0);

  // Calls the shutdown function, unloads the module file and ends every service: what is still held or
  // alive then is a violation. Done by the destructor when not before.
  void unload();
  // Every breach of the host contract so far, each naming its service.
  const std::vector<std::string> &violations() const { return registry_.violations(); }

  // How the journal names an object the module passed or got: "instance#n", "#n" for a parameter,
  // "panel#n", "null", else "ptr".
  std::string nameOf(const void *object) const;

private:
  class ModuleCall;
  struct EvaluationCall;
  static thread_local const EvaluationCall *evaluationOnThisThread;
  static void sampleSink(void *context, HostVolumeSample *sample) noexcept;
  void receiveSample(const EvaluationCall &call, void *context, const HostVolumeSample *sample);
  // The handler callback in field, or null after reporting that the activation did not set it.
  template <class Function> Function callback(Function function, const char *name);
  const LWPServerRecord *server(const char *className);
  // Reports a change of the floating-point state since before, and x87 exceptions left pending for the
  // host's next x87 instruction, naming call, and undoes both.
  void checkFloatingPointWords(std::string_view call, const FloatingPointWords &before);

  ServiceRegistry registry_;
  ParameterServices parameters_;
  PanelServices panels_;
  std::unique_ptr<ModuleFile> module_;
  std::string error_;

  HostInstanceFuncs instanceFuncs_{};
  HostItemFuncs itemFuncs_{};
  HostRenderFuncs renderFuncs_{};
  HostHandlerRecord handler_{};
  HostInterfaceRecord interface_{};
  const char *createError_ = nullptr;

  std::unordered_map<const void *, std::string> names_; // of instances
  int instancesCreated_ = 0;
};
