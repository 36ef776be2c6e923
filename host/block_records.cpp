/*
 * Gives a module's save and load plain functions that lead back to a writer or reader object over
 * a block tree. The record's hostData carries that object, and each static function casts it and
 * forwards the call. The writer keeps a stack of open blocks and appends to the last one; the
 * reader keeps a stack of positions and consumes items from the last one. Once the module returns,
 * finish() has to be called to name and unwind what it left open.
 */
#include "host/block_records.h"

#include "host/journal_text.h"

namespace {

// A tag from the module, read no further than one character past the longest tag that a block keeps.
std::string tagText(const char *text) { return boundedText(text, kMaxBlockTagLength + 1); }

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

std::string hex32(std::uint32_t value) { return hexText(value, 8); }

// Values 3 and -7 with count 2 give "[3 -7]". A count of 0 gives "[]" without touching values,
// which may then be null.
std::string numbers(const std::int32_t *values, std::int32_t count) {
  std::string list = "[";
  for (std::int32_t i = 0; i < count; ++i) {
    if (i > 0) list += ' ';
    list += std::to_string(values[i]);
  }
  return list + "]";
}

// What a call of count values is refused for, or empty when it is sound.
std::string countFault(const void *values, std::int32_t count) {
  if (count < 0) return "negative count " + std::to_string(count);
  // A null pointer is accepted with count 0, since nothing is read or written through it.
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

BlockWriter::BlockWriter(BlockTree &tree, std::int32_t mode, CallJournal &hostJournal) : BlockWriter(tree, mode) {
  // The delegated constructor has set hostJournal to null, so this line alone decides where calls
  // are journaled. Only the address is kept: the journal must outlive the writer.
  this->hostJournal = &hostJournal;
}

BlockWriter::BlockWriter(BlockTree &tree, std::int32_t mode)
    : tree(tree), hostJournal(nullptr), saveRecord{}, open{BlockTree::kTop} {
  saveRecord.mode = mode;
  saveRecord.hostData = this;
  saveRecord.writeInt32 = saveWriteInt32;
  saveRecord.beginBlock = saveBeginBlock;
  saveRecord.endBlock = saveEndBlock;
}

void BlockWriter::journalCall(const std::string &call) {
  if (hostJournal)
    hostJournal->record(CallJournal::Family::saveRecord, "HostSaveRecord " + call);
  else
    journal.push_back(call);
}

void BlockWriter::refuse(const std::string &what) { violations.push_back("HostSaveRecord " + what); }

void BlockWriter::writeInt32s(const std::int32_t *values, std::int32_t count) {
  const std::string fault = countFault(values, count);
  if (!fault.empty()) {
    journalCall("writeInt32 " + std::to_string(count) + " refused");
    refuse("writeInt32: " + fault);
    return;
  }
  journalCall("writeInt32 " + numbers(values, count));
  for (std::int32_t i = 0; i < count; ++i) tree.addInt32(open.back(), values[i]);
}

// The checks run in the order in which each makes the next possible: ident before its tag, the tag
// pointer before its text. A text of 256 characters or more arrives cut to 256, which is enough to
// exceed the limit of 255.
std::int32_t BlockWriter::beginBlock(const HostBlockIdent *ident, std::int32_t flags) {
  std::string fault;
  std::string tag;
  if (ident == nullptr) {
    fault = "null identifier";
  } else if (ident->tag == nullptr) {
    fault = "null tag text for id " + hex32(ident->id);
  } else {
    tag = tagText(ident->tag);
    if (tag.size() > kMaxBlockTagLength)
      fault = "tag text longer than " + std::to_string(kMaxBlockTagLength) + " characters";
    else if (flags != 0)
      fault = "flags " + std::to_string(flags) + " for block " + quoted(tag) + ", expected 0";
  }
  if (!fault.empty()) {
    journalCall("beginBlock refused");
    refuse("beginBlock: " + fault);
    return 0;
  }
  journalCall("beginBlock " + quoted(tag) + " " + hex32(ident->id) + " " + std::to_string(flags));
  // The new block becomes the target of later writes. Its tag is already known to fit, so addBlock
  // does not answer kNoBlock, which would be no usable index on the stack.
  open.push_back(tree.addBlock(open.back(), ident->id, tag));
  return 1;
}

std::int32_t BlockWriter::endBlock() {
  journalCall("endBlock");
  // The first entry is the top level, which is never popped, so open.back() stays valid.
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

BlockReader::BlockReader(const BlockTree &tree, std::int32_t mode, CallJournal &hostJournal)
    : BlockReader(tree, mode) {
  this->hostJournal = &hostJournal;
}

BlockReader::BlockReader(const BlockTree &tree, std::int32_t mode)
    : tree(tree), hostJournal(nullptr), loadRecord{}, entered{{BlockTree::kTop, 0}} {
  loadRecord.mode = mode;
  loadRecord.hostData = this;
  loadRecord.readInt32 = loadReadInt32;
  loadRecord.findBlock = loadFindBlock;
  loadRecord.endBlock = loadEndBlock;
}

void BlockReader::journalCall(const std::string &call) {
  if (hostJournal)
    hostJournal->record(CallJournal::Family::loadRecord, "HostLoadRecord " + call);
  else
    journal.push_back(call);
}

void BlockReader::refuse(const std::string &what) { violations.push_back("HostLoadRecord " + what); }

// Null both at the end of the block and when a nested block comes next, so a read stops short of
// that block and leaves the position there for findBlock.
const BlockItem *BlockReader::nextInt32() const {
  const Position &at = entered.back();
  const std::vector<BlockItem> &items = tree.node(at.block).items;
  if (at.next >= items.size() || items[at.next].kind != BlockItemKind::int32) return nullptr;
  return &items[at.next];
}

std::int32_t BlockReader::readInt32s(std::int32_t *values, std::int32_t count) {
  const std::string fault = countFault(values, count);
  if (!fault.empty()) {
    journalCall("readInt32 " + std::to_string(count) + " refused");
    refuse("readInt32: " + fault);
    return 0;
  }
  std::int32_t delivered = 0;
  // With 5, 6 and then a block ahead, a count of 4 delivers 2 and leaves values[2] and values[3]
  // unwritten. The count is tested first, so a satisfied read looks at no further item.
  for (const BlockItem *item; delivered < count && (item = nextInt32()) != nullptr; ++delivered) {
    values[delivered] = item->int32;
    ++entered.back().next;
  }
  journalCall("readInt32 " + std::to_string(count) + " -> " + numbers(values, delivered));
  return delivered;
}

std::uint32_t BlockReader::findBlock(const HostBlockIdent *list) {
  if (list == nullptr) {
    journalCall("findBlock refused");
    refuse("findBlock: null list");
    return 0;
  }
  std::size_t length = 0;
  while (length < kMaxFindListEntries && list[length].id != 0) ++length;
  // 1023 ids and a terminator pass; 1024 entries without an id of 0 are refused before the tree is
  // searched.
  if (length == kMaxFindListEntries) {
    journalCall("findBlock refused");
    refuse("findBlock: no terminating entry within " + std::to_string(kMaxFindListEntries) + " entries");
    return 0;
  }

  std::string call = "findBlock [";
  for (std::size_t i = 0; i < length; ++i) {
    if (i > 0) call += ' ';
    call += list[i].tag != nullptr ? quoted(tagText(list[i].tag)) : hex32(list[i].id);
  }
  call += "] -> ";

  // Blocks not in the list and data items are passed over; at the end the position stays there.
  Position &at = entered.back();
  const std::vector<BlockItem> &items = tree.node(at.block).items;
  // The position itself moves, so what is passed over cannot be found by a later call on this
  // level. With blocks A, B and C ahead, a list naming only C gives up A and B. Blocks are matched
  // in tree order, not list order.
  for (; at.next < items.size(); ++at.next) {
    const BlockItem &item = items[at.next];
    if (item.kind != BlockItemKind::block) continue;
    const BlockNode &block = tree.node(item.child);
    for (std::size_t i = 0; i < length; ++i) {
      if (list[i].id != block.id) continue;
      journalCall(call + quoted(block.tag));
      // Steps the parent past the block before entering it, so that endBlock resumes behind it and
      // not at the same block again.
      ++at.next;
      entered.push_back(Position{item.child, 0}); // invalidates at
      return block.id;
    }
  }
  journalCall(call + "0");
  return 0;
}

std::int32_t BlockReader::endBlock() {
  journalCall("endBlock");
  if (entered.size() == 1) {
    refuse("endBlock: no entered block to leave");
    return 0;
  }
  // Items left unread in the block are dropped with its position, which is no violation.
  entered.pop_back();
  return 1;
}

void BlockReader::finish() {
  for (; entered.size() > 1; entered.pop_back())
    refuse("load: block " + quoted(tree.node(entered.back().block).tag) + " still entered");
}
