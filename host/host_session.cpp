#include "host/host_session.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "host/block_file.h"
#include "host/block_records.h"
#include "records/module.h"

namespace {

HostSession *currentSession = nullptr;

// What a block record refused, reported under the record's name, which each of its texts begins with.
void reportRefusals(ServiceRegistry &registry, const std::string &record, const std::vector<std::string> &refusals) {
  const std::string prefix = record + ' ';
  for (const std::string &refusal : refusals)
    registry.reportViolation(record, refusal.compare(0, prefix.size(), prefix) == 0 ? refusal.substr(prefix.size())
                                                                                     : refusal);
}

// What fills the bytes of the access record that the module must not read, so that reading them shows in
// the results, and writing them shows at all.
constexpr unsigned char kUnreadByte = 0xA5;
// The longest description and item list the host reads.
constexpr std::size_t kMaxTextLength = 255;
constexpr std::size_t kMaxItems = 4096;

// Texts of the journal lines.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
  return text;
}
std::string boundedText(const char *text) {
  std::size_t length = 0;
  while (length < kMaxTextLength && text[length] != '\0') ++length;
  return std::string(text, length);
}
std::string quoted(const char *text) { return text ? '"' + boundedText(text) + '"' : std::string("null"); }

// Whether two template arguments name the same field of the same record.
template <auto A, auto B> constexpr bool sameField = false;
template <auto A> constexpr bool sameField<A, A> = true;

template <class Record> bool sameBytes(const Record &a, const Record &b) {
  return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

} // namespace

// One relay for every function of a relayed record: forwards to the session's real function of the same
// field, then takes what the serving part journaled. A call the services make on each other while a relay
// runs is forwarded untouched.
template <auto Field> struct SessionRelay;

template <class Record, class Result, class... Args, Result (*Record::*Field)(Args...)>
struct SessionRelay<Field> {
  static Result call(Args... args) noexcept {
    HostSession *session = HostSession::current();
    if (!session) return Result();
    constexpr const Record *kind = nullptr;
    const Record &real = session->real(kind);
    if (session->relaying_) return (real.*Field)(args...);
    session->relaying_ = true;
    if constexpr (std::is_void_v<Result>) {
      (real.*Field)(args...);
      session->relaying_ = false;
      session->takeJournal(HostSession::partOf(kind));
    } else {
      Result result = (real.*Field)(args...);
      session->relaying_ = false;
      // The parameter store numbers its parameters in the order of creation; so does the journal.
      if constexpr (sameField<Field, &HostVParmFuncs::create>)
        if (result) session->names_[result] = "#" + std::to_string(++session->parametersCreated_);
      session->takeJournal(HostSession::partOf(kind));
      return result;
    }
  }
};

template <auto Field> constexpr auto relayed = &SessionRelay<Field>::call;

// The access record's sample sink.
struct SampleSink {
  static void call(void *context, HostVolumeSample *sample) noexcept {
    if (HostSession *session = HostSession::current()) session->receiveSample(context, sample);
  }
};

HostSession::HostSession(bool relayServices)
    : parameters_(registry_), panels_(registry_), previous_(currentSession) {
  parameters_.install();
  panels_.install();
  panels_.nameObjectsWith([this](const void *object) { return nameOf(object); });

  realLookup_.lookup = &ServiceRegistry::lookup;
  realUpdate_.update = panels_.instanceUpdate();
  relayLookup_.lookup = relayed<&LookupRecord::lookup>;
  relayUpdate_.update = relayed<&UpdateRecord::update>;
  currentSession = this;
  moduleLookup_ = realLookup_.lookup;
  if (!relayServices) return;
  moduleLookup_ = relayLookup_.lookup;

  relayParameterFuncs_.create = relayed<&HostVParmFuncs::create>;
  relayParameterFuncs_.destroy = relayed<&HostVParmFuncs::destroy>;
  relayParameterFuncs_.setup = relayed<&HostVParmFuncs::setup>;
  relayParameterFuncs_.copy = relayed<&HostVParmFuncs::copy>;
  relayParameterFuncs_.load = relayed<&HostVParmFuncs::load>;
  relayParameterFuncs_.save = relayed<&HostVParmFuncs::save>;
  relayParameterFuncs_.getValue = relayed<&HostVParmFuncs::getValue>;
  relayParameterFuncs_.setValue = relayed<&HostVParmFuncs::setValue>;
  relayEnvelopeFuncs_.createGroup = relayed<&HostEnvelopeFuncs::createGroup>;
  relayEnvelopeFuncs_.destroyGroup = relayed<&HostEnvelopeFuncs::destroyGroup>;
  relayChannelFuncs_.groupText = relayed<&HostChannelFuncs::groupText>;
  // The functions the panel host does not offer report themselves; they pass no relay.
  relayPanelFuncs_ = panels_.panelFuncs();
  relayPanelFuncs_.create = relayed<&HostXPanelFuncs::create>;
  relayPanelFuncs_.describe = relayed<&HostXPanelFuncs::describe>;
  relayPanelFuncs_.hint = relayed<&HostXPanelFuncs::hint>;
  relayPanelFuncs_.getData = relayed<&HostXPanelFuncs::getData>;
  relayPanelFuncs_.setData = relayed<&HostXPanelFuncs::setData>;
  relayPanelFuncs_.viewInstance = relayed<&HostXPanelFuncs::viewInstance>;

  registry_.provide("LWVParmFuncs 2", &relayParameterFuncs_);
  registry_.provide("Animation Envelopes", &relayEnvelopeFuncs_);
  registry_.provide("Channel Info 2", &relayChannelFuncs_);
  registry_.provide("LWXPanel", &relayPanelFuncs_);
  registry_.provide("Instance Update", reinterpret_cast<void *>(relayUpdate_.update));
}

HostSession::~HostSession() {
  unload();
  if (currentSession == this) currentSession = previous_;
}

HostSession *HostSession::current() noexcept { return currentSession; }

// ---- Journal ----

void HostSession::takeJournal(Part part) {
  switch (part) {
  case Part::services:
    for (const ServiceLookup &lookup : registry_.journal())
      journal_.callback("lookup " + std::to_string(lookup.useCode) + ' ' + lookup.name);
    break;
  case Part::parameters:
    for (const std::string &line : parameters_.journal()) journal_.callback(line);
    break;
  case Part::panels:
    for (const std::string &line : panels_.journal()) journal_.callback(line);
    break;
  case Part::save:
    if (writer_)
      for (const std::string &line : writer_->journal) journal_.callback("HostSaveRecord " + line);
    break;
  case Part::load:
    if (reader_)
      for (const std::string &line : reader_->journal) journal_.callback("HostLoadRecord " + line);
    break;
  }
  dropJournals();
}

void HostSession::dropJournals() {
  registry_.clearJournal();
  parameters_.clearJournal();
  panels_.clearJournal();
  if (writer_) writer_->journal.clear();
  if (reader_) reader_->journal.clear();
}

std::string HostSession::nameOf(const void *object) const {
  if (!object) return "null";
  const auto found = names_.find(object);
  if (found != names_.end()) return found->second;
  if (panels_.panel(const_cast<void *>(object))) return panels_.nameOf(const_cast<void *>(object));
  return "ptr";
}

// ---- The module file ----

bool HostSession::open(const std::string &path) {
  error_.clear();
  module_ = ModuleFile::open(path, error_);
  if (!module_) return false;
  const HostModuleDescriptor &descriptor = module_->descriptor();
  if (!descriptor.startup || !descriptor.shutdown) {
    error_ = path + ": descriptor lacks its startup or shutdown function";
    module_.reset();
    return false;
  }
  dropJournals();
  const CallJournal::Entry entry = journal_.call("startup");
  const std::int32_t started = descriptor.startup();
  journal_.returned(entry, std::to_string(started));
  if (started != kHostModuleStarted)
    registry_.reportViolation("HostModuleDescriptor", "startup returned " + std::to_string(started) + ", expected " +
                                                          std::to_string(kHostModuleStarted));
  return true;
}

const LWPServerRecord *HostSession::server(const char *className) {
  const LWPServerRecord *record = module_ ? module_->findServer(className) : nullptr;
  if (!record)
    registry_.reportViolation("HostModuleDescriptor", std::string("no \"") + className + "\" server to activate");
  return record;
}

void HostSession::unload() {
  if (module_) {
    dropJournals();
    journal_.call("shutdown");
    module_->descriptor().shutdown();
    journal_.note("unload");
    module_.reset();
  }
  // The balance checks: anything still held or alive now was never given back.
  panels_.shutDown();
  parameters_.shutDown();
  registry_.shutDown();
}

// ---- Activation ----

std::int32_t HostSession::activateHandler(std::int32_t version, bool itemFunctions) {
  const LWPServerRecord *record = server(kVolumetricHandlerClass);
  if (!record) return kHostActivateBadVersion;
  instanceFuncs_ = HostInstanceFuncs{};
  instanceFuncs_.hostData = this; // the host's own field, which the module leaves alone
  itemFuncs_ = HostItemFuncs{};
  renderFuncs_ = HostRenderFuncs{};
  handler_ = HostHandlerRecord{&instanceFuncs_, itemFunctions ? &itemFuncs_ : nullptr, &renderFuncs_, nullptr, nullptr};
  const HostInstanceFuncs instanceBefore = instanceFuncs_;
  const HostItemFuncs itemBefore = itemFuncs_;
  const HostRenderFuncs renderBefore = renderFuncs_;
  const HostHandlerRecord handlerBefore = handler_;

  dropJournals();
  const CallJournal::Entry entry = journal_.call(std::string("activate ") + kVolumetricHandlerClass + ' ' +
                                                 std::to_string(version) +
                                                 (itemFunctions ? "" : " without item functions"));
  const std::int32_t result = record->activate(version, moduleLookup_, &handler_);
  journal_.returned(entry, std::to_string(result));

  const char *const kRecord = "HostHandlerRecord";
  const bool untouched = sameBytes(instanceFuncs_, instanceBefore) && sameBytes(itemFuncs_, itemBefore) &&
                         sameBytes(renderFuncs_, renderBefore) && sameBytes(handler_, handlerBefore);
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
  if (handler_.instanceFuncs != &instanceFuncs_ || handler_.itemFuncs != handlerBefore.itemFuncs ||
      handler_.renderFuncs != &renderFuncs_)
    registry_.reportViolation(kRecord, "activation replaced the address of a sub-record");
  if (instanceFuncs_.hostData != this)
    registry_.reportViolation(kRecord, "activation wrote the host's own field of the instance functions");
  if (!itemFunctions && !sameBytes(itemFuncs_, itemBefore))
    registry_.reportViolation(kRecord, "activation wrote item functions the host did not ask for");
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
  return result;
}

std::int32_t HostSession::activateInterface(HostInstance instance, std::int32_t version) {
  const LWPServerRecord *record = server(kVolumetricInterfaceClass);
  if (!record) return kHostActivateBadVersion;
  // Every field but the instance holds something the module must overwrite, or leave when it refuses.
  static const char kUnwritten = 0;
  void *const unwritten = const_cast<char *>(&kUnwritten);
  interface_ = HostInterfaceRecord{instance, unwritten, unwritten, unwritten};
  const HostInterfaceRecord before = interface_;

  dropJournals();
  const CallJournal::Entry entry = journal_.call(std::string("activate ") + kVolumetricInterfaceClass + ' ' +
                                                 std::to_string(version) + ' ' + nameOf(instance));
  const std::int32_t result = record->activate(version, moduleLookup_, &interface_);
  journal_.returned(entry, std::to_string(result) +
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
    if (interface_.options || interface_.command)
      registry_.reportViolation(kRecord, "activation left the fields at byte offsets 8 and 12 other than zero");
  }
  return result;
}

template <class Function> Function HostSession::callback(Function function, const char *name) {
  if (!function)
    registry_.reportViolation("HostHandlerRecord", std::string("no ") + name + " function: the handler was not activated");
  return function;
}

// ---- The handler callbacks ----

HostInstance HostSession::create(void *context) {
  createError_ = nullptr;
  const auto function = callback(instanceFuncs_.create, "create");
  if (!function) return nullptr;
  static const char kUnwritten[] = "(not written)";
  const char *error = kUnwritten;
  dropJournals();
  const CallJournal::Entry entry = journal_.call("create " + nameOf(context));
  HostInstance instance = function(instanceFuncs_.hostData, context, &error);
  if (error == kUnwritten) {
    registry_.reportViolation("HostInstanceFuncs", "create returned without writing the error text");
    error = nullptr;
  }
  if (instance) names_[instance] = "instance#" + std::to_string(++instancesCreated_);
  journal_.returned(entry, nameOf(instance) + ", error " + quoted(error));
  if (instance && error)
    registry_.reportViolation("HostInstanceFuncs", "create returned an instance and the error text " + quoted(error));
  createError_ = error;
  return instance;
}

void HostSession::destroy(HostInstance instance) {
  const auto function = callback(instanceFuncs_.destroy, "destroy");
  if (!function) return;
  dropJournals();
  journal_.call("destroy " + nameOf(instance));
  function(instance);
  names_.erase(instance);
}

const char *HostSession::copy(HostInstance to, HostInstance from) {
  const auto function = callback(instanceFuncs_.copy, "copy");
  if (!function) return nullptr;
  dropJournals();
  const CallJournal::Entry entry = journal_.call("copy " + nameOf(to) + ' ' + nameOf(from));
  const char *result = function(to, from);
  journal_.returned(entry, quoted(result));
  return result;
}

const char *HostSession::save(HostInstance instance, BlockTree &tree, std::int32_t mode) {
  const auto function = callback(instanceFuncs_.save, "save");
  if (!function) return nullptr;
  BlockWriter writer(tree, mode);
  HostSaveRecord relay = *writer.record();
  relay.writeInt32 = relayed<&HostSaveRecord::writeInt32>;
  relay.beginBlock = relayed<&HostSaveRecord::beginBlock>;
  relay.endBlock = relayed<&HostSaveRecord::endBlock>;
  realSave_ = writer.record();
  writer_ = &writer;
  dropJournals();
  const CallJournal::Entry entry = journal_.call("save " + nameOf(instance) + " mode " + std::to_string(mode));
  const char *result = function(instance, &relay);
  journal_.returned(entry, quoted(result));
  writer_ = nullptr;
  realSave_ = nullptr;
  writer.finish();
  reportRefusals(registry_, "HostSaveRecord", writer.violations);
  return result;
}

const char *HostSession::load(HostInstance instance, const BlockTree &tree, std::int32_t mode) {
  const auto function = callback(instanceFuncs_.load, "load");
  if (!function) return nullptr;
  BlockReader reader(tree, mode);
  HostLoadRecord relay = *reader.record();
  relay.readInt32 = relayed<&HostLoadRecord::readInt32>;
  relay.findBlock = relayed<&HostLoadRecord::findBlock>;
  relay.endBlock = relayed<&HostLoadRecord::endBlock>;
  realLoad_ = reader.record();
  reader_ = &reader;
  dropJournals();
  const CallJournal::Entry entry = journal_.call("load " + nameOf(instance) + " mode " + std::to_string(mode));
  const char *result = function(instance, &relay);
  journal_.returned(entry, quoted(result));
  reader_ = nullptr;
  realLoad_ = nullptr;
  reader.finish();
  reportRefusals(registry_, "HostLoadRecord", reader.violations);
  return result;
}

const char *HostSession::saveToFile(HostInstance instance, const std::string &path, std::int32_t mode) {
  BlockTree tree;
  const char *result = save(instance, tree, mode);
  const std::string problem = writeBlockFile(path, tree);
  if (!problem.empty()) throw std::runtime_error(problem);
  return result;
}

const char *HostSession::loadFromFile(HostInstance instance, const std::string &path, std::int32_t mode) {
  BlockTree tree;
  const std::string problem = readBlockFile(path, tree);
  if (!problem.empty()) throw std::runtime_error(problem);
  return load(instance, tree, mode);
}

std::string HostSession::describe(HostInstance instance) {
  const auto function = callback(instanceFuncs_.describe, "describe");
  if (!function) return {};
  dropJournals();
  const CallJournal::Entry entry = journal_.call("describe " + nameOf(instance));
  const char *text = function(instance);
  journal_.returned(entry, quoted(text));
  if (!text) registry_.reportViolation("HostInstanceFuncs", "describe returned no text");
  return text ? boundedText(text) : std::string();
}

std::vector<HostItemId> HostSession::usedItems(HostInstance instance) {
  const auto function = handler_.itemFuncs ? callback(itemFuncs_.usedItems, "usedItems") : nullptr;
  if (!function) return {};
  dropJournals();
  const CallJournal::Entry entry = journal_.call("usedItems " + nameOf(instance));
  const HostItemId *list = function(instance);
  std::vector<HostItemId> items;
  std::string shown = list ? "[" : "null";
  for (std::size_t i = 0; list && i < kMaxItems && list[i]; ++i) {
    items.push_back(list[i]);
    shown += (i > 0 ? " " : "") + nameOf(list[i]);
  }
  journal_.returned(entry, list ? shown + "]" : shown);
  if (!list) registry_.reportViolation("HostItemFuncs", "usedItems returned no list");
  return items;
}

void HostSession::itemIdsChanged(HostInstance instance, const std::vector<HostItemId> &ids) {
  const auto function = handler_.itemFuncs ? callback(itemFuncs_.itemIdsChanged, "itemIdsChanged") : nullptr;
  if (!function) return;
  std::vector<HostItemId> list(ids);
  list.push_back(nullptr);
  dropJournals();
  journal_.call("itemIdsChanged " + nameOf(instance) + ' ' + std::to_string(ids.size()));
  function(instance, list.data());
}

const char *HostSession::init(HostInstance instance, std::int32_t mode) {
  const auto function = callback(renderFuncs_.init, "init");
  if (!function) return nullptr;
  dropJournals();
  const CallJournal::Entry entry = journal_.call("init " + nameOf(instance) + ' ' + std::to_string(mode));
  const char *result = function(instance, mode);
  journal_.returned(entry, quoted(result));
  return result;
}

void HostSession::cleanup(HostInstance instance) {
  const auto function = callback(renderFuncs_.cleanup, "cleanup");
  if (!function) return;
  dropJournals();
  journal_.call("cleanup " + nameOf(instance));
  function(instance);
}

const char *HostSession::newTime(HostInstance instance, std::int32_t frame, double time) {
  const auto function = callback(renderFuncs_.newTime, "newTime");
  if (!function) return nullptr;
  parameters_.setTime(time);
  dropJournals();
  const CallJournal::Entry entry =
      journal_.call("newTime " + nameOf(instance) + ' ' + std::to_string(frame) + ' ' + number(time));
  const char *result = function(instance, frame, time);
  journal_.returned(entry, quoted(result));
  return result;
}

HostSession::Evaluation HostSession::evaluate(HostInstance instance, const Ray &ray, std::uint32_t rayFlags) {
  Evaluation evaluation;
  const auto function = callback(handler_.evaluate, "evaluate");
  if (!function) return evaluation;
  HostVolumeAccess access;
  std::memset(&access, kUnreadByte, sizeof access);
  access.hostContext = &evaluation;
  access.rayFlags = rayFlags;
  access.originHeight = ray.originHeight;
  access.directionHeight = ray.directionHeight;
  access.nearDistance = ray.nearDistance;
  access.farDistance = ray.farDistance;
  access.sampleSink = &SampleSink::call;
  unsigned char before[sizeof access];
  std::memcpy(before, &access, sizeof access);

  dropJournals();
  const CallJournal::Entry entry =
      journal_.call("evaluate " + nameOf(instance) + ' ' + hex(rayFlags) + " origin " + number(ray.originHeight) +
                    " direction " + number(ray.directionHeight) + " near " + number(ray.nearDistance) + " far " +
                    number(ray.farDistance));
  evaluation_ = &evaluation;
  evaluation.result = function(instance, &access);
  evaluation_ = nullptr;
  journal_.returned(entry, number(evaluation.result));

  if (std::memcmp(before, &access, sizeof access) != 0)
    registry_.reportViolation("HostVolumeAccess", "the module wrote into the access record");
  if (evaluation.samples != 1)
    registry_.reportViolation("HostVolumeAccess", "sampleSink called " + std::to_string(evaluation.samples) +
                                                      " times during one evaluation, expected once");
  return evaluation;
}

void HostSession::receiveSample(void *context, const HostVolumeSample *sample) {
  const char *const kRecord = "HostVolumeAccess";
  if (!evaluation_) {
    registry_.reportViolation(kRecord, "sampleSink called outside an evaluation");
    return;
  }
  if (context != evaluation_) {
    registry_.reportViolation(kRecord, "sampleSink given a context other than the record's hostContext");
    return;
  }
  if (!sample) {
    registry_.reportViolation(kRecord, "sampleSink given a null sample");
    return;
  }
  evaluation_->sample = *sample;
  ++evaluation_->samples;
  journal_.callback("sampleSink start " + number(sample->startDistance) + " length " +
                    number(sample->segmentLength) + " depth " + number(sample->opticalDepth[0]) + ' ' +
                    number(sample->opticalDepth[1]) + ' ' + number(sample->opticalDepth[2]) + " color " +
                    number(sample->color[0]) + ' ' + number(sample->color[1]) + ' ' + number(sample->color[2]));
}

std::uint32_t HostSession::flags(HostInstance instance) {
  const auto function = callback(handler_.flags, "flags");
  if (!function) return 0;
  dropJournals();
  const CallJournal::Entry entry = journal_.call("flags " + nameOf(instance));
  const std::uint32_t result = function(instance);
  journal_.returned(entry, hex(result));
  return result;
}

// ---- The panel ----

HostPanelHandle HostSession::buildPanel(HostInstance instance) {
  return activateInterface(instance) == kHostActivateOk ? interface_.panel : nullptr;
}

void *HostSession::panelGet(HostPanelHandle panel, std::uint32_t id) {
  const PanelServices::Panel *shown = panels_.panel(panel);
  dropJournals();
  const CallJournal::Entry entry =
      journal_.call("panelGet " + nameOf(shown ? shown->viewed : nullptr) + ' ' + hex(id));
  void *value = panels_.getValue(panel, id);
  journal_.returned(entry, nameOf(value));
  return value;
}

std::int32_t HostSession::panelSet(HostPanelHandle panel, std::uint32_t id, void *value) {
  const PanelServices::Panel *shown = panels_.panel(panel);
  dropJournals();
  const CallJournal::Entry entry = journal_.call("panelSet " + nameOf(shown ? shown->viewed : nullptr) + ' ' +
                                                 hex(id) + ' ' + nameOf(value));
  const std::int32_t result = panels_.setValue(panel, id, value);
  journal_.returned(entry, std::to_string(result));
  return result;
}

void HostSession::panelNotify(HostPanelHandle panel, std::uint32_t control, std::int32_t event,
                              std::uint32_t value) {
  dropJournals();
  journal_.call("panelNotify " + nameOf(panel) + ' ' + hex(control) + ' ' + std::to_string(value) + ' ' +
                std::to_string(event));
  panels_.notify(panel, control, value, event);
}
