#pragma once
// LWPPlugin: the module-wide holder of the host's lookup function and of the host services, acquired in two
// reference-counted sets, and of the server table. The counts and slots are plain data: the host's create,
// destroy and new-time calls must not overlap. Everything but the accessors below is private.

#include <cstdint>

#include "records/module.h"
#include "records/services.h"

class LWPPlugin {
public:
  // One slot per host service, in the order in which the services are asked for.
  enum class Slot : unsigned char {
    // Common set: looked up at every get of the set.
    localeInfo,         // "Locale Info"
    productInfo,        // "Product Info"
    systemId,           // "System ID"
    // Common set: acquired on its first use.
    channelInfo,        // "Channel Info 2"
    directoryInfo,      // "Directory Info"
    dynamicConversion,  // "LWM: Dynamic Conversion"
    dynamicRequest,     // "LWM: Dynamic Request 2"
    animationEnvelopes, // "Animation Envelopes"
    fileIo,             // "File IO"
    imageList,          // "LW Image List 3"
    imageUtility,       // "Image Utility"
    instanceUpdate,     // "Instance Update"
    infoMessages,       // "Info Messages 2"
    multiThreading,     // "MultiThreading Utilities"
    sceneObjects,       // "Scene Objects 4"
    surfaceFunctions,   // "Surface Functions 2"
    textureFunctions,   // "Texture Functions 2"
    vparmFuncs,         // "LWVParmFuncs 2"
    // Common set, interface services: not asked for when headless.
    colorPicker,        // "Color Picker"
    fileRequest2,       // "File Request 2"
    fileRequest,        // "File Request"
    fileTypePattern,    // "File Type Pattern"
    panelServices,      // "LWPanelServices"
    previewFunctions,   // "Preview Functions"
    rasterServices,     // "RasterServices"
    shelfFuncs,         // "LWShelfFuncs"
    surfaceEditor,      // "SurfaceEditor Functions"
    textureEditor,      // "Texture Editor 2"
    xPanel,             // "LWXPanel"
    // Handler set: looked up again at every create and new time.
    backdropInfo,       // "LW Backdrop Info 2"
    compositingInfo,    // "LW Compositing Info"
    fogInfo,            // "LW Fog Info"
    sceneInfo,          // "LW Scene Info 3"
    timeInfo,           // "LW Time Info"
    interfaceInfo,      // "LW Interface Info 3", not when headless
    // Handler set: acquired on its first use.
    boneInfo,           // "LW Bone Info 3"
    cameraInfo,         // "LW Camera Info 2"
    globalMemory,       // "Global Memory"
    itemInfo,           // "LW Item Info 3"
    lightInfo,          // "LW Light Info 3"
    objectInfo,         // "LW Object Info 4"
    particleServices,   // "Particle Services"
    commandInterface,   // "LW Command Interface", not when headless
  };
  static constexpr int kSlotCount = static_cast<int>(Slot::commandInterface) + 1;

  // The service in a slot: what the host answered last, or null before that and after a give-back. Inline:
  // every evaluation reads five slots.
  static const void *slot(Slot which) noexcept { return slots[static_cast<int>(which)]; }
  template <class Record>
  static const Record *service(Slot which) noexcept {
    return static_cast<const Record *>(slot(which));
  }

  // The host's lookup function, handed over by the handler activation; every get asks it.
  static void keepGlobalFunc(HostGlobalFunc global) noexcept { globalFunc = global; }

  // Each returns null on success or the constant text of the service that the host refused. A failed
  // acquisition holds nothing: the counts are as before and what the call acquired has been given back.
  static const char *getCallbacks() noexcept;
  static const char *getFrameCallbacks() noexcept;
  static const char *getHandlerCallbacks() noexcept;
  // Each undoes one successful get of the same set; the last one gives the set back.
  static void releaseCallbacks() noexcept;
  static void releaseHandlerCallbacks() noexcept;

  // The module's servers, filled while the module loads and ended by an all-zero record; the descriptor
  // points at it. Room for kMaxServers servers and the terminator. Constant, so the descriptor that holds
  // it is filled before any code of the module runs.
  static constexpr int kMaxServers = 256;
  static constexpr const LWPServerRecord *serverTable() noexcept { return servers; }

private:
  // registerServer is the one writer of the server table.
  friend std::int32_t registerServer(const char *className, const char *serverName,
                                     HostActivateFunc activate) noexcept;
  // Tests read the state below and put it back to the load state; the seam is defined with them.
  friend struct LWPPluginTestSeam;
  struct ServiceWalk;

  // 16 zero bytes that stand in for the compositing and time records of a sceneless host.
  struct ZeroRecord {
    alignas(8) unsigned char bytes[16];
  };

  // Null until the handler activation.
  static HostGlobalFunc globalFunc;
  // Holders of the common set and of the handler set (the handler count stays zero while sceneless).
  static std::int32_t commonCount;
  static std::int32_t handlerCount;
  // What "Locale Info", "Product Info" and "System ID" answered last.
  static std::uint32_t localeValue;
  static std::uint32_t productValue;
  static std::uint32_t systemWord;
  // systemWord masked with kHostSystemSceneless and kHostSystemHeadless; non-zero means set.
  static std::uint32_t sceneless;
  static std::uint32_t headless;
  // Read by the time and compositing slots while sceneless; never written.
  static const ZeroRecord staticCompositingRecord;
  static const ZeroRecord staticTimeRecord;

  // What the host answered, one entry per slot. An acquired service's entry is null while it is not held.
  static const void *slots[kSlotCount];

  static LWPServerRecord servers[kMaxServers + 1];
  static std::int32_t serverCount;
};
