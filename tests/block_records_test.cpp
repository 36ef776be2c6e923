/*
 * Drives the host's load and save records the way a module would, through their function pointers,
 * against small block trees built in memory. BlockReader walks a tree by finding, reading and
 * leaving blocks, and BlockWriter fills one by opening, writing and closing them. Both keep a
 * journal of calls and a list of contract violations, which the tests compare exactly. A block
 * still open or entered shows up as a violation only once finish() has run, so the tests call it
 * before checking the list.
 */
#include "host/block_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/block_tree.h"

namespace {

using Lines = std::vector<std::string>;

// An id is its tag's four ASCII letters packed with the first in the highest byte: 0x41 0x4C 0x50
// 0x48 is A L P H.
constexpr std::uint32_t kAlph = 0x414C5048;
constexpr std::uint32_t kBeta = 0x42455441;
constexpr std::uint32_t kXtra = 0x58545241;

// The entry with id 0 and null text ends the list. findBlock also answers 0 when it finds no
// listed block.
const HostBlockIdent kFindAlph[] = {{kAlph, "ALPH"}, {0, nullptr}};
const HostBlockIdent kFindBeta[] = {{kBeta, "BETA"}, {0, nullptr}};

// Calls through the record, as the module does.
std::uint32_t find(const HostLoadRecord *record, const HostBlockIdent *list) {
  return record->findBlock(record->hostData, list);
}
// Answers 1 when a block was left. The position is then just after that block, whether or not its
// contents were read.
std::int32_t leave(const HostLoadRecord *record) { return record->endBlock(record->hostData); }

TEST(BlockReader, FindBlockEntersTheNextListedBlockAtItsLevelAndStaysAtTheEnd) {
  // top: int32 1, XTRA{}, ALPH{int32 5, BETA{}}, ALPH{}
  BlockTree tree;
  tree.addInt32(BlockTree::kTop, 1);
  tree.addBlock(BlockTree::kTop, kXtra, "XTRA");
  // The index is kept so that the integer and BETA can be added inside this block; the second ALPH
  // stays empty.
  const std::size_t first = tree.addBlock(BlockTree::kTop, kAlph, "ALPH");
  tree.addInt32(first, 5);
  tree.addBlock(first, kBeta, "BETA");
  tree.addBlock(BlockTree::kTop, kAlph, "ALPH");

  BlockReader reader(tree, 0);
  const HostLoadRecord *record = reader.record();
  std::int32_t value = 0;
  EXPECT_EQ(find(record, kFindAlph), kAlph);  // passes over the integer and XTRA
  EXPECT_EQ(record->readInt32(record->hostData, &value, 1), 1);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(find(record, kFindBeta), kBeta);  // nested in the first ALPH
  EXPECT_EQ(leave(record), 1);
  // The search is bounded by the entered block, so it answers 0 here and does not run on into the
  // top level.
  EXPECT_EQ(find(record, kFindBeta), 0u);     // end of the first ALPH
  EXPECT_EQ(leave(record), 1);
  // This failed search also passes over the second ALPH, which is why the next search for ALPH
  // finds nothing.
  EXPECT_EQ(find(record, kFindBeta), 0u);     // BETA is not at the top level; the end is reached
  EXPECT_EQ(find(record, kFindAlph), 0u);     // and the position stays there
  reader.finish();
  EXPECT_EQ(reader.violations, Lines{});

  // The first reader is used up at the end of the tree, so reaching the second ALPH takes a new
  // one.
  BlockReader again(tree, 0);
  EXPECT_EQ(find(again.record(), kFindAlph), kAlph);
  // Leaves at once, which skips the unread 5 and BETA.
  EXPECT_EQ(leave(again.record()), 1);
  EXPECT_EQ(find(again.record(), kFindAlph), kAlph) << "the second ALPH";
}

TEST(BlockReader, ReadsStopAtANestedBlockAndLeaveTheRestOfTheBuffer) {
  // top: int32 1, int32 2, XTRA{}, int32 3
  BlockTree tree;
  tree.addInt32(BlockTree::kTop, 1);
  tree.addInt32(BlockTree::kTop, 2);
  tree.addBlock(BlockTree::kTop, kXtra, "XTRA");
  tree.addInt32(BlockTree::kTop, 3);
  const HostBlockIdent findXtra[] = {{kXtra, "XTRA"}, {0, nullptr}};

  BlockReader reader(tree, 0);
  const HostLoadRecord *record = reader.record();
  // The -1 fill shows which slots a read has written.
  std::int32_t values[4] = {-1, -1, -1, -1};
  // Four are asked for, but XTRA follows the second integer, so the read answers 2.
  EXPECT_EQ(record->readInt32(record->hostData, values, 4), 2);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 2);
  EXPECT_EQ(values[2], -1);
  // A read that meets a block does not move past it: the search below still finds XTRA.
  EXPECT_EQ(record->readInt32(record->hostData, values, 1), 0) << "a block is no integer";
  EXPECT_EQ(find(record, findXtra), kXtra);
  EXPECT_EQ(leave(record), 1);
  EXPECT_EQ(record->readInt32(record->hostData, values, 1), 1);
  EXPECT_EQ(values[0], 3);
  EXPECT_EQ(record->readInt32(record->hostData, values, 1), 0);
  // A readInt32 line holds the count asked for and then the values delivered, so a short read can
  // be told from a full one.
  EXPECT_EQ(reader.journal, (Lines{"readInt32 4 -> [1 2]", "readInt32 1 -> []", "findBlock [\"XTRA\"] -> \"XTRA\"",
                                   "endBlock", "readInt32 1 -> [3]", "readInt32 1 -> []"}));
}

TEST(BlockWriter, WritesDataIntoTheBlockOpenedLast) {
  BlockTree tree;
  // The second argument comes back as the record's mode.
  BlockWriter writer(tree, 1);
  const HostSaveRecord *record = writer.record();
  EXPECT_EQ(record->mode, 1);
  const HostBlockIdent alph{kAlph, "ALPH"};
  const HostBlockIdent beta{kBeta, "BETA"};
  const std::int32_t values[2] = {-4, 2147483647};
  EXPECT_EQ(record->beginBlock(record->hostData, &alph, 0), 1);
  record->writeInt32(record->hostData, values, 2);
  // ALPH is still open, so BETA becomes its child.
  EXPECT_EQ(record->beginBlock(record->hostData, &beta, 0), 1);
  record->writeInt32(record->hostData, values, 1);
  EXPECT_EQ(record->endBlock(record->hostData), 1);
  // With BETA closed, data goes into ALPH again, after BETA.
  record->writeInt32(record->hostData, values + 1, 1);
  EXPECT_EQ(record->endBlock(record->hostData), 1);
  // Integers may also be written with no block open; they land at the top level.
  record->writeInt32(record->hostData, values, 1);
  writer.finish();
  EXPECT_EQ(writer.violations, Lines{});
  EXPECT_EQ(outlineBlockTree(tree), (Lines{"block \"ALPH\" 0x414C5048", "  int32 -4", "  int32 2147483647",
                                           "  block \"BETA\" 0x42455441", "    int32 -4", "  int32 2147483647",
                                           "int32 -4"}));
}

// Each breach of the records' contract is refused, leaves the tree as it was, and is named.
TEST(BlockRecords, BreachesOfTheContractAreRefusedAndNamed) {
  // One character over the limit of 255. Being static, this and the list below can be used by
  // lambdas that capture nothing.
  static const std::string kLongTag(256, 'L');
  // Fills the limit exactly with no terminator, so a search has to stop by count or it would run
  // off the vector's end.
  static std::vector<HostBlockIdent> unterminated(kMaxFindListEntries, HostBlockIdent{kAlph, "ALPH"});
  const HostBlockIdent alph{kAlph, "ALPH"};
  struct SaveCase {
    const char *name;
    std::function<void(const HostSaveRecord *)> calls;
    Lines violations;
    // False only for the block left open: that beginBlock is valid, so ALPH does reach the tree.
    bool writesNothing;
  };
  const SaveCase saveCases[] = {
      {"end-block with no open block", [](const HostSaveRecord *r) { r->endBlock(r->hostData); },
       {"HostSaveRecord endBlock: no open block to close"}, true},
      {"null identifier", [](const HostSaveRecord *r) { r->beginBlock(r->hostData, nullptr, 0); },
       {"HostSaveRecord beginBlock: null identifier"}, true},
      {"null tag text",
       [](const HostSaveRecord *r) {
         const HostBlockIdent nameless{kAlph, nullptr};
         r->beginBlock(r->hostData, &nameless, 0);
       },
       {"HostSaveRecord beginBlock: null tag text for id 0x414C5048"}, true},
      {"tag text too long",
       [](const HostSaveRecord *r) {
         const HostBlockIdent longTag{kAlph, kLongTag.c_str()};
         r->beginBlock(r->hostData, &longTag, 0);
       },
       {"HostSaveRecord beginBlock: tag text longer than 255 characters"}, true},
      {"flags other than 0", [&](const HostSaveRecord *r) { r->beginBlock(r->hostData, &alph, 2); },
       {"HostSaveRecord beginBlock: flags 2 for block \"ALPH\", expected 0"}, true},
      {"negative count",
       [](const HostSaveRecord *r) {
         // A valid address, so the count is the only breach in the call.
         const std::int32_t value = 1;
         r->writeInt32(r->hostData, &value, -1);
       },
       {"HostSaveRecord writeInt32: negative count -1"}, true},
      {"null values", [](const HostSaveRecord *r) { r->writeInt32(r->hostData, nullptr, 2); },
       {"HostSaveRecord writeInt32: null values for count 2"}, true},
      {"block left open", [&](const HostSaveRecord *r) { r->beginBlock(r->hostData, &alph, 0); },
       {"HostSaveRecord save: block \"ALPH\" left open"}, false},
  };
  for (const SaveCase &c : saveCases) {
    SCOPED_TRACE(c.name);
    BlockTree tree;
    BlockWriter writer(tree, 0);
    c.calls(writer.record());
    // Must follow the calls, as the block left open is reported here.
    writer.finish();
    EXPECT_EQ(writer.violations, c.violations);
    if (c.writesNothing) {
      EXPECT_TRUE(tree.empty()) << "a refused call writes nothing";
    }
  }

  BlockTree tree;
  // addBlock runs first and gives the index for the integer, making ALPH{9}. The last load case
  // needs this block to enter.
  tree.addInt32(tree.addBlock(BlockTree::kTop, kAlph, "ALPH"), 9);
  struct LoadCase {
    const char *name;
    std::function<void(const HostLoadRecord *)> calls;
    Lines violations;
  };
  const LoadCase loadCases[] = {
      {"end-block with no entered block", [](const HostLoadRecord *r) { r->endBlock(r->hostData); },
       {"HostLoadRecord endBlock: no entered block to leave"}},
      {"null list", [](const HostLoadRecord *r) { r->findBlock(r->hostData, nullptr); },
       {"HostLoadRecord findBlock: null list"}},
      {"unterminated list", [](const HostLoadRecord *r) { r->findBlock(r->hostData, unterminated.data()); },
       {"HostLoadRecord findBlock: no terminating entry within 1024 entries"}},
      {"negative count",
       [](const HostLoadRecord *r) {
         std::int32_t value = 0;
         r->readInt32(r->hostData, &value, -3);
       },
       {"HostLoadRecord readInt32: negative count -3"}},
      {"null values", [](const HostLoadRecord *r) { r->readInt32(r->hostData, nullptr, 1); },
       {"HostLoadRecord readInt32: null values for count 1"}},
      {"block still entered", [](const HostLoadRecord *r) { r->findBlock(r->hostData, kFindAlph); },
       {"HostLoadRecord load: block \"ALPH\" still entered"}},
  };
  for (const LoadCase &c : loadCases) {
    SCOPED_TRACE(c.name);
    // A new reader for each case starts at the top with no violations carried over.
    BlockReader reader(tree, 0);
    c.calls(reader.record());
    reader.finish();
    EXPECT_EQ(reader.violations, c.violations);
  }
}

TEST(BlockRecords, RefusedCallsStillGoIntoTheJournal) {
  BlockTree tree;
  BlockWriter writer(tree, 0);
  writer.record()->endBlock(writer.record()->hostData);
  writer.record()->beginBlock(writer.record()->hostData, nullptr, 0);
  // The refused endBlock is journalled like a successful one, so only the violations tell them
  // apart; beginBlock's line says it was refused.
  EXPECT_EQ(writer.journal, (Lines{"endBlock", "beginBlock refused"}));

  BlockReader reader(tree, 0);
  reader.record()->findBlock(reader.record()->hostData, nullptr);
  EXPECT_EQ(reader.journal, Lines{"findBlock refused"});
}

} // namespace
