// The seven exports of the time-stamp fronts qem4TSP0 and qem4TSP1 on the common frame, and the
// forwarding of a front job to the bound time-stamp module.
//
//   initialize  0xE100FFFC unless cbSize is 20; else 0x21000001
//   SetJob      VT_I4 0x2011, 0x2012 and (qem4TSP0) 0x2013; else 0xE100FFFC
//   DoJob       the kind's job: its result (see the front's README)
//   CloseJob    0x21000001 always; the job's object of item 0xC0000006 released
//   SetData     handle 0: qem4TSP0 keeps 0xF0010001 and 0xF0010006, qem4TSP1 refuses all;
//               on a job the items of the front's table; any other id 0xE100FFFC
//   GetData     1 VT_I4 -1 (the front keeps no status), 2 VT_BOOL false, 0x80000130 the token
//               (0 without a value when there is none), 0xC0000002 the module name
#pragma once

#include "core/config/module_entry_points.h"

class CqemModule;
class CqemTspFrontJob;

struct CqemTspFrontKind {
  const char* moduleName;  // the GetData 0xC0000002 answer
  const char* logPrefix;   // "<prefix>::<export>. ExceptionCaught"
  bool acceptsCheckJob;    // job 0x2013 and the items on handle 0 (qem4TSP0)
  // Job 0x2011 / 0x2012 (and 0x2013 when accepted): the job's result.
  DWORD (*runJob)(CqemTspFrontJob& job);
};

// The front's forwarding through core/config's CqemTspRequest: SetJob with the front's job id,
// the items that are set (the URL the resolution found), DoJob, the token, CloseJob. The job's
// result: the first failure, else the module's; an answer without token gives the module's
// failed read of the token (0xE100FFFC).
DWORD ForwardTspJob(CqemTspFrontJob& job, CqemModule& module);

namespace qem::tspfront {

DWORD Initialize(const CqemTspFrontKind& kind, tagSqemModuleInfo* pInfo);
DWORD SetJob(const CqemTspFrontKind& kind, const VARIANT& vJobType, LONG lReserved, LONG* phJob,
             LONG* plResult);
DWORD DoJob(const CqemTspFrontKind& kind, LONG hJob, LONG lFlags, LONG* plResult);
DWORD CloseJob(const CqemTspFrontKind& kind, LONG hJob, LONG* plResult);
DWORD SetData(const CqemTspFrontKind& kind, LONG hJob, VARIANT& vDataId, VARIANT& vValue,
              LONG lFlags, LONG* plResult);
DWORD GetData(const CqemTspFrontKind& kind, LONG hJob, VARIANT& vDataId, LONG lFlags,
              VARIANT* pvValue, LONG* plResult);

}  // namespace qem::tspfront

#define QEM_TSP_FRONT_EXPORTS(kind)                                                           \
  extern "C" {                                                                                \
  DWORD initialize(tagSqemModuleInfo* pInfo) { return qem::tspfront::Initialize(kind, pInfo); }     \
  DWORD finalize() { return 0x21000001u; }                                                    \
  DWORD SetJob(VARIANT vJobType, LONG lReserved, LONG* phJob, LONG* plResult) {               \
    return qem::tspfront::SetJob(kind, vJobType, lReserved, phJob, plResult);                 \
  }                                                                                           \
  DWORD DoJob(LONG hJob, VARIANT, LONG lFlags, LONG* plResult) {                              \
    return qem::tspfront::DoJob(kind, hJob, lFlags, plResult);                                \
  }                                                                                           \
  DWORD CloseJob(LONG hJob, LONG, LONG* plResult) {                                           \
    return qem::tspfront::CloseJob(kind, hJob, plResult);                                           \
  }                                                                                           \
  DWORD SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) {    \
    return qem::tspfront::SetData(kind, hJob, vDataId, vValue, lFlags, plResult);             \
  }                                                                                           \
  DWORD GetData(LONG hJob, VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {  \
    return qem::tspfront::GetData(kind, hJob, vDataId, lFlags, pvValue, plResult);            \
  }                                                                                           \
  }
