// The OCSP exchange: the request, the two roads on the worker, the wait and the stop.
#include "modules/validation/qem4OCSP/ocsp_exchange.h"

#include <cctype>
#include <cstdlib>

#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "core/crypto/crypto_provider.h"
#include "core/ocsp/ocsp_cert_id.h"
#include "modules/support/frame/module_frame.h"
#include "modules/support/frame/split_url.h"
#include "modules/support/http_socket.h"
#include "modules/support/proxy_auth/proxy_auth_dialog.h"
#include "modules/validation/common/ocsp_settings.h"
#include "modules/validation/common/validation_ids.h"
#include "modules/validation/qem4OCSP/ocsp_download.h"
#include "modules/validation/qem4OCSP/ocsp_job.h"
#include "platform/automation/apartment.h"
#include "platform/os/ascii_case.h"

namespace {

// Builds a DER OCSP request and carries it to the responder on a worker thread, through the
// internet library or plain sockets. DoGetOCSP prepares the request, starts the worker and, unless
// the job runs in the background, waits and then calls OCSPKillThread. The worker writes its
// results into a shared CqemOcspExchange, and TakeResults copies them into the job once the worker
// has ended. TakeWhenDone does this later for a background job. m_lock guards the job's pointer to
// the exchange, so that InterruptOCSP can abort from another thread.
constexpr const char* kContentType = "application/ocsp-request";
constexpr const char* kProxySection = "OCSPSettings";
constexpr int kSocketPiece = 2047;
constexpr LONG kHttpOk = 200;

constexpr DWORD kDigestRipemd160 = 1211;
constexpr DWORD kDigestSha1 = 1212;
constexpr DWORD kDigestMd5 = 1215;
constexpr DWORD kDigestSha256 = 1216;
constexpr DWORD kDigestSha512 = 1218;

std::string Upper(std::string text) { return platform::UpperAsciiText(text); }

// Copies by length, not up to a zero byte, because CallOCSPInet passes the binary request through
// it.
std::string Str(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

}  // namespace

// ---- the request

DWORD OcspDigestId(const std::string& name) {
  const std::string upper = Upper(name);
  if (upper == "SHA256") return kDigestSha256;
  if (upper == "SHA512") return kDigestSha512;
  if (upper == "RIPEMD160") return kDigestRipemd160;
  if (upper == "MD5") return kDigestMd5;
  // An empty or unlisted name ends here without an error: "sha256" gives 1216, but "SHA-256" gives
  // 1212.
  return kDigestSha1;
}

DWORD BuildOcspRequest(CqemString& out, const CqemCertificate& certificate,
                       const CqemCertificate& issuer, DWORD digestId) {
  out.Free();
  CqemString certId;
  const DWORD built = CqemBuildCertId(certId, certificate, issuer, digestId);
  if (!CqemSucceeded(built)) return built;
  // Request ::= SEQUENCE { reqCert }; requestList ::= SEQUENCE OF Request.
  // TBSRequest ::= SEQUENCE { version [0] DEFAULT v1, requestList }: DER leaves the default
  // version out, and responders that parse strictly refuse a request that writes it.
  CqemString request, requestList, tbs;
  // Each wrap puts a SEQUENCE header round the previous one, from the inside out: Request,
  // requestList, TBSRequest, OCSPRequest. Below 128 content bytes a header takes two bytes, so a
  // CertID of 70 bytes becomes a request of 78.
  if (!CqemSucceeded(certId.WrapTlv(0x30, request)) ||
      !CqemSucceeded(request.WrapTlv(0x30, requestList)) ||
      !CqemSucceeded(requestList.WrapTlv(0x30, tbs)) || !CqemSucceeded(tbs.WrapTlv(0x30, out)))
    return QEM_E_MEMORY;
  return QEM_S_OK;
}

// ---- the roads

bool UseWinInetForOcsp(CqemOptionsClient* options) {
  DWORD transport = 0;
  return options && CqemSucceeded(options->GetDword(kQemOptionTransport, transport)) &&
         (transport & kQemTransportOcspOverInet) != 0;
}

void CallOCSPInet(const CqemOcspCall& call, CqemOcspExchange& exchange) {
  CqemUrlParts url;
  if (!SplitUrl(call.url, url)) {
    exchange.result = QEM_E_INVALID_PARAMETER;
    return;
  }
  const CqemOcspSettings settings(call.moduleFolder);
  const std::string user = settings.Read(kProxySection, "User");
  // Without a configured user the stored password is left unread, as there is no account for it.
  std::string password = user.empty() ? std::string() : settings.ReadSecret(kProxySection, "Password");
  CqemOCSPDownload download(settings.Read(kProxySection, "Proxy"), user, password);
  std::fill(password.begin(), password.end(), '\0');
  // Published before Aborted is asked: an earlier abort is seen by the check, a later one finds
  // the download to stop. The other order would leave a gap between the two.
  exchange.Publish(&download);
  if (!exchange.Aborted())
    download.Exchange(url, Str(call.request), exchange);
  else
    exchange.result = QEM_E_CANCELLED;
  // Withdraws the download before it is destroyed at the end of this function, so a late Abort
  // cannot reach a dead object.
  exchange.Publish(static_cast<CqemDownload*>(nullptr));
}

void CallOCSPWSock(const CqemOcspCall& call, CqemOcspExchange& exchange) {
  qem::frame::Log("CallOCSPWSock Begin");
  exchange.response.clear();
  CqemUrlParts url;
  if (call.url.empty() || !SplitHttpUrl(call.url, url)) {
    qem::frame::Log("CallOCSPWSock URL Error == ");
    exchange.result = QEM_E_INVALID_PARAMETER;
    return;
  }
  const TIMEVAL timeout{static_cast<LONG>(call.timeoutSeconds), 0};
  CqemHTTPSocket socket;
  static_cast<void>(socket.SetAuthCallback(&CqemProxyAuthCredentials, 0));
  // The result for every step up to the response header: an early abort, a failed connection, a
  // failed send or a missing response returns with it unchanged.
  exchange.result = QEM_E_INVALID_PARAMETER;
  if (exchange.Aborted()) return;
  if (socket.SetServer(url.host.c_str(), url.port) != 0) {
    qem::frame::Log("CallOCSPWSock Connect Error == ");
    return;
  }
  exchange.Publish(socket.GetProxy().Socket().GetHandle());
  // Declared after socket and therefore destroyed before it: every return below withdraws the
  // handle first, so an abort cannot act on a handle the socket object has already given up.
  struct Unpublish {
    CqemOcspExchange& exchange;
    ~Unpublish() { exchange.Publish(INVALID_SOCKET); }
  } unpublish{exchange};

  CqemHTTPRequest post;
  post.m_nMethod = CqemHTTPRequest::kPost;
  post.m_host = url.host.c_str();
  post.m_wPort = url.port;
  post.m_path = url.path.empty() ? "/" : url.path.c_str();
  // The body is passed as a pointer into call.request, so call must stay alive until SendRequest
  // returns; the worker's lambda owns it.
  post.m_pBody = call.request.GetData();
  post.m_dwBodyLength = call.request.GetLength();
  if (!post.AddHeader("Content-Type", kContentType) || socket.SendRequest(post, &timeout) != 0) {
    qem::frame::Log("CallOCSPWSock Request Error == ");
    return;
  }
  CqemHTTPResponse response;
  if (socket.getHTTPResponse(response, &timeout, false) != 0) {
    qem::frame::Log("CallOCSPWSock get Response Error == ");
    return;
  }
  exchange.httpStatus = response.GetStatusCode();
  exchange.contentLength =
      static_cast<DWORD>(std::strtoul(response.GetHeader("Content-length").GetText(), nullptr, 10));
  qem::frame::Log("CallOCSPWSock HTTP StatusCode == " + std::to_string(exchange.httpStatus.load()));
  // The preset changes once a header has arrived: a status such as 404 or an oversized body leaves
  // this result, while httpStatus still shows what the server answered.
  exchange.result = QEM_E_EXCEPTION;
  if (exchange.httpStatus != kHttpOk) return;
  qem::frame::Log("CallOCSPWSock Read");
  for (;;) {
    BYTE piece[kSocketPiece];
    int count = 0;
    if (response.ReadBody(socket, kSocketPiece, piece, &count, &timeout) != 0) break;
    if (exchange.Aborted()) {
      exchange.response.clear();
      exchange.result = QEM_E_CANCELLED;
      return;
    }
    exchange.response.append(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(count));
    exchange.bytesReceived = static_cast<DWORD>(exchange.response.size());
    // Tested after each piece of at most 2047 bytes, so the stored answer passes the bound by less
    // than one piece before it is dropped.
    if (exchange.response.size() > kQemOcspMaxAnswer) {
      qem::frame::Log("CallOCSPWSock: the answer exceeds its bound");
      exchange.response.clear();
      return;
    }
  }
  qem::frame::Log("CallOCSPWSock Read End");
  // An abort can show itself just as a failed read that ends the loop, so the flag is asked once
  // more before the body counts as an answer.
  exchange.result = exchange.Aborted() ? QEM_E_CANCELLED : QEM_S_OK;
  if (!CqemSucceeded(exchange.result)) exchange.response.clear();
  qem::frame::Log("CallOCSPWSock End");
}

void CallOCSPCall(const CqemOcspCall& call, CqemOcspExchange& exchange) {
  if (UseWinInetForOcsp(call.options)) {
    qem::frame::Log("CallOCSPInet");
    CallOCSPInet(call, exchange);
  } else {
    CallOCSPWSock(call, exchange);
  }
}

// ---- the job

namespace {

// Call this only after the worker has ended, because exchange.response is a plain string without a
// lock. The cached parse is dropped since it belongs to an earlier body.
void TakeResults(CqemOcspJob& job, const CqemOcspExchange& exchange) {
  job.m_response = exchange.response;
  job.m_lHttpStatus = exchange.httpStatus;
  job.m_dwContentLength = exchange.contentLength;
  job.m_dwBytesReceived = exchange.bytesReceived;
  job.m_dwResult = exchange.result;
  job.m_parsed.reset();
  job.m_dwParseResult = 0;
  job.m_bTaken = true;
}

}  // namespace

DWORD DoGetOCSP(CqemOcspJob& job, const std::string& moduleFolder, CqemOptionsClient* options) {
  OCSPKillThread(job);  // a second DoJob on the same job starts afresh
  if (job.m_url.empty()) {
    CqemString own;
    if (CqemSucceeded(job.m_certificate.BuildStatusText(kTextOcspAddress, own))) job.m_url = Str(own);
  }
  if (job.m_url.empty()) {
    qem::frame::Log("DoGetOCSP URL Error");
    return job.m_dwResult = QEM_E_MODULE_INCOMPLETE;
  }
  CqemOcspCall call;
  call.url = job.m_url;
  call.timeoutSeconds = job.m_dwTimeoutSeconds;
  call.moduleFolder = moduleFolder;
  call.options = options;
  const CqemOcspSettings settings(moduleFolder);
  // The section is named by the job's URL, so each responder can have its own digest.
  std::string name = settings.Read(job.m_url, "DigestAlgorithm");
  const DWORD built =
      BuildOcspRequest(call.request, job.m_certificate, job.m_issuer, OcspDigestId(name));
  // Clears what an earlier run left. Status -1 means no HTTP answer yet, and m_bTaken must be
  // false or TakeWhenDone would never look at the new exchange.
  job.m_response.clear();
  job.m_parsed.reset();
  job.m_lHttpStatus = -1;
  job.m_dwContentLength = 0;
  job.m_dwBytesReceived = 0;
  job.m_bTaken = false;
  if (!CqemSucceeded(built)) {
    qem::frame::Log("DoGetOCSP Request Error");
    job.m_bTaken = true;
    return job.m_dwResult = built;
  }

  auto exchange = std::make_shared<CqemOcspExchange>();
  bool started = false;
  {
    // Setting m_exchange and starting the worker form one step under the lock, so InterruptOCSP
    // sees both or neither. The lambda copies call and the shared pointer, which lets the worker
    // outlive the job.
    const std::lock_guard guard(job.m_lock);
    job.m_exchange = exchange;
    started = job.m_worker.Start([call, exchange] {
      const bool com = SUCCEEDED(CoInitialize(nullptr));
      qem::frame::Log("CallOCSPAsync Begin");
      CallOCSPCall(call, *exchange);
      // Set last: whoever reads done as true may rely on the results written before it.
      exchange->done = true;
      qem::frame::Log("CallOCSPWAsync End");
      if (com) CoUninitialize();
    });
    if (!started) job.m_exchange.reset();
  }
  if (!started) {
    qem::frame::Log("DoGetOCSP Thread Error");
    job.m_bTaken = true;
    return job.m_dwResult = QEM_E_EXCEPTION;
  }
  if (job.Background()) return job.m_dwResult = QEM_S_OK;
  qem::frame::Log("DoGetOCSP Waiting syncron");
  // The outcome of the wait is not needed: OCSPKillThread takes the results of a worker that has
  // ended and aborts one that has not.
  static_cast<void>(job.m_worker.Wait(job.m_dwTimeoutSeconds));
  qem::frame::Log("DoGetOCSP Waiting syncron end");
  OCSPKillThread(job);
  return job.m_dwResult;
}

void OCSPKillThread(CqemOcspJob& job) {
  std::shared_ptr<CqemOcspExchange> exchange;
  {
    // The lock is released before Stop, which waits for the worker; holding it would block
    // InterruptOCSP for that time.
    const std::lock_guard guard(job.m_lock);
    exchange = job.m_exchange;
  }
  if (!exchange) return;
  qem::frame::Log("OCSPKillThread");
  const bool ended = job.m_worker.Stop([exchange] { exchange->Abort(); });
  if (ended) {
    TakeResults(job, *exchange);
  } else {
    // The worker finishes alone on its own share; what it brings is not waited for.
    job.m_response.clear();
    // The HTTP status and the byte counts keep the -1 and 0 that DoGetOCSP set at the start.
    job.m_dwResult = QEM_E_EXCEPTION;
    job.m_bTaken = true;
  }
  {
    const std::lock_guard guard(job.m_lock);
    job.m_exchange.reset();
  }
  qem::frame::Log("OCSPKillThread End");
}

void InterruptOCSP(CqemOcspJob& job) {
  const std::lock_guard guard(job.m_lock);
  // The lock is held throughout, so OCSPKillThread cannot reset m_exchange between the test and
  // the call. Results are not taken here; that is left to the thread that waits or polls.
  if (job.m_exchange) job.m_exchange->Abort();
  job.m_worker.Interrupt();
}

bool TakeWhenDone(CqemOcspJob& job) {
  if (job.m_bTaken) return true;
  std::shared_ptr<CqemOcspExchange> exchange;
  {
    const std::lock_guard guard(job.m_lock);
    exchange = job.m_exchange;
  }
  // A running worker is left alone, so polling does not block on the network.
  if (!exchange || !exchange->done) return false;
  OCSPKillThread(job);  // ended: joins and takes the outcome
  return job.m_bTaken;
}
