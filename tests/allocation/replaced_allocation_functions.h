#pragma once
// The replaceable forms of operator new and delete, written once (replaced_allocation_functions.cpp) over
// two functions that the allocator built beside them defines: the counting allocator of the test and
// benchmark programs, and the failing allocator of the test-only module file. A program or module file
// that builds the forms in builds exactly one such allocator.

#include <cstddef>

// A block of at least size bytes, or null when none can be had: the throwing forms then throw
// std::bad_alloc, the nothrow forms return the null.
void *allocateBlock(std::size_t size) noexcept;
// Gives back a block that allocateBlock gave; null gives back nothing.
void releaseBlock(void *block) noexcept;
