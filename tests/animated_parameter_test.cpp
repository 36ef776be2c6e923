// The parameter holders against the stand-in host: what they call, with which handles, and what they
// leave alone when there is nothing to call.

#include "framework/animated_parameter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/block_records.h"
#include "host/block_tree.h"
#include "tests/fog_host.h"

namespace {

using Lines = std::vector<std::string>;

// A float parameter is given one starting value and a color three, so each array has as many
// entries as its setValue line in the journal shows.
const double kOne[1] = {0.5};
const double kColor[3] = {0.25, 0.5, 0.75};

TEST(LWPVParam, DefaultConstructedHoldersAreEmptyAndCallNothingAtAll) {
  FogHost fog;
  fog.acquire();
  {
    LWPEnvGroup group;
    LWPVParam parameter;
    EXPECT_EQ(group.handle, nullptr);
    EXPECT_EQ(parameter.handle, nullptr);
    EXPECT_EQ(parameter.dataType, 0);
    EXPECT_EQ(parameter.envType, 0);

    double values[3] = {7.0, 8.0, 9.0};
    // The buffer is filled with 7, 8 and 9 beforehand, so a write of any component would show; a
    // caller may therefore put its default in the buffer and read over it.
    parameter.getValue(1.0, values);
    EXPECT_EQ(values[0], 7.0) << "a null handle is not read: the buffer keeps its default";
    EXPECT_EQ(values[1], 8.0);
    EXPECT_EQ(values[2], 9.0);

    // Its chunk neither saves nor loads nor copies through a null handle.
    LWPVParam live(kHostParamFloat, kHostParamEnvelope, kOne, "Live", nullptr);
    // Clearing after the live parameter is built drops its create, value and setup calls, so the
    // journal checked at the end holds only what follows.
    fog.parameters.clearJournal();
    LWPVParmChunk empty = parameter.makeChunk();
    BlockTree tree;
    BlockWriter writer(tree, 0);
    empty.save(writer.record());
    EXPECT_EQ(writer.journal, Lines{}) << "no \"VPRM\" id without the parameter after it";
    LWPVParmChunk liveChunk = live.makeChunk();
    // Null is tried on both sides, as destination and then as source; neither may reach the host's
    // copy.
    empty.copy(&liveChunk);
    liveChunk.copy(&empty);
  }
  // The one destroy belongs to the live parameter. The empty holders also go out of scope in the
  // inner block, and add no line.
  EXPECT_EQ(fog.parameters.journal(), Lines{"LWVParmFuncs 2 destroy #1"});
}

TEST(LWPVParam, WithoutServicesHoldersKeepTheirCodesAndCallNothing) {
  FogHost fog; // the module holds no service: every slot is null
  {
    LWPEnvGroup group("VX_Mistbank");
    // The group's null handle is passed on as it is; the data and envelope codes are kept even
    // though no parameter gets created.
    LWPVParam parameter(kHostParamColor, kHostParamEnvelope, kColor, "Color", group.handle);
    EXPECT_EQ(group.handle, nullptr);
    EXPECT_EQ(parameter.handle, nullptr);
    EXPECT_EQ(parameter.dataType, kHostParamColor);
    EXPECT_EQ(parameter.envType, kHostParamEnvelope);
  }
  EXPECT_EQ(fog.parameters.journal(), Lines{});
  EXPECT_EQ(fog.host.journal().size(), 0u);
}

TEST(LWPVParam, ConstructionAndDestructionCallTheHostInOrder) {
  FogHost fog;
  fog.acquire();
  {
    LWPEnvGroup group("Mist");
    LWPVParam grouped(kHostParamColor, kHostParamEnvelope, kColor, "Tint", group.handle);
    LWPVParam alone(kHostParamFloat, kHostParamEnvelope, kOne, "Depth", nullptr);
  }
  // Each parameter is created, given its value and then set up. The group's text is asked for only
  // where there is a group: "Mist" turns into the path "/Mist", while the ungrouped parameter gets
  // an empty one and no groupText call. Destruction runs against the order of declaration, #2, #1
  // and then the group, so the group outlives the parameter set up in it.
  const Lines expected = {
      "Animation Envelopes createGroup null \"Mist\"",
      "LWVParmFuncs 2 create 81 -1",
      "LWVParmFuncs 2 setValue #1 0.25 0.5 0.75",
      "Channel Info 2 groupText group#1",
      "LWVParmFuncs 2 setup #1 \"Tint\" group#1 null null \"/Mist\" null",
      "LWVParmFuncs 2 create 16 -1",
      "LWVParmFuncs 2 setValue #2 0.5",
      "LWVParmFuncs 2 setup #2 \"Depth\" null null null \"\" null",
      "LWVParmFuncs 2 destroy #2",
      "LWVParmFuncs 2 destroy #1",
      "Animation Envelopes destroyGroup group#1",
  };
  EXPECT_EQ(fog.parameters.journal(), expected);
}

TEST(LWPVParmChunk, SaveWritesTheIdThenTheHostsEncodingInsideTheOpenBlock) {
  FogHost fog;
  fog.acquire();
  LWPVParam parameter(kHostParamFloat, kHostParamEnvelope, kOne, "Depth", nullptr);
  fog.parameters.clearJournal();

  BlockTree tree;
  BlockWriter writer(tree, 0);
  parameter.makeChunk().save(writer.record());
  writer.finish();
  EXPECT_EQ(writer.violations, Lines{});
  ASSERT_FALSE(writer.journal.empty());
  // The id is the four letters read as one big-endian number: V, P, R, M are 0x56, 0x50, 0x52,
  // 0x4D, and 0x5650524D is 1448104525.
  EXPECT_EQ(writer.journal.front(), "writeInt32 [1448104525]") << "one integer, \"VPRM\", ahead of the host's data";
  EXPECT_EQ(tagFromName("VPRM"), 1448104525u);
  EXPECT_EQ(fog.parameters.journal(), Lines{"LWVParmFuncs 2 save #1 ptr"});
}

TEST(LWPVParmChunk, CopyPassesTheDestinationFirstAndTakesTheSourcesCodesButNotItsHandle) {
  FogHost fog;
  fog.acquire();
  LWPVParam destination(kHostParamFloat, kHostParamEnvelope, kOne, "Depth", nullptr);
  LWPVParam source(kHostParamColor, kHostParamEnvelope, kColor, "Tint", nullptr);
  // A key away from time 0 lets the last check tell a copy of the envelope from a copy of the
  // starting value alone.
  fog.parameters.setKey(source.handle, 1.0, {0.125, 0.25, 0.375});
  // Remembered because a copy that took over the source's handle would leave two holders
  // destroying one parameter.
  const HostParamHandle ownHandle = destination.handle;
  fog.parameters.clearJournal();

  const LWPVParmChunk from = source.makeChunk();
  destination.makeChunk().copy(&from);
  EXPECT_EQ(fog.parameters.journal(), Lines{"LWVParmFuncs 2 copy #1 #2"});
  EXPECT_EQ(destination.handle, ownHandle);
  EXPECT_EQ(destination.dataType, kHostParamColor);
  EXPECT_EQ(destination.envType, kHostParamEnvelope);
  EXPECT_EQ(fog.parameters.valueAt(destination.handle, 1.0), (ParameterValue{0.125, 0.25, 0.375}));
}

TEST(LWPVParmChunk, CopyFromItsOwnTargetOrFromAnotherKindOfHandlerChangesNothing) {
  FogHost fog;
  fog.acquire();
  LWPVParam parameter(kHostParamFloat, kHostParamEnvelope, kOne, "Depth", nullptr);
  fog.parameters.clearJournal();

  // Two chunks made from one parameter share its target, so copying between them would have the
  // host copy #1 onto itself.
  LWPVParmChunk chunk = parameter.makeChunk();
  const LWPVParmChunk sameTarget = parameter.makeChunk();
  chunk.copy(&sameTarget);
  // A plain handler's target is no parameter, even when it points at one.
  const LWPChunk plain("", &parameter);
  chunk.copy(&plain);
  chunk.copy(nullptr);
  EXPECT_EQ(fog.parameters.journal(), Lines{});
  EXPECT_EQ(parameter.dataType, kHostParamFloat);
}

} // namespace
