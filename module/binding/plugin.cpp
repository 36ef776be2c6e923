#include "module/binding/plugin.h"

#include <cstddef>
#include <cstdint>

namespace {

using Slot = LWPPlugin::Slot;

// One host service: how it is asked for and what is reported when the host refuses it.
struct ServiceRow {
  const char *name;
  std::int32_t useCode;    // kHostUseNow: looked up at every get; kHostUseAcquire: held by the set
  bool needsInterface;     // neither asked for nor given back when headless
  const char *failureText;
  Slot slot;
};

constexpr bool kAnyHost = false;
constexpr bool kInterface = true;

// The common set, in the order of asking.
constexpr ServiceRow kCommonRows[] = {
    {"Locale Info", kHostUseNow, kAnyHost, "Couldn't get Locale Info", Slot::localeInfo},
    {"Product Info", kHostUseNow, kAnyHost, "Couldn't get Product Info", Slot::productInfo},
    {"System ID", kHostUseNow, kAnyHost, "Couldn't get System ID", Slot::systemId},
    {"Channel Info 2", kHostUseAcquire, kAnyHost, "Couldn't get Channel Info", Slot::channelInfo},
    {"Directory Info", kHostUseAcquire, kAnyHost, "Couldn't get Directory Info", Slot::directoryInfo},
    {"LWM: Dynamic Conversion", kHostUseAcquire, kAnyHost, "Couldn't get Dynamic Conversion Funcsions",
     Slot::dynamicConversion},
    {"LWM: Dynamic Request 2", kHostUseAcquire, kAnyHost, "Couldn't get Dynamic Requestor Functions",
     Slot::dynamicRequest},
    {"Animation Envelopes", kHostUseAcquire, kAnyHost, "Couldn't get Envelops Functions", Slot::animationEnvelopes},
    {"File IO", kHostUseAcquire, kAnyHost, "Couldn't get File IO Functions", Slot::fileIo},
    {"LW Image List 3", kHostUseAcquire, kAnyHost, "Couldn't get Image List", Slot::imageList},
    {"Image Utility", kHostUseAcquire, kAnyHost, "Couldn't get Image Utilities", Slot::imageUtility},
    {"Instance Update", kHostUseAcquire, kAnyHost, "Couldn't get Instance Update Functions", Slot::instanceUpdate},
    {"Info Messages 2", kHostUseAcquire, kAnyHost, "Couldn't get Info Messages Functions", Slot::infoMessages},
    {"MultiThreading Utilities", kHostUseAcquire, kAnyHost, "Couldn't get Mutex Functions", Slot::multiThreading},
    {"Scene Objects 4", kHostUseAcquire, kAnyHost, "Couldn't get Object Functions", Slot::sceneObjects},
    {"Surface Functions 2", kHostUseAcquire, kAnyHost, "Couldn't get Surface Functions", Slot::surfaceFunctions},
    {"Texture Functions 2", kHostUseAcquire, kAnyHost, "Couldn't get Texture Functions", Slot::textureFunctions},
    {"LWVParmFuncs 2", kHostUseAcquire, kAnyHost, "Couldn't get Variable Parameter Functions", Slot::vparmFuncs},
    {"Color Picker", kHostUseAcquire, kInterface, "Couldn't get Color Activate Function", Slot::colorPicker},
    {"File Request 2", kHostUseAcquire, kInterface, "Couldn't get File Request Activation Function",
     Slot::fileRequest2},
    {"File Request", kHostUseAcquire, kInterface, "Couldn't get File Request Function", Slot::fileRequest},
    {"File Type Pattern", kHostUseAcquire, kInterface, "Couldn't get File Type Function", Slot::fileTypePattern},
    {"LWPanelServices", kHostUseAcquire, kInterface, "Couldn't get Panel Functions", Slot::panelServices},
    {"Preview Functions", kHostUseAcquire, kInterface, "Couldn't get Preview Functions", Slot::previewFunctions},
    {"RasterServices", kHostUseAcquire, kInterface, "Couldn't get Raster Functions", Slot::rasterServices},
    {"LWShelfFuncs", kHostUseAcquire, kInterface, "Couldn't get Shelf Functions", Slot::shelfFuncs},
    {"SurfaceEditor Functions", kHostUseAcquire, kInterface, "Couldn't get Surface Edit Functions",
     Slot::surfaceEditor},
    {"Texture Editor 2", kHostUseAcquire, kInterface, "Couldn't get Texture Edit Functions", Slot::textureEditor},
    {"LWXPanel", kHostUseAcquire, kInterface, "Couldn't get XPanel Functions", Slot::xPanel},
};

// The handler set, in the order of asking.
constexpr ServiceRow kHandlerRows[] = {
    {"LW Backdrop Info 2", kHostUseNow, kAnyHost, "Couldn't get Backdrop Info", Slot::backdropInfo},
    {"LW Compositing Info", kHostUseNow, kAnyHost, "Couldn't get Compositing Info", Slot::compositingInfo},
    {"LW Fog Info", kHostUseNow, kAnyHost, "Couldn't get Fog Info", Slot::fogInfo},
    {"LW Scene Info 3", kHostUseNow, kAnyHost, "Couldn't get Scene Info", Slot::sceneInfo},
    {"LW Time Info", kHostUseNow, kAnyHost, "Couldn't get Time Info", Slot::timeInfo},
    {"LW Interface Info 3", kHostUseNow, kInterface, "Couldn't get Interface Info", Slot::interfaceInfo},
    {"LW Bone Info 3", kHostUseAcquire, kAnyHost, "Couldn't get Bone Info", Slot::boneInfo},
    {"LW Camera Info 2", kHostUseAcquire, kAnyHost, "Couldn't get Camera Info", Slot::cameraInfo},
    {"Global Memory", kHostUseAcquire, kAnyHost, "Couldn't get Global Pool", Slot::globalMemory},
    {"LW Item Info 3", kHostUseAcquire, kAnyHost, "Couldn't get Item Info", Slot::itemInfo},
    {"LW Light Info 3", kHostUseAcquire, kAnyHost, "Couldn't get Light Info", Slot::lightInfo},
    {"LW Object Info 4", kHostUseAcquire, kAnyHost, "Couldn't get Object Info", Slot::objectInfo},
    {"Particle Services", kHostUseAcquire, kAnyHost, "Couldn't get Particle Functions", Slot::particleServices},
    {"LW Command Interface", kHostUseAcquire, kInterface, "Couldn't get LW Command Interface",
     Slot::commandInterface},
};

constexpr std::size_t kCommonRowCount = sizeof kCommonRows / sizeof kCommonRows[0];
constexpr std::size_t kHandlerRowCount = sizeof kHandlerRows / sizeof kHandlerRows[0];

// The slots follow the rows one to one, so a row never fills another service's slot.
constexpr bool slotsFollowRows() {
  for (std::size_t i = 0; i < kCommonRowCount; ++i)
    if (static_cast<std::size_t>(kCommonRows[i].slot) != i) return false;
  for (std::size_t i = 0; i < kHandlerRowCount; ++i)
    if (static_cast<std::size_t>(kHandlerRows[i].slot) != kCommonRowCount + i) return false;
  return kCommonRowCount + kHandlerRowCount == LWPPlugin::kSlotCount;
}
static_assert(slotsFollowRows(), "one row per slot, in slot order");

const char kNoGlobalFunc[] = "LWPPlugin::getCallbacks() : globalFunc not initialized!";

std::uint32_t word(const void *answer) noexcept {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(answer));
}

const ServiceRow *const kCommonEnd = kCommonRows + kCommonRowCount;
const ServiceRow *const kHandlerEnd = kHandlerRows + kHandlerRowCount;

} // namespace

// The walk over the service rows: a nested class, so that it reaches the private slots and flags.
struct LWPPlugin::ServiceWalk {
  static const void *&slotOf(const ServiceRow &row) noexcept { return slots[static_cast<int>(row.slot)]; }

  // Every call to the host passes here. Without a lookup function (the host handed over none) nothing can be
  // asked, and every service reads as refused.
  static void *ask(const char *name, std::int32_t useCode) noexcept {
    return globalFunc ? globalFunc(name, useCode) : nullptr;
  }

  // A row is asked for with its own use code, and interface rows only when the host has an interface.
  static bool asksFor(const ServiceRow &row, std::int32_t useCode) noexcept {
    return row.useCode == useCode && !(row.needsInterface && headless);
  }

  // Asks, in row order, for the rows of [begin, end) that take this use code. A refused lookup keeps the slot's
  // earlier answer, so a reader never meets null where a record was. Returns the refused row, or null when
  // every row was answered.
  static const ServiceRow *lookUp(const ServiceRow *begin, const ServiceRow *end, std::int32_t useCode) noexcept {
    for (const ServiceRow *row = begin; row != end; ++row) {
      if (!asksFor(*row, useCode)) continue;
      void *answer = ask(row->name, useCode);
      if (!answer) return row;
      slotOf(*row) = answer;
    }
    return nullptr;
  }

  // Gives back, in order of acquisition, the acquired rows of [begin, end), and clears their slots.
  static void giveBack(const ServiceRow *begin, const ServiceRow *end) noexcept {
    for (const ServiceRow *row = begin; row != end; ++row) {
      if (!asksFor(*row, kHostUseAcquire)) continue;
      ask(row->name, kHostUseGiveBack);
      slotOf(*row) = nullptr;
    }
  }
};

HostGlobalFunc LWPPlugin::globalFunc = nullptr;
std::int32_t LWPPlugin::commonCount = 0;
std::int32_t LWPPlugin::handlerCount = 0;
std::uint32_t LWPPlugin::localeValue = 0;
std::uint32_t LWPPlugin::productValue = 0;
std::uint32_t LWPPlugin::systemWord = 0;
std::uint32_t LWPPlugin::sceneless = 0;
std::uint32_t LWPPlugin::headless = 0;
const LWPPlugin::ZeroRecord LWPPlugin::staticCompositingRecord = {};
const LWPPlugin::ZeroRecord LWPPlugin::staticTimeRecord = {};
const void *LWPPlugin::slots[LWPPlugin::kSlotCount] = {};

const char *LWPPlugin::getCallbacks() noexcept {
  if (!globalFunc) return kNoGlobalFunc;
  const ServiceRow *refused = ServiceWalk::lookUp(kCommonRows, kCommonEnd, kHostUseNow);
  localeValue = word(slot(Slot::localeInfo));
  productValue = word(slot(Slot::productInfo));
  systemWord = word(slot(Slot::systemId));
  if (refused) return refused->failureText;
  sceneless = systemWord & kHostSystemSceneless;
  headless = systemWord & kHostSystemHeadless;
  if (commonCount++ != 0) return nullptr;
  refused = ServiceWalk::lookUp(kCommonRows, kCommonEnd, kHostUseAcquire);
  if (!refused) return nullptr;
  // A refused acquisition holds nothing: what came before it goes back, and the next get starts afresh.
  ServiceWalk::giveBack(kCommonRows, refused);
  --commonCount;
  return refused->failureText;
}

void LWPPlugin::releaseCallbacks() noexcept {
  // A release without a get would leave the count below zero, and the next get would then acquire nothing.
  if (commonCount == 0) return;
  if (--commonCount != 0) return;
  ServiceWalk::giveBack(kCommonRows, kCommonEnd);
}

const char *LWPPlugin::getFrameCallbacks() noexcept {
  const ServiceRow *refused = ServiceWalk::lookUp(kHandlerRows, kHandlerEnd, kHostUseNow);
  return refused ? refused->failureText : nullptr;
}

const char *LWPPlugin::getHandlerCallbacks() noexcept {
  if (const char *text = getCallbacks()) return text;
  if (sceneless) {
    slots[static_cast<int>(Slot::compositingInfo)] = &staticCompositingRecord;
    slots[static_cast<int>(Slot::timeInfo)] = &staticTimeRecord;
    return nullptr;
  }
  // From here on a refusal also undoes the common get above, so the failed call holds nothing. What it
  // acquired goes back in order of acquisition: the common set first, then the handler rows.
  if (const char *text = getFrameCallbacks()) {
    releaseCallbacks();
    return text;
  }
  if (handlerCount++ != 0) return nullptr;
  const ServiceRow *refused = ServiceWalk::lookUp(kHandlerRows, kHandlerEnd, kHostUseAcquire);
  if (!refused) return nullptr;
  --handlerCount;
  releaseCallbacks();
  ServiceWalk::giveBack(kHandlerRows, refused);
  return refused->failureText;
}

void LWPPlugin::releaseHandlerCallbacks() noexcept {
  releaseCallbacks();
  if (sceneless) return;
  if (handlerCount == 0) return; // as in releaseCallbacks: never below zero
  if (--handlerCount != 0) return;
  ServiceWalk::giveBack(kHandlerRows, kHandlerEnd);
}
