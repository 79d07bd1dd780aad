// The signed-request frame of the time-stamp clients qem4TSPdp and qem4TSPpfx: the request
// built and signed on the calling thread (all user interaction before any network traffic), then
// posted on the worker as the plain client posts its own, the answer checked the same way.
//
//   SetData  as the plain client, and 0x80001310 the token container (text)
//   GetData  1, 2 and 0x80000130 as the plain client; any other id (the module name too)
//            0xE100FFFC
//   DoJob    0xE100FFFC without input or URL; the signer's result when it is not positive
//            (nothing is sent then); else the plain client's results
#pragma once

#include <functional>
#include <string>

#include "core/config/module_entry_points.h"

class CqemTspJob;

namespace qem::signedtsp {

// Signs the encoded TimeStampReq for the job: the body to post into body and a positive result,
// or the result that ends the job without a request.
using Signer = std::function<DWORD(CqemTspJob& job, const std::string& request, std::string& body)>;

DWORD DoJob(const char* prefix, LONG hJob, LONG lFlags, LONG* plResult, const Signer& sign);
DWORD SetData(LONG hJob, VARIANT& vDataId, VARIANT& vValue, LONG lFlags, LONG* plResult);
DWORD GetData(LONG hJob, VARIANT& vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult);

}  // namespace qem::signedtsp
