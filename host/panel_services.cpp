/*
 * Plays the host's part in a module's panels and in its instance refreshes. The module calls in
 * through a function record and an update function; these calls are journaled, checked and, when
 * accepted, stored in numbered Panel entries or in the update list. A panel starts with create,
 * whose handle the later calls pass back to describe values, give hints, store data and choose the
 * instance shown. In the other direction getValue, setValue and notify call the callbacks that
 * describe and hint stored, so those must have succeeded first. Breaches become violations, and
 * the call then returns a null, zero or empty result.
 */
#include "host/panel_services.h"

#include "host/journal_text.h"
#include "host/service_bridge.h"
#include "records/handler.h"

namespace {

constexpr char kPanelService[] = "LWXPanel";
constexpr char kUpdateService[] = "Instance Update";
// Handles are numbers, never addresses, so that an unknown one is told apart from every panel.
constexpr std::uintptr_t kPanelHandles = 0x58000000; // panel#n is kPanelHandles + n
constexpr std::uintptr_t kHandleRange = 0x00FFFFFF;

// Gives n for panel#n and 0 for a value outside the handle range: 0x58000001 gives 1, while
// 0x58000000 itself gives 0. The number may still exceed the panels that exist, so callers compare
// it with the size of panels_.
std::size_t panelNumber(HostPanelHandle handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  return value > kPanelHandles && value - kPanelHandles <= kHandleRange ? value - kPanelHandles : 0;
}

std::string hex(std::uintptr_t value) { return hexText(value); }

std::string idList(const std::vector<PanelServices::Row> &rows) {
  std::string list = "[";
  // The size is above 1 once an id follows the bracket, so the space goes only between ids, as in
  // "[0x8001 0x8002]".
  for (const PanelServices::Row &row : rows) list += (list.size() > 1 ? " " : "") + hex(row.id);
  return list + "]";
}

// How many words follow each hint tag this host knows.
int hintArguments(HostPanelHintWord tag) {
  if (tag == kHostHintRange) return 4;
  if (tag == kHostHintNotify) return 1;
  // Without a word count the position of the next tag is unknown, so readHints gives up on -1.
  return -1;
}

std::string hintText(const PanelServices::Hint &hint) {
  if (hint.tag == kHostHintNotify) return "notify";
  std::string text = "range " + hex(hint.arguments[0]);
  // The first argument is a control id and is shown in hex, the others in decimal: 0x8001, 0, 100,
  // 1 becomes "range 0x8001 0 100 1".
  for (std::size_t i = 1; i < hint.arguments.size(); ++i) text += ' ' + std::to_string(hint.arguments[i]);
  return text;
}

} // namespace

// The functions of "LWXPanel" that this host does not offer: a call names the byte offset it came through.
// Every argument the module passes is left alone, which the caller-cleans-up convention allows.
template <int Offset> struct UnofferedPanelFunction {
  static void call() noexcept {
    // The record's function has no object argument, so the services are found through current();
    // when there are none the call does nothing.
    if (PanelServices *services = PanelServices::current()) services->unofferedFunction(Offset);
  }
};

namespace {

template <int Offset> void *unoffered() { return reinterpret_cast<void *>(&UnofferedPanelFunction<Offset>::call); }

} // namespace

PanelServices::PanelServices(ServiceRegistry &host) : CurrentHost(this), host_(host) {
  // Unoffered slots are filled too, so a call through one is reported instead of jumping through a
  // null pointer. The numbers are byte offsets with four-byte pointers: two reserved slots at 0
  // and 4, create at 8, reserved0C at 12.
  panelFuncs_.reserved00[0] = unoffered<0>();
  panelFuncs_.reserved00[1] = unoffered<4>();
  panelFuncs_.create = bridged<&PanelServices::create>;
  panelFuncs_.reserved0C = unoffered<12>();
  panelFuncs_.describe = bridged<&PanelServices::describe>;
  panelFuncs_.hint = bridged<&PanelServices::hint>;
  panelFuncs_.getData = bridged<&PanelServices::getData>;
  panelFuncs_.setData = bridged<&PanelServices::setData>;
  panelFuncs_.reserved20[0] = unoffered<32>();
  panelFuncs_.reserved20[1] = unoffered<36>();
  panelFuncs_.viewInstance = bridged<&PanelServices::viewInstance>;
}

PanelServices::~PanelServices() = default;

HostInstanceUpdate PanelServices::instanceUpdate() const { return bridged<&PanelServices::update>; }

void PanelServices::install() {
  // The record is a member and is handed over by address, so this object must outlive the module's
  // use of it.
  host_.provide(kPanelService, &panelFuncs_);
  host_.provide(kUpdateService, reinterpret_cast<void *>(instanceUpdate()));
}

// ---- The record functions ----

HostPanelHandle PanelServices::create(std::int32_t kind, const HostPanelRecord *controls) {
  std::string line = std::string(kPanelService) + " create " + std::to_string(kind) + ' ';
  Panel panel;
  panel.kind = kind;
  panel.controlTable = controls;
  // The table is read before the serving check so that the journal line can list its ids even when
  // the call is refused.
  const bool readable = readTable(controls, "control table", panel.controls);
  line += readable ? idList(panel.controls) : std::string("unreadable");
  // Panels refused by configuration give null without a violation, whereas a call after shutdown
  // or a bad table reports one.
  if (!serving(kPanelService, "create") || refusePanels_ || !readable) {
    journalCall(line + " -> null");
    return nullptr;
  }
  panels_.push_back(std::move(panel));
  // The handle uses the size after the push, so the first panel is 0x58000001 and panel#n sits at
  // index n - 1. Removing an element would renumber the later panels. The push must also come
  // before the journal line, since nameOf calls a number beyond the size "unknown".
  const auto handle = reinterpret_cast<HostPanelHandle>(kPanelHandles + panels_.size());
  journalCall(line + " -> " + nameOf(handle));
  return handle;
}

void PanelServices::describe(HostPanelHandle handle, const HostPanelRecord *data, HostPanelGet get,
                             HostPanelSet set) {
  std::string line = std::string(kPanelService) + " describe " + nameOf(handle) + ' ';
  std::vector<Row> rows;
  const bool readable = readTable(data, "data description", rows);
  journalCall(line + (readable ? idList(rows) : std::string("unreadable")) + (get ? " get" : " null") +
                     (set ? " set" : " null"));
  if (!serving(kPanelService, "describe")) return;
  // The handle is looked up before the table result is tested, so a bad handle is reported even
  // when the table was unreadable as well.
  Panel *panel = livePanel(handle, "description of");
  if (!panel || !readable) return;
  // Each described value needs a control with the same id. The first one without a match refuses
  // the whole description.
  for (const Row &row : rows) {
    bool isControl = false;
    for (const Row &control : panel->controls) isControl = isControl || control.id == row.id;
    if (!isControl) {
      violation(kPanelService, "value " + hex(row.id) + " described, which " + nameOf(handle) +
                                   " has no control for");
      return;
    }
  }
  if (!get || !set) {
    violation(kPanelService, "description of " + nameOf(handle) + " without a get or set callback");
    return;
  }
  // Nothing is stored until the checks have passed, so a refused description leaves an earlier one
  // intact; an accepted one replaces it.
  panel->described = true;
  panel->dataTable = data;
  panel->data = std::move(rows);
  panel->get = get;
  panel->set = set;
}

void PanelServices::hint(HostPanelHandle handle, std::uint32_t control, const HostPanelHintWord *words) {
  const std::string which = nameOf(handle);
  // After shutdown or for an unknown handle the panel is null and the words are not read, because
  // checking them needs the panel's controls.
  Panel *panel = serving(kPanelService, "hint") ? livePanel(handle, "hints for") : nullptr;
  std::vector<Hint> hints;
  const bool readable = panel && readHints(*panel, which, words, hints);
  std::string line = std::string(kPanelService) + " hint " + which + ' ' + hex(control) + " [";
  for (std::size_t i = 0; i < hints.size(); ++i) line += (i > 0 ? ", " : "") + hintText(hints[i]);
  // An unreadable list still shows the hints read before the fault; a list that was not read at
  // all closes with a plain bracket.
  journalCall(line + (readable || !panel ? "]" : " unreadable]"));
  if (!readable) return;
  // Control 0 addresses the whole panel, which is where this host takes hints.
  if (control != 0) {
    violation(kPanelService, "hints for the control " + hex(control) + " of " + which + ", expected 0");
    return;
  }
  for (Hint &hint : hints) {
    // The callback travels as a plain word. readHints has already refused zero, and a later notify
    // hint replaces an earlier callback, while the hints themselves add up over several calls.
    if (hint.tag == kHostHintNotify) panel->notify = reinterpret_cast<HostPanelNotify>(hint.arguments[0]);
    panel->hints.push_back(std::move(hint));
  }
}

void *PanelServices::getData(HostPanelHandle handle, std::uint32_t key) {
  void *data = nullptr;
  if (serving(kPanelService, "getData"))
    if (const Panel *panel = livePanel(handle, "data asked of")) {
      const auto found = panel->stored.find(key);
      // A key that was not stored gives null, the same answer as a key stored with null.
      if (found != panel->stored.end()) data = found->second;
    }
  journalCall(std::string(kPanelService) + " getData " + nameOf(handle) + ' ' + std::to_string(key) +
                     " -> " + objectText(data));
  return data;
}

void PanelServices::setData(HostPanelHandle handle, std::uint32_t key, void *data) {
  // Journaled before the checks, so a refused call appears in the journal too, ahead of its
  // violation.
  journalCall(std::string(kPanelService) + " setData " + nameOf(handle) + ' ' + std::to_string(key) +
                     ' ' + objectText(data));
  if (!serving(kPanelService, "setData")) return;
  // Only the pointer is kept; storing under the same key again replaces it and does not touch what
  // it pointed to.
  if (Panel *panel = livePanel(handle, "data stored with")) panel->stored[key] = data;
}

void PanelServices::viewInstance(HostPanelHandle handle, void *instance) {
  journalCall(std::string(kPanelService) + " viewInstance " + nameOf(handle) + ' ' + objectText(instance));
  if (!serving(kPanelService, "viewInstance")) return;
  if (Panel *panel = livePanel(handle, "instance shown in")) {
    // The flag tells a panel that was given a null instance apart from one that was given none.
    panel->viewing = true;
    panel->viewed = instance;
  }
}

std::int32_t PanelServices::update(const char *className, void *instance) {
  // boundedText must not get null, so a null class name becomes an empty string here, while the
  // quoted form shows it as null.
  const std::string name = className ? boundedText(className, kMaxTextLength) : std::string();
  const std::string shown = quotedText(className, kMaxTextLength);
  journalCall(std::string(kUpdateService) + ' ' + shown + ' ' + objectText(instance));
  if (!serving(kUpdateService, "refresh")) return 0;
  if (!className || name != kVolumetricHandlerClass) {
    violation(kUpdateService, "refresh of the class " + shown + ", expected \"" + kVolumetricHandlerClass + '"');
    return 0;
  }
  if (!instance) {
    violation(kUpdateService, "refresh of a null instance");
    return 0;
  }
  // Accepted refreshes are appended in call order, repeats included, and only these return 1.
  updates_.push_back({name, instance});
  return 1;
}

void PanelServices::unofferedFunction(int offset) {
  journalCall(std::string(kPanelService) + " offset " + std::to_string(offset));
  violation(kPanelService, "function at byte offset " + std::to_string(offset) + " called, which this host does not offer");
}

// ---- The host's side of a panel ----

void *PanelServices::getValue(HostPanelHandle handle, std::uint32_t id) {
  const Panel *panel = livePanel(handle, "value drawn in");
  if (!panel) return nullptr;
  if (!panel->get) {
    violation(kPanelService, "value drawn in " + nameOf(handle) + ", which has no get callback");
    return nullptr;
  }
  // The callback gets the instance last set by viewInstance, not the panel handle.
  return panel->get(panel->viewed, id);
}

std::int32_t PanelServices::setValue(HostPanelHandle handle, std::uint32_t id, void *value) {
  const Panel *panel = livePanel(handle, "value set in");
  if (!panel) return 0;
  if (!panel->set) {
    violation(kPanelService, "value set in " + nameOf(handle) + ", which has no set callback");
    return 0;
  }
  return panel->set(panel->viewed, id, value);
}

bool PanelServices::notify(HostPanelHandle handle, std::uint32_t control, std::uint32_t value, std::int32_t event) {
  const Panel *panel = livePanel(handle, "change reported in");
  if (!panel) return false;
  if (!panel->notify) {
    violation(kPanelService, "change reported in " + nameOf(handle) + ", which has no notify hint");
    return false;
  }
  // The callback takes the value before the event, whereas HostSession::panelNotify takes the
  // event first. Both are integers, so swapped arguments would still compile.
  panel->notify(handle, control, value, event);
  return true;
}

const PanelServices::Panel *PanelServices::panel(HostPanelHandle handle) const {
  const std::size_t number = panelNumber(handle);
  // Unlike livePanel, this lookup gives null for an unknown handle without reporting a violation.
  return number >= 1 && number <= panels_.size() ? &panels_[number - 1] : nullptr;
}

// ---- Checks ----

PanelServices::Panel *PanelServices::livePanel(HostPanelHandle handle, const char *use) {
  const std::size_t number = panelNumber(handle);
  if (number >= 1 && number <= panels_.size()) return &panels_[number - 1];
  // The use text opens the message, so callers pass a phrase that reads on into it, such as "value
  // drawn in" followed by " a null panel".
  violation(kPanelService, std::string(use) + (handle ? " an unknown panel" : " a null panel"));
  return nullptr;
}

bool PanelServices::readTable(const HostPanelRecord *table, const char *what, std::vector<Row> &rows) {
  if (!table) {
    violation(kPanelService, std::string("null ") + what);
    return false;
  }
  for (std::size_t i = 0; i < kMaxTableRows; ++i) {
    const HostPanelRecord &record = table[i];
    // Only a record with all three fields empty ends the table; one with just some of them set is
    // an error. The terminator must lie within the first kMaxTableRows records, which leaves room
    // for one row fewer than that.
    if (record.id == 0 && !record.label && !record.kind) return true;
    if (record.id == 0 || !record.label || !record.kind) {
      violation(kPanelService, std::string(what) + " row " + std::to_string(i) + " lacks an id, a text or a kind");
      return false;
    }
    // The texts are copied, so the rows do not depend on the module's memory. On a later failure
    // the rows read so far stay in the vector, and callers must go by the return value.
    rows.push_back({record.id, boundedText(record.label, kMaxTextLength), boundedText(record.kind, kMaxTextLength)});
  }
  violation(kPanelService, std::string(what) + " without a terminating record within " +
                               std::to_string(kMaxTableRows) + " rows");
  return false;
}

bool PanelServices::readHints(const Panel &panel, const std::string &which, const HostPanelHintWord *words,
                              std::vector<Hint> &hints) {
  if (!words) {
    violation(kPanelService, "null hint list for " + which);
    return false;
  }
  std::size_t at = 0;
  // Zero ends the list only where a tag is expected, since arguments are skipped by count. With a
  // range tag, 0x8001, 0, 100, 1, a notify tag, a callback and 0, the tags are read at 0 and 5,
  // and the zero at 7 ends the list.
  while (at < kMaxHintWords && words[at] != 0) {
    const HostPanelHintWord tag = words[at++];
    const int count = hintArguments(tag);
    if (count < 0) {
      violation(kPanelService, "hint tag " + hex(tag) + " for " + which + ", which this host does not know");
      return false;
    }
    if (at + count > kMaxHintWords) break;
    Hint hint{tag, std::vector<HostPanelHintWord>(words + at, words + at + count)};
    at += count;
    if (tag == kHostHintRange) {
      bool isControl = false;
      // The first word of a range hint names the control it applies to, which must be in the table
      // given to create.
      for (const Row &control : panel.controls) isControl = isControl || control.id == hint.arguments[0];
      if (!isControl) {
        violation(kPanelService, "hint for the control " + hex(hint.arguments[0]) + ", which " + which + " lacks");
        return false;
      }
    }
    // Refusing zero here lets the notify method take a null callback to mean that no notify hint
    // was given.
    if (tag == kHostHintNotify && hint.arguments[0] == 0) {
      violation(kPanelService, "notify hint for " + which + " with a null callback");
      return false;
    }
    hints.push_back(std::move(hint));
  }
  if (at < kMaxHintWords) return true;
  violation(kPanelService, "hint list for " + which + " without its end within " + std::to_string(kMaxHintWords) +
                               " words");
  return false;
}

bool PanelServices::serving(const char *service, const char *function) {
  if (!shutDown_) return true;
  // The violation names the service passed in, because the panel functions and the update function
  // share this check.
  violation(service, std::string(function) + " called after the host shut down");
  return false;
}

std::string PanelServices::nameOf(HostPanelHandle handle) const {
  // Reports nothing, so a journal line can name a bad handle freely; the violation is left to
  // livePanel.
  if (!handle) return "null";
  const std::size_t number = panelNumber(handle);
  return number >= 1 && number <= panels_.size() ? "panel#" + std::to_string(number) : "unknown";
}

std::string PanelServices::objectText(const void *object) const {
  // With a naming function set, null goes to it as well. Without one the text is only "ptr" or
  // "null", so no address gets into the journal.
  if (nameObject_) return nameObject_(object);
  return object ? "ptr" : "null";
}
