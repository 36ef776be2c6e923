/*
 * Turns a block tree into the bytes of a block file and back, and moves those bytes to and from
 * disk. Encoding recurses through the tree and fills in each length once the content behind it is
 * written. Decoding checks the header, then lets the decoder recurse over byte ranges, each inside
 * its parent's, and builds a separate tree that replaces the caller's only on success. Failures
 * travel as texts, empty for success, and the file functions put the path in front.
 */
#include "host/block_file.h"

#include <cstring>
#include <fstream>
#include <utility>

namespace {

constexpr std::uint8_t kMagic[4] = {'V', 'X', 'B', 'T'};

// The caller has checked that four bytes lie at pos.
std::uint32_t u32At(const std::vector<std::uint8_t> &bytes, std::size_t pos) {
  // Each byte is widened to 32 bits before its shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return std::uint32_t{bytes[pos]} | std::uint32_t{bytes[pos + 1]} << 8 | std::uint32_t{bytes[pos + 2]} << 16 |
         std::uint32_t{bytes[pos + 3]} << 24;
}

// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
void putU32(std::vector<std::uint8_t> &out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends the items of block; returns the deepest nesting below it.
std::size_t encodeItems(const BlockTree &tree, std::size_t block, std::vector<std::uint8_t> &out) {
  std::size_t deepest = 0;
  for (const BlockItem &item : tree.node(block).items) {
    out.push_back(static_cast<std::uint8_t>(item.kind));
    switch (item.kind) {
    case BlockItemKind::block: {
      const BlockNode &child = tree.node(item.child);
      putU32(out, child.id);
      out.push_back(static_cast<std::uint8_t>(child.tag.size())); // at most kMaxBlockTagLength
      out.insert(out.end(), child.tag.begin(), child.tag.end());
      // The place of the length is kept as an index because out may reallocate while the content
      // is appended. The zero holds the four bytes until the content's size is known.
      const std::size_t lengthAt = out.size();
      putU32(out, 0);
      // A block without inner blocks counts 1, so a block inside a top-level block makes the
      // outermost call return 2.
      const std::size_t depth = 1 + encodeItems(tree, item.child, out);
      if (depth > deepest) deepest = depth;
      // The 4 takes out the length field itself: a block holding a single int32 gets length 5, one
      // kind byte and four value bytes.
      const std::uint32_t length = static_cast<std::uint32_t>(out.size() - lengthAt - 4);
      for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<std::uint8_t>(length >> (8 * i));
      break;
    }
    case BlockItemKind::int32:
      putU32(out, static_cast<std::uint32_t>(item.int32));
      break;
    }
  }
  return deepest;
}

// Returns the whole file and sets depth to the deepest nesting, without applying the limits. One
// block with a two-character tag and one int32 takes 1 + 4 + 1 + 2 + 4 + 5 = 17 body bytes, so the
// file has 29 and bytes 8 to 11 are patched to 17.
std::vector<std::uint8_t> encode(const BlockTree &tree, std::size_t &depth) {
  std::vector<std::uint8_t> out(kMagic, kMagic + 4);
  putU32(out, kBlockFileVersion);
  putU32(out, 0);
  depth = encodeItems(tree, BlockTree::kTop, out);
  const std::uint32_t body = static_cast<std::uint32_t>(out.size() - kBlockFileHeaderBytes);
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<std::uint8_t>(body >> (8 * i));
  return out;
}

std::string oversized(std::uint64_t size) {
  return "oversized: " + std::to_string(size) + " bytes, a block file holds at most " +
         std::to_string(kMaxBlockFileBytes);
}

// Reads the items of one block from a range of the file, never past its end.
class Decoder {
public:
  Decoder(const std::vector<std::uint8_t> &bytes, BlockTree &tree) : bytes(bytes), tree(tree) {}

  // Decodes the range from pos up to end into block; end must not exceed the size of bytes. depth
  // is the number of blocks around these items, 0 at the top level. An empty range is a valid
  // empty block.
  bool items(std::size_t pos, std::size_t end, std::size_t block, std::size_t depth) {
    while (pos < end) {
      // Kept because pos moves on, so that a message can name the byte where the item starts.
      const std::size_t kindAt = pos;
      const std::uint8_t kind = bytes[pos++];
      switch (kind) {
      case static_cast<std::uint8_t>(BlockItemKind::block):
        if (!blockItem(kindAt, pos, end, block, depth)) return false;
        break;
      case static_cast<std::uint8_t>(BlockItemKind::int32): {
        if (!need(pos, end, 4, "int32 item")) return false;
        tree.addInt32(block, static_cast<std::int32_t>(u32(pos)));
        pos += 4;
        break;
      }
      default:
        return fail(kindAt, "unknown item kind " + std::to_string(kind));
      }
    }
    return true;
  }

  // Set by the first failure; every caller then returns false at once, so no later message
  // replaces it.
  std::string error;

private:
  bool blockItem(std::size_t kindAt, std::size_t &pos, std::size_t end, std::size_t parent, std::size_t depth) {
    // Tested before the recursion, which bounds the stack that a file can use. A block at depth
    // kMaxBlockDepth - 1 is the last one accepted, matching the limit in writeBlockFile.
    if (depth == kMaxBlockDepth)
      return fail(kindAt, "block nested deeper than " + std::to_string(kMaxBlockDepth) + " levels");
    if (!need(pos, end, 5, "block header")) return false;
    const std::uint32_t id = u32(pos);
    const std::size_t tagLength = bytes[pos + 4];
    pos += 5;
    if (!need(pos, end, tagLength, "block tag text")) return false;
    const std::string tag(bytes.begin() + pos, bytes.begin() + pos + tagLength);
    if (tag.find('\0') != std::string::npos) return fail(pos, "block tag text contains a zero byte");
    pos += tagLength;
    if (!need(pos, end, 4, "content length of block \"" + tag + "\"")) return false;
    const std::uint32_t length = u32(pos);
    pos += 4;
    // Compared by subtraction, since pos + length could wrap where std::size_t has 32 bits. The
    // need call above ensures that pos is not past end.
    if (end - pos < length)
      return fail(pos - 4, "content length " + std::to_string(length) + " of block \"" + tag +
                               "\" runs past its enclosing block (" + std::to_string(end - pos) + " bytes remain)");
    const std::size_t child = tree.addBlock(parent, id, tag);
    // The child's range ends at its own length, so an item that would run into the next sibling is
    // refused as truncated.
    if (!items(pos, pos + length, child, depth + 1)) return false;
    pos += length;
    return true;
  }

  // Requires pos <= end; otherwise the unsigned difference would wrap to a huge number and the
  // check would pass.
  bool need(std::size_t pos, std::size_t end, std::size_t count, const std::string &what) {
    if (end - pos >= count) return true;
    return fail(pos, "truncated " + what + ": needs " + std::to_string(count) + " bytes, " +
                         std::to_string(end - pos) + " remain in its block");
  }

  bool fail(std::size_t at, const std::string &what) {
    error = "byte " + std::to_string(at) + ": " + what;
    return false;
  }

  std::uint32_t u32(std::size_t pos) const { return u32At(bytes, pos); }

  const std::vector<std::uint8_t> &bytes;
  BlockTree &tree;
};

} // namespace

std::vector<std::uint8_t> encodeBlockTree(const BlockTree &tree) {
  std::size_t depth = 0;
  return encode(tree, depth);
}

std::string decodeBlockTree(const std::vector<std::uint8_t> &bytes, BlockTree &tree) {
  const std::size_t size = bytes.size();
  // Comes first because the magic, version and body length are read without further bounds checks.
  if (size < kBlockFileHeaderBytes)
    return "truncated header: " + std::to_string(size) + " bytes, a block file starts with " +
           std::to_string(kBlockFileHeaderBytes);
  if (size > kMaxBlockFileBytes) return oversized(size);
  if (std::memcmp(bytes.data(), kMagic, 4) != 0) return "byte 0: magic is not \"VXBT\": not a block file";

  const std::uint32_t version = u32At(bytes, 4);
  if (version != kBlockFileVersion)
    return "byte 4: format version " + std::to_string(version) + ", this host reads version " +
           std::to_string(kBlockFileVersion);
  const std::uint32_t body = u32At(bytes, 8);
  // Equality refuses both a file cut short and one with extra bytes at its end.
  if (body != size - kBlockFileHeaderBytes)
    return "byte 8: body length " + std::to_string(body) + ", but " + std::to_string(size - kBlockFileHeaderBytes) +
           " bytes follow the header";
  // Blocks are added before their content is decoded, so a failure leaves a partial tree here,
  // which is dropped.
  BlockTree decoded;
  Decoder reader(bytes, decoded);
  if (!reader.items(kBlockFileHeaderBytes, size, BlockTree::kTop, 0)) return reader.error;
  tree = std::move(decoded);
  return {};
}

std::string writeBlockFile(const std::string &path, const BlockTree &tree) {
  std::size_t depth = 0;
  const std::vector<std::uint8_t> bytes = encode(tree, depth);
  // A file that readBlockFile would refuse is not written.
  if (bytes.size() > kMaxBlockFileBytes) return path + ": " + oversized(bytes.size());
  if (depth > kMaxBlockDepth)
    return path + ": blocks nested " + std::to_string(depth) + " deep, a block file holds at most " +
           std::to_string(kMaxBlockDepth);
  // Opening empties an existing file, so the size and depth checks have to come before it.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return path + ": cannot open for writing";
  file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a write that fails only then still shows in the test
  // below.
  file.close();
  if (!file) return path + ": write failed";
  return {};
}

std::string readBlockFile(const std::string &path, BlockTree &tree) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return path + ": cannot open for reading";
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0) return path + ": cannot tell its size";
  // Refused before a byte of it is read.
  if (static_cast<std::uint64_t>(size) > kMaxBlockFileBytes) return path + ": " + oversized(static_cast<std::uint64_t>(size));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.seekg(0, std::ios::beg);
  // A file that became shorter since it was measured fails here. An empty one passes and is
  // refused by decodeBlockTree as a truncated header.
  if (!file.read(reinterpret_cast<char *>(bytes.data()), size)) return path + ": read failed";
  const std::string error = decodeBlockTree(bytes, tree);
  return error.empty() ? error : path + ": " + error;
}
