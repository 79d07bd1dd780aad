// The local server's reference count behind LocalServerLockCount (local_server.cpp).
#pragma once

namespace platform::automation {

// An object of this process is now held by another process (a stub was made).
void ServerReferenceAdded() noexcept;
// One such object has been released; at 0 the idle handler runs on this thread.
void ServerReferenceReleased() noexcept;

}  // namespace platform::automation
