// The block file's decoder on any bytes: it never reads out of bounds, and what it accepts is exactly
// what the encoder writes for the tree it decoded (the format has one encoding per tree). A refused file
// leaves the tree as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/block_file.h"
#include "host/block_tree.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  BlockTree tree;
  tree.addInt32(BlockTree::kTop, 7); // a tree that a refused file must leave alone
  const BlockTree before = tree;
  const std::string error = decodeBlockTree(bytes, tree);
  if (!error.empty()) {
    fuzzRequire(tree == before, "a refused file changed the tree", error.c_str());
    return 0;
  }
  fuzzRequire(encodeBlockTree(tree) == bytes, "an accepted file is not the encoding of what it decoded to");
  BlockTree again;
  fuzzRequire(decodeBlockTree(encodeBlockTree(tree), again).empty() && again == tree,
              "the encoding of a decoded tree does not decode to the same tree");
  outlineBlockTree(tree);
  return 0;
}
