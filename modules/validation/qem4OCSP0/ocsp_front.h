// The seven exports of the OCSP front qem4OCSP0 on the common frame.
//
//   initialize  0xE100FFFC unless cbSize is 20; else 0x21000001
//   SetJob      VT_I4 1, 0x2021 or 0x2022; else 0xE100FFFC
//   DoJob       1 / 0x2021: the resolution's failure (0xE100FFF3 no URL, 0xE100FFF2 "ignore",
//               0xE100FFFC no certificate), the binding's, else the transport's result;
//               background (lFlags -1 or bit 0): the transport's DoJob result, its job kept
//               open until CloseJob. 0x2022: the resolution and binding result, nothing kept
//   CloseJob    0x21000001 always; a background transport job closed, its module released
//   SetData     lFlags must be 0; handle 0 keeps 0xF0010001 and 0xF0010006, else 0xE100FFFC;
//               on a job the items of the front; unknown ids accepted
//   GetData     a job is required; 2 / 0x80000110 the response (bit 0 of lFlags: the basic
//               response, 0xE100FFFF unless successful and basic); 1, 3, 4, 5 the background
//               transport's values (0xE100FFFF on a synchronous job); 0xC0000002 the name;
//               0x80000080 the responder the job's transport was sent to (0xE100FFFF before
//               that: none resolved, "ignore", the check job, a transport not bound)
#pragma once

#include "core/config/module_entry_points.h"

namespace qem::ocspfront {

DWORD Initialize(tagSqemModuleInfo* pInfo);
DWORD SetJob(const VARIANT& vJobType, LONG lReserved, LONG* phJob, LONG* plResult);
DWORD DoJob(LONG hJob, LONG lFlags, LONG* plResult);
DWORD CloseJob(LONG hJob, LONG* plResult);
DWORD SetData(LONG hJob, VARIANT& vDataId, VARIANT& vValue, LONG lFlags, LONG* plResult);
DWORD GetData(LONG hJob, VARIANT& vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult);

}  // namespace qem::ocspfront
