/*
 * Drives one module the way a host does: loads its file, starts it, activates its handler and
 * interface, calls the callbacks it filled in, and unloads it. The callbacks come from the records
 * that activateHandler hands over, so that call has to succeed first. Calls other than evaluate
 * run inside a ModuleCall, which journals them and compares the floating-point state; evaluate
 * does both on its own. A breach of the contract by the module goes to the registry as a
 * violation, and the session carries on.
 */
#include "host/host_session.h"

#include <cstdio>
#include <cstring>

#include "host/block_records.h"
#include "host/journal_text.h"
#include "records/module.h"

namespace {

// What a block record refused, reported under the record's name, which each of its texts begins with.
void reportRefusals(ServiceRegistry &registry, const std::string &record, const std::vector<std::string> &refusals) {
  // "HostSaveRecord endBlock: no open block to close" is reported under HostSaveRecord as
  // "endBlock: no open block to close", so the name does not appear twice.
  const std::string prefix = record + ' ';
  for (const std::string &refusal : refusals)
    registry.reportViolation(record, refusal.compare(0, prefix.size(), prefix) == 0 ? refusal.substr(prefix.size())
                                                                                     : refusal);
}

constexpr char kFloatingPointWords[] = "Floating-point state";
// What fills the bytes of the access record that the module must not read, so that reading them shows in
// the results, and writing them shows at all.
constexpr unsigned char kUnreadByte = 0xA5;
// The longest item list the host reads.
constexpr std::size_t kMaxItems = 4096;

// Numbers in the journal lines, to ten digits.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}
std::string hex(std::uint32_t value) { return hexText(value); }
std::string quoted(const char *text) { return quotedText(text, kMaxTextLength); }

template <class Record> bool sameBytes(const Record &a, const Record &b) {
  // Comparing bytes covers the fields without naming them, so a field added to a record is checked
  // too.
  return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

} // namespace

// One call into the module other than an evaluation: its line in the journal, under it what the module
// calls on the host meanwhile, its result; before it the lines of every thread so far, after it its own;
// and the floating-point state compared across it.
class HostSession::ModuleCall {
public:
  // The state is taken while the members are initialised, before the journal is touched and before
  // the module runs.
  ModuleCall(HostSession &session, std::string name, std::string_view line)
      : session_(session), name_(std::move(name)), state_(FloatingPointWords::ofThisThread()) {
    // Lines that render threads wrote earlier have to be joined first, or they would land behind
    // this call.
    journal().gather();
    entry_ = journal().call(line);
  }
  // Runs when the caller's scope ends, so violations that the caller reports come before a
  // floating-point one. A call with no result, such as destroy, never reaches returned() and is
  // closed here by ended().
  ~ModuleCall() {
    if (!returned_) journal().ended();
    session_.checkFloatingPointWords(name_, state_);
    journal().gather();
  }
  ModuleCall(const ModuleCall &) = delete;
  ModuleCall &operator=(const ModuleCall &) = delete;

  void returned(std::string_view result) {
    journal().returned(entry_, result);
    returned_ = true;
  }

private:
  CallJournal &journal() { return session_.journal(); }

  HostSession &session_;
  const std::string name_;
  const FloatingPointWords state_;
  CallJournal::Entry entry_ = 0;
  bool returned_ = false;
};

// The evaluation under way on this thread: the sink checks that the module passes its context back.
struct HostSession::EvaluationCall {
  HostSession *session;
  Evaluation *evaluation;
  bool journaled;
};

// Points to a local of evaluate() and is null on a thread with no evaluation under way. Being per
// thread, it lets several evaluations run at once without a lock.
thread_local const HostSession::EvaluationCall *HostSession::evaluationOnThisThread = nullptr;

HostSession::HostSession(bool journalRendering)
    : registry_(journalRendering), parameters_(registry_), panels_(registry_) {
  parameters_.install();
  panels_.install();
  // Lets the panel services write the same names, such as instance#1, as the session's own lines.
  panels_.nameObjectsWith([this](const void *object) { return nameOf(object); });
}

HostSession::~HostSession() { unload(); }

// Tries the session's own names, then panels, then parameter handles. A pointer unknown to them
// becomes "ptr" rather than its address, which could differ from run to run.
std::string HostSession::nameOf(const void *object) const {
  if (!object) return "null";
  const auto found = names_.find(object);
  if (found != names_.end()) return found->second;
  if (panels_.panel(const_cast<void *>(object))) return panels_.nameOf(const_cast<void *>(object));
  const std::string handle = parameters_.handleName(object);
  return handle.empty() ? "ptr" : handle;
}

// Called after every evaluation: text is made only for a violation.
void HostSession::checkFloatingPointWords(std::string_view call, const FloatingPointWords &before) {
  const FloatingPointWords after = FloatingPointWords::ofThisThread();
  const std::uint16_t pending = pendingX87Exceptions();
  // Pending exceptions are checked as well as the words, because a module can leave those behind
  // with both words unchanged.
  if (after == before && pending == 0) return;
  if (pending != 0) {
    clearX87Exceptions(); // first: the host's next x87 instruction would trap
    registry_.reportViolation(kFloatingPointWords, std::string(call) + " left x87 exceptions " + hex(pending) +
                                                       " pending under the control word " +
                                                       hex(after.x87ControlWord));
  }
  if (after.x87ControlWord != before.x87ControlWord)
    registry_.reportViolation(kFloatingPointWords, std::string(call) + " changed the x87 control word from " +
                                                       hex(before.x87ControlWord) + " to " + hex(after.x87ControlWord));
  if (after.mxcsr != before.mxcsr)
    registry_.reportViolation(kFloatingPointWords, std::string(call) + " changed MXCSR from " + hex(before.mxcsr) +
                                                       " to " + hex(after.mxcsr));
  if (after != before) before.restoreOnThisThread(); // the host goes on in its own state
}

// ---- The module file ----

bool HostSession::open(const std::string &path) {
  error_.clear();
  // Loading runs the module's static initialisation.
  const FloatingPointWords beforeLoading = FloatingPointWords::ofThisThread();
  module_ = ModuleFile::open(path, error_);
  checkFloatingPointWords("loading the module file", beforeLoading);
  if (!module_) return false;
  const HostModuleDescriptor &descriptor = module_->descriptor();
  // Checked before startup runs: unload() calls shutdown without testing it, so a module lacking
  // either function must not stay loaded.
  if (!descriptor.startup || !descriptor.shutdown) {
    error_ = path + ": descriptor lacks its startup or shutdown function";
    module_.reset();
    return false;
  }
  ModuleCall call(*this, "startup", "startup");
  const std::int32_t started = descriptor.startup();
  call.returned(std::to_string(started));
  // A wrong answer is reported but does not stop the session: open() still returns true, and
  // shutdown is still called on unload.
  if (started != kHostModuleStarted)
    registry_.reportViolation("HostModuleDescriptor", "startup returned " + std::to_string(started) + ", expected " +
                                                          std::to_string(kHostModuleStarted));
  return true;
}

const LWPServerRecord *HostSession::server(const char *className) {
  // Null covers both a session without a module and a module without such a server; both are
  // reported alike.
  const LWPServerRecord *record = module_ ? module_->findServer(className) : nullptr;
  if (!record)
    registry_.reportViolation("HostModuleDescriptor", std::string("no \"") + className + "\" server to activate");
  return record;
}

void HostSession::unload() {
  if (module_) {
    {
      // The inner scope ends the call before the unload line is written and before the file goes:
      // the destructor's checks belong to shutdown, and the note must not fall under it.
      ModuleCall call(*this, "shutdown", "shutdown");
      module_->descriptor().shutdown();
    }
    journal().note("unload");
    // Unloading runs the module's exit list.
    const FloatingPointWords beforeUnloading = FloatingPointWords::ofThisThread();
    module_.reset();
    checkFloatingPointWords("unloading the module file", beforeUnloading);
  }
  // The balance checks: anything still held or alive now was never given back.
  panels_.shutDown();
  // registry_ goes last, as the other two were built over it.
  parameters_.shutDown();
  registry_.shutDown();
}

// ---- Activation ----

std::int32_t HostSession::activateHandler(std::int32_t version, bool itemFunctions) {
  const LWPServerRecord *record = server(kVolumetricHandlerClass);
  // The module was not called here, yet the answer equals a refused version; the violation from
  // server() tells the two apart.
  if (!record) return kHostActivateBadVersion;
  // Each activation starts from empty records, so a callback set by an earlier one cannot survive
  // a refusal and be called.
  instanceFuncs_ = HostInstanceFuncs{};
  instanceFuncs_.hostData = this; // the host's own field, which the module leaves alone
  itemFuncs_ = HostItemFuncs{};
  renderFuncs_ = HostRenderFuncs{};
  handler_ = HostHandlerRecord{&instanceFuncs_, itemFunctions ? &itemFuncs_ : nullptr, &renderFuncs_, nullptr, nullptr};
  // The copies are taken after hostData is filled in, so the host's own write does not count as
  // the module's.
  const HostInstanceFuncs instanceBefore = instanceFuncs_;
  const HostItemFuncs itemBefore = itemFuncs_;
  const HostRenderFuncs renderBefore = renderFuncs_;
  const HostHandlerRecord handlerBefore = handler_;

  const std::string name = std::string("activate ") + kVolumetricHandlerClass;
  ModuleCall call(*this, name,
                  name + ' ' + std::to_string(version) + (itemFunctions ? "" : " without item functions"));
  const std::int32_t result = record->activate(version, &ServiceRegistry::lookup, &handler_);
  call.returned(std::to_string(result));

  const char *const kRecord = "HostHandlerRecord";
  const bool untouched = sameBytes(instanceFuncs_, instanceBefore) && sameBytes(itemFuncs_, itemBefore) &&
                         sameBytes(renderFuncs_, renderBefore) && sameBytes(handler_, handlerBefore);
  // A refusal is a proper answer and no violation, as long as the records are as they were.
  if (result == kHostActivateBadVersion) {
    if (!untouched)
      registry_.reportViolation(kRecord, "activation refused version " + std::to_string(version) +
                                             " but wrote into the records");
    return result;
  }
  if (result != kHostActivateOk) {
    registry_.reportViolation(kRecord, "activation returned " + std::to_string(result) + ", neither 0 nor 1");
    return result;
  }
  // itemFuncs is compared with its earlier value, not with &itemFuncs_, since it may have been
  // null.
  if (handler_.instanceFuncs != &instanceFuncs_ || handler_.itemFuncs != handlerBefore.itemFuncs ||
      handler_.renderFuncs != &renderFuncs_)
    registry_.reportViolation(kRecord, "activation replaced the address of a sub-record");
  if (instanceFuncs_.hostData != this)
    registry_.reportViolation(kRecord, "activation wrote the host's own field of the instance functions");
  if (!itemFunctions && !sameBytes(itemFuncs_, itemBefore))
    registry_.reportViolation(kRecord, "activation wrote item functions the host did not ask for");
  // One row per callback: whether it is set, its name, and whether the host wanted it. With
  // itemFunctions false, an unset usedItems passes while an unset create is reported. A callback
  // added to the records needs a row here to be checked.
  const struct {
    bool set;
    const char *name;
    bool askedFor;
  } fields[] = {
      {instanceFuncs_.create != nullptr, "create", true},
      {instanceFuncs_.destroy != nullptr, "destroy", true},
      {instanceFuncs_.copy != nullptr, "copy", true},
      {instanceFuncs_.load != nullptr, "load", true},
      {instanceFuncs_.save != nullptr, "save", true},
      {instanceFuncs_.describe != nullptr, "describe", true},
      {itemFuncs_.usedItems != nullptr, "usedItems", itemFunctions},
      {itemFuncs_.itemIdsChanged != nullptr, "itemIdsChanged", itemFunctions},
      {renderFuncs_.init != nullptr, "init", true},
      {renderFuncs_.cleanup != nullptr, "cleanup", true},
      {renderFuncs_.newTime != nullptr, "newTime", true},
      {handler_.evaluate != nullptr, "evaluate", true},
      {handler_.flags != nullptr, "flags", true},
  };
  for (const auto &field : fields)
    if (field.askedFor && !field.set)
      registry_.reportViolation(kRecord, std::string("activation left ") + field.name + " unset");
  // The result stays kHostActivateOk even when violations were reported above.
  return result;
}

std::int32_t HostSession::activateInterface(HostInstance instance, std::int32_t version) {
  const LWPServerRecord *record = server(kVolumetricInterfaceClass);
  if (!record) return kHostActivateBadVersion;
  // Every field but the instance holds something the module must overwrite, or leave when it refuses.
  static const char kUnwritten = 0;
  // The address of a private static byte is a value that the module has no reason to write, so
  // finding it again means that the field was left alone.
  void *const unwritten = const_cast<char *>(&kUnwritten);
  interface_ = HostInterfaceRecord{instance, unwritten, unwritten, unwritten};
  const HostInterfaceRecord before = interface_;

  const std::string name = std::string("activate ") + kVolumetricInterfaceClass;
  ModuleCall call(*this, name, name + ' ' + std::to_string(version) + ' ' + nameOf(instance));
  const std::int32_t result = record->activate(version, &ServiceRegistry::lookup, &interface_);
  // The panel is named only on success; otherwise the field may still hold the marker.
  call.returned(std::to_string(result) +
                (result == kHostActivateOk ? ", panel " + nameOf(interface_.panel) : std::string()));

  const char *const kRecord = "HostInterfaceRecord";
  if (result == kHostActivateBadVersion) {
    if (!sameBytes(interface_, before))
      registry_.reportViolation(kRecord, "activation refused version " + std::to_string(version) +
                                             " but wrote into the record");
  } else if (result != kHostActivateOk) {
    registry_.reportViolation(kRecord, "activation returned " + std::to_string(result) + ", neither 0 nor 1");
  } else {
    if (interface_.instance != instance) registry_.reportViolation(kRecord, "activation changed the instance");
    if (interface_.panel == unwritten) registry_.reportViolation(kRecord, "activation left the panel unset");
    // Both fields began as the marker, which is not null, so forgetting to clear them is caught
    // like writing something else.
    if (interface_.options || interface_.command)
      registry_.reportViolation(kRecord, "activation left the fields at byte offsets 8 and 12 other than zero");
  }
  return result;
}

// A null function is returned after the report, so each caller has to test it and leave without
// making the call.
template <class Function> Function HostSession::callback(Function function, const char *name) {
  if (!function)
    registry_.reportViolation("HostHandlerRecord", std::string("no ") + name + " function: the handler was not activated");
  return function;
}

// ---- The handler callbacks ----

HostInstance HostSession::create(void *context) {
  // Cleared first, so that an error from an earlier create is not taken for this one's.
  createError_ = nullptr;
  const auto function = callback(instanceFuncs_.create, "create");
  if (!function) return nullptr;
  static const char kUnwritten[] = "(not written)";
  // Comparing the pointer, not the text, tells a module that wrote nothing from one that wrote
  // null for no error.
  const char *error = kUnwritten;
  ModuleCall call(*this, "create", "create " + nameOf(context));
  HostInstance instance = function(instanceFuncs_.hostData, context, &error);
  if (error == kUnwritten) {
    registry_.reportViolation("HostInstanceFuncs", "create returned without writing the error text");
    error = nullptr;
  }
  // Named before the result is journaled, so the line can read "create null -> instance#1, error
  // null". Failed creations use up no number.
  if (instance) names_[instance] = "instance#" + std::to_string(++instancesCreated_);
  call.returned(nameOf(instance) + ", error " + quoted(error));
  // An instance and an error text exclude each other; when both come, both are still handed on to
  // the caller.
  if (instance && error)
    registry_.reportViolation("HostInstanceFuncs", "create returned an instance and the error text " + quoted(error));
  createError_ = error;
  return instance;
}

void HostSession::destroy(HostInstance instance) {
  const auto function = callback(instanceFuncs_.destroy, "destroy");
  if (!function) return;
  ModuleCall call(*this, "destroy", "destroy " + nameOf(instance));
  function(instance);
  // Erased only after the call, whose line needs the name. Left in place, it would be given to an
  // unrelated object that later gets the same address.
  names_.erase(instance);
}

const char *HostSession::copy(HostInstance to, HostInstance from) {
  const auto function = callback(instanceFuncs_.copy, "copy");
  if (!function) return nullptr;
  ModuleCall call(*this, "copy", "copy " + nameOf(to) + ' ' + nameOf(from));
  const char *result = function(to, from);
  call.returned(quoted(result));
  return result;
}

const char *HostSession::save(HostInstance instance, BlockTree &tree, std::int32_t mode) {
  const auto function = callback(instanceFuncs_.save, "save");
  if (!function) return nullptr;
  // Declared before the ModuleCall and so destroyed after it. The module gets only the record,
  // whose calls land in the session's journal, indented under the save line.
  BlockWriter writer(tree, mode, journal());
  ModuleCall call(*this, "save", "save " + nameOf(instance) + " mode " + std::to_string(mode));
  const char *result = function(instance, writer.record());
  call.returned(quoted(result));
  // Has to precede the report, as it adds one violation for each block left open.
  writer.finish();
  reportRefusals(registry_, "HostSaveRecord", writer.violations);
  return result;
}

const char *HostSession::load(HostInstance instance, const BlockTree &tree, std::int32_t mode) {
  const auto function = callback(instanceFuncs_.load, "load");
  if (!function) return nullptr;
  // A new reader stands at the start of the top level, so one tree can be loaded more than once;
  // loading does not change it.
  BlockReader reader(tree, mode, journal());
  ModuleCall call(*this, "load", "load " + nameOf(instance) + " mode " + std::to_string(mode));
  const char *result = function(instance, reader.record());
  call.returned(quoted(result));
  reader.finish();
  reportRefusals(registry_, "HostLoadRecord", reader.violations);
  return result;
}

std::string HostSession::describe(HostInstance instance) {
  const auto function = callback(instanceFuncs_.describe, "describe");
  if (!function) return {};
  ModuleCall call(*this, "describe", "describe " + nameOf(instance));
  const char *text = function(instance);
  call.returned(quoted(text));
  if (!text) registry_.reportViolation("HostInstanceFuncs", "describe returned no text");
  // A copy of the text, so the caller does not hold on to the module's buffer. Null is reported
  // and becomes an empty string.
  return text ? boundedText(text, kMaxTextLength) : std::string();
}

std::vector<HostItemId> HostSession::usedItems(HostInstance instance) {
  // Without item functions the call is skipped in silence; with them, a missing usedItems is a
  // violation.
  const auto function = handler_.itemFuncs ? callback(itemFuncs_.usedItems, "usedItems") : nullptr;
  if (!function) return {};
  ModuleCall call(*this, "usedItems", "usedItems " + nameOf(instance));
  const HostItemId *list = function(instance);
  std::vector<HostItemId> items;
  std::string shown = list ? "[" : "null";
  // A null entry ends the list. Without one, reading stops after 4096 entries and what was read so
  // far is returned.
  for (std::size_t i = 0; list && i < kMaxItems && list[i]; ++i) {
    items.push_back(list[i]);
    shown += (i > 0 ? " " : "") + nameOf(list[i]);
  }
  call.returned(list ? shown + "]" : shown);
  if (!list) registry_.reportViolation("HostItemFuncs", "usedItems returned no list");
  return items;
}

void HostSession::itemIdsChanged(HostInstance instance, const std::vector<HostItemId> &ids) {
  const auto function = handler_.itemFuncs ? callback(itemFuncs_.itemIdsChanged, "itemIdsChanged") : nullptr;
  if (!function) return;
  // The module gets a private copy closed by a null entry, which lives for this call only. The
  // journal gives the count without that entry: two ids show as 2.
  std::vector<HostItemId> list(ids);
  list.push_back(nullptr);
  ModuleCall call(*this, "itemIdsChanged", "itemIdsChanged " + nameOf(instance) + ' ' + std::to_string(ids.size()));
  function(instance, list.data());
}

const char *HostSession::init(HostInstance instance, std::int32_t mode) {
  const auto function = callback(renderFuncs_.init, "init");
  if (!function) return nullptr;
  ModuleCall call(*this, "init", "init " + nameOf(instance) + ' ' + std::to_string(mode));
  const char *result = function(instance, mode);
  call.returned(quoted(result));
  return result;
}

void HostSession::cleanup(HostInstance instance) {
  const auto function = callback(renderFuncs_.cleanup, "cleanup");
  if (!function) return;
  ModuleCall call(*this, "cleanup", "cleanup " + nameOf(instance));
  function(instance);
}

const char *HostSession::newTime(HostInstance instance, std::int32_t frame, double time) {
  const auto function = callback(renderFuncs_.newTime, "newTime");
  if (!function) return nullptr;
  // Set before the call, so the parameters already stand at the new time when the module reads
  // them from within newTime.
  parameters_.setTime(time);
  ModuleCall call(*this, "newTime", "newTime " + nameOf(instance) + ' ' + std::to_string(frame) + ' ' + number(time));
  const char *result = function(instance, frame, time);
  call.returned(quoted(result));
  return result;
}

// Not a ModuleCall: evaluations may run on several threads at once, so this one gathers nothing and
// journals into this thread's part only; everything it checks is the call's own.
HostSession::Evaluation HostSession::evaluate(HostInstance instance, const Ray &ray, std::uint32_t rayFlags) {
  Evaluation evaluation;
  const auto function = callback(handler_.evaluate, "evaluate");
  if (!function) return evaluation;
  HostVolumeAccess access;
  std::memset(&access, kUnreadByte, sizeof access);
  // Serves as a token that the module must hand back; the sink stores the sample through its own
  // pointer, not through this one.
  access.hostContext = &evaluation;
  access.rayFlags = rayFlags;
  access.originHeight = ray.originHeight;
  access.directionHeight = ray.directionHeight;
  access.nearDistance = ray.nearDistance;
  access.farDistance = ray.farDistance;
  access.sampleSink = &HostSession::sampleSink;
  // Raw bytes, so that the filled, unread ones are compared too.
  unsigned char before[sizeof access];
  std::memcpy(before, &access, sizeof access);

  CallJournal &journal = this->journal();
  const EvaluationCall call{this, &evaluation, journal.journalsRendering()};
  CallJournal::Entry entry = 0;
  if (call.journaled)
    entry = journal.call("evaluate " + nameOf(instance) + ' ' + hex(rayFlags) + " origin " +
                         number(ray.originHeight) + " direction " + number(ray.directionHeight) + " near " +
                         number(ray.nearDistance) + " far " + number(ray.farDistance));
  else
    journal.countEvaluation();
  // Kept and put back, so that an evaluation started from within another on this thread does not
  // leave the outer one without its sink.
  const EvaluationCall *const outer = evaluationOnThisThread;
  evaluationOnThisThread = &call;
  // Taken last and checked right after the call, so the host's journaling on either side does not
  // count.
  const FloatingPointWords state = FloatingPointWords::ofThisThread();
  evaluation.result = function(instance, &access);
  checkFloatingPointWords("evaluate", state);
  evaluationOnThisThread = outer;
  if (call.journaled) journal.returned(entry, number(evaluation.result));

  if (std::memcmp(before, &access, sizeof access) != 0)
    registry_.reportViolation("HostVolumeAccess", "the module wrote into the access record");
  // receiveSample counts only the samples it accepts. If the one sample came with a wrong context,
  // it is reported there and again here as 0 times.
  if (evaluation.samples != 1)
    registry_.reportViolation("HostVolumeAccess", "sampleSink called " + std::to_string(evaluation.samples) +
                                                      " times during one evaluation, expected once");
  return evaluation;
}

// The module calls this as a plain function, so the session comes from the thread's pointer. With
// no evaluation under way, the current registry takes the report if there is one. Being noexcept,
// it lets no exception unwind into the module.
void HostSession::sampleSink(void *context, HostVolumeSample *sample) noexcept {
  if (const EvaluationCall *call = evaluationOnThisThread)
    call->session->receiveSample(*call, context, sample);
  else if (ServiceRegistry *host = ServiceRegistry::current())
    host->reportViolation("HostVolumeAccess", "sampleSink called outside an evaluation");
}

void HostSession::receiveSample(const EvaluationCall &call, void *context, const HostVolumeSample *sample) {
  const char *const kRecord = "HostVolumeAccess";
  // Both checks come before anything is stored, so a rejected sample neither counts nor changes
  // the evaluation.
  if (context != call.evaluation) {
    registry_.reportViolation(kRecord, "sampleSink given a context other than the record's hostContext");
    return;
  }
  if (!sample) {
    registry_.reportViolation(kRecord, "sampleSink given a null sample");
    return;
  }
  // Copied at once; a second call overwrites the first sample, and the result shows only by its
  // count that there were two.
  call.evaluation->sample = *sample;
  ++call.evaluation->samples;
  if (call.journaled)
    journal().record(CallJournal::Family::sampleSink,
                     "sampleSink start " + number(sample->startDistance) + " length " + number(sample->segmentLength) +
                         " depth " + number(sample->opticalDepth[0]) + ' ' + number(sample->opticalDepth[1]) + ' ' +
                         number(sample->opticalDepth[2]) + " color " + number(sample->color[0]) + ' ' +
                         number(sample->color[1]) + ' ' + number(sample->color[2]));
}

std::uint32_t HostSession::flags(HostInstance instance) {
  const auto function = callback(handler_.flags, "flags");
  if (!function) return 0;
  ModuleCall call(*this, "flags", "flags " + nameOf(instance));
  const std::uint32_t result = function(instance);
  call.returned(hex(result));
  return result;
}

// ---- The panel ----

HostPanelHandle HostSession::buildPanel(HostInstance instance) {
  // The panel field is used only after success: after a refusal it may still hold the marker and
  // not a panel.
  return activateInterface(instance) == kHostActivateOk ? interface_.panel : nullptr;
}

void *HostSession::panelGet(HostPanelHandle panel, std::uint32_t id) {
  // Found first because the line names the object that the panel shows. An unknown handle gives
  // null here and is still passed on to getValue.
  const PanelServices::Panel *shown = panels_.panel(panel);
  ModuleCall call(*this, "panelGet", "panelGet " + nameOf(shown ? shown->viewed : nullptr) + ' ' + hex(id));
  void *value = panels_.getValue(panel, id);
  call.returned(nameOf(value));
  return value;
}

std::int32_t HostSession::panelSet(HostPanelHandle panel, std::uint32_t id, void *value) {
  const PanelServices::Panel *shown = panels_.panel(panel);
  ModuleCall call(*this, "panelSet",
                  "panelSet " + nameOf(shown ? shown->viewed : nullptr) + ' ' + hex(id) + ' ' + nameOf(value));
  const std::int32_t result = panels_.setValue(panel, id, value);
  call.returned(std::to_string(result));
  return result;
}

void HostSession::panelNotify(HostPanelHandle panel, std::uint32_t control, std::int32_t event,
                              std::uint32_t value) {
  // There is no result to journal, so the destructor closes the call.
  ModuleCall call(*this, "panelNotify",
                  "panelNotify " + nameOf(panel) + ' ' + hex(control) + ' ' + std::to_string(value) + ' ' +
                      std::to_string(event));
  // notify is given the value before the event, the reverse of this method's own parameters; both
  // are 32-bit integers, so a mix-up could compile unnoticed.
  panels_.notify(panel, control, value, event);
}
