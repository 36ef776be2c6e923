#pragma once
// The test binary's global operator new counts every allocation it makes (the array and nothrow forms
// included). A test compares the count before and after the code it watches.

#include <cstddef>

// Allocations through operator new since the test binary started.
std::size_t allocationCount() noexcept;
