#pragma once
// The class chain of effect instances. Every host operation has a virtual default here, so a concrete
// effect overrides only what it needs. The virtual operations are declared in one fixed order, each class
// extending its base's at the end: destructor, serverName, load, save, copy, describe, init, cleanup,
// timeChanged, usedItems, itemIdsChanged, flags, evaluate, evaluateAlternate.

#include <cstddef>
#include <cstdint>

#include "framework/chunk.h"
#include "records/blocks.h"
#include "records/handler.h"
#include "records/volume.h"

// Root of all instance classes. Objects are deleted only through this virtual destructor.
class LWPObject {
public:
  virtual ~LWPObject() = default;
  // The server's name: a constant text that outlives the instance.
  virtual const char *serverName() const = 0;
};

// Defaults for the operations that every kind of instance shares. Error texts are constants, null for
// success.
class LWPInstance : public LWPObject {
public:
  // The longest text that describe returns; longer server names are cut to their first this many characters.
  static constexpr std::size_t kDescriptionLength = 255;

  LWPInstance() noexcept;
  // The chunk table goes with the instance: its id list first, then its handlers.
  ~LWPInstance() override = default;
  LWPInstance(const LWPInstance &) = delete;
  LWPInstance &operator=(const LWPInstance &) = delete;

  // What the chunk table's load answers for the record.
  virtual const char *load(const HostLoadRecord *record);
  // Saves the chunk table into the record; null unless the table is incomplete.
  virtual const char *save(const HostSaveRecord *record);
  // Copies the chunks of source, an instance of the same class; null unless the tables differ.
  virtual const char *copy(const LWPInstance *source);
  // The server name, held in this instance's description; the same pointer on every call.
  virtual const char *describe();
  virtual const char *init(std::int32_t mode);
  virtual void cleanup();
  virtual const char *timeChanged(std::int32_t frame, double time);
  // The host items this instance uses, ended by a null id. The default list, shared and never written,
  // is empty.
  virtual void *const *usedItems();
  // The host's list of changed item ids; the default does not read it.
  virtual void itemIdsChanged(void *const *changedIds);

  // Null, or the failure text when the constructor could not register every chunk: such an instance
  // would lose settings, so whoever creates instances for the host hands it this text instead.
  const char *constructionError() const noexcept { return chunkTable.registrationError(); }

protected:
  char description[kDescriptionLength + 1];
  // A derived class's constructor registers its chunk handlers here.
  LWPChunkTable chunkTable;
};

// Picks the registering constructor of an effect: the module's one static prototype is built with it, every
// instance for the host without it.
struct LWPPrototypeTag {
  explicit LWPPrototypeTag() = default;
};

// Adds the three volumetric operations with their defaults.
class LWPVolumetric : public LWPInstance {
public:
  LWPVolumetric() noexcept = default;
  // For the module's static prototype only: registers the kVolumetricHandlerClass server and then, when an
  // interface activation is given and the handler was new, the kVolumetricInterfaceClass server, both
  // under serverName. Calls no host service.
  LWPVolumetric(const char *serverName, HostActivateFunc handlerActivation,
                HostActivateFunc interfaceActivation) noexcept;

  virtual std::uint32_t flags();
  // The default adds no fog and answers 1.0.
  virtual double evaluate(const HostVolumeAccess *access);
  // Called when the access record's kHostRayEvaluate bit is clear; the default answers as evaluate, so a
  // class that overrides only evaluate answers both with its own evaluation.
  virtual double evaluateAlternate(const HostVolumeAccess *access);
};
