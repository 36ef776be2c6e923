/*
 * Checks how a block tree turns into the bytes of a block file and back, in memory and on disk.
 * Small helpers build files by hand, so that a test can damage one field and leave the rest valid,
 * while richTree fills a tree through the same save record that a module's chunks write to. The
 * decoding and file functions report by message, an empty string meaning success, and a refused
 * decode must leave the caller's tree as it was. The size and nesting limits are tried on both the
 * reading and the writing side.
 */
#include "host/block_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "framework/chunk.h"
#include "host/block_records.h"
#include "host/block_tree.h"
#include "tests/recording_chunk.h"
#include "tests/scratch_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// Block "AB" (id 0x4142) holding the integer -2, as version 1 of the file writes it.
const Bytes kSmallFile = {
    'V', 'X', 'B', 'T', 1, 0, 0, 0, 17, 0, 0, 0,         // magic, version, body length
    1, 0x42, 0x41, 0, 0, 2, 'A', 'B', 5, 0, 0, 0,        // block: id, tag length, tag, content length
    2, 0xFE, 0xFF, 0xFF, 0xFF,                           //   int32 -2
};

// Puts the 12-byte header before a body: magic, version 1 and the true body length. A test that
// passes a broken body thus gets past the header checks and is refused for the body alone.
Bytes withBody(const Bytes &body) {
  Bytes file = {'V', 'X', 'B', 'T', 1, 0, 0, 0};
  const std::uint32_t length = static_cast<std::uint32_t>(body.size());
  // The length goes out lowest byte first, so 17 becomes 17, 0, 0, 0.
  for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>(length >> shift));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// The bytes are taken by value, so the shared sample file stays intact; the position must lie
// inside them.
Bytes patched(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// Each new block becomes the parent of the next, giving one chain; a depth of 0 gives an empty
// tree. In a file each level takes 11 bytes: kind 1, id 4, tag length 1, tag 1, content length 4.
BlockTree nestedTree(std::size_t depth) {
  BlockTree tree;
  std::size_t block = BlockTree::kTop;
  for (std::size_t i = 0; i < depth; ++i) block = tree.addBlock(block, 'D', "D");
  return tree;
}

// A file that cannot be opened gives no bytes, which a comparison with a real encoding then shows.
Bytes fileBytes(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Writes the bytes as they are, past writeBlockFile and its checks, so that damaged files can be
// put on disk.
void writeBytesTo(const std::string &path, const Bytes &bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string tempPath(const char *name) { return scratchPath(std::string("block_file_") + name); }

// A tree with every kind of item and every edge the format has: what a module's save puts into a scene,
// and the extremes of integers, ids and tags.
BlockTree richTree(RecordedSlot &alpha, RecordedSlot &beta) {
  // The slots' values enter the tree through the chunk table, as a real save would put them there;
  // the block added after it tries what the chunks do not.
  LWPChunkTable table;
  table.addChunk("ALPH", RecordingChunk("", &alpha));
  table.addChunk("BETA", RecordingChunk("", &beta));
  BlockTree tree;
  BlockWriter writer(tree, 1);
  table.saveChunks(writer.record());

  const HostBlockIdent extra{0xFFFFFFFFu, "EXTRA-TAG"};
  writer.beginBlock(&extra, 0);
  const std::int32_t extremes[] = {std::numeric_limits<std::int32_t>::min(), -1, 0,
                                   std::numeric_limits<std::int32_t>::max()};
  writer.writeInt32s(extremes, 4);
  // The longest tag the format allows. The identifier below only points at this text, so the
  // string has to live until the block has been begun.
  const std::string longest(kMaxBlockTagLength, 'T');
  const HostBlockIdent longTag{1, longest.c_str()};
  // Opened inside the EXTRA-TAG block and closed at once, which adds an empty block and a second
  // level; the two ends below close the inner block first.
  writer.beginBlock(&longTag, 0);
  writer.endBlock();
  writer.endBlock();
  writer.finish();
  EXPECT_EQ(writer.violations, Lines{});
  return tree;
}

TEST(BlockFile, EncodesTheVersion1Layout) {
  BlockTree tree;
  tree.addInt32(tree.addBlock(BlockTree::kTop, 0x4142, "AB"), -2);
  EXPECT_EQ(encodeBlockTree(tree), kSmallFile);
  // An empty tree is still a whole file: the header alone, with a body length of 0.
  EXPECT_EQ(encodeBlockTree(BlockTree()), withBody({}));
}

TEST(BlockFile, SavedFileReadsBackBitForBit) {
  Lines log;
  RecordedSlot alpha{"alpha", 11, &log};
  RecordedSlot beta{"beta", -22, &log};
  const BlockTree saved = richTree(alpha, beta);
  const std::string path = tempPath("round_trip.vxbt");

  ASSERT_EQ(writeBlockFile(path, saved), "");
  const Bytes written = fileBytes(path);
  // Compared as raw bytes before reading back, so that an error made alike in writing and reading
  // cannot cancel itself out.
  EXPECT_EQ(written, encodeBlockTree(saved));

  BlockTree read;
  ASSERT_EQ(readBlockFile(path, read), "");
  EXPECT_TRUE(read == saved);
  EXPECT_EQ(outlineBlockTree(read), outlineBlockTree(saved));
  EXPECT_EQ(encodeBlockTree(read), written);

  // The module finds its chunks in what was read back.
  RecordedSlot loadedAlpha{"alpha", 0, &log};
  RecordedSlot loadedBeta{"beta", 0, &log};
  LWPChunkTable table;
  table.addChunk("ALPH", RecordingChunk("", &loadedAlpha));
  table.addChunk("BETA", RecordingChunk("", &loadedBeta));
  BlockReader reader(read, 1);
  EXPECT_EQ(table.loadChunks(reader.record()), nullptr);
  EXPECT_EQ(loadedAlpha.value, 11);
  EXPECT_EQ(loadedBeta.value, -22);
  std::remove(path.c_str());
}

TEST(BlockFile, NestingUpToTheDeepestLevelReadsBack) {
  // The deepest chain still accepted; one level more is among the refused files below.
  const Bytes bytes = encodeBlockTree(nestedTree(kMaxBlockDepth));
  BlockTree read;
  EXPECT_EQ(decodeBlockTree(bytes, read), "");
  EXPECT_TRUE(read == nestedTree(kMaxBlockDepth));
}

TEST(BlockFile, MalformedFilesAreRefusedEachWithItsOwnMessage) {
  const std::uint8_t id[4] = {0x42, 0x41, 0, 0};
  // Starts a block item with its kind and id; the caller supplies the tag length, the tag and the
  // content length, and may cut them short anywhere. Positions in the messages count from the
  // start of the file: the item begins at byte 12, its tag length is at 17, its tag at 18 and,
  // after a tag of one letter, its content length at 19.
  const auto block = [&](std::initializer_list<std::uint8_t> rest) {
    Bytes item = {1, id[0], id[1], id[2], id[3]};
    item.insert(item.end(), rest);
    return item;
  };
  // The outer block declares 11 bytes, exactly the inner block's header, so nothing is left for
  // the 6 bytes the inner one claims.
  Bytes innerPastOuter = block({1, 'O', 11, 0, 0, 0});
  const Bytes inner = block({1, 'I', 6, 0, 0, 0});
  innerPastOuter.insert(innerPastOuter.end(), inner.begin(), inner.end());
  // These 10 bytes would hold the inner content if the check looked only at the end of the file;
  // it must look at the end of the enclosing block.
  innerPastOuter.insert(innerPastOuter.end(), {2, 1, 0, 0, 0, 2, 2, 0, 0, 0}); // room after the outer block
  // With the 12-byte header this makes 1048577 bytes, one more than allowed.
  Bytes oversized = withBody(Bytes(kMaxBlockFileBytes - kBlockFileHeaderBytes + 1, 2));
  Bytes longer = kSmallFile;
  longer.push_back(0);

  struct Case {
    const char *name;
    Bytes bytes;
    std::string message;
  };
  // Each message names the first byte of the field at fault. In the deepest case 64 levels of 11
  // bytes follow the 12-byte header, so the 65th block starts at 12 + 704 = 716.
  const Case cases[] = {
      {"empty", {}, "truncated header: 0 bytes, a block file starts with 12"},
      {"short header", Bytes(kSmallFile.begin(), kSmallFile.begin() + 11),
       "truncated header: 11 bytes, a block file starts with 12"},
      {"magic", patched(kSmallFile, 0, 'W'), "byte 0: magic is not \"VXBT\": not a block file"},
      {"version", patched(kSmallFile, 4, 2), "byte 4: format version 2, this host reads version 1"},
      {"truncated body", Bytes(kSmallFile.begin(), kSmallFile.end() - 1),
       "byte 8: body length 17, but 16 bytes follow the header"},
      {"trailing byte", longer, "byte 8: body length 17, but 18 bytes follow the header"},
      {"oversized", oversized, "oversized: 1048577 bytes, a block file holds at most 1048576"},
      {"unknown kind", withBody({9}), "byte 12: unknown item kind 9"},
      {"kind 0", withBody({2, 1, 0, 0, 0, 0}), "byte 17: unknown item kind 0"},
      {"int32 cut short", withBody({2, 1, 2}), "byte 13: truncated int32 item: needs 4 bytes, 2 remain in its block"},
      // Kinds that no record writes: a double and a run of bytes are no part of a saved scene.
      {"kind 3", withBody({3, 1, 2, 3, 4, 5, 6, 7, 8}), "byte 12: unknown item kind 3"},
      {"kind 4", withBody({2, 1, 0, 0, 0, 4, 0, 0, 0, 0}), "byte 17: unknown item kind 4"},
      {"block header cut short", withBody({1, 0x42, 0x41}),
       "byte 13: truncated block header: needs 5 bytes, 2 remain in its block"},
      {"tag text cut short", withBody(block({10, 'A'})),
       "byte 18: truncated block tag text: needs 10 bytes, 1 remain in its block"},
      {"zero byte in the tag", withBody(block({2, 'A', 0, 0, 0, 0, 0})), "byte 18: block tag text contains a zero byte"},
      {"content length cut short", withBody(block({1, 'A', 5, 0})),
       "byte 19: truncated content length of block \"A\": needs 4 bytes, 2 remain in its block"},
      {"content past the file", withBody(block({1, 'A', 100, 0, 0, 0})),
       "byte 19: content length 100 of block \"A\" runs past its enclosing block (0 bytes remain)"},
      {"inner block past its outer block", withBody(innerPastOuter),
       "byte 30: content length 6 of block \"I\" runs past its enclosing block (0 bytes remain)"},
      {"nested too deep", encodeBlockTree(nestedTree(kMaxBlockDepth + 1)),
       "byte 716: block nested deeper than 64 levels"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BlockTree tree;
    // The tree starts with something in it, so a decoder that cleared or filled it before finding
    // the fault would be caught.
    tree.addInt32(BlockTree::kTop, 42);
    const BlockTree before = tree;
    EXPECT_EQ(decodeBlockTree(c.bytes, tree), c.message);
    EXPECT_TRUE(tree == before) << "a refused file changes nothing";
  }
}

// Every cut of a valid file, its body length mended to match, is refused or read back as exactly itself.
TEST(BlockFile, EveryCutOfAFileIsRefusedOrReadBackExactly) {
  Lines log;
  RecordedSlot alpha{"alpha", 1, &log};
  RecordedSlot beta{"beta", 2, &log};
  const Bytes whole = encodeBlockTree(richTree(alpha, beta));
  std::size_t accepted = 0;
  for (std::size_t size = kBlockFileHeaderBytes; size <= whole.size(); ++size) {
    // withBody writes the length of the shortened body; otherwise the header check would refuse
    // each cut before its items were looked at.
    const Bytes cut = withBody(Bytes(whole.begin() + kBlockFileHeaderBytes, whole.begin() + size));
    BlockTree tree;
    if (decodeBlockTree(cut, tree).empty()) {
      ++accepted;
      EXPECT_EQ(encodeBlockTree(tree), cut) << "cut at " << size;
    }
  }
  // A cut inside a block leaves its content length pointing past the end, so only the ends of
  // top-level items can pass.
  EXPECT_EQ(accepted, 3u) << "the empty body, the body up to the PLUG block, and the whole";
}

TEST(BlockFile, FilesAreRefusedWithTheirPath) {
  const std::string missing = tempPath("missing.vxbt");
  std::remove(missing.c_str());
  BlockTree tree;
  EXPECT_EQ(readBlockFile(missing, tree), missing + ": cannot open for reading");

  const std::string bad = tempPath("bad_magic.vxbt");
  writeBytesTo(bad, patched(kSmallFile, 1, 'Y'));
  EXPECT_EQ(readBlockFile(bad, tree), bad + ": byte 0: magic is not \"VXBT\": not a block file");
  std::remove(bad.c_str());

  const std::string big = tempPath("oversized.vxbt");
  // These bytes have no valid magic either; the message shows that the size is judged first.
  writeBytesTo(big, Bytes(kMaxBlockFileBytes + 1, 0));
  EXPECT_EQ(readBlockFile(big, tree), big + ": oversized: 1048577 bytes, a block file holds at most 1048576");
  std::remove(big.c_str());
  EXPECT_TRUE(tree.empty());
}

TEST(BlockFile, TreesThatCouldNotBeReadBackAreNotWritten) {
  const std::string deep = tempPath("deep.vxbt");
  std::remove(deep.c_str());
  EXPECT_EQ(writeBlockFile(deep, nestedTree(kMaxBlockDepth + 1)),
            deep + ": blocks nested 65 deep, a block file holds at most 64");
  // The refusal must come before the file is opened for writing, or an empty file would be left
  // behind.
  EXPECT_FALSE(std::ifstream(deep).good());

  // Five bytes an integer: one more than the file holds.
  BlockTree huge;
  // 1048564 / 5 rounds down to 209712, and the loop runs once more than that: 209713 integers take
  // 1048565 bytes, with the header 1048577.
  for (std::size_t item = 0; item <= (kMaxBlockFileBytes - kBlockFileHeaderBytes) / 5; ++item)
    huge.addInt32(BlockTree::kTop, 0);
  const std::string large = tempPath("large.vxbt");
  EXPECT_EQ(writeBlockFile(large, huge), large + ": oversized: 1048577 bytes, a block file holds at most 1048576");

  // Opening a file does not create the folder above it, so this open fails although the tree
  // itself could be written.
  const std::string nowhere = tempPath("no_such_folder/file.vxbt");
  EXPECT_EQ(writeBlockFile(nowhere, BlockTree()), nowhere + ": cannot open for writing");
}

} // namespace
