#include "host/block_records.h"

#include <cstdio>

namespace {

// A text from the module, read no further than one character past the longest tag that a block keeps.
std::string boundedText(const char *text) {
  std::size_t length = 0;
  while (length <= kMaxBlockTagLength && text[length] != '\0') ++length;
  return std::string(text, length);
}

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

std::string hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

std::string numbers(const std::int32_t *values, std::int32_t count) {
  std::string list = "[";
  for (std::int32_t i = 0; i < count; ++i) {
    if (i > 0) list += ' ';
    list += std::to_string(values[i]);
  }
  return list + "]";
}

std::string numbers(const double *values, std::int32_t count) {
  std::string list = "[";
  char text[32];
  for (std::int32_t i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, i > 0 ? " %.17g" : "%.17g", values[i]);
    list += text;
  }
  return list + "]";
}

// What a call of count values is refused for, or empty when it is sound.
std::string countFault(const void *values, std::int32_t count) {
  if (count < 0) return "negative count " + std::to_string(count);
  if (values == nullptr && count > 0) return "null values for count " + std::to_string(count);
  return {};
}

// ---- the record's functions: hostData is the writer or reader that made the record ----

void saveWriteInt32(void *hostData, const std::int32_t *values, std::int32_t count) {
  if (hostData != nullptr) static_cast<BlockWriter *>(hostData)->writeInt32s(values, count);
}
std::int32_t saveBeginBlock(void *hostData, const HostBlockIdent *ident, std::int32_t flags) {
  return hostData != nullptr ? static_cast<BlockWriter *>(hostData)->beginBlock(ident, flags) : 0;
}
std::int32_t saveEndBlock(void *hostData) {
  return hostData != nullptr ? static_cast<BlockWriter *>(hostData)->endBlock() : 0;
}

std::int32_t loadReadInt32(void *hostData, std::int32_t *values, std::int32_t count) {
  return hostData != nullptr ? static_cast<BlockReader *>(hostData)->readInt32s(values, count) : 0;
}
std::uint32_t loadFindBlock(void *hostData, const HostBlockIdent *list) {
  return hostData != nullptr ? static_cast<BlockReader *>(hostData)->findBlock(list) : 0;
}
std::int32_t loadEndBlock(void *hostData) {
  return hostData != nullptr ? static_cast<BlockReader *>(hostData)->endBlock() : 0;
}

} // namespace

// ---- BlockWriter ----

BlockWriter::BlockWriter(BlockTree &tree, std::int32_t mode) : tree(tree), saveRecord{}, open{BlockTree::kTop} {
  saveRecord.mode = mode;
  saveRecord.hostData = this;
  saveRecord.writeInt32 = saveWriteInt32;
  saveRecord.beginBlock = saveBeginBlock;
  saveRecord.endBlock = saveEndBlock;
}

BlockWriter *BlockWriter::of(const HostSaveRecord *record) {
  if (record == nullptr || record->beginBlock != saveBeginBlock) return nullptr;
  return static_cast<BlockWriter *>(record->hostData);
}

void BlockWriter::refuse(const std::string &what) { violations.push_back("HostSaveRecord " + what); }

void BlockWriter::writeInt32s(const std::int32_t *values, std::int32_t count) {
  const std::string fault = countFault(values, count);
  if (!fault.empty()) {
    journal.push_back("writeInt32 " + std::to_string(count) + " refused");
    refuse("writeInt32: " + fault);
    return;
  }
  journal.push_back("writeInt32 " + numbers(values, count));
  for (std::int32_t i = 0; i < count; ++i) tree.addInt32(open.back(), values[i]);
}

void BlockWriter::writeFloat64s(const double *values, std::int32_t count) {
  const std::string fault = countFault(values, count);
  if (!fault.empty()) {
    journal.push_back("writeFloat64 " + std::to_string(count) + " refused");
    refuse("writeFloat64: " + fault);
    return;
  }
  journal.push_back("writeFloat64 " + numbers(values, count));
  for (std::int32_t i = 0; i < count; ++i) tree.addFloat64(open.back(), values[i]);
}

void BlockWriter::writeBytes(const std::vector<std::uint8_t> &bytes) {
  journal.push_back("writeBytes " + std::to_string(bytes.size()));
  tree.addBytes(open.back(), bytes);
}

std::int32_t BlockWriter::beginBlock(const HostBlockIdent *ident, std::int32_t flags) {
  std::string fault;
  std::string tag;
  if (ident == nullptr) {
    fault = "null identifier";
  } else if (ident->tag == nullptr) {
    fault = "null tag text for id " + hex32(ident->id);
  } else {
    tag = boundedText(ident->tag);
    if (tag.size() > kMaxBlockTagLength)
      fault = "tag text longer than " + std::to_string(kMaxBlockTagLength) + " characters";
    else if (flags != 0)
      fault = "flags " + std::to_string(flags) + " for block " + quoted(tag) + ", expected 0";
    else if (open.size() > kMaxBlockDepth)
      fault = "block " + quoted(tag) + " nested deeper than " + std::to_string(kMaxBlockDepth) + " levels";
  }
  if (!fault.empty()) {
    journal.push_back("beginBlock refused");
    refuse("beginBlock: " + fault);
    return 0;
  }
  journal.push_back("beginBlock " + quoted(tag) + " " + hex32(ident->id) + " " + std::to_string(flags));
  open.push_back(tree.addBlock(open.back(), ident->id, tag));
  return 1;
}

std::int32_t BlockWriter::endBlock() {
  journal.push_back("endBlock");
  if (open.size() == 1) {
    refuse("endBlock: no open block to close");
    return 0;
  }
  open.pop_back();
  return 1;
}

void BlockWriter::finish() {
  for (; open.size() > 1; open.pop_back())
    refuse("save: block " + quoted(tree.node(open.back()).tag) + " left open");
}

// ---- BlockReader ----

BlockReader::BlockReader(const BlockTree &tree, std::int32_t mode)
    : tree(tree), loadRecord{}, entered{{BlockTree::kTop, 0}} {
  loadRecord.mode = mode;
  loadRecord.hostData = this;
  loadRecord.readInt32 = loadReadInt32;
  loadRecord.findBlock = loadFindBlock;
  loadRecord.endBlock = loadEndBlock;
}

BlockReader *BlockReader::of(const HostLoadRecord *record) {
  if (record == nullptr || record->findBlock != loadFindBlock) return nullptr;
  return static_cast<BlockReader *>(record->hostData);
}

void BlockReader::refuse(const std::string &what) { violations.push_back("HostLoadRecord " + what); }

const BlockItem *BlockReader::nextItem(BlockItemKind kind) const {
  const Position &at = entered.back();
  const std::vector<BlockItem> &items = tree.node(at.block).items;
  if (at.next >= items.size() || items[at.next].kind != kind) return nullptr;
  return &items[at.next];
}

std::int32_t BlockReader::readInt32s(std::int32_t *values, std::int32_t count) {
  const std::string fault = countFault(values, count);
  if (!fault.empty()) {
    journal.push_back("readInt32 " + std::to_string(count) + " refused");
    refuse("readInt32: " + fault);
    return 0;
  }
  std::int32_t delivered = 0;
  for (const BlockItem *item; delivered < count && (item = nextItem(BlockItemKind::int32)) != nullptr; ++delivered) {
    values[delivered] = item->int32;
    ++entered.back().next;
  }
  journal.push_back("readInt32 " + std::to_string(count) + " -> " + numbers(values, delivered));
  return delivered;
}

std::int32_t BlockReader::readFloat64s(double *values, std::int32_t count) {
  const std::string fault = countFault(values, count);
  if (!fault.empty()) {
    journal.push_back("readFloat64 " + std::to_string(count) + " refused");
    refuse("readFloat64: " + fault);
    return 0;
  }
  std::int32_t delivered = 0;
  for (const BlockItem *item; delivered < count && (item = nextItem(BlockItemKind::float64)) != nullptr; ++delivered) {
    values[delivered] = item->float64;
    ++entered.back().next;
  }
  journal.push_back("readFloat64 " + std::to_string(count) + " -> " + numbers(values, delivered));
  return delivered;
}

bool BlockReader::readBytes(std::vector<std::uint8_t> &bytes) {
  const BlockItem *item = nextItem(BlockItemKind::bytes);
  if (item == nullptr) {
    journal.push_back("readBytes -> none");
    return false;
  }
  bytes = item->bytes;
  ++entered.back().next;
  journal.push_back("readBytes -> " + std::to_string(bytes.size()));
  return true;
}

std::uint32_t BlockReader::findBlock(const HostBlockIdent *list) {
  if (list == nullptr) {
    journal.push_back("findBlock refused");
    refuse("findBlock: null list");
    return 0;
  }
  std::size_t length = 0;
  while (length < kMaxFindListEntries && list[length].id != 0) ++length;
  if (length == kMaxFindListEntries) {
    journal.push_back("findBlock refused");
    refuse("findBlock: no terminating entry within " + std::to_string(kMaxFindListEntries) + " entries");
    return 0;
  }

  std::string call = "findBlock [";
  for (std::size_t i = 0; i < length; ++i) {
    if (i > 0) call += ' ';
    call += list[i].tag != nullptr ? quoted(boundedText(list[i].tag)) : hex32(list[i].id);
  }
  call += "] -> ";

  // Blocks not in the list and data items are passed over; at the end the position stays there.
  Position &at = entered.back();
  const std::vector<BlockItem> &items = tree.node(at.block).items;
  for (; at.next < items.size(); ++at.next) {
    const BlockItem &item = items[at.next];
    if (item.kind != BlockItemKind::block) continue;
    const BlockNode &block = tree.node(item.child);
    for (std::size_t i = 0; i < length; ++i) {
      if (list[i].id != block.id) continue;
      journal.push_back(call + quoted(block.tag));
      ++at.next;
      entered.push_back(Position{item.child, 0}); // invalidates at
      return block.id;
    }
  }
  journal.push_back(call + "0");
  return 0;
}

std::int32_t BlockReader::endBlock() {
  journal.push_back("endBlock");
  if (entered.size() == 1) {
    refuse("endBlock: no entered block to leave");
    return 0;
  }
  entered.pop_back();
  return 1;
}

void BlockReader::finish() {
  for (; entered.size() > 1; entered.pop_back())
    refuse("load: block " + quoted(tree.node(entered.back().block).tag) + " still entered");
}
