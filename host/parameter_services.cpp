/*
 * Gives a module variable parameters and the groups they belong to, and checks how the module uses
 * them. A call arrives through the function tables that the constructor fills and install()
 * provides; it is journaled, refused after shutDown(), has its handles resolved, and only then
 * touches the store. A failed check becomes a violation in the registry and a neutral answer
 * (null, 0 or an empty text), with the store unchanged. Parameters and groups are only ever marked
 * dead, since a handle's number is its place in the store. Host-side access skips the journal and
 * answers a bad handle with null or an exception.
 */
#include "host/parameter_services.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <stdexcept>

#include "host/journal_text.h"
#include "host/parameter_encoding.h"
#include "host/service_bridge.h"

namespace {

constexpr char kParameterService[] = "LWVParmFuncs 2";
constexpr char kEnvelopeService[] = "Animation Envelopes";
constexpr char kChannelService[] = "Channel Info 2";
constexpr char kTimeService[] = "LW Time Info";

// Handles are numbers, never addresses, so a destroyed one cannot come back as a new parameter. The two
// kinds lie in ranges of their own: a group handed in for a parameter is unknown, not some parameter.
constexpr std::uintptr_t kParameterHandles = 0x50000000; // #n is kParameterHandles + n
constexpr std::uintptr_t kGroupHandles = 0x47000000;     // group#n is kGroupHandles + n
// The largest number a handle can carry. It keeps the two kinds apart: parameters end at
// 0x50FFFFFF and groups at 0x47FFFFFF, so no value belongs to both.
constexpr std::uintptr_t kHandleRange = 0x00FFFFFF;

// Numbers start at 1, which leaves 0 free to mean "not of this range". 0x50000003 with the base
// 0x50000000 gives 3; the bare base, null and a group handle give 0.
std::size_t numberIn(std::uintptr_t value, std::uintptr_t base) {
  return value > base && value - base <= kHandleRange ? value - base : 0;
}
std::uintptr_t handleValue(const void *handle) { return reinterpret_cast<std::uintptr_t>(handle); }
void *handleOf(std::uintptr_t base, std::size_t number) { return reinterpret_cast<void *>(base + number); }

// "#n", "group#n", "null", or the value in hex.
std::string handleText(const void *handle) {
  const std::uintptr_t value = handleValue(handle);
  if (value == 0) return "null";
  if (const std::size_t number = numberIn(value, kParameterHandles)) return "#" + std::to_string(number);
  if (const std::size_t number = numberIn(value, kGroupHandles)) return "group#" + std::to_string(number);
  return hexText(value);
}

// Only whether a pointer is set: an address would differ from run to run and make journals
// impossible to compare.
std::string pointerText(const void *pointer) { return pointer ? "ptr" : "null"; }
// A module's text as the journal shows it.
std::string textArgument(const char *text) { return quotedText(text, kMaxTextLength); }

// What a handle of base's range names in a store of such handles, live or destroyed; null for any other value.
template <class Entry>
Entry *namedIn(const std::vector<std::unique_ptr<Entry>> &store, const void *handle, std::uintptr_t base) {
  // A value outside the range, null included, has the number 0: its index wraps past every size.
  const std::size_t index = numberIn(handleValue(handle), base) - 1;
  // A destroyed entry is returned like a live one, so callers that need a live one must test its
  // alive flag. A number in the range but beyond the store, one never handed out, gives null.
  return index < store.size() ? store[index].get() : nullptr;
}

// Why a handle names nothing live in its store: " a null <kind>", " an unknown <kind>" or
// " a destroyed <kind> (#n)".
template <class Entry>
std::string nothingLiveIn(const std::vector<std::unique_ptr<Entry>> &store, const void *handle, std::uintptr_t base,
                          const std::string &kind) {
  // Called only after a lookup found nothing live; an entry still found below must therefore be a
  // destroyed one. The leading space joins the text to the caller's words.
  if (!handle) return " a null " + kind;
  if (!namedIn(store, handle, base)) return " an unknown " + kind;
  return " a destroyed " + kind + " (" + handleText(handle) + ")";
}

// A number keeps its unused channels at 0, whoever set it.
ParameterValue channelsOf(const double *values, int channels) {
  // The caller's buffer must hold at least as many doubles as there are channels. For a number, a
  // buffer starting with 0.5 becomes {0.5, 0, 0}, and nothing past the first double is read.
  ParameterValue value{};
  std::copy(values, values + channels, value.begin());
  return value;
}

// Only the channels of the data type: the rest of the caller's buffer is not the host's to touch.
double handOverValue(const ParameterValue &value, std::int32_t dataType, double *values) noexcept {
  // The result is channel 0 for a colour too; its other two channels reach the caller only through
  // the buffer.
  const int channels = parameterChannels(dataType);
  for (int channel = 0; channel < channels; ++channel) values[channel] = value[channel];
  return value[0];
}

} // namespace

// The tables hold plain functions without an object argument; bridged turns each member function
// into one that reaches the current services.
ParameterServices::ParameterServices(ServiceRegistry &host)
    : CurrentHost(this), host_(host), journal_(host.hostJournal()) {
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
}

ParameterServices::~ParameterServices() = default;

// Hands over the addresses of this object's own members, so the tables a module calls through live
// no longer than these services.
void ParameterServices::install() {
  host_.provide(kParameterService, &parameterFuncs_);
  host_.provide(kEnvelopeService, &envelopeFuncs_);
  host_.provide(kChannelService, &channelFuncs_);
  host_.provide(kTimeService, &timeInfo_);
}

// ---- Handles ----

ParameterServices::Parameter *ParameterServices::parameterBehind(HostParamHandle handle) const {
  // The silent lookup: it reports nothing, so host-side access can ask about any handle without
  // causing a violation.
  Parameter *parameter = namedIn(parameters_, handle, kParameterHandles);
  return parameter && parameter->alive ? parameter : nullptr;
}

ParameterServices::Group *ParameterServices::groupBehind(HostEnvGroupHandle handle) const {
  Group *group = namedIn(groups_, handle, kGroupHandles);
  return group && group->alive ? group : nullptr;
}

// The words in use open the report and the reason closes it: "give-back of" with a handle
// destroyed earlier reads "give-back of a destroyed parameter (#3)". Callers need only stop on
// null, as the violation is already made.
ParameterServices::Parameter *ParameterServices::liveParameter(HostParamHandle handle, const char *use) {
  Parameter *parameter = parameterBehind(handle);
  if (!parameter)
    host_.reportViolation(kParameterService, use + nothingLiveIn(parameters_, handle, kParameterHandles, "parameter"));
  return parameter;
}

// The service is an argument because groups are used through three of them: parameter naming,
// group creation and destruction, and the channel text. The violation names the one that was
// called.
ParameterServices::Group *ParameterServices::liveGroup(HostEnvGroupHandle handle, const char *service,
                                                       const char *use) {
  Group *group = groupBehind(handle);
  if (!group) host_.reportViolation(service, use + nothingLiveIn(groups_, handle, kGroupHandles, "group"));
  return group;
}

std::string ParameterServices::handleName(const void *handle) const {
  const std::uintptr_t value = handleValue(handle);
  // Only the range is checked, not the store: a value in range that was never handed out gets a
  // name as well, while null and other pointers give the empty string.
  return numberIn(value, kParameterHandles) || numberIn(value, kGroupHandles) ? handleText(handle) : std::string();
}

// Asked after the call is journaled and before any handle is looked up, so a late call still
// leaves its line and is reported once, as late, whatever its arguments are.
bool ParameterServices::serving(const char *service, const char *function) {
  if (!shutDown_) return true;
  host_.reportViolation(service, std::string(function) + " called after the host shut down");
  return false;
}

// ---- The journal ----

void ParameterServices::journalCall(const char *service, const std::string &callAndArguments) {
  // The parentheses matter: they build a std::string first. Without them the space would be added
  // to the char pointer as a number and move it 32 characters on.
  journal_.record(CallJournal::Family::parameters, service + (' ' + callAndArguments));
}

// Written in place, so that a read allocates nothing where the journal has room for its line.
void ParameterServices::journalRead(HostParamHandle handle, double time, const void *unused,
                                    const double *values) noexcept {
  // Reads come in great numbers while rendering; with their lines switched off they are only
  // counted, and no text is formatted.
  if (!journal_.journalsRendering()) {
    journal_.countRead();
    return;
  }
  // The pieces fit with room to spare: 24 characters of prefix, at most 24 for the handle, a
  // space, at most 24 for the shortest form of a double, and twice 5 for " null" make 83 of 96.
  // Check this sum again before adding to the line.
  char line[96] = "LWVParmFuncs 2 getValue ";
  char *end = line + std::char_traits<char>::length(line);
  char *const last = line + sizeof line;
  const std::uintptr_t value = handleValue(handle);
  if (const std::size_t number = numberIn(value, kParameterHandles)) {
    *end++ = '#';
    end = std::to_chars(end, last, number).ptr;
  } else {
    // Builds a string, which a read of a parameter handle avoids. The cut at 24 characters keeps
    // the buffer's sum true whatever the text is.
    const std::string text = handleText(handle); // no parameter: the rare path
    end = std::copy_n(text.data(), std::min<std::size_t>(text.size(), 24), end);
  }
  *end++ = ' ';
#ifdef __EMSCRIPTEN__
  const std::string timeText = numberText(time); // emscripten's libc++ has no to_chars for double
  end = std::copy(timeText.begin(), timeText.end(), end);
#else
  end = std::to_chars(end, last, time).ptr;
#endif
  // The counts are the lengths of the two texts with their leading space, so the terminating zero
  // stays out of the line.
  end = std::copy_n(unused ? " ptr" : " null", unused ? 4 : 5, end);
  end = std::copy_n(values ? " ptr" : " null", values ? 4 : 5, end);
  journal_.record(CallJournal::Family::parameters, std::string_view(line, static_cast<std::size_t>(end - line)));
}

std::vector<std::string> ParameterServices::journal() const {
  return journal_.linesOf(CallJournal::Family::parameters);
}

std::string ParameterServices::journalText() const {
  std::string text;
  for (const std::string &line : journal()) text.append(line).append(1, '\n');
  return text;
}

// Takes no family, unlike the reading above: the whole journal is cleared, not just the parameter
// lines.
void ParameterServices::clearJournal() { journal_.clear(); }

// Room made here beforehand is what lets journalRead() add its lines without allocating.
void ParameterServices::reserveJournal(std::size_t calls) { journal_.reserve(calls); }

// ---- The record functions ----

HostParamHandle ParameterServices::create(std::int32_t dataType, std::int32_t envType) {
  journalCall(kParameterService, "create " + std::to_string(dataType) + ' ' + std::to_string(envType));
  if (!serving(kParameterService, "create")) return nullptr;
  // The one gate for data types: copy takes the type of a stored parameter and load insists on an
  // equal one, so every stored parameter has 1 or 3 channels, as writeParameter() requires. The
  // envelope code is kept unchecked.
  if (parameterChannels(dataType) == 0) {
    host_.reportViolation(kParameterService, "created with the data type " + std::to_string(dataType) +
                                                 ", neither 16 (a number) nor 81 (a colour)");
    return nullptr;
  }
  // Each entry has its own allocation, so pointers to parameters stay valid when the vector grows.
  Parameter &parameter = *parameters_.emplace_back(std::make_unique<Parameter>());
  parameter.dataType = dataType;
  parameter.envType = envType;
  // The size after the append is the new number: the first parameter lies at index 0 and is #1.
  return handleOf(kParameterHandles, parameters_.size());
}

void ParameterServices::destroy(HostParamHandle handle) {
  journalCall(kParameterService, "destroy " + handleText(handle));
  if (!serving(kParameterService, "destroy")) return;
  // The entry stays in place. Erasing it would shift the numbers of all later parameters, and a
  // second destroy could no longer be told from a handle never given.
  if (Parameter *parameter = liveParameter(handle, "give-back of")) parameter->alive = false;
}

std::int32_t ParameterServices::setup(HostParamHandle handle, const char *name, HostEnvGroupHandle group,
                                      const void *unused3, const void *unused4, const char *channelText,
                                      const void *unused6) {
  journalCall(kParameterService, "setup " + handleText(handle) + ' ' + textArgument(name) + ' ' + handleText(group) +
                                     ' ' + pointerText(unused3) + ' ' + pointerText(unused4) + ' ' +
                                     textArgument(channelText) + ' ' + pointerText(unused6));
  if (!serving(kParameterService, "setup")) return 0;
  Parameter *parameter = liveParameter(handle, "naming of");
  if (!parameter) return 0;
  const std::string which = handleText(handle);
  // A null group is allowed and leaves the parameter in no group; any other value must name a live
  // one.
  if (group && !liveGroup(group, kParameterService, "naming into")) return 0;
  if (!name) {
    host_.reportViolation(kParameterService, "naming of " + which + " without a name");
    return 0;
  }
  if (!channelText) {
    host_.reportViolation(kParameterService, "naming of " + which + " with a null channel text");
    return 0;
  }
  // Nothing is stored before every check has passed, so a refused naming leaves an earlier name
  // and group as they were. Naming again simply replaces them.
  parameter->named = true;
  parameter->name = name;
  parameter->group = group;
  parameter->channelText = channelText;
  return 1;
}

std::int32_t ParameterServices::copy(HostParamHandle to, HostParamHandle from) {
  journalCall(kParameterService, "copy " + handleText(to) + ' ' + handleText(from));
  if (!serving(kParameterService, "copy")) return 0;
  // Both handles are looked up before either result is tested, so a call with two bad handles
  // reports both.
  Parameter *destination = liveParameter(to, "copy into");
  const Parameter *source = liveParameter(from, "copy from");
  if (!destination || !source) return 0;
  // Value, keys and type; the destination keeps its name, group and handle.
  destination->dataType = source->dataType;
  // Together with the data type above this can turn a number into a colour: the copied keys and
  // held value only make sense with the type they came from.
  destination->envType = source->envType;
  destination->envelope = source->envelope;
  return 1;
}

std::int32_t ParameterServices::load(HostParamHandle handle, const HostLoadRecord *load) {
  journalCall(kParameterService, "load " + handleText(handle) + ' ' + pointerText(load));
  if (!serving(kParameterService, "load")) return 0;
  Parameter *parameter = liveParameter(handle, "load into");
  if (!parameter) return 0;
  const std::string which = "load into " + handleText(handle);
  // readParameter() calls readInt32 without testing it, so a missing function has to be caught
  // here.
  if (!load || !load->readInt32) {
    host_.reportViolation(kParameterService, which + " without a load record that reads integers");
    return 0;
  }
  // Decoded into a local first: an encoding that breaks off halfway, or has the wrong type, never
  // reaches the parameter.
  EncodedParameter read;
  std::string problem;
  bool readable;
  {
    // The guard lives only for this block, so that the violations below are reported outside it.
    const CallJournal::OwnWork reading(journal_); // the host reads its own encoding
    readable = readParameter(*load, read, problem);
  }
  if (!readable) {
    host_.reportViolation(kParameterService, which + ": " + problem + "; the parameter keeps its value");
    return 0;
  }
  // A colour's block loaded into a number, or the reverse: the module mixed up its blocks.
  if (read.dataType != parameter->dataType) {
    // Here the encoding itself was sound and its words are already consumed; only its type is
    // wrong, such as a colour (81) for a number (16).
    host_.reportViolation(kParameterService, which + ": the encoding has the data type " +
                                                 std::to_string(read.dataType) + ", the parameter " +
                                                 std::to_string(parameter->dataType) +
                                                 "; the parameter keeps its value");
    return 0;
  }
  parameter->envType = read.envType;
  // Replaces the held value and all keys at once; keys the parameter had before the load are not
  // merged in.
  parameter->envelope = std::move(read.envelope);
  return 1;
}

std::int32_t ParameterServices::save(HostParamHandle handle, const HostSaveRecord *save) {
  journalCall(kParameterService, "save " + handleText(handle) + ' ' + pointerText(save));
  if (!serving(kParameterService, "save")) return 0;
  const Parameter *parameter = liveParameter(handle, "save of");
  if (!parameter) return 0;
  if (!save || !save->writeInt32) {
    host_.reportViolation(kParameterService,
                          "save of " + handleText(handle) + " without a save record that writes integers");
    return 0;
  }
  const CallJournal::OwnWork writing(journal_); // the host writes its own encoding
  writeParameter(*save, EncodedParameter{parameter->dataType, parameter->envType, parameter->envelope});
  return 1;
}

// Journaled first, whatever follows; then each check in turn. Reads nothing but the store, which no
// other call changes while reads run.
double ParameterServices::getValue(HostParamHandle handle, double time, void *unused, double *values) noexcept {
  // A refused read leaves the caller's buffer untouched and returns 0.0, which a valid read can
  // return too; only the violation tells them apart.
  journalRead(handle, time, unused, values);
  if (!serving(kParameterService, "getValue")) return 0.0;
  const Parameter *parameter = liveParameter(handle, "value read from");
  if (!parameter) return 0.0;
  if (!values) {
    host_.reportViolation(kParameterService, "value read from " + handleText(handle) + " into a null buffer");
    return 0.0;
  }
  // With keys of 1 at time 0 and 3 at time 10, a number read at time 5 puts 2 into values[0] and
  // returns 2. Times outside the keys give the nearest key's value.
  return handOverValue(parameter->envelope.valueAt(time), parameter->dataType, values);
}

std::int32_t ParameterServices::setValue(HostParamHandle handle, const double *values) {
  // The values are journaled only where the handle says how many there are.
  std::string shown;
  // Looked up without the alive test: a destroyed parameter still knows its data type, so the
  // journal can show the values of a call that is about to be refused.
  const Parameter *named = namedIn(parameters_, handle, kParameterHandles);
  if (values && named)
    for (int channel = 0; channel < parameterChannels(named->dataType); ++channel)
      shown += ' ' + numberText(values[channel]);
  else
    shown = ' ' + pointerText(values);
  journalCall(kParameterService, "setValue " + handleText(handle) + shown);
  if (!serving(kParameterService, "setValue")) return 0;
  Parameter *parameter = liveParameter(handle, "value set on");
  if (!parameter) return 0;
  if (!values) {
    host_.reportViolation(kParameterService, "value set on " + handleText(handle) + " from a null buffer");
    return 0;
  }
  // Sets the value for a parameter without keys. While keys exist, reads go on following them, and
  // this value shows again once they are cleared.
  parameter->envelope.hold(channelsOf(values, parameterChannels(parameter->dataType)));
  return 1;
}

HostEnvGroupHandle ParameterServices::createGroup(HostEnvGroupHandle parent, const char *name) {
  journalCall(kEnvelopeService, "createGroup " + handleText(parent) + ' ' + textArgument(name));
  if (!serving(kEnvelopeService, "createGroup")) return nullptr;
  const Group *parentGroup = nullptr;
  // A null parent makes a top-level group; a parent that is not live ends the call, already
  // reported.
  if (parent && !(parentGroup = liveGroup(parent, kEnvelopeService, "group created under"))) return nullptr;
  if (!name) {
    host_.reportViolation(kEnvelopeService, "group created without a name");
    return nullptr;
  }
  // The full path is built once from the parent's: "Density" under a group with the text "/Fog"
  // gets "/Fog/Density", and "Fog" without a parent gets "/Fog".
  groups_.push_back(std::make_unique<Group>(
      Group{name, parent, (parentGroup ? parentGroup->text : std::string()) + '/' + name}));
  return handleOf(kGroupHandles, groups_.size());
}

void ParameterServices::destroyGroup(HostEnvGroupHandle handle) {
  journalCall(kEnvelopeService, "destroyGroup " + handleText(handle));
  if (!serving(kEnvelopeService, "destroyGroup")) return;
  Group *group = liveGroup(handle, kEnvelopeService, "give-back of");
  if (!group) return;
  // Members must go first: a parameter left in a group that is gone would name a dead group.
  const std::string which = "give-back of " + handleText(handle) + " while ";
  // Comparing handles is enough, since none is given out twice. Destroyed members do not count,
  // and each live one gets a violation of its own.
  for (std::size_t index = 0; index < parameters_.size(); ++index)
    if (parameters_[index]->alive && parameters_[index]->group == handle)
      host_.reportViolation(kEnvelopeService,
                            which + "parameter #" + std::to_string(index + 1) + " still belongs to it");
  for (std::size_t index = 0; index < groups_.size(); ++index)
    if (groups_[index]->alive && groups_[index]->parent == handle)
      host_.reportViolation(kEnvelopeService, which + "group#" + std::to_string(index + 1) + " still belongs to it");
  // Done even when members were reported above: the group is gone, and their later use of its
  // handle is a violation again.
  group->alive = false;
}

const char *ParameterServices::groupText(HostEnvGroupHandle handle) {
  journalCall(kChannelService, "groupText " + handleText(handle));
  if (!serving(kChannelService, "groupText")) return "";
  // The returned pointer leads into the stored group, which is neither moved nor erased, so it
  // stays valid when groups are added and even after this one is destroyed, until the services
  // end.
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
    // nth counts from 0 in order of creation, and falls only on a full match because the test
    // before it stops early. With matches at #2 and #5, nth 0 gives #2 and nth 1 gives #5.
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
  // An exception rather than a violation: a bad handle here is the host side's own mistake and
  // must not be counted against the module.
  if (Parameter *parameter = parameterBehind(handle)) return *parameter;
  throw std::invalid_argument(std::string(edit) + ": " + handleText(handle) + " is no live parameter");
}

void ParameterServices::setKey(HostParamHandle handle, double time, const ParameterValue &value) {
  Parameter &parameter = editable(handle, "setKey");
  // Surplus channels are dropped, so {2, 9, 9} set on a number is stored as {2, 0, 0}. A time that
  // is not finite throws from the envelope and adds no key.
  parameter.envelope.setKey(time, channelsOf(value.data(), parameterChannels(parameter.dataType)));
}

void ParameterServices::clearKeys(HostParamHandle handle) { editable(handle, "clearKeys").envelope.clearKeys(); }

// Computes what getValue() hands over, but leaves no journal line and always returns three
// channels, the unused ones 0.
ParameterValue ParameterServices::valueAt(HostParamHandle handle, double time) const {
  const Parameter *found = parameter(handle);
  if (!found) throw std::invalid_argument("valueAt: " + handleText(handle) + " is no live parameter");
  return found->envelope.valueAt(time);
}

std::size_t ParameterServices::liveGroups() const {
  return std::count_if(groups_.begin(), groups_.end(), [](const std::unique_ptr<Group> &g) { return g->alive; });
}

// ---- Shutdown ----

void ParameterServices::shutDown() {
  // A second call must not report the same leftovers again.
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
  // Leftovers are reported but not marked dead, so the live counts and the host-side access still
  // see them after shutdown; only calls from the module are refused from here on.
  shutDown_ = true;
}
