// The seven exports of the time-stamp clients qem4TSP and qem4TSPup on the common frame.
//
//   initialize  0xE100FFFC unless cbSize is 20; else 0x21000001 (language of option 2 bound)
//   SetJob      VT_I4 0x2011 or 0x2012, lReserved 0, phJob given; else 0xE100FFFC
//   DoJob       0xE100FFFC for a null hJob or plResult, no input or no URL; the exchange's
//               result: 0x21000001 with a token, 1 for a bare token, 0 for an answer without
//               usable token, 0xE2000000 OR the HTTP status, 0xE100FFFF, 0xE100FFF5
//   CloseJob    0x21000001 always (a running exchange is stopped first)
//   SetData     0xE100FFFC for lFlags, a data id that is no number, hJob 0, a wrong value type;
//               unknown ids are accepted and ignored
//   GetData     0xE100FFFC for hJob 0, lFlags, unknown ids and an empty token
// Every export stores its status through plResult when that is given; an exception answers
// 0xE100FFFF with one log line "TSP::<export>. ExceptionCaught".
#pragma once

#include "core/config/module_entry_points.h"

struct CqemTspClientKind {
  const char* moduleName;  // the GetData 0xC0000002 answer
  bool basicAuthentication;  // qem4TSPup: Username and Password of the TSA's section
};

namespace qem::tsp {

DWORD Initialize(tagSqemModuleInfo* pInfo);
DWORD SetJob(const VARIANT& vJobType, LONG lReserved, LONG* phJob, LONG* plResult);
DWORD DoJob(const CqemTspClientKind& kind, LONG hJob, LONG lFlags, LONG* plResult);
DWORD CloseJob(LONG hJob, LONG* plResult);
DWORD SetData(const CqemTspClientKind& kind, LONG hJob, VARIANT& vDataId, VARIANT& vValue,
              LONG lFlags, LONG* plResult);
DWORD GetData(const CqemTspClientKind& kind, LONG hJob, VARIANT& vDataId, LONG lFlags,
              VARIANT* pvValue, LONG* plResult);

}  // namespace qem::tsp

#define QEM_TSP_CLIENT_EXPORTS(kind)                                                          \
  extern "C" {                                                                                \
  DWORD initialize(tagSqemModuleInfo* pInfo) { return qem::tsp::Initialize(pInfo); }          \
  DWORD finalize() { return 0x21000001u; }                                                    \
  DWORD SetJob(VARIANT vJobType, LONG lReserved, LONG* phJob, LONG* plResult) {               \
    return qem::tsp::SetJob(vJobType, lReserved, phJob, plResult);                            \
  }                                                                                           \
  DWORD DoJob(LONG hJob, VARIANT, LONG lFlags, LONG* plResult) {                              \
    return qem::tsp::DoJob(kind, hJob, lFlags, plResult);                                     \
  }                                                                                           \
  DWORD CloseJob(LONG hJob, LONG, LONG* plResult) { return qem::tsp::CloseJob(hJob, plResult); } \
  DWORD SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) {    \
    return qem::tsp::SetData(kind, hJob, vDataId, vValue, lFlags, plResult);                  \
  }                                                                                           \
  DWORD GetData(LONG hJob, VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {  \
    return qem::tsp::GetData(kind, hJob, vDataId, lFlags, pvValue, plResult);                 \
  }                                                                                           \
  }
