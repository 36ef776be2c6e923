/*
 * Exercises the behaviour an effect inherits when it overrides little more than its server name:
 * the default answers, the description buffer, saving, loading and copying through the chunk
 * table, construction errors and destruction. The small effects below register two recording
 * chunks tied to slots inside the effect itself, so a test reads what reached a chunk from the
 * slot values and the shared log. Saved data goes through an in-memory block tree, which is either
 * outlined as text or read back into a second effect.
 */
#include "framework/instance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/block_records.h"
#include "host/block_tree.h"
#include "tests/block_rows.h"
#include "tests/recording_chunk.h"

namespace {

using Lines = std::vector<std::string>;

// An effect that overrides only serverName, and registers two chunks as a concrete effect does.
class PlainEffect : public LWPVolumetric {
public:
  // The slots are handed the address of this object's log and the chunks the addresses of its
  // slots, so each effect records separately. The inherited table already exists when the body
  // runs, and the order of the two calls is the order in which the blocks are saved.
  explicit PlainEffect(const char *name = "VX_Mistbank", std::int32_t alphaValue = 11, std::int32_t betaValue = 22)
      : name(name), alpha{"alpha", alphaValue, &log}, beta{"beta", betaValue, &log} {
    chunkTable.addChunk("ALPH", RecordingChunk("", &alpha));
    chunkTable.addChunk("BETA", RecordingChunk("", &beta));
  }
  const char *serverName() const override { return name; }

  // Only the pointer is kept, so the text must outlive the effect. A test may reassign it to
  // change what serverName answers.
  const char *name;
  Lines log;
  RecordedSlot alpha, beta;
};

// Overrides evaluate only; evaluateAlternate must answer with it.
class EvaluatingEffect : public PlainEffect {
public:
  // Differs from the inherited 1.0, so an evaluateAlternate that skipped the override would be
  // noticed.
  double evaluate(const HostVolumeAccess *) override { return 42.5; }
};

// Logs from its destructor what the chunk table still holds at that moment.
class DestructionWitness : public PlainEffect {
public:
  explicit DestructionWitness(Lines &witness) : witness(witness) {}
  ~DestructionWitness() override {
    witness.push_back("effect destroyed, table holds " + std::to_string(chunkTable.getHandlers().getCount()));
  }

private:
  // Refers to a list outside the effect, because the effect's own log is gone once the deletion is
  // over.
  Lines &witness;
};

TEST(LWPInstance, DefaultsAnswerEveryOperationWithoutStateOfTheirOwn) {
  PlainEffect effect;
  PlainEffect other;
  HostVolumeAccess access{};

  EXPECT_EQ(effect.init(0), nullptr);
  EXPECT_EQ(effect.init(-7), nullptr);
  EXPECT_EQ(effect.timeChanged(12, 0.5), nullptr);
  EXPECT_EQ(effect.flags(), 0u);
  EXPECT_EQ(effect.evaluate(&access), 1.0);
  EXPECT_EQ(effect.evaluateAlternate(&access), 1.0);

  void *const *items = effect.usedItems();
  ASSERT_NE(items, nullptr);
  // A null entry ends the list, so a null first entry means no items, while the list pointer
  // itself is still valid.
  EXPECT_EQ(items[0], nullptr);
  EXPECT_EQ(other.usedItems(), items) << "one list, shared by all instances";

  effect.cleanup();
  effect.itemIdsChanged(nullptr); // the list is not read
  EXPECT_EQ(effect.alpha.value, 11);
  EXPECT_EQ(effect.beta.value, 22);
  EXPECT_EQ(effect.log, Lines{}) << "no default reaches a chunk";
}

TEST(LWPVolumetric, EvaluateAlternateAnswersWithTheOverriddenEvaluate) {
  EvaluatingEffect effect;
  HostVolumeAccess access{};
  EXPECT_EQ(effect.evaluateAlternate(&access), 42.5);
}

TEST(LWPInstance, DescribeCopiesTheServerNameIntoTheInstance) {
  const std::string exactly255(255, 'x');
  // The closing z is the 256th character, the one that must be dropped, so it would show up in a
  // copy that ran one too far.
  const std::string exactly256 = exactly255 + "z";
  const std::string longer(300, 'y');
  struct Case {
    const char *name;
    const char *serverName;
    std::string description;
  };
  const Case cases[] = {
      {"the server name", "VX_Mistbank", "VX_Mistbank"},
      {"empty", "", ""},
      {"255 characters", exactly255.c_str(), exactly255},
      {"256 characters keep the first 255", exactly256.c_str(), exactly255},
      {"300 characters keep the first 255", longer.c_str(), longer.substr(0, 255)},
      {"null is the empty text", nullptr, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PlainEffect effect(c.serverName);
    const char *first = effect.describe();
    // Comparing with a std::string checks the characters; the next check has a pointer on both
    // sides and so compares addresses.
    EXPECT_EQ(first, c.description);
    EXPECT_EQ(effect.describe(), first) << "the same buffer on every call";
  }
}

TEST(LWPInstance, DescribeRewritesItsBufferFromTheCurrentServerName) {
  PlainEffect effect("first");
  const char *described = effect.describe();
  effect.name = "second";
  EXPECT_STREQ(effect.describe(), "second");
  // A caller still holding the earlier pointer therefore now reads "second" through it.
  EXPECT_EQ(effect.describe(), described);
}

TEST(LWPInstance, SaveLoadAndCopyGoThroughTheChunkTable) {
  PlainEffect source("VX_Mistbank", 5, 6);
  BlockTree tree;
  BlockWriter writer(tree, 1);
  EXPECT_EQ(source.save(writer.record()), nullptr);
  // Each number is the tag's four ASCII codes with the first letter highest: P, L, U, G are 50,
  // 4C, 55, 47, giving 0x504C5547.
  EXPECT_EQ(outlineBlockTree(tree), (Lines{"block \"PLUG\" 0x504C5547", "  block \"ALPH\" 0x414C5048", "    int32 5",
                                           "  block \"BETA\" 0x42455441", "    int32 6"}));

  // Starts from zeros, so 5 and 6 can only have come out of the tree.
  PlainEffect loaded("VX_Mistbank", 0, 0);
  BlockReader reader(tree, 1);
  EXPECT_EQ(loaded.load(reader.record()), nullptr);
  EXPECT_EQ(loaded.alpha.value, 5);
  EXPECT_EQ(loaded.beta.value, 6);

  PlainEffect copied("VX_Mistbank", 0, 0);
  EXPECT_EQ(copied.copy(&source), nullptr);
  EXPECT_EQ(copied.alpha.value, 5);
  EXPECT_EQ(copied.beta.value, 6);
  EXPECT_EQ(copied.copy(nullptr), kChunkCopyFailure);
}

TEST(LWPInstance, LoadPassesTheTableFailureTextOnUnchanged) {
  PlainEffect effect;
  // Holds an ALPH row but no PLUG row, unlike what save writes. The load fails and alpha keeps its
  // 11.
  const BlockTree bare = treeOfRows({{0, "ALPH", 1}});
  BlockReader reader(bare, 1);
  EXPECT_EQ(effect.load(reader.record()), kChunkLoadFailure);
  EXPECT_EQ(effect.alpha.value, 11);
}

void *refuseStorage(std::size_t) noexcept { return nullptr; }

TEST(LWPInstance, ConstructionErrorTellsWhetherTheConstructorRegisteredEveryChunk) {
  EXPECT_EQ(PlainEffect().constructionError(), nullptr);
  // The refusing source must be in place while the constructor runs, since that is when the chunks
  // are registered. It is put back before the check, so later allocations are unaffected, and the
  // effect still reports the failure afterwards.
  const LWPStorageSource previous = setChunkStorageSource(refuseStorage);
  PlainEffect incomplete;
  setChunkStorageSource(previous);
  EXPECT_STREQ(incomplete.constructionError(), "ERROR: Plugin could not allocate memory!");
}

TEST(LWPObject, DeletionThroughTheRootRunsTheEffectBeforeTheTableGoes) {
  Lines witness;
  // Held by a pointer to the root type, so reset reaches the witness only through a virtual
  // destructor. The derived body runs before any base is torn down, which is why it still counts
  // both chunks.
  std::unique_ptr<LWPObject> object(new DestructionWitness(witness));
  object.reset();
  EXPECT_EQ(witness, Lines{"effect destroyed, table holds 2"});
}

} // namespace
