#pragma once
// The host's panel service "LWXPanel", the panel description tables that cross to it, and the
// "Instance Update" service that refreshes an instance after the user changed something.

#include <cstdint>

#include "records/layout.h"

using HostPanelHandle = void *;

// One record of the control table and of the data description; a record of three zeros ends a table.
struct HostPanelRecord {
  std::uint32_t id;
  const char *label;  // control label, or value name
  const char *kind;   // control kind, or value type
};
VX_HOST_OFFSET(HostPanelRecord, id, 0);
VX_HOST_OFFSET(HostPanelRecord, label, 4);
VX_HOST_OFFSET(HostPanelRecord, kind, 8);
VX_HOST_SIZE(HostPanelRecord, 12);

// A hint list is a zero-ended list of pointer-sized words, read tag by tag.
using HostPanelHintWord = std::uintptr_t;
VX_HOST_SIZE(HostPanelHintWord, 4);

// Callbacks the host calls: the value of a control is the handle of the parameter it edits.
using HostPanelGet = void *(*)(void *instance, std::uint32_t id);
using HostPanelSet = std::int32_t (*)(void *instance, std::uint32_t id, void *value);
using HostPanelNotify = void (*)(HostPanelHandle panel, std::uint32_t control, std::uint32_t value,
                                 std::int32_t event);

// Hint tags and the event code the panel answers.
constexpr HostPanelHintWord kHostHintRange = 0x3D014304;   // control id, then three integers
constexpr HostPanelHintWord kHostHintNotify = 0x3D000F01;  // then the change callback
constexpr std::int32_t kHostPanelEventValueChanged = 2;
constexpr std::int32_t kHostPanelKindForm = 1;

// "LWXPanel": the functions the panel builder calls.
struct HostXPanelFuncs {
  void *reserved00[2];
  // Makes a panel of a kind from a control table; null when no panel was made.
  HostPanelHandle (*create)(std::int32_t kind, const HostPanelRecord *controls);
  void *reserved0C;
  // Describes the values of the controls and the callbacks that get and set them.
  void (*describe)(HostPanelHandle panel, const HostPanelRecord *data, HostPanelGet get, HostPanelSet set);
  // Applies a hint list to the panel (control 0: the whole panel).
  void (*hint)(HostPanelHandle panel, std::uint32_t control, const HostPanelHintWord *hints);
  // What was stored under `key` with setData, or null.
  void *(*getData)(HostPanelHandle panel, std::uint32_t key);
  // Stores a value with the panel under `key`.
  void (*setData)(HostPanelHandle panel, std::uint32_t key, void *data);
  void *reserved20[2];
  // Shows an instance in the panel; it becomes the first argument of the get and set callbacks.
  void (*viewInstance)(HostPanelHandle panel, void *instance);
};
VX_HOST_OFFSET(HostXPanelFuncs, reserved00, 0);
VX_HOST_OFFSET(HostXPanelFuncs, create, 8);
VX_HOST_OFFSET(HostXPanelFuncs, reserved0C, 12);
VX_HOST_OFFSET(HostXPanelFuncs, describe, 16);
VX_HOST_OFFSET(HostXPanelFuncs, hint, 20);
VX_HOST_OFFSET(HostXPanelFuncs, getData, 24);
VX_HOST_OFFSET(HostXPanelFuncs, setData, 28);
VX_HOST_OFFSET(HostXPanelFuncs, reserved20, 32);
VX_HOST_OFFSET(HostXPanelFuncs, viewInstance, 40);

// "Instance Update" is itself this function: refresh what depends on an instance of a server class.
using HostInstanceUpdate = std::int32_t (*)(const char *className, void *instance);
