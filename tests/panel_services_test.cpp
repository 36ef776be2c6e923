// The stand-in host's panel services are strict: each breach of the panel contract is a violation that
// names the service and what was wrong, and the call changes nothing.

#include "host/panel_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/host_test.h"

namespace {

// The row of zero and nulls ends the table, as no count is passed with it. A panel built from it
// has the controls 0x8001 and 0x8002, which is why 0x8005 and 0x8009 below count as missing.
const HostPanelRecord kControls[] = {{0x8001, "Falloff", "float-env"}, {0x8002, "Exponent", "float-env"}, {0, nullptr, nullptr}};

// These two only have to be non-null addresses for describe.
void *get(void *, std::uint32_t) { return nullptr; }
std::int32_t set(void *, std::uint32_t, void *) { return 0; }

struct Breach {
  const char *name;
  // Makes the breaching call on a panel that holds kControls.
  std::function<void(PanelServices &, HostXPanelFuncs &, HostPanelHandle)> call;
  // The whole text, compared for equality as the only violation. It says panel#1 because the test
  // body creates one panel before the call.
  const char *violation;
};

const Breach kBreaches[] = {
    {"HintOfAnUnknownTag",
     [](PanelServices &, HostXPanelFuncs &funcs, HostPanelHandle panel) {
       // The 0 ends the hint list, so the tag before it is the one thing to complain about.
       const HostPanelHintWord hints[] = {0x3D999999, 0};
       funcs.hint(panel, 0, hints);
     },
     "LWXPanel: hint tag 0x3D999999 for panel#1, which this host does not know"},
    {"RangeForAControlThePanelLacks",
     [](PanelServices &, HostXPanelFuncs &funcs, HostPanelHandle panel) {
       // The word after the range tag is the control it applies to; here that is 0x8005.
       const HostPanelHintWord hints[] = {kHostHintRange, 0x8005, 1, 100, 5, 0};
       funcs.hint(panel, 0, hints);
     },
     "LWXPanel: hint for the control 0x8005, which panel#1 lacks"},
    {"HintsForOneControl",
     [](PanelServices &, HostXPanelFuncs &funcs, HostPanelHandle panel) {
       const HostPanelHintWord hints[] = {kHostHintRange, 0x8001, 1, 100, 5, 0};
       // The hint words suit an existing control. The breach is the second argument, which has to
       // be 0.
       funcs.hint(panel, 0x8001, hints);
     },
     "LWXPanel: hints for the control 0x8001 of panel#1, expected 0"},
    {"ControlRowWithoutKind",
     [](PanelServices &, HostXPanelFuncs &funcs, HostPanelHandle) {
       const HostPanelRecord controls[] = {{0x8001, "Falloff", nullptr}, {0, nullptr, nullptr}};
       // A refused table gives a null handle. The panel from the test body stays, and its state is
       // still checked afterwards.
       EXPECT_EQ(funcs.create(kHostPanelKindForm, controls), nullptr);
     },
     "LWXPanel: control table row 0 lacks an id, a text or a kind"},
    {"DescriptionOfAnUnknownPanel",
     [](PanelServices &, HostXPanelFuncs &funcs, HostPanelHandle) {
       // A local's address is a non-null handle that the host never gave out.
       int other = 0;
       funcs.describe(&other, kControls, get, set);
     },
     "LWXPanel: description of an unknown panel"},
    {"ValueWithoutAControl",
     [](PanelServices &, HostXPanelFuncs &funcs, HostPanelHandle panel) {
       const HostPanelRecord data[] = {{0x8009, "Other", "float-env"}, {0, nullptr, nullptr}};
       funcs.describe(panel, data, get, set);
     },
     "LWXPanel: value 0x8009 described, which panel#1 has no control for"},
    {"RefreshOfAnotherClass",
     [](PanelServices &panels, HostXPanelFuncs &, HostPanelHandle panel) {
       panels.instanceUpdate()("VolumetricInterface", panel);
     },
     "Instance Update: refresh of the class \"VolumetricInterface\", expected \"VolumetricHandler\""},
    {"RefreshOfNoInstance",
     [](PanelServices &panels, HostXPanelFuncs &, HostPanelHandle) {
       panels.instanceUpdate()("VolumetricHandler", nullptr);
     },
     "Instance Update: refresh of a null instance"},
    {"FunctionThisHostDoesNotOffer",
     [](PanelServices &, HostXPanelFuncs &funcs, HostPanelHandle) {
       // The cast gives the slot a callable type without arguments. Hexadecimal 0C is the 12 of
       // the expected text.
       reinterpret_cast<void (*)()>(funcs.reserved0C)();
     },
     "LWXPanel: function at byte offset 12 called, which this host does not offer"},
    {"CallAfterShutDown",
     [](PanelServices &panels, HostXPanelFuncs &funcs, HostPanelHandle panel) {
       // The record and the panel lookup must both keep working after the shutdown, since the test
       // body still inspects the panel.
       panels.shutDown();
       int instance = 0;
       funcs.setData(panel, 0, &instance);
       EXPECT_TRUE(panels.panel(panel)->stored.empty());
     },
     "LWXPanel: setData called after the host shut down"},
};

// googletest finds this by argument-dependent lookup and prints a failing case by its name.
void PrintTo(const Breach &breach, std::ostream *out) { *out << breach.name; }

class PanelBreaches : public HostTest, public testing::WithParamInterface<Breach> {};

TEST_P(PanelBreaches, AreNamed) {
  PanelServices panels(host);
  HostXPanelFuncs &funcs = panels.panelFuncs();
  HostPanelHandle panel = funcs.create(kHostPanelKindForm, kControls);
  ASSERT_NE(panel, nullptr);
  GetParam().call(panels, funcs, panel);
  // Comparing the whole list also fails on a second report of the same breach.
  EXPECT_EQ(host.takeViolations(), std::vector<std::string>{GetParam().violation});
  // A breaching hint or description leaves the panel as it was.
  EXPECT_TRUE(panels.panel(panel)->hints.empty());
  EXPECT_FALSE(panels.panel(panel)->described);
}

// The breach names become parts of test names, so they have to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Panel, PanelBreaches, testing::ValuesIn(kBreaches),
                         [](const testing::TestParamInfo<Breach> &info) { return std::string(info.param.name); });

} // namespace
