#pragma once
// The host's animated-parameter services: "LWVParmFuncs 2" (variable parameters), "Animation Envelopes"
// (envelope groups), "Channel Info 2" (a group's channel text) and "LW Time Info" (the current time).
// Handles are the host's opaque values; the module passes them back and never looks inside.

#include <cstdint>

#include "records/layout.h"

struct HostLoadRecord;
struct HostSaveRecord;

using HostParamHandle = void *;
using HostEnvGroupHandle = void *;

// Data type codes of a variable parameter: how many doubles each value buffer holds.
constexpr std::int32_t kHostParamFloat = 16;  // one double
constexpr std::int32_t kHostParamColor = 81;  // three doubles
// Envelope code the module passes for every parameter.
constexpr std::int32_t kHostParamEnvelope = -1;

// "LWVParmFuncs 2".
struct HostVParmFuncs {
  // Creates a parameter of a data type and envelope code; returns its handle.
  HostParamHandle (*create)(std::int32_t dataType, std::int32_t envType);
  // Gives a parameter back; the handle is dead afterwards.
  void (*destroy)(HostParamHandle parameter);
  // Names the parameter and attaches it to a group (or none). The module passes null for the three unused
  // arguments and, as channelText, the group's text from "Channel Info 2" (or "" without a group).
  std::int32_t (*setup)(HostParamHandle parameter, const char *name, HostEnvGroupHandle group,
                        const void *unused3, const void *unused4, const char *channelText, const void *unused6);
  // Makes `to` a copy of `from` (value, keys and type); `to` keeps its handle.
  std::int32_t (*copy)(HostParamHandle to, HostParamHandle from);
  // Reads the parameter from the block that the load record has open.
  std::int32_t (*load)(HostParamHandle parameter, const HostLoadRecord *load);
  // Writes the parameter into the block that the save record has open.
  std::int32_t (*save)(HostParamHandle parameter, const HostSaveRecord *save);
  // Fills `values` (one double for kHostParamFloat, three for kHostParamColor) with the value at `time`;
  // the returned double carries no meaning for the module. Allocates nothing.
  double (*getValue)(HostParamHandle parameter, double time, void *unused, double *values);
  // Sets the parameter's value from `values`.
  std::int32_t (*setValue)(HostParamHandle parameter, const double *values);
};
VX_HOST_OFFSET(HostVParmFuncs, create, 0);
VX_HOST_OFFSET(HostVParmFuncs, destroy, 4);
VX_HOST_OFFSET(HostVParmFuncs, setup, 8);
VX_HOST_OFFSET(HostVParmFuncs, copy, 12);
VX_HOST_OFFSET(HostVParmFuncs, load, 16);
VX_HOST_OFFSET(HostVParmFuncs, save, 20);
VX_HOST_OFFSET(HostVParmFuncs, getValue, 24);
VX_HOST_OFFSET(HostVParmFuncs, setValue, 28);
VX_HOST_SIZE(HostVParmFuncs, 32);

// "Animation Envelopes": only the group functions are called.
struct HostEnvelopeFuncs {
  void *reserved00[2];
  // Creates a group under a parent (null: none) with a name; returns its handle.
  HostEnvGroupHandle (*createGroup)(HostEnvGroupHandle parent, const char *name);
  // Gives a group back; its handle is dead afterwards.
  void (*destroyGroup)(HostEnvGroupHandle group);
};
VX_HOST_OFFSET(HostEnvelopeFuncs, reserved00, 0);
VX_HOST_OFFSET(HostEnvelopeFuncs, createGroup, 8);
VX_HOST_OFFSET(HostEnvelopeFuncs, destroyGroup, 12);

// "Channel Info 2": only the group text is asked for.
struct HostChannelFuncs {
  void *reserved00[2];
  // The group's text, valid while the group lives.
  const char *(*groupText)(HostEnvGroupHandle group);
};
VX_HOST_OFFSET(HostChannelFuncs, reserved00, 0);
VX_HOST_OFFSET(HostChannelFuncs, groupText, 8);

// "LW Time Info": the host sets the time for every new time it renders.
struct HostTimeInfo {
  double time;  // seconds
  unsigned char reserved08[8];
};
VX_HOST_OFFSET(HostTimeInfo, time, 0);
VX_HOST_SIZE(HostTimeInfo, 16);
