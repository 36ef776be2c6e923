/*
 * Builds, compares and prints a tree of blocks whose nodes lie in one flat vector, with a nested
 * block held as the index of its node. Comparison and outline start at the top level and recurse
 * through those indices, so they follow the order of items, not of nodes. Nodes are only appended,
 * which keeps indices handed out earlier valid.
 */
#include "host/block_tree.h"

#include <utility>

#include "host/journal_text.h"

namespace {

// Child indices are followed but not compared, so trees built in a different order of calls can
// still be equal.
bool sameBlock(const BlockTree &a, std::size_t blockA, const BlockTree &b, std::size_t blockB) {
  const BlockNode &na = a.node(blockA);
  const BlockNode &nb = b.node(blockB);
  if (na.id != nb.id || na.tag != nb.tag || na.items.size() != nb.items.size()) return false;
  for (std::size_t i = 0; i < na.items.size(); ++i) {
    const BlockItem &ia = na.items[i];
    const BlockItem &ib = nb.items[i];
    if (ia.kind != ib.kind) return false;
    if (ia.kind == BlockItemKind::block ? !sameBlock(a, ia.child, b, ib.child) : ia.int32 != ib.int32) return false;
  }
  return true;
}

void outlineBlock(const BlockTree &tree, std::size_t block, std::size_t depth, std::vector<std::string> &lines) {
  const std::string indent(2 * depth, ' ');
  for (const BlockItem &item : tree.node(block).items) {
    if (item.kind == BlockItemKind::int32) {
      lines.push_back(indent + "int32 " + std::to_string(item.int32));
      continue;
    }
    const BlockNode &child = tree.node(item.child);
    lines.push_back(indent + "block \"" + child.tag + "\" " + hexText(child.id, 8));
    outlineBlock(tree, item.child, depth + 1, lines);
  }
}

} // namespace

BlockTree::BlockTree() : nodes(1) {}

std::size_t BlockTree::addBlock(std::size_t parent, std::uint32_t id, std::string tag) {
  if (tag.size() > kMaxBlockTagLength) return kNoBlock;
  const std::size_t block = nodes.size();
  nodes.push_back(BlockNode{id, std::move(tag), {}});
  // The parent is looked up after the push, which may move every node; a reference taken before it
  // would dangle.
  nodes[parent].items.push_back(BlockItem{BlockItemKind::block, block, 0});
  return block;
}

void BlockTree::addInt32(std::size_t block, std::int32_t value) {
  nodes[block].items.push_back(BlockItem{BlockItemKind::int32, 0, value});
}

bool operator==(const BlockTree &a, const BlockTree &b) { return sameBlock(a, BlockTree::kTop, b, BlockTree::kTop); }

std::vector<std::string> outlineBlockTree(const BlockTree &tree) {
  std::vector<std::string> lines;
  outlineBlock(tree, BlockTree::kTop, 0, lines);
  return lines;
}
