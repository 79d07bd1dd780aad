// Change notification of store files: events set when a watched store file is replaced or
// removed, by this process or another (inotify on the store's folder, one watcher thread).
#pragma once

#include "platform/certstore/internal/store_file.h"
#include "platform/os/types.h"

namespace platform::certstore {

// Sets event whenever the store file of location changes, until RemoveStoreWatch. owner tells
// the registrations of one store handle apart; the same event twice for one owner counts once.
// 0 or a Win32 code (the folder is created when missing).
DWORD AddStoreWatch(const void* owner, const StoreLocation& location, HANDLE event);
// Ends the owner's registration of event, or all of the owner's with a null event.
void RemoveStoreWatch(const void* owner, HANDLE event);

}  // namespace platform::certstore
