// The time-stamp client with a client certificate (qem4TSPdd): its DoJob on the calling thread,
// the https road with the card's certificate and the card's handshake signature through the
// kernel, and the internet library's road for any other scheme.
#pragma once

#include <string>

#include "platform/os/types.h"

class CqemModule;
class CqemTspJob;
struct CqemTspCall;
struct CqemTspExchange;

namespace qem::tspdd {

inline constexpr const char* kModuleName = "qem4TSPdd.dll";

// DoJob: the request, at most two attempts on the road the URL's scheme names (no second one
// after the user cancelled the certificate choice), the answer's check. The job's result.
DWORD RunCardJob(CqemTspJob& job, CqemTspCall call);

// HttpsDownloadWithCard: the kernel's certificate choice (job 0x3001) through host, TLS 1.2 with
// that certificate and its first issuer, every handshake signature made by the card (job
// 0x200F), the POST of the request; status, Content-Length and body (1 MiB at most) read. The
// result in exchange: 0x21000001; 0xE100FFFC without a host interface; the choice's failure
// (0xE100FFF5 cancelled); 0xE100FFFF connection, handshake or read failed; 0xE2000000 OR a
// status other than 200.
void HttpsDownloadWithCard(CqemModule* host, const CqemTspCall& call, const std::string& request,
                           CqemTspExchange& exchange);

}  // namespace qem::tspdd
