/*
 * Checks how registrations end up in LWPPlugin's server table: registerServer returns 1 and
 * appends a record, or returns 0 and leaves the table as it was. The table and its count are
 * static state shared by the whole process, so the fixture puts them back to the load state around
 * each test. Records are read through LWPPlugin::serverTable() and the count through
 * LWPPluginTestSeam, and the entry at index count must be all zero. The last test fills the same
 * table through an effect's constructor instead of direct calls.
 */
#include "module/binding/server_registry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/instance.h"
#include "tests/plugin_test_seam.h"

namespace {

// The tests tell these two apart by address. Their different results also keep a linker that folds
// identical functions from giving both the same address.
std::int32_t activateNothing(std::int32_t, HostGlobalFunc, void *) { return kHostActivateBadVersion; }
std::int32_t activateOther(std::int32_t, HostGlobalFunc, void *) { return kHostActivateOk; }

bool isTerminator(const LWPServerRecord &record) {
  static const LWPServerRecord zero{};
  return std::memcmp(&record, &zero, sizeof zero) == 0;
}

class ServerRegistryTest : public testing::Test {
protected:
  void SetUp() override { LWPPluginTestSeam::resetToLoadState(); }
  void TearDown() override { LWPPluginTestSeam::resetToLoadState(); }
};

TEST_F(ServerRegistryTest, RegistersByAddressAndKeepsTheTableTerminated) {
  // Two arrays, not two pointers to one literal: equal literals may share storage, while separate
  // arrays have separate addresses.
  static const char serverName[] = "VX_Mistbank";
  static const char sameTextElsewhere[] = "VX_Mistbank";
  struct Step {
    const char *className;
    const char *serverName;
    HostActivateFunc activate;
    std::int32_t returned;
    std::int32_t count;
  };
  // A pair is the class name and the server name's address; the activate function is no part of
  // it. Step two changes only that function, so it returns 0 and the count stays 1.
  const Step steps[] = {
      {kVolumetricHandlerClass, serverName, activateNothing, 1, 1},
      {kVolumetricHandlerClass, serverName, activateOther, 0, 1},        // the same pair again
      {kVolumetricInterfaceClass, serverName, activateOther, 1, 2},
      {kVolumetricHandlerClass, sameTextElsewhere, activateOther, 1, 3}, // equal text, other address
  };
  for (const Step &step : steps) {
    EXPECT_EQ(registerServer(step.className, step.serverName, step.activate), step.returned);
    // Fatal on a mismatch, because the count is the index into the table on the next line.
    ASSERT_EQ(LWPPluginTestSeam::serverCount(), step.count);
    EXPECT_TRUE(isTerminator(LWPPlugin::serverTable()[LWPPluginTestSeam::serverCount()]));
  }
  EXPECT_EQ(LWPPlugin::serverTable()[0].activate, activateNothing);  // the refused registration changed nothing
  EXPECT_EQ(LWPPlugin::serverTable()[1].className, kVolumetricInterfaceClass);
  EXPECT_EQ(LWPPlugin::serverTable()[1].reserved, nullptr);
  EXPECT_EQ(LWPPlugin::serverTable()[2].serverName, sameTextElsewhere);
}

TEST_F(ServerRegistryTest, AFullTableRefusesAndStaysTerminated) {
  // Every row holds the same text, so only the row addresses make the names distinct. The one
  // extra row is for the registration that must be refused.
  static char names[LWPPlugin::kMaxServers + 1][8];
  for (int i = 0; i < LWPPlugin::kMaxServers; ++i)
    ASSERT_EQ(registerServer(kVolumetricHandlerClass, names[i], activateNothing), 1) << i;
  EXPECT_EQ(registerServer(kVolumetricHandlerClass, names[LWPPlugin::kMaxServers], activateNothing), 0);
  EXPECT_EQ(LWPPluginTestSeam::serverCount(), LWPPlugin::kMaxServers);
  // Reads the entry after the last usable one, so the table has to have room for kMaxServers + 1
  // records.
  EXPECT_TRUE(isTerminator(LWPPlugin::serverTable()[LWPPlugin::kMaxServers]));
}

// The smallest registering effect: what its registering constructor adds to the table.
struct RegisteringEffect : LWPVolumetric {
  RegisteringEffect(const char *name, HostActivateFunc handler, HostActivateFunc interface)
      : LWPVolumetric(name, handler, interface) {}
  const char *serverName() const override { return "registering"; }
};

TEST_F(ServerRegistryTest, RegisteringConstructorAddsHandlerThenInterface) {
  static const char name[] = "VX_Mistbank";
  const RegisteringEffect both(name, activateNothing, activateOther);
  ASSERT_EQ(LWPPluginTestSeam::serverCount(), 2);
  EXPECT_EQ(LWPPlugin::serverTable()[0].className, kVolumetricHandlerClass);
  EXPECT_EQ(LWPPlugin::serverTable()[0].activate, activateNothing);
  EXPECT_EQ(LWPPlugin::serverTable()[1].className, kVolumetricInterfaceClass);
  EXPECT_EQ(LWPPlugin::serverTable()[1].activate, activateOther);
  EXPECT_EQ(LWPPlugin::serverTable()[1].serverName, name);

  // The handler is there already: the interface is not registered either.
  LWPPluginTestSeam::resetToLoadState();
  ASSERT_EQ(registerServer(kVolumetricHandlerClass, name, activateNothing), 1);
  const RegisteringEffect again(name, activateNothing, activateOther);
  EXPECT_EQ(LWPPluginTestSeam::serverCount(), 1);

  static const char otherName[] = "Other";
  // A null interface function adds no second record: the count goes from 1 to 2, not to 3.
  const RegisteringEffect handlerOnly(otherName, activateNothing, nullptr);
  ASSERT_EQ(LWPPluginTestSeam::serverCount(), 2);
  EXPECT_EQ(LWPPlugin::serverTable()[1].className, kVolumetricHandlerClass);
  EXPECT_TRUE(isTerminator(LWPPlugin::serverTable()[2]));
}

}  // namespace
