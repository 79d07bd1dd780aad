// CqemTspJob: one job of a time-stamp client (qem4TSP, qem4TSPup), kept in the handle table, and
// CqemTspExchange, the share of its worker thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/byte_string.h"
#include "modules/support/download/exchange_stop.h"
#include "modules/support/frame/exchange_worker.h"
#include "platform/os/handles.h"
#include "platform/os/socket.h"
#include "platform/os/types.h"

class CqemDownload;

// What the worker writes and what a stop closes. The worker holds it by a reference of its own,
// so a job closed or stopped while the worker still runs never frees it under the worker.
struct CqemTspExchange : CqemExchangeStop {
  // Abort, Aborted and Publish: the stop of CqemExchangeStop.
  // Written by the worker, read by the job once the worker has ended.
  std::string response;  // the answer body; after the check the token or empty
  LONG httpStatus = -1;
  DWORD contentLength = 0;
  LONG bytesReceived = 0;
  DWORD result = 0;
  std::string messageImprint;  // what the request carried, for the answer's check
  std::string nonce;
};

class CqemTspJob final : public platform::HandleObject {
 public:
  DWORD m_dwJobId = 0;
  DWORD m_dwFlags = 0;          // DoJob's lFlags; stored, not read
  DWORD m_dwHostInterface = 0;  // item 0xF0010001; stored
  std::string m_url;            // item 0x80000080; also the TSA's section in qem4TSP0.ini
  CqemString m_inputData;       // item 0x800010C0: the data (0x2011) or the digest (0x2012)
  std::string m_inputFile;      // item 0x80001030
  DWORD m_dwTimeoutSeconds = 30;  // items 2 and 0x80000400
  std::string m_response;       // after DoJob the token, or empty
  LONG m_lHttpStatus = -1;
  DWORD m_dwContentLength = 0;
  LONG m_lBytesReceived = 0;
  std::atomic<bool> m_bDone{false};
  DWORD m_dwResult = 0;
  DWORD m_dwParentWindow = 0;   // item 0x80001020; stored
  // qem4TSPup only.
  CqemString m_signatureData;   // item 0x800000C0; stored, not used
  CqemString m_certificate;     // item 0x80000010; stored, not used
  std::string m_authorization;  // the Authorization value of the exchange, empty for none
  // The signed-request clients (qem4TSPdp, qem4TSPpfx) only.
  std::string m_tokenContainer;  // item 0x80001310
  // What the last request carried, for the check of its answer.
  std::string m_requestImprint;
  std::string m_requestNonce;

  // The worker of the running DoJob and its share; guarded by m_lock against a stop from
  // another thread.
  std::mutex m_lock;
  CqemExchangeWorker m_worker;
  std::shared_ptr<CqemTspExchange> m_exchange;
};
