#pragma once
// The tests' view of LWPPlugin's private state: what the counts, flags and server table hold, and the
// state of a module that has just been loaded.

#include <cstdint>

#include "module/binding/plugin.h"

struct LWPPluginTestSeam {
  static std::int32_t commonCount() noexcept { return LWPPlugin::commonCount; }
  static std::int32_t handlerCount() noexcept { return LWPPlugin::handlerCount; }
  static std::uint32_t localeValue() noexcept { return LWPPlugin::localeValue; }
  static std::uint32_t productValue() noexcept { return LWPPlugin::productValue; }
  static std::uint32_t systemWord() noexcept { return LWPPlugin::systemWord; }
  static std::uint32_t sceneless() noexcept { return LWPPlugin::sceneless; }
  static std::uint32_t headless() noexcept { return LWPPlugin::headless; }
  static std::int32_t serverCount() noexcept { return LWPPlugin::serverCount; }

  // Every member back to its state when the module was loaded: no lookup function, nothing held, an empty
  // server table. Asks the host for nothing.
  static void resetToLoadState() noexcept {
    LWPPlugin::globalFunc = nullptr;
    LWPPlugin::commonCount = 0;
    LWPPlugin::handlerCount = 0;
    LWPPlugin::localeValue = 0;
    LWPPlugin::productValue = 0;
    LWPPlugin::systemWord = 0;
    LWPPlugin::sceneless = 0;
    LWPPlugin::headless = 0;
    for (const void *&entry : LWPPlugin::slots) entry = nullptr;
    for (LWPServerRecord &record : LWPPlugin::servers) record = {};
    LWPPlugin::serverCount = 0;
  }
};
