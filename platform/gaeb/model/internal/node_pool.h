// Storage for element trees: nodes, child lists, attribute blocks and texts are cut from
// large chunks, so a parsed tree costs no allocator header per piece and few allocations.
// A chunk goes back to the system when the last piece cut from it is released; pieces are
// never reused one by one (trees are mostly built once and dropped whole).
#pragma once

#include <cstddef>

namespace platform::gaeb::internal {

// Bytes aligned to 8 (or to align when smaller); never null. Any thread may release.
void* PoolAllocate(std::size_t bytes, std::size_t align = 8);
void PoolRelease(void* piece) noexcept;

}  // namespace platform::gaeb::internal
