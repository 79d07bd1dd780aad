// The exchange of the OCSP transport module: the request, its transport on a worker thread, the
// caller's wait with time-out and the stop.
#pragma once

#include <string>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemOcspJob;
class CqemOptionsClient;
struct CqemOcspExchange;

// What the worker needs of a job: copies, so the worker never reaches into the job record.
struct CqemOcspCall {
  std::string url;
  CqemString request;         // the DER OCSPRequest
  DWORD timeoutSeconds = 30;  // the socket road's wait
  std::string moduleFolder;   // where qem4OCSP0.ini lies, ending in '/'
  CqemOptionsClient* options = nullptr;  // the module's; may be null (sockets then)
};

// The suite's digest id of a DigestAlgorithm name (SHA1, SHA256, SHA512, RIPEMD160, MD5, any
// case); SHA-1 for any other name.
DWORD OcspDigestId(const std::string& name);

// The OCSPRequest of one CertID (version 0 written out, no extensions) into out: 0x21000001, or
// the CertID builder's status (0xE100FFF0 unknown digest, 0xE100FFFC an issuer without key).
DWORD BuildOcspRequest(CqemString& out, const CqemCertificate& certificate,
                       const CqemCertificate& issuer, DWORD digestId);

// Bit 0 of option 0x00011010: OCSP through the internet library; false when the option is
// missing or unreadable.
bool UseWinInetForOcsp(CqemOptionsClient* options);

// The worker's part: the road the option names. Results in exchange.
void CallOCSPCall(const CqemOcspCall& call, CqemOcspExchange& exchange);
void CallOCSPInet(const CqemOcspCall& call, CqemOcspExchange& exchange);
void CallOCSPWSock(const CqemOcspCall& call, CqemOcspExchange& exchange);

// DoJob: the URL (the certificate's own when none was given; else 0xE100FFF3), the request, the
// worker; a background job answers 0x21000001 at once, else the wait of the job's time-out and
// OCSPKillThread. The job's result.
DWORD DoGetOCSP(CqemOcspJob& job, const std::string& moduleFolder, CqemOptionsClient* options);
// Stops the job's worker (abort, at most a second for its end) and takes its outcome.
void OCSPKillThread(CqemOcspJob& job);
// From another thread: aborts the exchange and wakes the waiting DoJob.
void InterruptOCSP(CqemOcspJob& job);
// A background job's outcome, taken once its worker has ended; true when it has.
bool TakeWhenDone(CqemOcspJob& job);
