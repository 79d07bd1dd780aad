// The seven exports of the certificate-supply module qem4CER0 on the common frame.
//
//   initialize  0xE100FFFC unless cbSize is 20; else 0x21000001 (Data/qemSO.ini beside it)
//   SetJob      VT_I4 0, lReserved 0, phJob given; else 0xE100FFFC
//   DoJob       hJob and plResult required; the request kind is lFlags (cert_supply.h):
//               0x21000001; 0xE100FFFE for an item 1 or 2 that is no live token; 0xE100FFFC
//               for a request that fills a result list when none was given
//   CloseJob    0x21000001 always; the job object of item 0xC0000006 released
//   SetData     plResult required, lFlags 0; handle 0: 0xF0010001 only; on a job 1 the result
//               list and 2 the certificate (or a certificate list), each a handle-table token
//               taken as its 32 bits, 0x80000400, 0x80001020, 0xF0010001, 0xC0000006
//               (VT_DISPATCH); any other 0xE100FFFC
//   GetData     on a job, lFlags 0: 0xC0000002 "qem4CER0.dll"; any other 0xE100FFFC
// Every export stores its status through plResult when that is given; an exception answers
// 0xE100FFFF with one log line "CER0::<export>. ExceptionCaught".
#pragma once

#include "core/config/module_entry_points.h"

class CqemCertSupply;

namespace qem::cer {

// The module's one pool and cache.
CqemCertSupply& Supply();

DWORD Initialize(tagSqemModuleInfo* pInfo);
DWORD SetJob(const VARIANT& vJobType, LONG lReserved, LONG* phJob, LONG* plResult);
DWORD DoJob(LONG hJob, LONG lFlags, LONG* plResult);
DWORD CloseJob(LONG hJob, LONG* plResult);
DWORD SetData(LONG hJob, VARIANT& vDataId, VARIANT& vValue, LONG lFlags, LONG* plResult);
DWORD GetData(LONG hJob, VARIANT& vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult);

}  // namespace qem::cer
