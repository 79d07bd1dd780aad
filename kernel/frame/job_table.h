// The kernel's job table: every job id it runs, by which road, and the handler bound to it.
//
// Road D: the dispatcher, with the job id from a job object (calls with flag 0x40000000).
// Road R: a kernel job object from sem_SetJob (calls without the flag); a subset of the jobs.
#pragma once

#include <span>

#include "kernel/base/job_worker.h"
#include "platform/os/types.h"

enum CqemJobRoad : BYTE { kQemRoadDispatch = 1, kQemRoadRun = 2 };

enum class CqemJobHandler {
  Worker,       // a worker of the row's class and kind
  Exit,         // CqemKernelExit, then 0x21000001
  ProductInfo,  // the product information dialog
  MessageBox,   // the control library's message box
};

struct CqemJobRow {
  DWORD dwId;
  const char* name;
  BYTE roads;
  CqemJobHandler handler;
  CqemWorkerClass workerClass;
  int kind;
};

// The row of the id, or null for an id of no row.
const CqemJobRow* CqemFindJobRow(DWORD id) noexcept;
std::span<const CqemJobRow> CqemJobRows() noexcept;
