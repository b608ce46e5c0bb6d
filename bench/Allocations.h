#pragma once

#include <cstddef>

namespace Bench {

/// How often this thread has called `operator new`.
std::size_t allocations();
/// The bytes that the process has taken from the heap and not given back, with the pages that the
/// model's pools have taken from runs mapped apart from it.
std::size_t heapInUse();

}  // namespace Bench
