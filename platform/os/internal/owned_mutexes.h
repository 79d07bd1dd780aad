// Internal to platform/os: what a thread still owns when it ends.
#pragma once

namespace platform::internal {

// Abandons every mutex the calling thread still owns and wakes the waiters. A thread made by
// CreateThread calls it before its handle is signalled; other threads reach it through a
// thread-local guard when they exit.
void AbandonOwnedMutexes() noexcept;

}  // namespace platform::internal
