#include "host/parameter_services.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <stdexcept>

#include "host/parameter_encoding.h"
#include "host/service_bridge.h"

namespace {

ParameterServices *currentServices = nullptr;

constexpr char kParameterService[] = "LWVParmFuncs 2";
constexpr char kEnvelopeService[] = "Animation Envelopes";
constexpr char kChannelService[] = "Channel Info 2";
constexpr char kTimeService[] = "LW Time Info";

// Handles are numbers, never addresses, so a destroyed one cannot come back as a new parameter. The two
// kinds lie in ranges of their own: a group handed in for a parameter is unknown, not some parameter.
constexpr std::uintptr_t kParameterHandles = 0x50000000; // #n is kParameterHandles + n
constexpr std::uintptr_t kGroupHandles = 0x47000000;     // group#n is kGroupHandles + n
constexpr std::uintptr_t kHandleRange = 0x00FFFFFF;

std::size_t numberIn(std::uintptr_t value, std::uintptr_t base) {
  return value > base && value - base <= kHandleRange ? value - base : 0;
}
std::uintptr_t handleValue(const void *handle) { return reinterpret_cast<std::uintptr_t>(handle); }
void *handleOf(std::uintptr_t base, std::size_t number) { return reinterpret_cast<void *>(base + number); }

std::string handleText(std::uintptr_t value) {
  if (value == 0) return "null";
  if (const std::size_t number = numberIn(value, kParameterHandles)) return "#" + std::to_string(number);
  if (const std::size_t number = numberIn(value, kGroupHandles)) return "group#" + std::to_string(number);
  char digits[2 * sizeof value + 1];
  const auto end = std::to_chars(digits, digits + sizeof digits - 1, value, 16).ptr;
  return "0x" + std::string(digits, end);
}

// What a handle of base's range names in a store of such handles, live or destroyed; null for any other value.
template <class Entry>
Entry *namedIn(const std::vector<std::unique_ptr<Entry>> &store, const void *handle, std::uintptr_t base) {
  // A value outside the range, null included, has the number 0: its index wraps past every size.
  const std::size_t index = numberIn(handleValue(handle), base) - 1;
  return index < store.size() ? store[index].get() : nullptr;
}

// Why a handle names nothing live in its store: " a null <kind>", " an unknown <kind>" or
// " a destroyed <kind> (#n)".
template <class Entry>
std::string nothingLiveIn(const std::vector<std::unique_ptr<Entry>> &store, const void *handle, std::uintptr_t base,
                          const std::string &kind) {
  if (!handle) return " a null " + kind;
  if (!namedIn(store, handle, base)) return " an unknown " + kind;
  return " a destroyed " + kind + " (" + handleText(handleValue(handle)) + ")";
}

// Shortest text that reads back as the same double.
std::string numberText(double value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

// A number keeps its unused channels at 0, whoever set it.
ParameterValue channelsOf(const double *values, int channels) {
  ParameterValue value{};
  std::copy(values, values + channels, value.begin());
  return value;
}

} // namespace

ParameterServices::ParameterServices(ServiceRegistry &host) : host_(host), previous_(currentServices) {
  parameterFuncs_.create = bridged<&ParameterServices::create>;
  parameterFuncs_.destroy = bridged<&ParameterServices::destroy>;
  parameterFuncs_.setup = bridged<&ParameterServices::setup>;
  parameterFuncs_.copy = bridged<&ParameterServices::copy>;
  parameterFuncs_.load = bridged<&ParameterServices::load>;
  parameterFuncs_.save = bridged<&ParameterServices::save>;
  parameterFuncs_.getValue = bridged<&ParameterServices::getValue>;
  parameterFuncs_.setValue = bridged<&ParameterServices::setValue>;
  envelopeFuncs_.createGroup = bridged<&ParameterServices::createGroup>;
  envelopeFuncs_.destroyGroup = bridged<&ParameterServices::destroyGroup>;
  channelFuncs_.groupText = bridged<&ParameterServices::groupText>;
  makeReadRoom(kJournalReadRoom);
  currentServices = this;
}

ParameterServices::~ParameterServices() {
  if (currentServices == this) currentServices = previous_;
}

ParameterServices *ParameterServices::current() noexcept { return currentServices; }

void ParameterServices::install() {
  host_.provide(kParameterService, &parameterFuncs_);
  host_.provide(kEnvelopeService, &envelopeFuncs_);
  host_.provide(kChannelService, &channelFuncs_);
  host_.provide(kTimeService, &timeInfo_);
}

// ---- Handles ----

// Defined ahead of the record functions, so that a read of a value has it inline.
inline ParameterServices::Parameter *ParameterServices::parameterBehind(HostParamHandle handle) const {
  Parameter *parameter = namedIn(parameters_, handle, kParameterHandles);
  return parameter && parameter->alive ? parameter : nullptr;
}

ParameterServices::Group *ParameterServices::groupBehind(HostEnvGroupHandle handle) const {
  Group *group = namedIn(groups_, handle, kGroupHandles);
  return group && group->alive ? group : nullptr;
}

ParameterServices::Parameter *ParameterServices::liveParameter(HostParamHandle handle, const char *use) {
  Parameter *parameter = parameterBehind(handle);
  if (!parameter)
    host_.reportViolation(kParameterService, use + nothingLiveIn(parameters_, handle, kParameterHandles, "parameter"));
  return parameter;
}

ParameterServices::Group *ParameterServices::liveGroup(HostEnvGroupHandle handle, const char *service,
                                                       const char *use) {
  Group *group = groupBehind(handle);
  if (!group) host_.reportViolation(service, use + nothingLiveIn(groups_, handle, kGroupHandles, "group"));
  return group;
}

bool ParameterServices::serving(const char *service, const char *function) {
  if (!shutDown_) return true;
  reportAfterShutDown(service, function);
  return false;
}

void ParameterServices::reportAfterShutDown(const char *service, const char *function) {
  host_.reportViolation(service, std::string(function) + " called after the host shut down");
}

// ---- The record functions ----

HostParamHandle ParameterServices::create(std::int32_t dataType, std::int32_t envType) {
  JournalEntry &entry = journalCall(Call::create);
  entry.codes[0] = dataType;
  entry.codes[1] = envType;
  if (!serving(kParameterService, "create")) return nullptr;
  if (parameterChannels(dataType) == 0) {
    host_.reportViolation(kParameterService, "created with the data type " + std::to_string(dataType) +
                                                 ", neither 16 (a number) nor 81 (a colour)");
    return nullptr;
  }
  Parameter &parameter = *parameters_.emplace_back(std::make_unique<Parameter>());
  parameter.dataType = dataType;
  parameter.envType = envType;
  return handleOf(kParameterHandles, parameters_.size());
}

void ParameterServices::destroy(HostParamHandle handle) {
  JournalEntry &entry = journalCall(Call::destroy);
  entry.handles[0] = handleValue(handle);
  if (!serving(kParameterService, "destroy")) return;
  if (Parameter *parameter = liveParameter(handle, "give-back of")) parameter->alive = false;
}

std::int32_t ParameterServices::setup(HostParamHandle handle, const char *name, HostEnvGroupHandle group,
                                      const void *unused3, const void *unused4, const char *channelText,
                                      const void *unused6) {
  JournalEntry &entry = journalCall(Call::setup);
  entry.handles[0] = handleValue(handle);
  entry.handles[1] = handleValue(group);
  entry.texts[0] = journalTextOf(name);
  entry.texts[1] = journalTextOf(channelText);
  entry.pointers[0] = unused3 != nullptr;
  entry.pointers[1] = unused4 != nullptr;
  entry.pointers[2] = unused6 != nullptr;
  if (!serving(kParameterService, "setup")) return 0;
  Parameter *parameter = liveParameter(handle, "naming of");
  if (!parameter) return 0;
  const std::string which = handleText(handleValue(handle));
  if (group && !liveGroup(group, kParameterService, "naming into")) return 0;
  if (!name) {
    host_.reportViolation(kParameterService, "naming of " + which + " without a name");
    return 0;
  }
  if (!channelText) {
    host_.reportViolation(kParameterService, "naming of " + which + " with a null channel text");
    return 0;
  }
  parameter->named = true;
  parameter->name = name;
  parameter->group = group;
  parameter->channelText = channelText;
  return 1;
}

std::int32_t ParameterServices::copy(HostParamHandle to, HostParamHandle from) {
  JournalEntry &entry = journalCall(Call::copy);
  entry.handles[0] = handleValue(to);
  entry.handles[1] = handleValue(from);
  if (!serving(kParameterService, "copy")) return 0;
  Parameter *destination = liveParameter(to, "copy into");
  const Parameter *source = liveParameter(from, "copy from");
  if (!destination || !source) return 0;
  // Value, keys and type; the destination keeps its name, group and handle.
  destination->dataType = source->dataType;
  destination->envType = source->envType;
  destination->envelope = source->envelope;
  return 1;
}

std::int32_t ParameterServices::load(HostParamHandle handle, const HostLoadRecord *load) {
  JournalEntry &entry = journalCall(Call::load);
  entry.handles[0] = handleValue(handle);
  entry.pointers[0] = load != nullptr;
  if (!serving(kParameterService, "load")) return 0;
  Parameter *parameter = liveParameter(handle, "load into");
  if (!parameter) return 0;
  const std::string which = "load into " + handleText(handleValue(handle));
  if (!load || !load->readInt32) {
    host_.reportViolation(kParameterService, which + " without a load record that reads integers");
    return 0;
  }
  EncodedParameter read;
  std::string problem;
  if (!readParameter(*load, read, problem)) {
    host_.reportViolation(kParameterService, which + ": " + problem + "; the parameter keeps its value");
    return 0;
  }
  // A colour's block loaded into a number, or the reverse: the module mixed up its blocks.
  if (read.dataType != parameter->dataType) {
    host_.reportViolation(kParameterService, which + ": the encoding has the data type " +
                                                 std::to_string(read.dataType) + ", the parameter " +
                                                 std::to_string(parameter->dataType) +
                                                 "; the parameter keeps its value");
    return 0;
  }
  parameter->envType = read.envType;
  parameter->envelope = std::move(read.envelope);
  return 1;
}

std::int32_t ParameterServices::save(HostParamHandle handle, const HostSaveRecord *save) {
  JournalEntry &entry = journalCall(Call::save);
  entry.handles[0] = handleValue(handle);
  entry.pointers[0] = save != nullptr;
  if (!serving(kParameterService, "save")) return 0;
  const Parameter *parameter = liveParameter(handle, "save of");
  if (!parameter) return 0;
  if (!save || !save->writeInt32) {
    host_.reportViolation(kParameterService,
                          "save of " + handleText(handleValue(handle)) + " without a save record that writes integers");
    return 0;
  }
  writeParameter(*save, EncodedParameter{parameter->dataType, parameter->envType, parameter->envelope});
  return 1;
}

namespace {

// Only the channels of the data type: the rest of the caller's buffer is not the host's to touch. A loop of
// fixed length, so that one to three doubles are stored directly, not through a library copy.
double handOverValue(const ParameterValue &value, std::int32_t dataType, double *values) noexcept {
  const int channels = parameterChannels(dataType);
  for (int channel = 0; channel < 3; ++channel)
    if (channel < channels) values[channel] = value[channel];
  return value[0];
}

// The value at time, blended where it lies between two keys. Out of line, so that a read whose value is
// kept needs no frame for the blend.
[[gnu::noinline]] double handOverValueAt(const ParameterServices::Parameter &parameter, double time,
                                         double *values) noexcept {
  return handOverValue(parameter.envelope.valueAt(time), parameter.dataType, values);
}

} // namespace

inline void ParameterServices::journalRead(HostParamHandle handle, double time, const void *unused,
                                           const double *values) noexcept {
  reads_[readCount_++] = ReadEntry{handleValue(handle), time, unused != nullptr, values != nullptr};
}

// The read of every ray segment, so it calls nothing on the good path: with room for its journal entry, a
// live parameter and a buffer, it stores the entry and the value and returns; a blend between two keys is
// reached by a jump. A read that fails a check, or finds no room, is made by readWithChecks.
double ParameterServices::getValue(HostParamHandle handle, double time, void *unused, double *values) noexcept {
  const Parameter *parameter = shutDown_ ? nullptr : parameterBehind(handle);
  if (parameter == nullptr || values == nullptr || !readRoomLeft()) return readWithChecks(handle, time, unused, values);
  journalRead(handle, time, unused, values);
  if (const ParameterValue *kept = parameter->envelope.keptValueAt(time))
    return handOverValue(*kept, parameter->dataType, values);
  return handOverValueAt(*parameter, time, values);
}

// The whole read: journaled first, whatever follows; then each check in turn, with its report.
double ParameterServices::readWithChecks(HostParamHandle handle, double time, void *unused, double *values) noexcept {
  if (!readRoomLeft()) makeReadRoom(kJournalReadRoom);
  journalRead(handle, time, unused, values);
  if (!serving(kParameterService, "getValue")) return 0.0;
  const Parameter *parameter = liveParameter(handle, "value read from");
  if (!parameter) return 0.0;
  if (!values) {
    host_.reportViolation(kParameterService,
                          "value read from " + handleText(handleValue(handle)) + " into a null buffer");
    return 0.0;
  }
  return handOverValueAt(*parameter, time, values);
}

std::int32_t ParameterServices::setValue(HostParamHandle handle, const double *values) {
  JournalEntry &entry = journalCall(Call::setValue);
  entry.handles[0] = handleValue(handle);
  entry.pointers[0] = values != nullptr;
  // The values are journaled only where the handle says how many there are.
  const Parameter *named = namedIn(parameters_, handle, kParameterHandles);
  if (values && named) {
    entry.numberCount = static_cast<std::uint8_t>(parameterChannels(named->dataType));
    std::copy(values, values + entry.numberCount, entry.numbers);
  }
  if (!serving(kParameterService, "setValue")) return 0;
  Parameter *parameter = liveParameter(handle, "value set on");
  if (!parameter) return 0;
  if (!values) {
    host_.reportViolation(kParameterService, "value set on " + handleText(handleValue(handle)) + " from a null buffer");
    return 0;
  }
  parameter->envelope.hold(channelsOf(values, parameterChannels(parameter->dataType)));
  return 1;
}

HostEnvGroupHandle ParameterServices::createGroup(HostEnvGroupHandle parent, const char *name) {
  JournalEntry &entry = journalCall(Call::createGroup);
  entry.handles[0] = handleValue(parent);
  entry.texts[0] = journalTextOf(name);
  if (!serving(kEnvelopeService, "createGroup")) return nullptr;
  const Group *parentGroup = nullptr;
  if (parent && !(parentGroup = liveGroup(parent, kEnvelopeService, "group created under"))) return nullptr;
  if (!name) {
    host_.reportViolation(kEnvelopeService, "group created without a name");
    return nullptr;
  }
  groups_.push_back(std::make_unique<Group>(
      Group{name, parent, (parentGroup ? parentGroup->text : std::string()) + '/' + name}));
  return handleOf(kGroupHandles, groups_.size());
}

void ParameterServices::destroyGroup(HostEnvGroupHandle handle) {
  JournalEntry &entry = journalCall(Call::destroyGroup);
  entry.handles[0] = handleValue(handle);
  if (!serving(kEnvelopeService, "destroyGroup")) return;
  Group *group = liveGroup(handle, kEnvelopeService, "give-back of");
  if (!group) return;
  // Members must go first: a parameter left in a group that is gone would name a dead group.
  const std::string which = "give-back of " + handleText(handleValue(handle)) + " while ";
  for (std::size_t index = 0; index < parameters_.size(); ++index)
    if (parameters_[index]->alive && parameters_[index]->group == handle)
      host_.reportViolation(kEnvelopeService,
                            which + "parameter #" + std::to_string(index + 1) + " still belongs to it");
  for (std::size_t index = 0; index < groups_.size(); ++index)
    if (groups_[index]->alive && groups_[index]->parent == handle)
      host_.reportViolation(kEnvelopeService, which + "group#" + std::to_string(index + 1) + " still belongs to it");
  group->alive = false;
}

const char *ParameterServices::groupText(HostEnvGroupHandle handle) {
  JournalEntry &entry = journalCall(Call::groupText);
  entry.handles[0] = handleValue(handle);
  if (!serving(kChannelService, "groupText")) return "";
  const Group *group = liveGroup(handle, kChannelService, "text asked of");
  // The empty text, not null, after a violation: the test fails on the violation, not on a crash.
  return group ? group->text.c_str() : "";
}

// ---- Host-side access for tests ----

const ParameterServices::Parameter *ParameterServices::parameter(HostParamHandle handle) const {
  return parameterBehind(handle);
}

HostParamHandle ParameterServices::findParameter(const std::string &name, std::size_t nth) const {
  for (std::size_t index = 0; index < parameters_.size(); ++index) {
    const Parameter &parameter = *parameters_[index];
    if (parameter.alive && parameter.named && parameter.name == name && nth-- == 0)
      return handleOf(kParameterHandles, index + 1);
  }
  return nullptr;
}

std::size_t ParameterServices::liveParameters() const {
  return std::count_if(parameters_.begin(), parameters_.end(),
                       [](const std::unique_ptr<Parameter> &p) { return p->alive; });
}

ParameterServices::Parameter &ParameterServices::editable(HostParamHandle handle, const char *edit) {
  if (Parameter *parameter = parameterBehind(handle)) return *parameter;
  throw std::invalid_argument(std::string(edit) + ": " + handleText(handleValue(handle)) + " is no live parameter");
}

void ParameterServices::setKey(HostParamHandle handle, double time, const ParameterValue &value) {
  Parameter &parameter = editable(handle, "setKey");
  parameter.envelope.setKey(time, channelsOf(value.data(), parameterChannels(parameter.dataType)));
}

void ParameterServices::clearKeys(HostParamHandle handle) { editable(handle, "clearKeys").envelope.clearKeys(); }

ParameterValue ParameterServices::valueAt(HostParamHandle handle, double time) const {
  const Parameter *found = parameter(handle);
  if (!found) throw std::invalid_argument("valueAt: " + handleText(handleValue(handle)) + " is no live parameter");
  return found->envelope.valueAt(time);
}

const ParameterServices::Group *ParameterServices::group(HostEnvGroupHandle handle) const {
  return groupBehind(handle);
}

HostEnvGroupHandle ParameterServices::findGroup(const std::string &name, std::size_t nth) const {
  for (std::size_t index = 0; index < groups_.size(); ++index)
    if (groups_[index]->alive && groups_[index]->name == name && nth-- == 0) return handleOf(kGroupHandles, index + 1);
  return nullptr;
}

std::size_t ParameterServices::liveGroups() const {
  return std::count_if(groups_.begin(), groups_.end(), [](const std::unique_ptr<Group> &g) { return g->alive; });
}

// ---- Journal ----

ParameterServices::JournalEntry &ParameterServices::journalCall(Call call) {
  // Every call but a read may allocate: it keeps room for the reads that follow.
  makeReadRoom(kJournalReadRoom);
  JournalEntry &entry = journal_.emplace_back(call);
  entry.readsBefore = readCount_;
  return entry;
}

void ParameterServices::makeReadRoom(std::size_t reads) {
  if (reads_.size() - readCount_ < reads) reads_.resize(std::max(2 * reads_.size(), readCount_ + reads));
}

int ParameterServices::journalTextOf(const char *text) {
  if (!text) return -1;
  journalTexts_.emplace_back(text);
  return static_cast<int>(journalTexts_.size() - 1);
}

void ParameterServices::reserveJournal(std::size_t calls) {
  journal_.reserve(journal_.size() + calls);
  makeReadRoom(calls);
}

void ParameterServices::clearJournal() {
  journal_.clear();
  readCount_ = 0;
  journalTexts_.clear();
}

std::string ParameterServices::journalLine(const JournalEntry &entry) const {
  struct CallName {
    const char *service;
    const char *function;
  };
  // In the order of Call.
  static const CallName kCallNames[] = {
      {kParameterService, "create"},      {kParameterService, "destroy"},  {kParameterService, "setup"},
      {kParameterService, "copy"},        {kParameterService, "load"},     {kParameterService, "save"},
      {kParameterService, "setValue"},    {kEnvelopeService, "createGroup"},
      {kEnvelopeService, "destroyGroup"}, {kChannelService, "groupText"},
  };
  const CallName &names = kCallNames[static_cast<int>(entry.call)];
  std::string line = std::string(names.service) + ' ' + names.function;
  const auto handle = [&](int index) { line += ' ' + handleText(entry.handles[index]); };
  const auto text = [&](int index) {
    line += entry.texts[index] < 0 ? std::string(" null") : " \"" + journalTexts_[entry.texts[index]] + '"';
  };
  const auto pointer = [&](int index) { line += entry.pointers[index] ? " ptr" : " null"; };
  const auto numbers = [&] {
    for (int index = 0; index < entry.numberCount; ++index) line += ' ' + numberText(entry.numbers[index]);
  };
  switch (entry.call) {
  case Call::create:
    line += ' ' + std::to_string(entry.codes[0]) + ' ' + std::to_string(entry.codes[1]);
    break;
  case Call::destroy:
  case Call::destroyGroup:
  case Call::groupText:
    handle(0);
    break;
  case Call::setup:
    handle(0);
    text(0);
    handle(1);
    pointer(0);
    pointer(1);
    text(1);
    pointer(2);
    break;
  case Call::copy:
    handle(0);
    handle(1);
    break;
  case Call::load:
  case Call::save:
    handle(0);
    pointer(0);
    break;
  case Call::setValue:
    handle(0);
    if (entry.numberCount > 0)
      numbers();
    else
      pointer(0);
    break;
  case Call::createGroup:
    handle(0);
    text(0);
    break;
  }
  return line;
}

std::string ParameterServices::readLine(const ReadEntry &read) const {
  return std::string(kParameterService) + " getValue " + handleText(read.handle) + ' ' + numberText(read.time) +
         (read.unusedSet ? " ptr" : " null") + (read.valuesSet ? " ptr" : " null");
}

template <class Visit> void ParameterServices::forEachLine(Visit visit) const {
  auto read = reads_.begin();
  const auto readsEnd = reads_.begin() + static_cast<std::ptrdiff_t>(readCount_);
  for (const JournalEntry &call : journal_) {
    const auto readsBeforeCall = reads_.begin() + static_cast<std::ptrdiff_t>(call.readsBefore);
    for (; read != readsBeforeCall; ++read) visit(readLine(*read));
    visit(journalLine(call));
  }
  for (; read != readsEnd; ++read) visit(readLine(*read));
}

std::vector<std::string> ParameterServices::journal() const {
  std::vector<std::string> lines;
  lines.reserve(journal_.size() + readCount_);
  forEachLine([&](std::string line) { lines.push_back(std::move(line)); });
  return lines;
}

std::string ParameterServices::journalText() const {
  std::string text;
  forEachLine([&](const std::string &line) { text += line + '\n'; });
  return text;
}

// ---- Shutdown ----

void ParameterServices::shutDown() {
  if (shutDown_) return;
  for (std::size_t index = 0; index < parameters_.size(); ++index) {
    const Parameter &parameter = *parameters_[index];
    if (!parameter.alive) continue;
    const std::string name = parameter.named ? " \"" + parameter.name + '"' : std::string(" (never named)");
    host_.reportViolation(kParameterService,
                          "parameter #" + std::to_string(index + 1) + name + " still alive at shutdown");
  }
  for (std::size_t index = 0; index < groups_.size(); ++index) {
    if (!groups_[index]->alive) continue;
    host_.reportViolation(kEnvelopeService, "group#" + std::to_string(index + 1) + " \"" + groups_[index]->name +
                                                "\" still alive at shutdown");
  }
  shutDown_ = true;
}
