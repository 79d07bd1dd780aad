// Job records of a plug-in module in the process's handle table: only their tokens cross the
// module contract, so a stale or foreign job handle is answered, never dereferenced.
//
// A module's record derives from platform::HandleObject and is declared in an unnamed
// namespace, so the records of two modules never pass for each other.
#pragma once

#include <memory>
#include <utility>

#include "core/base/result_codes.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"

namespace qem {

// Keeps the record and gives its job handle (non-zero). Throws std::bad_alloc only.
template <class Job>
LONG OpenModuleJob(std::shared_ptr<Job> job) {
  return static_cast<LONG>(platform::HandleInsert(std::move(job)));
}

// The record behind a job handle, or null for 0, a closed handle or another kind of record.
template <class Job>
std::shared_ptr<Job> FindModuleJob(LONG handle) {
  return platform::HandleGet<Job>(static_cast<DWORD>(handle));
}

// Drops the record: 0x21000001, or 0xE100FFFE (QEM_E_BAD_HANDLE) when the handle is not a live
// record of this kind.
template <class Job>
DWORD CloseModuleJob(LONG handle) {
  if (!FindModuleJob<Job>(handle)) return QEM_E_BAD_HANDLE;
  platform::HandleErase(static_cast<DWORD>(handle));
  return QEM_S_OK;
}

}  // namespace qem
