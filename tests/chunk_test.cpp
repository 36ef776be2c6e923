/*
 * Runs the chunk table and its ring against in-memory host records and compares the returned
 * error, the tree, the journal of record calls, the noted violations and the handler values. Each
 * registered handler points at a slot outside the table, so a save, load or copy done by the
 * table's own stored handler shows up in that slot and in a log the slots share. A save fills a
 * block tree, and a load walks such a tree, built either by an earlier save or from rows. Tests of
 * refused memory swap the storage source, which is shared state and must be put back before other
 * tests run.
 */
#include "framework/chunk.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "host/block_records.h"
#include "host/block_tree.h"
#include "tests/block_rows.h"
#include "tests/recording_chunk.h"

namespace {

using Lines = std::vector<std::string>;

// ---- golden data: two handlers, ALPH holding 11 and BETA holding 22 ----

const Lines kTreeInPlug = {
    "block \"PLUG\" 0x504C5547",
    "  block \"ALPH\" 0x414C5048",
    "    int32 11",
    "  block \"BETA\" 0x42455441",
    "    int32 22",
};
// With no PLUG around them the handlers' blocks sit at the top level, so each line is indented one
// step less.
const Lines kTreeBare = {
    "block \"ALPH\" 0x414C5048",
    "  int32 11",
    "block \"BETA\" 0x42455441",
    "  int32 22",
};
// The first two endBlock lines close the handlers' blocks and the last closes PLUG, which stays
// open across both.
const Lines kSaveJournalInPlug = {
    "beginBlock \"PLUG\" 0x504C5547 0",
    "beginBlock \"ALPH\" 0x414C5048 0",
    "writeInt32 [11]",
    "endBlock",
    "beginBlock \"BETA\" 0x42455441 0",
    "writeInt32 [22]",
    "endBlock",
    "endBlock",
};
const Lines kSaveJournalBare = {
    "beginBlock \"ALPH\" 0x414C5048 0",
    "writeInt32 [11]",
    "endBlock",
    "beginBlock \"BETA\" 0x42455441 0",
    "writeInt32 [22]",
    "endBlock",
};
// Each search inside PLUG offers both tags, including one already found. After BETA the table asks
// once more, gets 0 and leaves the loop; that 0 opened nothing, so the endBlock after it belongs
// to PLUG.
const Lines kLoadJournalInPlug = {
    "findBlock [\"PLUG\"] -> \"PLUG\"",
    "findBlock [\"ALPH\" \"BETA\"] -> \"ALPH\"",
    "readInt32 1 -> [11]",
    "endBlock",
    "findBlock [\"ALPH\" \"BETA\"] -> \"BETA\"",
    "readInt32 1 -> [22]",
    "endBlock",
    "findBlock [\"ALPH\" \"BETA\"] -> 0",
    "endBlock",
};
// The closing 0 is the last line here, because no outer block remains to be ended.
const Lines kLoadJournalBare = {
    "findBlock [\"ALPH\" \"BETA\"] -> \"ALPH\"",
    "readInt32 1 -> [11]",
    "endBlock",
    "findBlock [\"ALPH\" \"BETA\"] -> \"BETA\"",
    "readInt32 1 -> [22]",
    "endBlock",
    "findBlock [\"ALPH\" \"BETA\"] -> 0",
};

// ---- one save or load through the stand-in host's records ----

struct Saved {
  // Null means success; otherwise this is the failure text the table returned.
  const char *result;
  BlockTree tree;
  Lines journal;
  Lines violations;
};

// The writer fills the tree inside the result, so the result is created first. Journal and
// violations are copied after finish(), so that anything it adds is included.
Saved saveTable(LWPChunkTable &table, std::int32_t mode) {
  Saved saved{};
  BlockWriter writer(saved.tree, mode);
  saved.result = table.saveChunks(writer.record());
  writer.finish();
  saved.journal = writer.journal;
  saved.violations = writer.violations;
  return saved;
}

struct Loaded {
  const char *result;
  Lines journal;
  Lines violations;
};

// A caller may pass a temporary tree: it lives until the end of the full call expression, which is
// longer than the reader needs it. The journal and violations are copied out before the reader
// goes away.
Loaded loadTable(LWPChunkTable &table, const BlockTree &tree, std::int32_t mode) {
  BlockReader reader(tree, mode);
  const char *result = table.loadChunks(reader.record());
  reader.finish();
  return Loaded{result, reader.journal, reader.violations};
}

// Puts a storage source in place for one test and restores the previous one after it.
class StorageSourceScope {
public:
  // The setter hands back the source it replaces, so installing the new one and remembering the
  // old one is a single step. Nested scopes unwind correctly because they are destroyed in reverse
  // order.
  explicit StorageSourceScope(LWPStorageSource source) : previous(setChunkStorageSource(source)) {}
  ~StorageSourceScope() { setChunkStorageSource(previous); }

private:
  LWPStorageSource previous;
};

// Refuses every request whatever its size, so a step that succeeds under it needed no new storage
// from the source.
void *refuseStorage(std::size_t) noexcept { return nullptr; }

class ChunkTableTest : public testing::Test {
protected:
  // Tests call this themselves, since some register another handler first or none at all. The tag
  // given to addChunk is the one that findChunk matches and the log shows, whatever the chunk was
  // constructed with.
  void registerAlphaBeta() {
    table.addChunk("ALPH", RecordingChunk("", &alpha));
    table.addChunk("BETA", RecordingChunk("", &beta));
  }

  // Declaration order matters: handlers in the table point at the slots and the slots point at the
  // log, so the table is destroyed first and the log last.
  Lines log;
  // The starting values 11 and 22 are the ones in the golden trees and journals above.
  RecordedSlot alpha{"alpha", 11, &log};
  RecordedSlot beta{"beta", 22, &log};
  LWPChunkTable table;
};

// ---- tag ids ----

TEST(TagFromName, PacksUpToFourCharactersFirstOneHighest) {
  // For "AB", 0x41 moves up eight bits and 0x42 joins it below, giving 0x4142, so short names fill
  // the low bytes. The 0x80 case guards against sign extension, which would turn that byte into
  // 0xFFFFFF80 and spoil the bits above it.
  struct Case {
    const char *text;
    std::uint32_t id;
  };
  const Case cases[] = {
      {"PLUG", 0x504C5547u}, {"VPRM", 0x5650524Du}, {"AB", 0x00004142u}, {"", 0u},
      {"ALPHA", 0x414C5048u},  // a fifth character is ignored
      {"\xFF\x80", 0x0000FF80u}, // characters count unsigned
      {nullptr, 0u},
  };
  // Streaming a null character pointer is undefined, so the null case prints a substitute text.
  for (const Case &c : cases) EXPECT_EQ(tagFromName(c.text), c.id) << (c.text != nullptr ? c.text : "(null)");
}

// ---- the ring ----

TEST(LWPRing, GrowsFrom0To4To8To16KeepingRegistrationOrder) {
  Lines log;
  // All slots exist before the first push, so the addresses given to the ring stay valid while the
  // ring itself reallocates.
  std::vector<RecordedSlot> slots(9, RecordedSlot{"slot", 0, &log});
  LWPRing ring;
  EXPECT_EQ(ring.getCapacity(), 0);
  EXPECT_EQ(ring.getCount(), 0);

  // Growth happens only when the ring is full: the fifth push finds 4 of 4 in use and doubles to
  // 8, the ninth finds 8 of 8 and doubles to 16.
  const std::int32_t capacityAfterPush[9] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
  for (std::int32_t i = 0; i < 9; ++i) {
    ASSERT_TRUE(ring.push(RecordingChunk("", &slots[i])));
    EXPECT_EQ(ring.getCapacity(), capacityAfterPush[i]) << "after push " << i + 1;
    EXPECT_EQ(ring.getCount(), i + 1);
    EXPECT_EQ(ring.getHead(), 0);
    // Earlier entries are checked again after each push, because a growth step has to carry them
    // all to the new storage in order.
    for (std::int32_t j = 0; j <= i; ++j) EXPECT_EQ(ring.at(j).target, &slots[j]) << "index " << j;
  }
}

TEST(LWPRing, PushOfItsOwnHandlerWhileGrowingStoresACopyOfIt) {
  Lines log;
  std::vector<RecordedSlot> slots(4, RecordedSlot{"slot", 0, &log});
  LWPRing ring;
  for (RecordedSlot &slot : slots) ASSERT_TRUE(ring.push(RecordingChunk("", &slot)));
  // The ring must be exactly full here, 4 of 4; otherwise the next push would not grow and the
  // case under test would not arise.
  ASSERT_EQ(ring.getCapacity(), ring.getCount());

  ASSERT_TRUE(ring.push(ring.at(2))); // its storage goes away while the ring grows
  EXPECT_EQ(ring.getCapacity(), 8);
  EXPECT_EQ(ring.at(4).target, &slots[2]);
  // The target pointer would match even if only the base part had been copied; the type check
  // shows that the entry is still the derived handler.
  EXPECT_EQ(typeid(ring.at(4)), typeid(RecordingChunk));
}

TEST(LWPRing, StorageThatCannotBeHadLeavesTheRingAsItWas) {
  Lines log;
  RecordedSlot slot{"slot", 0, &log};
  LWPRing ring;
  StorageSourceScope refusing(refuseStorage);
  // An empty ring has capacity 0, so even its first push needs storage and fails at once.
  EXPECT_FALSE(ring.push(RecordingChunk("", &slot)));
  EXPECT_FALSE(ring.grow());
  EXPECT_EQ(ring.getCount(), 0);
  EXPECT_EQ(ring.getCapacity(), 0);
}

// ---- the table: registration ----

TEST(LWPChunkTable, DerivedHandlerStoredThroughReallocationsKeepsItsOwnOperations) {
  // Seventeen handlers make the ring grow at the 1st, 5th, 9th and 17th push. T00 is therefore
  // carried through three reallocations, while T16 arrives with the last one.
  static const char *const kTags[17] = {"T00", "T01", "T02", "T03", "T04", "T05", "T06", "T07", "T08",
                                        "T09", "T10", "T11", "T12", "T13", "T14", "T15", "T16"};
  Lines log;
  std::vector<RecordedSlot> slots;
  for (const char *tag : kTags) slots.push_back(RecordedSlot{tag, 100, &log});
  LWPChunkTable table;
  // Slot addresses are taken only now that the vector is complete, since push_back may move its
  // elements.
  for (std::size_t i = 0; i < slots.size(); ++i) table.addChunk(kTags[i], RecordingChunk("", &slots[i]));
  ASSERT_EQ(table.getHandlers().getCapacity(), 32); // grown to 4, 8, 16 and 32
  ASSERT_EQ(table.registrationError(), nullptr);

  for (const char *tag : {"T00", "T16"}) {
    SCOPED_TRACE(tag);
    LWPChunk *handler = table.findChunk(tagFromName(tag));
    ASSERT_NE(handler, nullptr);
    // The cast holds only because every handler in this table was registered with a RecordedSlot
    // as its target.
    RecordedSlot &slot = *static_cast<RecordedSlot *>(handler->target);
    EXPECT_STREQ(slot.name, tag);
    log.clear();

    BlockTree saved;
    BlockWriter writer(saved, 0);
    handler->save(writer.record());
    // Called directly, the handler writes just its value; the block around it comes from the
    // table's saveChunks.
    EXPECT_EQ(outlineBlockTree(saved), Lines{"int32 100"});

    BlockTree toLoad;
    // The value goes straight to the top level because the handler is called without the table, so
    // no block is searched for or opened.
    toLoad.addInt32(BlockTree::kTop, 7);
    BlockReader reader(toLoad, 0);
    handler->load(reader.record());
    EXPECT_EQ(slot.value, 7);

    RecordedSlot sourceSlot{"source", 55, &log};
    const RecordingChunk source("", &sourceSlot);
    handler->copy(&source);
    EXPECT_EQ(slot.value, 55);

    // The log names the handler's tag and then its slot; both are the same text here, as in "T00
    // T00".
    const std::string by = std::string(tag) + " " + tag;
    EXPECT_EQ(log, (Lines{"save " + by, "load " + by, "copy from source by " + by}));
  }
}

TEST_F(ChunkTableTest, FindChunkFindsNothingForAnUnregisteredIdOrZero) {
  registerAlphaBeta();
  EXPECT_EQ(table.findChunk(tagFromName("ALPH"))->target, &alpha);
  EXPECT_EQ(table.findChunk(tagFromName("BETA"))->target, &beta);
  EXPECT_EQ(table.findChunk(tagFromName("GRND")), nullptr);
  EXPECT_EQ(table.findChunk(0), nullptr);
}

// ---- the table: save ----

TEST_F(ChunkTableTest, SavesOneBlockPerHandlerInsidePlugOnlyInMode1) {
  registerAlphaBeta();
  struct Case {
    std::int32_t mode;
    const Lines &tree;
    const Lines &journal;
  };
  // Only the exact value 1 adds the PLUG block. Modes 2 and -1 give the same result as 0, so being
  // nonzero or positive is not enough.
  const Case cases[] = {
      {1, kTreeInPlug, kSaveJournalInPlug},
      {0, kTreeBare, kSaveJournalBare},
      {2, kTreeBare, kSaveJournalBare},
      {-1, kTreeBare, kSaveJournalBare},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    const Saved saved = saveTable(table, c.mode);
    EXPECT_EQ(saved.result, nullptr);
    EXPECT_EQ(outlineBlockTree(saved.tree), c.tree);
    EXPECT_EQ(saved.journal, c.journal);
    EXPECT_EQ(saved.violations, Lines{});
  }
}

// ---- the table: load ----

TEST_F(ChunkTableTest, LoadsTheTreeItSaved) {
  registerAlphaBeta();
  struct Case {
    std::int32_t mode;
    const Lines &journal;
  };
  const Case cases[] = {{1, kLoadJournalInPlug}, {0, kLoadJournalBare}};
  for (const Case &c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    const Saved saved = saveTable(table, c.mode);

    // The receiving slots start at 0, so 11 and 22 can only have come out of the saved tree.
    RecordedSlot otherAlpha{"alpha", 0, &log};
    RecordedSlot otherBeta{"beta", 0, &log};
    LWPChunkTable other;
    other.addChunk("ALPH", RecordingChunk("", &otherAlpha));
    other.addChunk("BETA", RecordingChunk("", &otherBeta));
    const Loaded loaded = loadTable(other, saved.tree, c.mode);
    EXPECT_EQ(loaded.result, nullptr);
    EXPECT_EQ(otherAlpha.value, 11);
    EXPECT_EQ(otherBeta.value, 22);
    EXPECT_EQ(loaded.journal, c.journal);
    EXPECT_EQ(loaded.violations, Lines{});
  }
}

TEST_F(ChunkTableTest, LoadsWhateverBlocksTheHostFinds) {
  registerAlphaBeta();
  struct Case {
    const char *name;
    std::int32_t mode;
    std::vector<BlockRow> tree;
    const char *result;
    std::int32_t alpha, beta;
    Lines log;
  };
  // The slots start at 11 and 22, so those numbers mark a handler that was not given a value. In
  // the foreign-block case the BETA row at depth 2 lies inside ALPH, where the table does not
  // search, and beta keeps 22. In the last case PLUG is passed over without looking inside, so its
  // ALPH is not loaded either.
  const Case cases[] = {
      {"blocks in another order", 1, {{0, "PLUG"}, {1, "BETA", 2}, {1, "ALPH", 1}}, nullptr, 1, 2,
       {"load BETA beta", "load ALPH alpha"}},
      {"foreign blocks are passed over", 1,
       {{0, "XTRA", 9}, {0, "PLUG"}, {1, "XTRA", 9}, {1, "ALPH", 1}, {2, "BETA", 5}}, nullptr, 1, 22,
       {"load ALPH alpha"}},
      {"a handler without a block keeps its value", 0, {{0, "BETA", 2}}, nullptr, 11, 2, {"load BETA beta"}},
      {"a block found twice is loaded twice", 0, {{0, "ALPH", 1}, {0, "ALPH", 3}}, nullptr, 3, 22,
       {"load ALPH alpha", "load ALPH alpha"}},
      {"an empty block is loaded and gives nothing", 0, {{0, "ALPH"}}, nullptr, 11, 22, {"load ALPH alpha"}},
      {"mode 1 without PLUG reads nothing", 1, {{0, "ALPH", 1}, {0, "BETA", 2}}, kChunkLoadFailure, 11, 22, {}},
      {"PLUG in another mode is a foreign block", 0, {{0, "PLUG"}, {1, "ALPH", 1}}, nullptr, 11, 22, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // One table serves all the cases, so values and log are reset before each load.
    alpha.value = 11;
    beta.value = 22;
    log.clear();
    const Loaded loaded = loadTable(table, treeOfRows(c.tree), c.mode);
    // This compares pointers, not characters: on failure the table must return the shared constant
    // itself.
    EXPECT_EQ(loaded.result, c.result);
    EXPECT_EQ(alpha.value, c.alpha);
    EXPECT_EQ(beta.value, c.beta);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(loaded.violations, Lines{});
  }
}

// A search answered with 0 has opened no block, so the journal must stop there, with no endBlock
// to match it.
TEST_F(ChunkTableTest, MissingPlugInMode1CallsNoHandlerAndNoEndBlock) {
  registerAlphaBeta();
  const Loaded loaded = loadTable(table, treeOfRows({{0, "ALPH", 1}}), 1);
  EXPECT_STREQ(loaded.result, "ERROR: Plugin could not load data!");
  EXPECT_EQ(loaded.journal, Lines{"findBlock [\"PLUG\"] -> 0"});
  EXPECT_EQ(log, Lines{});
}

// A host whose find-block answers from a script, to show what the table does with an id it never asked for.
struct ScriptedHost {
  std::vector<std::uint32_t> found;
  std::size_t next = 0;
  int endBlocks = 0;

  // Ignores the tags on offer, which is how it can answer with an id outside the list. Once the
  // script runs out it answers 0, so a loop that runs past the unknown id still ends.
  static std::uint32_t findBlock(void *data, const HostBlockIdent *) {
    ScriptedHost &host = *static_cast<ScriptedHost *>(data);
    return host.next < host.found.size() ? host.found[host.next++] : 0;
  }
  static std::int32_t endBlock(void *data) { return ++static_cast<ScriptedHost *>(data)->endBlocks; }
  // Gives 7 for every integer asked for, whichever block is open, so a slot holding 7 shows that
  // its handler was called.
  static std::int32_t readInt32(void *, std::int32_t *values, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) values[i] = 7;
    return count;
  }
};

TEST_F(ChunkTableTest, AnIdThatNoHandlerHasEndsTheLoop) {
  registerAlphaBeta();
  ScriptedHost host;
  // PLUG answers the outer search, ALPH loads its handler, and XXXX matches none and stops the
  // loop. BETA stays unread in the script, which leaves next at 3.
  host.found = {tagFromName("PLUG"), tagFromName("ALPH"), tagFromName("XXXX"), tagFromName("BETA")};
  HostLoadRecord record{};
  record.mode = 1;
  record.hostData = &host;
  record.readInt32 = ScriptedHost::readInt32;
  record.findBlock = ScriptedHost::findBlock;
  record.endBlock = ScriptedHost::endBlock;

  EXPECT_EQ(table.loadChunks(&record), nullptr);
  EXPECT_EQ(host.next, 3u) << "BETA must not be asked for after the unknown id";
  EXPECT_EQ(host.endBlocks, 2) << "one for ALPH, one for PLUG";
  EXPECT_EQ(alpha.value, 7);
  EXPECT_EQ(beta.value, 22);
}

TEST_F(ChunkTableTest, DuplicateTagFindsAndLoadsOnlyTheFirstHandler) {
  RecordedSlot second{"second", 33, &log};
  table.addChunk("ALPH", RecordingChunk("", &alpha));
  table.addChunk("ALPH", RecordingChunk("", &second));
  EXPECT_EQ(table.findChunk(tagFromName("ALPH"))->target, &alpha);

  const Saved saved = saveTable(table, 0);
  // Saving goes through the handlers by position, so both write a block under the same tag.
  EXPECT_EQ(outlineBlockTree(saved.tree),
            (Lines{"block \"ALPH\" 0x414C5048", "  int32 11", "block \"ALPH\" 0x414C5048", "  int32 33"}));

  alpha.value = 0;
  second.value = 0;
  log.clear();
  EXPECT_EQ(loadTable(table, saved.tree, 0).result, nullptr);
  // Loading looks the handler up by id and gets the first one both times: alpha receives 11 from
  // the first block and then 33 from the second, while the second handler is never called.
  EXPECT_EQ(alpha.value, 33);
  EXPECT_EQ(second.value, 0);
  EXPECT_EQ(log, (Lines{"load ALPH alpha", "load ALPH alpha"}));
}

TEST(LWPChunkTable, TableWithoutHandlersStillKeepsTheBlockFormat) {
  LWPChunkTable table;
  const Saved inPlug = saveTable(table, 1);
  EXPECT_EQ(outlineBlockTree(inPlug.tree), Lines{"block \"PLUG\" 0x504C5547"});
  const Saved bare = saveTable(table, 0);
  EXPECT_TRUE(bare.tree.empty());
  EXPECT_EQ(bare.journal, Lines{});

  struct Case {
    const char *name;
    std::int32_t mode;
    std::vector<BlockRow> tree;
    const char *result;
    Lines journal;
  };
  const Case cases[] = {
      {"mode 1 without PLUG", 1, {{0, "ALPH", 1}}, kChunkLoadFailure, {"findBlock [\"PLUG\"] -> 0"}},
      {"mode 1 with PLUG", 1, {{0, "PLUG"}}, nullptr,
       {"findBlock [\"PLUG\"] -> \"PLUG\"", "findBlock [] -> 0", "endBlock"}},
      {"another mode", 0, {{0, "ALPH", 1}}, nullptr, {"findBlock [] -> 0"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = loadTable(table, treeOfRows(c.tree), c.mode);
    EXPECT_EQ(loaded.result, c.result);
    EXPECT_EQ(loaded.journal, c.journal);
    // The single entry is the terminator that closes the list; it is present even when the search
    // for PLUG failed.
    EXPECT_EQ(table.getIdCount(), 1);
  }
}

TEST_F(ChunkTableTest, SecondLoadReusesTheIdListOfTheFirst) {
  registerAlphaBeta();
  // The list does not exist until a load needs it; registration alone does not build it.
  EXPECT_EQ(table.getIdList(), nullptr);
  EXPECT_EQ(table.getIdCount(), 0);

  ASSERT_EQ(loadTable(table, treeOfRows({{0, "ALPH", 1}}), 0).result, nullptr);
  const HostBlockIdent *list = table.getIdList();
  // Two handlers plus a closing entry with id 0 and a null tag make three.
  ASSERT_EQ(table.getIdCount(), 3);
  EXPECT_EQ(list[0].id, tagFromName("ALPH"));
  EXPECT_STREQ(list[0].tag, "ALPH");
  EXPECT_EQ(list[1].id, tagFromName("BETA"));
  EXPECT_STREQ(list[1].tag, "BETA");
  EXPECT_EQ(list[2].id, 0u);
  EXPECT_EQ(list[2].tag, nullptr);

  StorageSourceScope refusing(refuseStorage); // a load that built its list again would fail now
  EXPECT_EQ(loadTable(table, treeOfRows({{0, "BETA", 2}}), 0).result, nullptr);
  // An unchanged address shows that the list was kept, not merely rebuilt with equal contents.
  EXPECT_EQ(table.getIdList(), list);
  EXPECT_EQ(table.getIdCount(), 3);
  EXPECT_EQ(alpha.value, 1);
  EXPECT_EQ(beta.value, 2);
}

TEST_F(ChunkTableTest, RegistrationAfterALoadIsFoundByTheNextLoad) {
  registerAlphaBeta();
  // Loading an empty tree finds nothing but still builds the id list, which at this point lacks
  // GRND.
  ASSERT_EQ(loadTable(table, BlockTree(), 0).result, nullptr);
  RecordedSlot ground{"ground", 0, &log};
  table.addChunk("GRND", RecordingChunk("", &ground));
  EXPECT_EQ(loadTable(table, treeOfRows({{0, "GRND", 4}}), 0).result, nullptr);
  EXPECT_EQ(ground.value, 4);
  // Three tags and the terminator. Had the old list been reused, GRND would not have been on offer
  // and its block would have been passed over.
  EXPECT_EQ(table.getIdCount(), 4);
}

TEST_F(ChunkTableTest, HandlerOfTheEmptyTagNeitherHidesTheOthersNorLoads) {
  RecordedSlot nameless{"nameless", 5, &log};
  table.addChunk(nullptr, RecordingChunk("", &nameless)); // a null tag counts as the empty one
  registerAlphaBeta();
  EXPECT_STREQ(table.findChunk(0)->ident.tag, "");

  const Loaded loaded = loadTable(table, treeOfRows({{0, "ALPH", 1}, {0, "BETA", 2}}), 0);
  EXPECT_EQ(loaded.result, nullptr);
  // The list holds ALPH, BETA and the terminator; the nameless handler, though registered first,
  // is left out.
  EXPECT_EQ(table.getIdCount(), 3) << "the empty tag's id 0 would end the list";
  EXPECT_EQ(alpha.value, 1);
  EXPECT_EQ(beta.value, 2);
  EXPECT_EQ(nameless.value, 5);
  // Looking up id 0 would find the nameless handler, so the loop has to treat 0 as the end before
  // it looks for a handler.
  EXPECT_EQ(loaded.violations, Lines{}) << "find-block's 0 must end the loop without an end-block";
  EXPECT_EQ(log, (Lines{"load ALPH alpha", "load BETA beta"}));
}

// ---- the table: copy ----

TEST(LWPChunkTable, CopyPairsHandlersByPositionAndReportsTablesOfDifferentLength) {
  struct Case {
    const char *name;
    std::size_t sourceHandlers, targetHandlers;
    const char *result;
    std::vector<std::int32_t> targetValues;
  };
  // A failure does not mean that nothing was copied. With two source handlers and three targets,
  // the first two pairs are copied, the third target keeps -3, and only then does the result
  // report the mismatch.
  const Case cases[] = {
      {"same registrations", 3, 3, nullptr, {1, 2, 3}},
      {"shorter source", 2, 3, kChunkCopyFailure, {1, 2, -3}},
      {"longer source", 3, 2, kChunkCopyFailure, {1, 2}},
  };
  // The target registers its tags in the other order: handlers pair by position, not by tag.
  const char *const sourceTags[3] = {"ALPH", "BETA", "COLR"};
  const char *const targetTags[3] = {"COLR", "BETA", "ALPH"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Lines log;
    std::vector<RecordedSlot> sourceSlots, targetSlots;
    for (std::int32_t i = 0; i < 3; ++i) {
      sourceSlots.push_back(RecordedSlot{"source", i + 1, &log});
      // Targets start negative, so a copied value cannot be confused with one left alone.
      targetSlots.push_back(RecordedSlot{"target", -(i + 1), &log});
    }
    LWPChunkTable source, target;
    for (std::size_t i = 0; i < c.sourceHandlers; ++i) source.addChunk(sourceTags[i], RecordingChunk("", &sourceSlots[i]));
    for (std::size_t i = 0; i < c.targetHandlers; ++i) target.addChunk(targetTags[i], RecordingChunk("", &targetSlots[i]));

    EXPECT_EQ(target.copyChunks(source), c.result);
    for (std::size_t i = 0; i < c.targetValues.size(); ++i) EXPECT_EQ(targetSlots[i].value, c.targetValues[i]) << i;
  }
}

TEST_F(ChunkTableTest, CopyFromItselfChangesNothing) {
  registerAlphaBeta();
  EXPECT_EQ(table.copyChunks(table), nullptr);
  EXPECT_EQ(alpha.value, 11);
  EXPECT_EQ(beta.value, 22);
  // Copying a table onto itself is not skipped: each handler is still called, with itself as the
  // source.
  EXPECT_EQ(log, (Lines{"copy from alpha by ALPH alpha", "copy from beta by BETA beta"}));
}

// ---- storage that cannot be had ----

TEST_F(ChunkTableTest, RefusedRegistrationIsReportedAndTheTableNeitherSavesNorLoads) {
  std::vector<RecordedSlot> slots(5, RecordedSlot{"slot", 3, &log});
  const char *const tags[5] = {"ALPH", "BETA", "COLR", "GRND", "FIFT"};
  // Four handlers fill the first capacity of 4 exactly, so the next registration cannot succeed
  // without new storage.
  for (std::size_t i = 0; i < 4; ++i) table.addChunk(tags[i], RecordingChunk("", &slots[i]));
  {
    StorageSourceScope refusing(refuseStorage); // the fifth needs the ring to grow
    table.addChunk(tags[4], RecordingChunk("", &slots[4]));
  }
  // The refusal outlasts the scope: storage is available again by now, yet the table still reports
  // the error and fails the save, load and copy below. The four handlers registered earlier remain
  // and can be found.
  EXPECT_STREQ(table.registrationError(), "ERROR: Plugin could not allocate memory!");
  EXPECT_EQ(table.getHandlers().getCount(), 4);
  EXPECT_EQ(table.findChunk(tagFromName("GRND"))->target, &slots[3]);

  const Saved saved = saveTable(table, 1);
  EXPECT_STREQ(saved.result, "ERROR: Plugin could not save data!");
  // Not even an empty PLUG block is written, so a table that lacks a handler leaves no partial
  // data behind.
  EXPECT_TRUE(saved.tree.empty());
  EXPECT_EQ(saved.journal, Lines{});

  const Loaded loaded = loadTable(table, treeOfRows({{0, "PLUG"}, {1, "ALPH", 9}}), 1);
  EXPECT_STREQ(loaded.result, "ERROR: Plugin could not load data!");
  // The host is not asked for any block, although the tree holds a PLUG and an ALPH that would
  // match.
  EXPECT_EQ(loaded.journal, Lines{});
  EXPECT_EQ(slots[0].value, 3);

  // The handler counts are equal here, so this failure comes from the registration error and not
  // from a length mismatch.
  EXPECT_STREQ(table.copyChunks(table), "ERROR: Plugin could not copy data!");
}

TEST_F(ChunkTableTest, RefusedIdListFailsTheLoadUntilStorageCanBeHad) {
  registerAlphaBeta();
  {
    StorageSourceScope refusing(refuseStorage);
    const Loaded loaded = loadTable(table, treeOfRows({{0, "ALPH", 1}}), 0);
    EXPECT_EQ(loaded.result, kChunkLoadFailure);
    // The list is needed before the first search, so a refusal leaves the journal empty and the
    // values untouched.
    EXPECT_EQ(loaded.journal, Lines{});
    EXPECT_EQ(table.getIdCount(), 0);
    EXPECT_EQ(alpha.value, 11);
  }
  // Unlike a refused registration, a refused id list is not remembered: the next load tries to
  // build it again and succeeds.
  EXPECT_EQ(table.registrationError(), nullptr);
  EXPECT_EQ(loadTable(table, treeOfRows({{0, "ALPH", 1}}), 0).result, nullptr);
  EXPECT_EQ(alpha.value, 1);
}

} // namespace
