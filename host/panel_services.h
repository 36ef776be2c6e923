#pragma once
// The stand-in host's panel services: "LWXPanel", which keeps what a module describes of each panel, and
// "Instance Update", which records every refresh that a module asks for.
//
// A panel keeps copies of the control table and data description, the get and set callbacks, the hints
// read tag by tag, what was stored under each key and the instance it shows. The host side then uses the
// panel as the real host would: it asks the module for values with the get callback and the shown
// instance, hands values to the set callback, and reports changes to the callback of the notify hint.
//
// Every call is checked; a call on a null or unknown panel, an unterminated table, a row whose texts are
// missing, a hint of a tag this host does not know or for a control the panel lacks, a refresh of another
// class or of a null instance, and any call after shutDown() is a violation reported to the registry,
// naming the service ("LWXPanel: hint for the control 0x8005, which panel#1 lacks"). Handles are numbers,
// never reused; the journal names panels "panel#1", "panel#2" in the order of creation.
//
// Every call goes into the registry's journal. The record functions reach the current services
// (CurrentHost). Construct the services after their registry and destroy them before. Panels are not
// served while the host renders.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/current_host.h"
#include "host/service_registry.h"
#include "records/panel.h"

class PanelServices : public CurrentHost<PanelServices> {
public:
  // One row of a control table or data description.
  struct Row {
    std::uint32_t id;
    std::string label; // control label, or value name
    std::string kind;  // control kind, or value type

    bool operator==(const Row &other) const {
      return id == other.id && label == other.label && kind == other.kind;
    }
  };
  // One hint as read from a hint list.
  struct Hint {
    HostPanelHintWord tag;
    std::vector<HostPanelHintWord> arguments; // kHostHintRange: control, then three integers; notify: callback

    bool operator==(const Hint &other) const { return tag == other.tag && arguments == other.arguments; }
  };
  // A panel as the host keeps it.
  struct Panel {
    std::int32_t kind = 0;
    const HostPanelRecord *controlTable = nullptr; // the address the module passed, to tell shared tables apart
    std::vector<Row> controls;
    bool described = false;
    const HostPanelRecord *dataTable = nullptr;
    std::vector<Row> data;
    HostPanelGet get = nullptr;
    HostPanelSet set = nullptr;
    std::vector<Hint> hints;
    HostPanelNotify notify = nullptr; // from the notify hint
    std::map<std::uint32_t, void *> stored;
    bool viewing = false;
    void *viewed = nullptr;
  };
  // One call of "Instance Update".
  struct InstanceUpdate {
    std::string className;
    void *instance;
  };

  // The longest table and hint list this host reads before it calls them unterminated.
  static constexpr std::size_t kMaxTableRows = 256;
  static constexpr std::size_t kMaxHintWords = 1024;

  explicit PanelServices(ServiceRegistry &host);
  ~PanelServices();

  // A record function called while no services live is reported as a violation of kBridgeService.
  static constexpr char kBridgeService[] = "LWXPanel";
  static constexpr char kClassName[] = "PanelServices";

  // Provides "LWXPanel" and "Instance Update" to the registry given at construction.
  void install();
  HostXPanelFuncs &panelFuncs() { return panelFuncs_; }
  HostInstanceUpdate instanceUpdate() const;

  // While set, create answers null: the host makes no panel.
  void refusePanels(bool refuse) { refusePanels_ = refuse; }

  // The panel behind a handle, or null. The reference stays valid as long as these services.
  const Panel *panel(HostPanelHandle handle) const;
  // "panel#n", "null", or "unknown" for a handle this host never gave.
  std::string nameOf(HostPanelHandle handle) const;
  const std::vector<InstanceUpdate> &updates() const { return updates_; }

  // The host drawing a panel: the value of a control through the get callback, with the shown instance.
  void *getValue(HostPanelHandle panel, std::uint32_t id);
  // The user set a value: through the set callback, with the shown instance.
  std::int32_t setValue(HostPanelHandle panel, std::uint32_t id, void *value);
  // A change event through the notify hint's callback. False, after reporting it, when the panel has none.
  bool notify(HostPanelHandle panel, std::uint32_t control, std::uint32_t value, std::int32_t event);

  // Names objects the module passes (instances) in the journal; without it they are "ptr" or "null".
  void nameObjectsWith(std::function<std::string(const void *)> name) { nameObject_ = std::move(name); }

  // Every call received goes into the host's journal, one line each:
  //   LWXPanel create 1 [0x8001 0x8002] -> panel#1
  //   LWXPanel hint panel#1 0 [range 0x8001 1 100 5, notify]
  //   Instance Update "VolumetricHandler" instance#1

  // Ends the services: every later call is a violation. Panels belong to the host; none is held.
  void shutDown() { shutDown_ = true; }

private:
  template <int> friend struct UnofferedPanelFunction;

  // The record functions, behind ServiceBridge.
  HostPanelHandle create(std::int32_t kind, const HostPanelRecord *controls);
  void describe(HostPanelHandle handle, const HostPanelRecord *data, HostPanelGet get, HostPanelSet set);
  void hint(HostPanelHandle handle, std::uint32_t control, const HostPanelHintWord *hints);
  void *getData(HostPanelHandle handle, std::uint32_t key);
  void setData(HostPanelHandle handle, std::uint32_t key, void *data);
  void viewInstance(HostPanelHandle handle, void *instance);
  std::int32_t update(const char *className, void *instance);
  void unofferedFunction(int offset);

  Panel *livePanel(HostPanelHandle handle, const char *use);
  // Reads a table up to its terminating record into rows; false, after reporting it, when it is malformed.
  bool readTable(const HostPanelRecord *table, const char *what, std::vector<Row> &rows);
  bool readHints(const Panel &panel, const std::string &which, const HostPanelHintWord *words,
                 std::vector<Hint> &hints);
  bool serving(const char *service, const char *function);
  void violation(const char *service, const std::string &what) { host_.reportViolation(service, what); }
  void journalCall(const std::string &line) { host_.hostJournal().record(CallJournal::Family::panels, line); }
  std::string objectText(const void *object) const;

  ServiceRegistry &host_;
  HostXPanelFuncs panelFuncs_{};
  std::deque<Panel> panels_; // handle panel#n is panels_[n - 1]
  std::vector<InstanceUpdate> updates_;
  std::function<std::string(const void *)> nameObject_;
  bool refusePanels_ = false;
  bool shutDown_ = false;
};
