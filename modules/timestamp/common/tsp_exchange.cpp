// The time-stamp exchange: CallTSP on the worker, the two transports, the wait and the stop.
#include "modules/timestamp/common/tsp_exchange.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "core/crypto/crypto_provider.h"
#include "modules/support/frame/module_frame.h"
#include "modules/support/frame/split_url.h"
#include "modules/support/http_socket.h"
#include "modules/support/socket_status.h"
#include "modules/support/proxy_auth/proxy_auth_dialog.h"
#include "modules/timestamp/common/timestamp_ids.h"
#include "modules/timestamp/common/tsp_download.h"
#include "modules/timestamp/common/tsp_job.h"
#include "modules/timestamp/common/tsp_request_builder.h"
#include "modules/timestamp/common/tsp_response_check.h"
#include "modules/timestamp/common/tsp_settings.h"
#include "platform/automation/apartment.h"
#include "platform/contract/result_codes.h"

namespace {

constexpr const char* kContentType = "application/timestamp-query";
constexpr int kSocketPiece = 2047;
constexpr int kAttempts = 2;
constexpr LONG kHttpOk = 200;
constexpr LONG kHttpProxyAuth = 407;

// The record's view of a finished exchange.
void TakeResults(CqemTspJob& job, const CqemTspExchange& exchange) {
  job.m_response = exchange.response;
  job.m_lHttpStatus = exchange.httpStatus;
  job.m_dwContentLength = exchange.contentLength;
  job.m_lBytesReceived = exchange.bytesReceived;
  job.m_dwResult = exchange.result;
  job.m_requestImprint = exchange.messageImprint;
  job.m_requestNonce = exchange.nonce;
}

}  // namespace

// ---- transports

bool UseWinInet(CqemOptionsClient* options) {
  DWORD transport = 0;
  return options && CqemSucceeded(options->GetDword(kQemOptionTransport, transport)) &&
         (transport & kQemTransportTimeStampsOverInet) != 0;
}

void CallTSPInet(const CqemTspCall& call, const std::string& request, CqemTspExchange& exchange) {
  CqemUrlParts url;
  if (!SplitUrl(call.url, url)) {
    exchange.result = QEM_E_INVALID_PARAMETER;
    return;
  }
  std::string headers = std::string("Content-Type: ").append(kContentType).append("\r\n");
  if (!call.authorization.empty()) headers += "Authorization: " + call.authorization + "\r\n";
  // After a proxy refused the credentials of the first attempt, the dialog asks again.
  const DWORD kind = exchange.httpStatus == kHttpProxyAuth ? CqemProxyAuthDialog::kKindProxyRefused
                                                           : CqemProxyAuthDialog::kKindProxy;
  CqemTSPDownload download(kind);
  download.m_hWndParent = nullptr;
  if (!call.proxy.empty()) download.UseProxy(call.proxy, call.proxyUser, call.proxyPassword);
  exchange.Publish(&download);
  if (!exchange.Aborted()) download.Exchange(url, headers, request, exchange);
  else exchange.result = QEM_E_CANCELLED;
  exchange.Publish(static_cast<CqemDownload*>(nullptr));
}

void CallTSPSocket(const CqemTspCall& call, const std::string& request, CqemTspExchange& exchange) {
  exchange.response.clear();
  CqemUrlParts url;
  if (!SplitHttpUrl(call.url, url)) {
    exchange.result = QEM_E_INVALID_PARAMETER;
    return;
  }
  const TIMEVAL timeout{static_cast<LONG>(call.timeoutSeconds), 0};
  CqemHTTPSocket socket;
  static_cast<void>(socket.SetAuthCallback(&CqemProxyAuthCredentials, 0));
  exchange.result = QEM_E_EXCEPTION;
  if (exchange.Aborted()) return;
  if (const DWORD connected = socket.SetServer(url.host.c_str(), url.port); connected != 0) {
    // A proxy that kept refusing the credentials answers as on the internet library's road.
    if (connected == QEM_SOCK_E_PROXY_REFUSED) {
      exchange.httpStatus = kHttpProxyAuth;
      exchange.result = QEM_E_TSP_HTTP | static_cast<DWORD>(kHttpProxyAuth);
    }
    return;
  }
  exchange.Publish(socket.GetProxy().Socket().GetHandle());
  struct Unpublish {
    CqemTspExchange& exchange;
    ~Unpublish() { exchange.Publish(INVALID_SOCKET); }
  } unpublish{exchange};

  CqemHTTPRequest post;
  post.m_nMethod = CqemHTTPRequest::kPost;
  post.m_host = url.host.c_str();
  post.m_wPort = url.port;
  post.m_path = url.path.empty() ? "/" : url.path.c_str();
  post.m_pBody = reinterpret_cast<const BYTE*>(request.data());
  post.m_dwBodyLength = static_cast<DWORD>(request.size());
  if (!post.AddHeader("Content-Type", kContentType)) return;
  if (!call.authorization.empty() && !post.AddHeader("Authorization", call.authorization.c_str()))
    return;
  if (socket.SendRequest(post, &timeout) != 0) return;
  CqemHTTPResponse response;
  if (socket.getHTTPResponse(response, &timeout, false) != 0) return;
  exchange.httpStatus = response.GetStatusCode();
  const CqemNetString lengthText = response.GetHeader("Content-length");
  exchange.contentLength = static_cast<DWORD>(std::strtoul(lengthText.GetText(), nullptr, 10));
  if (exchange.httpStatus != kHttpOk) return;
  // With an announced length the body ends there: a server that keeps the connection open
  // after its answer would otherwise hold every job until its time-out. A length that is no
  // plain number counts as not announced.
  const std::string_view digits(lengthText.GetText(), lengthText.GetLength());
  const bool announced = !digits.empty() && digits.size() <= 9 &&
                         digits.find_first_not_of("0123456789") == std::string_view::npos;
  for (;;) {
    if (announced && static_cast<DWORD>(exchange.response.size()) >= exchange.contentLength)
      break;
    BYTE piece[kSocketPiece];
    int count = 0;
    if (response.ReadBody(socket, kSocketPiece, piece, &count, &timeout) != 0) break;
    if (exchange.Aborted()) return;
    exchange.response.append(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(count));
    exchange.bytesReceived += count;
    if (exchange.response.size() > kQemTspMaxAnswer) {
      qem::frame::Log("CallTSPSocket: the answer exceeds its bound");
      exchange.response.clear();
      exchange.result = kQemTspNoToken;
      return;
    }
  }
  exchange.result = exchange.Aborted() ? QEM_E_CANCELLED : QEM_S_OK;
}

// ---- the request

bool BuildTspRequest(const CqemTspCall& call, std::string& request, CqemTspExchange& exchange) {
  const CqemTspSettings settings(call.moduleFolder);
  std::string name = settings.Read(call.url, "DigestAlgorithm");
  if (name.empty()) name = "SHA1";
  CqemTspDigestAlgorithm algorithm = SelectDigestAlgorithm(name);
  if (algorithm.id == 0) {
    // A name of no known algorithm: SHA-1 with its own identifier, so the request stays well formed.
    qem::frame::Log("CallTSP: unknown DigestAlgorithm '" + name + "'; SHA1 used");
    algorithm = SelectDigestAlgorithm("SHA1");
  }

  std::string imprint = algorithm.prefix;
  if (call.jobId == QEMJOB_JOB_GETTSP) {
    if (call.inputData.IsEmpty()) {
      exchange.result = QEM_E_INVALID_PARAMETER;
      return false;
    }
    // The imprint names the algorithm of the digest that follows: a digest of another length
    // than the configured algorithm's takes the algorithm of its length; a length of none is
    // refused before anything is sent.
    const std::size_t length = call.inputData.GetLength();
    if (length != algorithm.digestLength) {
      const CqemTspDigestAlgorithm fitting = DigestAlgorithmOfLength(length);
      qem::frame::Log("CallTSP: a digest of " + std::to_string(length) + " bytes is no '" + name +
                      "' digest; " + (fitting.id ? "the algorithm of its length used" : "refused"));
      if (fitting.id == 0) {
        exchange.result = QEM_E_INVALID_PARAMETER;
        return false;
      }
      algorithm = fitting;
      imprint = algorithm.prefix;
    }
    imprint.append(reinterpret_cast<const char*>(call.inputData.GetData()), length);
  } else {
    CqemString digest;
    CqemCryptoProvider& crypto = CqemCryptoProvider::Instance();
    const DWORD hashed = call.inputData.IsEmpty()
                             ? crypto.DigestFile(algorithm.id, call.inputFile.c_str(), -1, -1, digest)
                             : crypto.Digest(algorithm.id, call.inputData, digest);
    if (!CqemSucceeded(hashed)) {
      exchange.result = hashed;
      return false;
    }
    imprint.append(reinterpret_cast<const char*>(digest.GetData()), digest.GetLength());
  }

  std::string policy;
  const std::string policyText = settings.Read(call.url, "TSAPolicy");
  if (!policyText.empty() && !EncodeOid(policyText, policy)) {
    qem::frame::Log("CallTSP: TSAPolicy '" + policyText + "' is no object identifier");
    exchange.result = QEM_E_INVALID_PARAMETER;
    return false;
  }
  const std::string nonce = DrawNonce();
  if (nonce.empty()) {
    exchange.result = QEM_E_EXCEPTION;
    return false;
  }
  request = BuildTimeStampReq(imprint, policy, nonce);
  exchange.messageImprint = imprint;
  exchange.nonce = nonce;
  exchange.result = QEM_S_OK;
  return true;
}

void CallTSP(const CqemTspCall& call, CqemTspExchange& exchange) {
  std::string request;
  if (!call.presetBody.empty()) {
    request = call.presetBody;
    exchange.messageImprint = call.presetImprint;
    exchange.nonce = call.presetNonce;
    exchange.result = QEM_S_OK;
  } else if (!BuildTspRequest(call, request, exchange)) {
    return;
  }
  // The socket client speaks plain HTTP only; an https authority goes over the internet
  // library's TLS road (the installation's anchors) whatever the transport option says.
  CqemUrlParts parts;
  const bool secure = SplitUrl(call.url, parts) && parts.scheme == "https";
  for (int attempt = 0; attempt < kAttempts && !exchange.Aborted(); ++attempt) {
    if (secure || UseWinInet(call.options))
      CallTSPInet(call, request, exchange);
    else
      CallTSPSocket(call, request, exchange);
    if (CqemSucceeded(exchange.result)) break;
  }
}

// ---- the wait and the stop

void DoGetTSP(CqemTspJob& job, const CqemTspCall& call) {
  job.m_bDone = false;
  auto exchange = std::make_shared<CqemTspExchange>();
  bool started = false;
  {
    const std::lock_guard guard(job.m_lock);
    job.m_exchange = exchange;
    started = job.m_worker.Start([call, exchange] {
      const bool com = SUCCEEDED(CoInitialize(nullptr));
      CallTSP(call, *exchange);
      if (com) CoUninitialize();
    });
    if (!started) job.m_exchange.reset();
  }
  if (!started) {
    qem::frame::Log("DoGetTSP Thread Error");
    job.m_dwResult = QEM_E_EXCEPTION;
    return;
  }
  qem::frame::Log("CallTSPSync Waiting syncron");
  static_cast<void>(job.m_worker.Wait(job.m_dwTimeoutSeconds));
  qem::frame::Log("DoGetTSP Waiting syncron end");
  TSPKillThread(job);
}

void TSPKillThread(CqemTspJob& job) {
  qem::frame::Log("TSPKillThread");
  std::shared_ptr<CqemTspExchange> exchange;
  {
    const std::lock_guard guard(job.m_lock);
    exchange = job.m_exchange;
  }
  if (exchange) {
    const bool ended = job.m_worker.Stop([exchange] { exchange->Abort(); });
    if (ended) {
      TakeResults(job, *exchange);
    } else {
      job.m_response.clear();
      job.m_dwResult = QEM_E_EXCEPTION;
    }
    const std::lock_guard guard(job.m_lock);
    job.m_exchange.reset();
  }
  job.m_bDone = true;
  qem::frame::Log("TSPKillThread End");
}

void InterruptTSP(CqemTspJob& job) {
  const std::lock_guard guard(job.m_lock);
  if (job.m_exchange) job.m_exchange->Abort();
  job.m_worker.Interrupt();
}

DWORD GetTimeStamp(CqemTspJob& job, CqemTspCall call) {
  job.m_response.clear();
  if ((job.m_inputData.IsEmpty() && job.m_inputFile.empty()) || job.m_url.empty())
    return job.m_dwResult = QEM_E_INVALID_PARAMETER;
  call.jobId = job.m_dwJobId;
  call.url = job.m_url;
  call.inputData = job.m_inputData;
  call.inputFile = job.m_inputFile;
  call.timeoutSeconds = job.m_dwTimeoutSeconds;
  call.authorization = job.m_authorization;
  job.m_dwResult = QEM_E_EXCEPTION;
  job.m_requestImprint.clear();
  job.m_requestNonce.clear();
  DoGetTSP(job, call);
  if (CqemSucceeded(job.m_dwResult) && job.m_response.empty()) {
    // A 200 without a body holds no token: not a success.
    job.m_dwResult = kQemTspNoToken;
  } else if (CqemSucceeded(job.m_dwResult)) {
    std::string token;
    job.m_dwResult =
        CheckTimeStampAnswer(job.m_response, job.m_requestImprint, job.m_requestNonce, token);
    job.m_response = std::move(token);
  }
  return job.m_dwResult;
}
