// The task allocator on the C heap.
#include "platform/automation/task_memory.h"

#include <cstdlib>

// malloc(0) may return null, which a caller would take for no memory.
LPVOID CoTaskMemAlloc(SIZE_T cb) noexcept { return std::malloc(cb ? cb : 1); }

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) noexcept {
  if (cb == 0 && pv) {
    std::free(pv);
    return nullptr;
  }
  // A null pv allocates here, even for 0 bytes.
  return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv) noexcept { std::free(pv); }
