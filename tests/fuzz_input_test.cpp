// The load path's fuzz input: every string of bytes is a block tree, and the seeds' bytes are the trees
// they were written from.

#include "tests/fuzz/block_tree_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/block_tree.h"

namespace {

using Lines = std::vector<std::string>;

// The size comes from the string, not from a terminator, so zero bytes inside it count as input
// and the empty string arrives with size 0.
BlockTree treeOf(const std::string &bytes) {
  return treeFromBytes(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

TEST(FuzzInput, EveryByteStringIsATree) {
  const struct {
    const char *name;
    // Cases with zero bytes give their length, since a bare literal would end at the first one:
    // "{AB\0C" would be 3 bytes instead of 5. In the last case \x03, \x04 and \x05 act as '{', 'I'
    // and '}'; the codes 123, 73 and 125 leave the same remainders by 3.
    std::string bytes;
    Lines outline;
  } cases[] = {
      {"nothing", "", {}},
      {"a block with an integer, then one at the top", std::string("{ALPHI\x05\0\0\0}I\xFF\xFF\xFF\xFF", 16),
       {"block \"ALPH\" 0x414C5048", "  int32 5", "int32 -1"}},
      {"ends at the top close nothing; missing bytes are zero", "}}I\x01", {"int32 1"}},
      {"the tag stops at a zero byte, the id does not", std::string("{AB\0C", 5), {"block \"AB\" 0x41420043"}},
      {"blocks left open are closed", "{PLUG{ALPH", {"block \"PLUG\" 0x504C5547", "  block \"ALPH\" 0x414C5048"}},
      {"any byte is one of the three kinds", std::string("\x03\xFF\xFF\xFF\xFF\x04\x02\0\0\0\x05I\x09", 13),
       {"block \"\xFF\xFF\xFF\xFF\" 0xFFFFFFFF", "  int32 2", "int32 9"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outlineBlockTree(treeOf(c.bytes)), c.outline);
  }
}

TEST(FuzzInput, ATreeReadsBackFromItsBytes) {
  BlockTree tree;
  const std::size_t plug = tree.addBlock(BlockTree::kTop, 0x504C5547, "PLUG");
  const std::size_t alph = tree.addBlock(plug, 0x414C5048, "ALPH");
  for (std::int32_t value : {0x5650524D, std::numeric_limits<std::int32_t>::min(), -1, 0,
                             std::numeric_limits<std::int32_t>::max()})
    tree.addInt32(alph, value);
  // "BETA" follows a filled sibling and the 7 returns to the top, so the bytes must close blocks
  // exactly: one end too few would put the 7 inside "PLUG".
  tree.addBlock(plug, 0x42455441, "BETA");
  tree.addInt32(BlockTree::kTop, 7);
  const std::vector<std::uint8_t> bytes = bytesOfTree(tree);
  EXPECT_TRUE(treeFromBytes(bytes.data(), bytes.size()) == tree) << "\n" << testing::PrintToString(outlineBlockTree(tree));
}

} // namespace
