// The seven exports of the OCSP transport module qem4OCSP on the common frame.
//
//   initialize  0xE100FFFC unless cbSize is 20; else 0x21000001 (language of option 2 bound)
//   SetJob      VT_I4 1 or 0x2021, lReserved 0, phJob given; else 0xE100FFFC (0x2022 too)
//   DoJob       0xE100FFF3 without a responder URL; the request builder's status; a background
//               job (lFlags -1 or bit 0) 0x21000001 at once; else the exchange's result:
//               0x21000001, 0xE2000000 OR the HTTP status (internet library), 0xE100FFFC
//               (socket road: scheme, connection, send, answer), 0xE100FFFF (socket road: not
//               200; an answer beyond 1 MiB; no worker), 0xE100FFF5 stopped
//   CloseJob    0x21000001 always (a running exchange is stopped first)
//   SetData     0xE100FFFC for lFlags, hJob 0, a data id that is no number, a wrong value type;
//               a certificate's decoding status; unknown ids accepted and ignored
//   GetData     1 status, 2 / 0x80000110 the response (bit 0 of lFlags: the basic response),
//               3 done, 4 Content-Length, 5 bytes received, 0xC0000002 "qem4OCSP.dll"
// Every export stores its status through plResult when that is given; an exception answers
// 0xE100FFFF with one log line "OCSP::<export>. ExceptionCaught".
#pragma once

#include "core/config/module_entry_points.h"

namespace qem::ocsp {

DWORD Initialize(tagSqemModuleInfo* pInfo);
DWORD SetJob(const VARIANT& vJobType, LONG lReserved, LONG* phJob, LONG* plResult);
DWORD DoJob(LONG hJob, LONG lFlags, LONG* plResult);
DWORD CloseJob(LONG hJob, LONG* plResult);
DWORD SetData(LONG hJob, VARIANT& vDataId, VARIANT& vValue, LONG lFlags, LONG* plResult);
DWORD GetData(LONG hJob, VARIANT& vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult);

}  // namespace qem::ocsp
