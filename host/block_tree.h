#pragma once
// The stand-in host's saved data: a tree of tagged blocks, as a module's save writes it. Each block holds,
// in the order they were written, 32-bit integers and the blocks nested in it. The top level is a
// nameless block of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The longest tag text a block keeps: the save record reads a module's tag no further.
constexpr std::size_t kMaxBlockTagLength = 255;

enum class BlockItemKind : std::uint8_t { block, int32 };

struct BlockItem {
  BlockItemKind kind = BlockItemKind::int32;
  std::size_t child = 0;  // block: the nested block's index in the tree
  std::int32_t int32 = 0; // int32
};

struct BlockNode {
  std::uint32_t id = 0;
  std::string tag;
  std::vector<BlockItem> items;
};

class BlockTree {
public:
  static constexpr std::size_t kTop = 0;
  static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);

  BlockTree();

  const BlockNode &node(std::size_t block) const { return nodes[block]; }
  // True when the top level holds nothing.
  bool empty() const { return nodes[kTop].items.empty(); }

  // Appends a block to parent and returns its index; kNoBlock when the tag is longer than
  // kMaxBlockTagLength.
  std::size_t addBlock(std::size_t parent, std::uint32_t id, std::string tag);
  void addInt32(std::size_t block, std::int32_t value);

  // The same nesting, ids, tags and items in the same order.
  friend bool operator==(const BlockTree &a, const BlockTree &b);
  friend bool operator!=(const BlockTree &a, const BlockTree &b) { return !(a == b); }

private:
  std::vector<BlockNode> nodes; // the top level first; every other block after its parent
};

// The tree as text, one line per block and item, indented two spaces per level:
//   block "PLUG" 0x504C5547 / int32 -7
std::vector<std::string> outlineBlockTree(const BlockTree &tree);
