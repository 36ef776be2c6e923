#pragma once
// Block trees written as data: one row per block, at its depth (0 for the top level), holding one integer
// or nothing. Each block's rows follow its parent's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "framework/chunk.h"
#include "host/block_tree.h"

struct BlockRow {
  std::size_t depth;
  const char *tag;
  std::optional<std::int32_t> value = std::nullopt;
};

inline BlockTree treeOfRows(const std::vector<BlockRow> &rows) {
  BlockTree tree;
  std::vector<std::size_t> open{BlockTree::kTop};
  for (const BlockRow &row : rows) {
    open.resize(row.depth + 1);
    const std::size_t block = tree.addBlock(open.back(), tagFromName(row.tag), row.tag);
    if (row.value) tree.addInt32(block, *row.value);
    open.push_back(block);
  }
  return tree;
}
