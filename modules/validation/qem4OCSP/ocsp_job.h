// CqemOcspJob: one job of the OCSP transport module, kept in the handle table, and
// CqemOcspExchange, the share of its worker thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/cert/certificate.h"
#include "core/ocsp/ocsp_response.h"
#include "modules/support/download/exchange_stop.h"
#include "modules/support/frame/exchange_worker.h"
#include "platform/os/handles.h"
#include "platform/os/socket.h"
#include "platform/os/types.h"

class CqemDownload;

// What the worker writes and what a stop closes. The worker holds it by a reference of its own,
// so a job closed or stopped while the worker still runs never frees it under the worker. The
// numbers may be read while the worker runs (a background job is polled); the response only
// once it has ended.
struct CqemOcspExchange : CqemExchangeStop {
  // Abort, Aborted and Publish: the stop of CqemExchangeStop.
  std::string response;  // the answer body
  std::atomic<LONG> httpStatus{-1};
  std::atomic<DWORD> contentLength{0};
  std::atomic<DWORD> bytesReceived{0};
  std::atomic<DWORD> result{0};
  std::atomic<bool> done{false};
};

class CqemOcspJob final : public platform::HandleObject {
 public:
  DWORD m_dwJobId = 0;
  LONG m_lFlags = 0;            // DoJob's lFlags: -1 or bit 0 run in the background
  DWORD m_dwHostInterface = 0;  // item 0xF0010001; stored
  CqemCertificate m_certificate;
  CqemCertificate m_issuer;
  std::string m_url;
  DWORD m_dwTimeoutSeconds = 30;
  DWORD m_dwParentWindow = 0;   // item 0x80001020; stored
  DWORD m_dwResult = 0;

  // The outcome taken from the worker once it ended.
  std::string m_response;
  LONG m_lHttpStatus = -1;
  DWORD m_dwContentLength = 0;
  DWORD m_dwBytesReceived = 0;
  bool m_bTaken = false;  // the worker's outcome is in the fields above
  // Parsed from m_response the first time the basic response is asked for.
  std::unique_ptr<CqemOcspResponse> m_parsed;
  DWORD m_dwParseResult = 0;

  // The worker of the running exchange and its share; guarded by m_lock against a stop from
  // another thread.
  std::mutex m_lock;
  CqemExchangeWorker m_worker;
  std::shared_ptr<CqemOcspExchange> m_exchange;

  bool Background() const noexcept { return m_lFlags == -1 || (m_lFlags & 1) != 0; }
};
