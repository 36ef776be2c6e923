#pragma once
// Checks of the host's 32-bit record layout. The host's interface fixes byte offsets for 4-byte pointers;
// the linux32 and win32 builds prove each one, other pointer widths follow their own layout.

#include <cstddef>

#define VX_HOST_LAYOUT_32 (sizeof(void *) == 4)

// The field lies at this byte offset of the record on the 32-bit host.
#define VX_HOST_OFFSET(record, field, offset)                                                                \
  static_assert(!VX_HOST_LAYOUT_32 || offsetof(record, field) == (offset),                                  \
                #record "::" #field " must lie at byte offset " #offset " of the 32-bit host record")

// The record has this size on the 32-bit host.
#define VX_HOST_SIZE(record, size)                                                                           \
  static_assert(!VX_HOST_LAYOUT_32 || sizeof(record) == (size), #record " must be " #size " bytes on the 32-bit host")
