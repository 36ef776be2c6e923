#pragma once
// The records through which the host drives a volumetric handler and its interface: the host owns them
// and passes their addresses to the activation functions, which fill in the module's callbacks.
// Every callback but create takes the instance that create returned.
//
// Threads: the module takes no locks. [render threads]: the host may call it on several render threads at
// once, for one instance or for many. [one thread]: the host calls it from one thread, one call at a time,
// and not while an evaluation runs. create, destroy and newTime change the module-wide service table, so
// no two of them may overlap, whatever their instances.

#include <cstdint>

#include "records/layout.h"
#include "records/services.h"
#include "records/volume.h"

struct HostLoadRecord;
struct HostSaveRecord;

using HostInstance = void *;
using HostItemId = void *;

// Host class names of the two servers, as the server table and "Instance Update" name them.
inline constexpr char kVolumetricHandlerClass[] = "VolumetricHandler";
inline constexpr char kVolumetricInterfaceClass[] = "VolumetricInterface";

// Interface version the module accepts.
constexpr std::int32_t kHostInterfaceVersion = 4;
// What an activation function returns.
constexpr std::int32_t kHostActivateOk = 0;
constexpr std::int32_t kHostActivateBadVersion = 1;

// Activates a server: fills the record at `local` for interface `version`. [one thread], before any
// callback it fills is called.
using HostActivateFunc = std::int32_t (*)(std::int32_t version, HostGlobalFunc global, void *local);

struct HostInstanceFuncs {
  void *hostData;  // the host's own; the module does not touch it
  // Makes an instance, or returns null and sets *error (null error: no message). [one thread]
  HostInstance (*create)(void *hostData, void *context, const char **error);
  // Deletes an instance; the handle is dead afterwards. [one thread]
  void (*destroy)(HostInstance instance);
  // Makes `to` a copy of `from`, an instance of the same server. Error text or null. [one thread]
  const char *(*copy)(HostInstance to, HostInstance from);
  // Read and write the instance's settings. Error text or null. [one thread]
  const char *(*load)(HostInstance instance, const HostLoadRecord *load);
  const char *(*save)(HostInstance instance, const HostSaveRecord *save);
  // The instance's one-line description, valid until the next call on it. [one thread]: each call
  // rewrites the instance's own buffer.
  const char *(*describe)(HostInstance instance);
};
VX_HOST_OFFSET(HostInstanceFuncs, hostData, 0);
VX_HOST_OFFSET(HostInstanceFuncs, create, 4);
VX_HOST_OFFSET(HostInstanceFuncs, destroy, 8);
VX_HOST_OFFSET(HostInstanceFuncs, copy, 12);
VX_HOST_OFFSET(HostInstanceFuncs, load, 16);
VX_HOST_OFFSET(HostInstanceFuncs, save, 20);
VX_HOST_OFFSET(HostInstanceFuncs, describe, 24);
VX_HOST_SIZE(HostInstanceFuncs, 28);

struct HostItemFuncs {
  // The scene items the instance depends on: a list ended by a null id. [one thread]
  const HostItemId *(*usedItems)(HostInstance instance);
  // The host renumbered items: the list of changed ids. [one thread]
  void (*itemIdsChanged)(HostInstance instance, const HostItemId *ids);
};
VX_HOST_OFFSET(HostItemFuncs, usedItems, 0);
VX_HOST_OFFSET(HostItemFuncs, itemIdsChanged, 4);
VX_HOST_SIZE(HostItemFuncs, 8);

struct HostRenderFuncs {
  // Before a render (error text or null), and after it. [one thread]
  const char *(*init)(HostInstance instance, std::int32_t mode);
  void (*cleanup)(HostInstance instance);
  // Called before the host renders a new time. Error text or null. [one thread]: it looks the per-frame
  // services up again, and every evaluation reads the time record it leaves.
  const char *(*newTime)(HostInstance instance, std::int32_t frame, double time);
};
VX_HOST_OFFSET(HostRenderFuncs, init, 0);
VX_HOST_OFFSET(HostRenderFuncs, cleanup, 4);
VX_HOST_OFFSET(HostRenderFuncs, newTime, 8);
VX_HOST_SIZE(HostRenderFuncs, 12);

// What kVolumetricHandlerClass activation fills.
struct HostHandlerRecord {
  HostInstanceFuncs *instanceFuncs;
  HostItemFuncs *itemFuncs;  // may be null: then the item callbacks are not asked for
  HostRenderFuncs *renderFuncs;
  // Integrates one ray segment: hands one sample to access->sampleSink and returns a value for the host.
  // [render threads]: it writes no shared state, and the sink is called on the evaluating thread.
  double (*evaluate)(HostInstance instance, HostVolumeAccess *access);
  // The effect's flag word. [render threads]: a constant.
  std::uint32_t (*flags)(HostInstance instance);
};
VX_HOST_OFFSET(HostHandlerRecord, instanceFuncs, 0);
VX_HOST_OFFSET(HostHandlerRecord, itemFuncs, 4);
VX_HOST_OFFSET(HostHandlerRecord, renderFuncs, 8);
VX_HOST_OFFSET(HostHandlerRecord, evaluate, 12);
VX_HOST_OFFSET(HostHandlerRecord, flags, 16);
VX_HOST_SIZE(HostHandlerRecord, 20);

// What kVolumetricInterfaceClass activation fills, for the instance the host names.
struct HostInterfaceRecord {
  HostInstance instance;  // read: as create returned it
  void *panel;            // set: the panel built for the instance, or null
  void *options;          // set to zero
  void *command;          // set to zero
};
VX_HOST_OFFSET(HostInterfaceRecord, instance, 0);
VX_HOST_OFFSET(HostInterfaceRecord, panel, 4);
VX_HOST_OFFSET(HostInterfaceRecord, options, 8);
VX_HOST_OFFSET(HostInterfaceRecord, command, 12);
VX_HOST_SIZE(HostInterfaceRecord, 16);
