#include "host/block_tree.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

bool sameBlock(const BlockTree &a, std::size_t blockA, const BlockTree &b, std::size_t blockB) {
  const BlockNode &na = a.node(blockA);
  const BlockNode &nb = b.node(blockB);
  if (na.id != nb.id || na.tag != nb.tag || na.items.size() != nb.items.size()) return false;
  for (std::size_t i = 0; i < na.items.size(); ++i) {
    const BlockItem &ia = na.items[i];
    const BlockItem &ib = nb.items[i];
    if (ia.kind != ib.kind) return false;
    switch (ia.kind) {
    case BlockItemKind::block:
      if (!sameBlock(a, ia.child, b, ib.child)) return false;
      break;
    case BlockItemKind::int32:
      if (ia.int32 != ib.int32) return false;
      break;
    case BlockItemKind::float64:
      if (bitsOf(ia.float64) != bitsOf(ib.float64)) return false;
      break;
    case BlockItemKind::bytes:
      if (ia.bytes != ib.bytes) return false;
      break;
    }
  }
  return true;
}

void outlineBlock(const BlockTree &tree, std::size_t block, std::size_t depth, std::vector<std::string> &lines) {
  const std::string indent(2 * depth, ' ');
  char text[64];
  for (const BlockItem &item : tree.node(block).items) {
    switch (item.kind) {
    case BlockItemKind::block: {
      const BlockNode &child = tree.node(item.child);
      std::snprintf(text, sizeof text, "\" 0x%08lX", static_cast<unsigned long>(child.id));
      lines.push_back(indent + "block \"" + child.tag + text);
      outlineBlock(tree, item.child, depth + 1, lines);
      break;
    }
    case BlockItemKind::int32:
      std::snprintf(text, sizeof text, "int32 %ld", static_cast<long>(item.int32));
      lines.push_back(indent + text);
      break;
    case BlockItemKind::float64:
      std::snprintf(text, sizeof text, "float64 0x%016llX", static_cast<unsigned long long>(bitsOf(item.float64)));
      lines.push_back(indent + text);
      break;
    case BlockItemKind::bytes: {
      std::string line = indent + "bytes";
      for (std::uint8_t byte : item.bytes) {
        std::snprintf(text, sizeof text, " %02x", static_cast<unsigned>(byte));
        line += text;
      }
      lines.push_back(line);
      break;
    }
    }
  }
}

} // namespace

BlockTree::BlockTree() : nodes(1) {}

std::size_t BlockTree::addBlock(std::size_t parent, std::uint32_t id, std::string tag) {
  if (tag.size() > kMaxBlockTagLength) return kNoBlock;
  const std::size_t block = nodes.size();
  nodes.push_back(BlockNode{id, std::move(tag), {}});
  BlockItem item;
  item.kind = BlockItemKind::block;
  item.child = block;
  nodes[parent].items.push_back(std::move(item));
  return block;
}

void BlockTree::addInt32(std::size_t block, std::int32_t value) {
  BlockItem item;
  item.kind = BlockItemKind::int32;
  item.int32 = value;
  nodes[block].items.push_back(std::move(item));
}

void BlockTree::addFloat64(std::size_t block, double value) {
  BlockItem item;
  item.kind = BlockItemKind::float64;
  item.float64 = value;
  nodes[block].items.push_back(std::move(item));
}

void BlockTree::addBytes(std::size_t block, std::vector<std::uint8_t> bytes) {
  BlockItem item;
  item.kind = BlockItemKind::bytes;
  item.bytes = std::move(bytes);
  nodes[block].items.push_back(std::move(item));
}

bool operator==(const BlockTree &a, const BlockTree &b) { return sameBlock(a, BlockTree::kTop, b, BlockTree::kTop); }

std::vector<std::string> outlineBlockTree(const BlockTree &tree) {
  std::vector<std::string> lines;
  outlineBlock(tree, BlockTree::kTop, 0, lines);
  return lines;
}
