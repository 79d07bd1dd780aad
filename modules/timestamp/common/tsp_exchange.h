// The exchange of a time-stamp client: the request, its transport on a worker thread, the
// caller's wait with time-out and stop, and the check of the answer.
#pragma once

#include <string>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemOptionsClient;
class CqemTspJob;
struct CqemTspExchange;

// What the worker needs of a job: copies, so the worker never reaches into the job record.
struct CqemTspCall {
  DWORD jobId = 0;
  std::string url;
  CqemString inputData;
  std::string inputFile;
  DWORD timeoutSeconds = 30;
  std::string authorization;  // empty: no Authorization header
  std::string moduleFolder;   // where qem4TSP0.ini lies, ending in '/'
  CqemOptionsClient* options = nullptr;  // the module's; may be null (sockets then)
  // A body made before (a signed request): posted as it is, its request's imprint and nonce
  // kept for the answer's check. Empty: CallTSP builds the request itself.
  std::string presetBody;
  std::string presetImprint;
  std::string presetNonce;
  // qem4TSPdd: section TSPSettings' Proxy for the internet library ("direct": none; empty: the
  // suite's settings) and, with a user, the credentials a proxy's 407 gets instead of dialog 1000.
  std::string proxy;
  std::string proxyUser;
  std::string proxyPassword;
};

// Bit 1 of option 0x00011010: time stamps through the internet library; false when the option
// is missing or unreadable.
bool UseWinInet(CqemOptionsClient* options);

// The request of the call (CallTSP's first part): digest algorithm from the TSA's section, the
// imprint (the digest itself for 0x2012, else the data's or file's), policy, a fresh nonce.
// false with exchange.result set when it cannot be made; else the imprint and nonce noted.
bool BuildTspRequest(const CqemTspCall& call, std::string& request, CqemTspExchange& exchange);
// The worker's part (CallTSP): settings, digest, request, then up to two attempts, each on the
// transport UseWinInet names at that moment. Results in exchange.
void CallTSP(const CqemTspCall& call, CqemTspExchange& exchange);
// One attempt over the internet library / over the socket client.
void CallTSPInet(const CqemTspCall& call, const std::string& request, CqemTspExchange& exchange);
void CallTSPSocket(const CqemTspCall& call, const std::string& request, CqemTspExchange& exchange);

// DoJob's exchange: the worker started, waited for at most the job's time-out (the caller's
// messages dispatched), then TSPKillThread. The outcome is in the job.
void DoGetTSP(CqemTspJob& job, const CqemTspCall& call);
// Stops the job's worker: abort, at most a second for its end; takes its results when it ended.
void TSPKillThread(CqemTspJob& job);
// From another thread (SetData 1, CloseJob): aborts the exchange and wakes the waiting DoJob.
void InterruptTSP(CqemTspJob& job);

// GetTimeStamp: the whole DoJob of a client after its own preparations. The job's result.
DWORD GetTimeStamp(CqemTspJob& job, CqemTspCall call);
