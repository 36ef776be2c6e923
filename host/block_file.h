#pragma once
// The stand-in host's file of saved blocks.
//
// Block file, format version 1. Every number is little-endian, unsigned unless said otherwise.
//   byte 0   4 bytes  magic "VXBT"
//   byte 4   u32      format version: 1
//   byte 8   u32      body length: the bytes that follow the header, exactly
//   byte 12  body     the items of the top level, in order
// An item is one kind byte and what that kind holds:
//   1 block    u32 id, u8 tag length n, n bytes of tag text (no zero byte), u32 content length m,
//              then m bytes: the block's own items
//   2 int32    4 bytes, two's complement
// Every length stays within its enclosing block (the body for the top level). A file is at most
// kMaxBlockFileBytes long, and blocks nest at most kMaxBlockDepth deep. Anything else is refused with a
// message naming what is wrong and the byte where it was found.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/block_tree.h"

constexpr std::uint32_t kBlockFileVersion = 1;
constexpr std::size_t kBlockFileHeaderBytes = 12;
constexpr std::size_t kMaxBlockFileBytes = std::size_t{1} << 20;

std::vector<std::uint8_t> encodeBlockTree(const BlockTree &tree);

// Decodes a whole file's bytes into tree: the one way into the host for a file's content. Empty on
// success; else what is wrong and where, with tree left as it was. Reads no byte outside bytes.
std::string decodeBlockTree(const std::vector<std::uint8_t> &bytes, BlockTree &tree);

// Empty on success; else a message that starts with the path.
std::string writeBlockFile(const std::string &path, const BlockTree &tree);
std::string readBlockFile(const std::string &path, BlockTree &tree);
