#pragma once
// Fuzz inputs as block trees. Every string of bytes is a tree, so the fuzzer reaches every shape a host
// can hand over: blocks at any depth, integers at any level, empty blocks, ids that no tag packs to,
// encodings cut short or filled with anything. Read byte by byte, by the byte's value modulo 3:
//   0 ('{')  opens a block inside the block opened last; its id is the next 4 bytes, first byte most
//            significant, and its tag text those bytes up to the first zero ("{ALPH")
//   1 ('I')  an integer of the next 4 bytes, least significant first ("I\x01\0\0\0" is 1)
//   2 ('}')  closes the block opened last; at the top level it does nothing
// Bytes missing at the end count as zero, and blocks still open there are closed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/block_tree.h"

inline BlockTree treeFromBytes(const std::uint8_t *data, std::size_t size) {
  std::size_t at = 0;
  const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  BlockTree tree;
  std::vector<std::size_t> open{BlockTree::kTop};
  while (at < size) {
    const std::uint8_t kind = next() % 3;
    if (kind == 2) {
      if (open.size() > 1) open.pop_back();
      continue;
    }
    std::uint8_t bytes[4];
    for (std::uint8_t &byte : bytes) byte = next();
    if (kind == 1) {
      const std::uint32_t word = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{bytes[3]} << 24;
      tree.addInt32(open.back(), static_cast<std::int32_t>(word));
      continue;
    }
    const std::uint32_t id = std::uint32_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    std::string tag;
    for (std::uint8_t byte : bytes) {
      if (byte == 0) break;
      tag += static_cast<char>(byte);
    }
    open.push_back(tree.addBlock(open.back(), id, tag));
  }
  return tree;
}

// The bytes that treeFromBytes reads as tree, for seeds. Tags of more than 4 characters, or whose id is
// not their 4 characters packed, have no such bytes: the module's own saves have neither.
inline std::vector<std::uint8_t> bytesOfTree(const BlockTree &tree, std::size_t block = BlockTree::kTop) {
  std::vector<std::uint8_t> bytes;
  for (const BlockItem &item : tree.node(block).items) {
    if (item.kind == BlockItemKind::int32) {
      const std::uint32_t word = static_cast<std::uint32_t>(item.int32);
      bytes.insert(bytes.end(), {'I', static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                 static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
      continue;
    }
    const std::uint32_t id = tree.node(item.child).id;
    bytes.insert(bytes.end(), {'{', static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                               static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)});
    const std::vector<std::uint8_t> content = bytesOfTree(tree, item.child);
    bytes.insert(bytes.end(), content.begin(), content.end());
    bytes.push_back('}');
  }
  return bytes;
}
