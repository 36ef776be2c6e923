#pragma once
// The stand-in host's save and load records, over a block tree. Every call that a save or load makes
// through a record is journaled: into the host's journal when the record is made for a host, as
// "HostSaveRecord <call>" or "HostLoadRecord <call>", else into the record's own journal. A call that
// breaks the records' contract is refused, changes nothing, and is named in violations.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/block_tree.h"
#include "host/call_journal.h"
#include "records/blocks.h"

// The most entries that findBlock reads from a list before it calls the list unterminated.
constexpr std::size_t kMaxFindListEntries = 1024;

// Writes one save into a tree: blocks open inside the open block, data goes to the block open last
// (the top level when none is open).
class BlockWriter {
public:
  BlockWriter(BlockTree &tree, std::int32_t mode);
  BlockWriter(BlockTree &tree, std::int32_t mode, CallJournal &hostJournal);
  BlockWriter(const BlockWriter &) = delete;
  BlockWriter &operator=(const BlockWriter &) = delete;

  // The record to pass to a save; its hostData is this writer.
  const HostSaveRecord *record() const { return &saveRecord; }

  // The calls of the record.
  void writeInt32s(const std::int32_t *values, std::int32_t count);
  std::int32_t beginBlock(const HostBlockIdent *ident, std::int32_t flags);
  std::int32_t endBlock();

  // Ends the save: names every block left open, innermost first, and closes it.
  void finish();

  std::vector<std::string> journal; // without a host journal
  std::vector<std::string> violations;

private:
  void journalCall(const std::string &call);
  void refuse(const std::string &what);

  BlockTree &tree;
  CallJournal *hostJournal;
  HostSaveRecord saveRecord;
  std::vector<std::size_t> open; // the top level, then every open block, outermost first
};

// Reads one load from a tree. Each entered block is read from its start; findBlock moves on at the level
// of the block entered last.
class BlockReader {
public:
  BlockReader(const BlockTree &tree, std::int32_t mode);
  BlockReader(const BlockTree &tree, std::int32_t mode, CallJournal &hostJournal);
  BlockReader(const BlockReader &) = delete;
  BlockReader &operator=(const BlockReader &) = delete;

  const HostLoadRecord *record() const { return &loadRecord; }

  // Reads the integers that follow in the block, up to count; returns how many it delivered.
  std::int32_t readInt32s(std::int32_t *values, std::int32_t count);
  std::uint32_t findBlock(const HostBlockIdent *list);
  std::int32_t endBlock();

  // Ends the load: names every block still entered, innermost first, and leaves it.
  void finish();

  std::vector<std::string> journal; // without a host journal
  std::vector<std::string> violations;

private:
  struct Position {
    std::size_t block;
    std::size_t next; // index of the next item to read or pass over
  };
  void journalCall(const std::string &call);
  void refuse(const std::string &what);
  const BlockItem *nextInt32() const;

  const BlockTree &tree;
  CallJournal *hostJournal;
  HostLoadRecord loadRecord;
  std::vector<Position> entered; // the top level, then every entered block, outermost first
};
