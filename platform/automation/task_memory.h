// The task allocator: memory that one side allocates and the other frees (strings, arrays).
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

// Null when memory runs out. CoTaskMemFree accepts null; reallocating to 0 bytes frees.
QEM_PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T cb) noexcept;
QEM_PLATFORM_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) noexcept;
QEM_PLATFORM_API void CoTaskMemFree(LPVOID pv) noexcept;
