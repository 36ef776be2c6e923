#pragma once
// The chunk registry of an instance: handlers registered under four-character tags, saved, loaded and
// copied as one host block per handler, inside one "PLUG" block when the host's mode word says so.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "records/blocks.h"

// Packs the first four characters of a tag text into a tag id, first character in the most significant
// byte used; a shorter text gives a smaller number, a null text gives 0.
std::uint32_t tagFromName(const char *name) noexcept;

// Failure texts of the chunk table. Constants: no message is built at run time.
inline constexpr char kChunkLoadFailure[] = "ERROR: Plugin could not load data!";
inline constexpr char kChunkSaveFailure[] = "ERROR: Plugin could not save data!";
inline constexpr char kChunkCopyFailure[] = "ERROR: Plugin could not copy data!";
inline constexpr char kChunkStorageFailure[] = "ERROR: Plugin could not allocate memory!";

// A chunk handler: reads, writes and copies the piece of state that target points to (it does not own
// it). The base does nothing. A derived handler adds no data and overrides cloneInto, so that the copy
// the table keeps performs the operations of its own class.
class LWPChunk {
public:
  // A null tag text counts as the empty text, so the host never receives a null tag.
  LWPChunk(const char *tag, void *target) noexcept;
  virtual ~LWPChunk() = default;
  // Assigning into a handler could not change its class: handlers are copied only by their own class.
  LWPChunk &operator=(const LWPChunk &) = delete;

  // Called with the host inside this chunk's block; reads the content only. The table leaves the block.
  virtual void load(const HostLoadRecord *record);
  // Called right after the table opened this chunk's block; writes the content only. The table closes it.
  virtual void save(const HostSaveRecord *record);
  // Makes this handler's target equal to that of source, the handler at the same registration position
  // of another table.
  virtual void copy(const LWPChunk *source);
  // Builds a copy of this handler, of its own class, in place (storage for one LWPChunk, aligned as one)
  // and returns it. Every derived class overrides it as `return placeChunkCopy(*this, place);`.
  virtual LWPChunk *cloneInto(void *place) const noexcept;

  HostBlockIdent ident; // id and tag together, so the host can be given the handler's own identifier
  void *target;

protected:
  // Copy construction only through a class's own copy: a handler copied into a plain LWPChunk would lose
  // its operations.
  LWPChunk(const LWPChunk &) noexcept = default;
};

// The body of every cloneInto override: copy-constructs handler, of its own class, in place.
template <class Handler>
LWPChunk *placeChunkCopy(const Handler &handler, void *place) noexcept {
  static_assert(std::is_base_of_v<LWPChunk, Handler>, "a chunk handler derives from LWPChunk");
  static_assert(sizeof(Handler) == sizeof(LWPChunk) && alignof(Handler) == alignof(LWPChunk),
                "a chunk handler adds no data: every place of the ring holds exactly one LWPChunk");
  static_assert(std::is_nothrow_copy_constructible_v<Handler>, "a chunk handler copies without throwing");
  return ::new (place) Handler(handler);
}

// Where the ring and the id list get their storage; null when none can be had. The default asks the
// runtime's allocator without throwing. Storage goes back through ::operator delete.
using LWPStorageSource = void *(*)(std::size_t bytes) noexcept;
// Puts source in place (null restores the default) and returns the one it replaces.
LWPStorageSource setChunkStorageSource(LWPStorageSource source) noexcept;

// A growable ring of chunk handlers held by value, each in a place of its own class's copy.
class LWPRing {
public:
  LWPRing() noexcept = default;
  ~LWPRing();
  LWPRing(const LWPRing &) = delete;
  LWPRing &operator=(const LWPRing &) = delete;

  // Copies handler in at the end, growing first when full; false, with the ring unchanged, when the
  // storage cannot be had. handler may be one of the ring's own.
  bool push(const LWPChunk &handler) noexcept;
  // The handler at a logical index from 0 to getCount() - 1.
  LWPChunk &at(std::int32_t index) noexcept;
  const LWPChunk &at(std::int32_t index) const noexcept;
  // Moves the handlers, in logical order, to new storage of 4 places when empty, else of twice the places;
  // false, with the ring unchanged, when the storage cannot be had.
  bool grow() noexcept;

  std::int32_t getHead() const noexcept { return head; }
  std::int32_t getCount() const noexcept { return count; }
  std::int32_t getCapacity() const noexcept { return capacity; }

private:
  struct Place {
    alignas(LWPChunk) unsigned char bytes[sizeof(LWPChunk)];
  };
  std::int32_t placeOf(std::int32_t index) const noexcept;
  // The logical index of handler when it lives in this ring, else -1.
  std::int32_t indexOf(const LWPChunk &handler) const noexcept;

  Place *items = nullptr;
  std::int32_t head = 0;
  std::int32_t count = 0;
  std::int32_t capacity = 0;
};

// The registry of one instance: its handlers in registration order and the list of their identifiers
// that every load hands to the host.
class LWPChunkTable {
public:
  LWPChunkTable() noexcept = default;
  ~LWPChunkTable();
  LWPChunkTable(const LWPChunkTable &) = delete;
  LWPChunkTable &operator=(const LWPChunkTable &) = delete;

  // Registers a copy of handler under tag, replacing the handler's own id and tag. Only while the owning
  // instance is constructed. A tag registered twice gets two handlers. When the storage cannot be had
  // the handler is not registered and registrationError() reports it.
  template <class Handler>
  void addChunk(const char *tag, const Handler &handler) noexcept {
    static_assert(std::is_same_v<decltype(&Handler::cloneInto), LWPChunk *(Handler::*)(void *) const noexcept>,
                  "a chunk handler overrides cloneInto, or its stored copy would lose its operations");
    addHandler(tag, handler);
  }
  // The first handler registered under id, or null. Id 0 (the empty tag) is never a block's id on load.
  LWPChunk *findChunk(std::uint32_t id) noexcept;
  const LWPChunk *findChunk(std::uint32_t id) const noexcept;

  // One block per handler, in registration order, inside a "PLUG" block in kHostPlugMode. Null, or
  // kChunkSaveFailure with nothing written when a registration failed.
  const char *saveChunks(const HostSaveRecord *record);
  // Loads every block that the host finds, in the host's order, until it finds none. Null, or
  // kChunkLoadFailure with no handler called when the "PLUG" block is missing in kHostPlugMode, a
  // registration failed, or the id list cannot be had.
  const char *loadChunks(const HostLoadRecord *record);
  // Copies handler by handler from the source's handler at the same position. Null, or kChunkCopyFailure
  // when the tables differ in length (only the handlers both have are copied) or a registration failed.
  const char *copyChunks(const LWPChunkTable &source);

  // kChunkStorageFailure when a handler could not be registered, else null. The instance is then
  // incomplete and should not be handed to the host.
  const char *registrationError() const noexcept;

  const LWPRing &getHandlers() const noexcept { return handlers; }
  const HostBlockIdent *getIdList() const noexcept { return idList; }
  std::int32_t getIdCount() const noexcept { return idCount; }

private:
  void addHandler(const char *tag, const LWPChunk &handler) noexcept;
  bool buildIdList() noexcept;

  LWPRing handlers;
  HostBlockIdent *idList = nullptr;
  std::int32_t idCount = 0;
  bool registrationFailed = false; // a handler was refused its place: saving or loading would lose it
};
