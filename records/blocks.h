#pragma once
// The records through which an instance saves and loads its settings: the host's name of a block and the
// save and load records that the host passes to the save and load callbacks. The host lays the records
// out and fills them; the module only reads them and calls their functions.

#include <cstdint>

#include "records/layout.h"

// The host's name of a block. A list of identifiers ends with one entry whose id is 0 and whose tag is null.
struct HostBlockIdent {
  std::uint32_t id; // tag id: the first four characters of the tag text, first one in the top byte used
  const char *tag;  // tag text, a constant that outlives every list; null only in a list's terminating entry
};
VX_HOST_OFFSET(HostBlockIdent, id, 0);
VX_HOST_OFFSET(HostBlockIdent, tag, 4);
VX_HOST_SIZE(HostBlockIdent, 8);

// The mode word under which the chunks of an instance lie inside one "PLUG" block.
constexpr std::int32_t kHostPlugMode = 1;

// What the host passes to a save callback. Only the fields below are the module's; the reserved bytes and
// anything the host keeps after byte 56 are the host's.
struct HostSaveRecord {
  std::int32_t mode; // kHostPlugMode: the chunks go inside one "PLUG" block; any other value: without it
  void *hostData;    // first argument of every function below
  unsigned char reserved08[12];
  // Appends count 32-bit integers, read from values, to the block that is open. Any time during a save.
  void (*writeInt32)(void *hostData, const std::int32_t *values, std::int32_t count);
  unsigned char reserved18[24];
  // Opens a block named *ident inside the block that is open; flags is 0. Nonzero when a block was
  // opened; the module does not look.
  std::int32_t (*beginBlock)(void *hostData, const HostBlockIdent *ident, std::int32_t flags);
  // Closes the block opened last. Nonzero when one was open; the module does not look.
  std::int32_t (*endBlock)(void *hostData);
};
VX_HOST_OFFSET(HostSaveRecord, mode, 0);
VX_HOST_OFFSET(HostSaveRecord, hostData, 4);
VX_HOST_OFFSET(HostSaveRecord, reserved08, 8);
VX_HOST_OFFSET(HostSaveRecord, writeInt32, 20);
VX_HOST_OFFSET(HostSaveRecord, reserved18, 24);
VX_HOST_OFFSET(HostSaveRecord, beginBlock, 48);
VX_HOST_OFFSET(HostSaveRecord, endBlock, 52);
VX_HOST_SIZE(HostSaveRecord, 56);

// What the host passes to a load callback; laid out as the save record, with readers in the writers' places.
struct HostLoadRecord {
  std::int32_t mode; // kHostPlugMode: the chunks are expected inside one "PLUG" block; any other: without it
  void *hostData;    // first argument of every function below
  unsigned char reserved08[12];
  // Reads up to count 32-bit integers of the block entered last into values; returns how many it
  // delivered. Places past that keep what they held.
  std::int32_t (*readInt32)(void *hostData, std::int32_t *values, std::int32_t count);
  unsigned char reserved18[24];
  // Enters the next block, at the current level, whose id is in list (ended by id 0), passing over the
  // others; returns that id. Returns 0 at the end of the enclosing block, and stays there.
  std::uint32_t (*findBlock)(void *hostData, const HostBlockIdent *list);
  // Leaves the block entered last. Nonzero when one was entered; the module does not look.
  std::int32_t (*endBlock)(void *hostData);
};
VX_HOST_OFFSET(HostLoadRecord, mode, 0);
VX_HOST_OFFSET(HostLoadRecord, hostData, 4);
VX_HOST_OFFSET(HostLoadRecord, reserved08, 8);
VX_HOST_OFFSET(HostLoadRecord, readInt32, 20);
VX_HOST_OFFSET(HostLoadRecord, reserved18, 24);
VX_HOST_OFFSET(HostLoadRecord, findBlock, 48);
VX_HOST_OFFSET(HostLoadRecord, endBlock, 52);
VX_HOST_SIZE(HostLoadRecord, 56);
