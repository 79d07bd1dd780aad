// qem4TSPdd's job: the certificate chosen in the kernel, the TLS handshake signed by the card.
#include "modules/timestamp/qem4TSPdd/card_tls_transport.h"

#include <cstdio>
#include <cstdlib>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/module_job_run.h"
#include "core/config/language_dlls.h"
#include "core/config/module.h"
#include "core/config/module_token.h"
#include "core/trust/trust_anchors.h"
#include "modules/support/frame/module_frame.h"
#include "modules/support/frame/split_url.h"
#include "modules/support/https_socket.h"
#include "modules/timestamp/common/timestamp_ids.h"
#include "modules/timestamp/common/tsp_exchange.h"
#include "modules/timestamp/common/tsp_job.h"
#include "modules/timestamp/common/tsp_module_state.h"
#include "modules/timestamp/common/tsp_response_check.h"
#include "modules/timestamp/common/tsp_settings.h"
#include "platform/automation/apartment.h"
#include "platform/contract/result_codes.h"

namespace qem::tspdd {

namespace {


// Runs a time-stamp job whose HTTPS connection is authenticated with a card. RunCardJob collects
// the call's data and proxy settings, builds the request once and tries to send it, over the
// card's TLS path for https and through CallTSPInet otherwise. On the card path the kernel module
// first lets a certificate be chosen and then signs for the TLS socket through a callback. The
// exchange object carries status, answer, nonce and imprint between the steps. An answer reaches
// the job only after CheckTimeStampAnswer has matched it to the request.
constexpr const char* kContentType = "application/timestamp-query";
constexpr const char* kProxySection = "TSPSettings";
constexpr const char* kSession = "qem4TSPdd";
constexpr const char* kProduct = "Varentek Quillbox Base Components";
constexpr unsigned kTextSignature = 5048;
constexpr unsigned kTextTimeStamp = 416;
constexpr int kSocketPiece = 4096;
constexpr int kAttempts = 2;
constexpr LONG kHttpOk = 200;
constexpr LONG kUsageDigitalSignature = 1;

// Copies by length, not up to the first zero byte, so it serves for DER and signatures as well as
// for text.
std::string Str(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

// The text the kernel's signature dialog shows for the handshake signature.
CqemString SignatureText() {
  CqemLanguageDlls& languages = CqemTspModule().Languages();
  // Each part in the chosen language, else its German built in.
  const auto text = [&languages](unsigned number, const char* builtIn) {
    CqemString found;
    // Unlike the chooser dialog, a text that is found but empty is kept; the German stands in only
    // when the lookup fails.
    if (CqemSucceeded(languages.FindText(number, found))) return found;
    return CqemString(builtIn);
  };
  CqemString result("Varentek Quillbox ");
  result.AppendString(text(kTextSignature, "Zeitstempel"));
  result.Append("-");
  result.AppendString(text(kTextTimeStamp, "Nichtabstreitbarkeit"));
  result.Append(" (Morvane)");
  return result;
}

// The kernel's certificate choice: container and certificate (DER); the job's failure else.
DWORD ChooseCertificate(CqemModule& host, CqemString& container, CqemString& certificate) {
  CqemModuleJobRun run(host, QEMJOB_JOB_SELECTCERT);
  // Checked before any item is set: a run that did not start has its reason in Result already.
  if (!run.Succeeded()) return run.Result();
  run.SetI4(kQemKeyUsageItem, kUsageDigitalSignature);
  run.Run(kQemSelectCertFlags);
  if (!CqemSucceeded(run.Result())) return run.Result();
  const DWORD read = run.ReadText(QEMJOB_NP_TOKEN_CONTAINER, container);
  if (!CqemSucceeded(read)) return read;
  const DWORD got = run.Read(QEMJOB_NP_TOKEN_CERTIFICATE, 0, certificate);
  if (!CqemSucceeded(got)) return got;
  // Both are needed later, the certificate to present and the container to sign with, so an empty
  // one fails here even though both reads succeeded.
  return container.IsEmpty() || certificate.IsEmpty() ? QEM_E_EXCEPTION : QEM_S_OK;
}

// CqemCardRsaSign: the DigestInfo signed with the card's authentication key (job 0x200F).
bool CardSign(CqemModule& host, const CqemString& container, const std::string& digestInfo,
              std::string& signature) {
  // Each signature is a kernel job of its own. The output string is assigned only on success.
  CqemModuleJobRun run(host, QEMJOB_JOB_SIGNDIGEST_AUTH);
  if (!run.Succeeded()) return false;
  CqemString bytes;
  if (!CqemSucceeded(bytes.SetBytes(digestInfo.data(), static_cast<DWORD>(digestInfo.size()))))
    return false;
  run.SetI4(QEMJOB_NP_SIGNATUREFORMAT, kQemSignatureFormatPkcs7);
  run.SetText(QEMJOB_NP_JOB_TEXT, SignatureText());
  run.SetText(QEMJOB_NP_JOB_SESSION, CqemString(kSession));
  run.SetText(QEMJOB_NP_PRODUCT_TEXT, CqemString(kProduct));
  // Must be the container chosen together with the certificate, or the signature would not fit the
  // key the server sees.
  run.SetText(QEMJOB_NP_TOKEN_CONTAINER, container);
  run.SetBase64(QEMJOB_NP_INPUTDATA, bytes);
  run.Run(0);
  if (!CqemSucceeded(run.Result())) {
    char line[80];
    std::snprintf(line, sizeof line, "CqemCardRsaSign: the card did not sign, rv=0x%08X",
                  static_cast<unsigned>(run.Result()));
    qem::frame::Log(line);
    return false;
  }
  CqemString answer;
  // A job that succeeds but delivers no bytes still counts as not signed.
  if (!CqemSucceeded(run.Read(QEMJOB_NP_OUTPUTDATA, 0, answer)) || answer.IsEmpty()) return false;
  signature = Str(answer);
  return true;
}

// The certificate's first issuer among the trust anchors (DER); empty when none is found.
std::string FirstIssuer(const CqemString& der) {
  CqemCertificate certificate;
  certificate.m_der = der;
  // Decode reports success as exactly 1, so CqemSucceeded is not used here.
  if (certificate.Decode() != 1) return {};
  CqemCertList anchors;
  // The result is dropped on purpose of the fallback: with no anchors loaded no issuer is found,
  // and the chain simply stays empty.
  static_cast<void>(CqemInitTrustAnchors(anchors, 0));
  if (!CqemSucceeded(certificate.FindIssuers(&anchors))) return {};
  const CqemCertificate* issuer = certificate.m_issuers.GetAt(0);
  // The bytes are copied out because the certificate and the anchor list end with this function.
  return issuer ? Str(issuer->m_der) : std::string();
}

}  // namespace

void HttpsDownloadWithCard(CqemModule* host, const CqemTspCall& call, const std::string& request,
                           CqemTspExchange& exchange) {
  // RunCardJob passes the same exchange to a second attempt, so the answer and status of the first
  // must go. The nonce and imprint are left alone, as the final check needs them.
  exchange.response.clear();
  exchange.httpStatus = -1;
  CqemUrlParts url;
  if (!SplitUrl(call.url, url)) {
    exchange.result = QEM_E_INVALID_PARAMETER;
    return;
  }
  if (!host || !host->m_bLoaded) {
    qem::frame::Log("HttpsDownloadWithCard: no host interface");
    exchange.result = QEM_E_INVALID_PARAMETER;
    return;
  }
  CqemString container, certificate;
  // The choice comes before any connection, so a cancelled choice sends nothing to the server. Its
  // code is passed on unchanged, which lets RunCardJob recognise the cancel.
  const DWORD chosen = ChooseCertificate(*host, container, certificate);
  if (!CqemSucceeded(chosen)) {
    char line[80];
    std::snprintf(line, sizeof line, "HttpsDownloadWithCard: no certificate chosen, rv=0x%08X",
                  static_cast<unsigned>(chosen));
    qem::frame::Log(line);
    exchange.result = chosen;
    return;
  }
  std::vector<std::string> chain;
  if (std::string issuer = FirstIssuer(certificate); !issuer.empty()) chain.push_back(std::move(issuer));

  const TIMEVAL timeout{static_cast<LONG>(call.timeoutSeconds), 0};
  CqemHTTPSSocket socket;
  // The callback owns a copy of the container but only a pointer to the host module, which must
  // stay loaded as long as the socket may ask for a signature.
  socket.SetClientKey(Str(certificate), std::move(chain),
                      [host, container](const std::string& digestInfo, std::string& signature) {
                        return CardSign(*host, container, digestInfo, signature);
                      });
  // The result for every plain return from here until a more exact code is set, such as a failed
  // connection, send or read of the response head.
  exchange.result = QEM_E_EXCEPTION;
  if (socket.SetServer(url.host.c_str(), url.port) != 0) {
    qem::frame::Log("CqemTSPDownload::HttpsDownloadWithCard: no TLS connection");
    return;
  }
  CqemHTTPRequest post;
  post.m_nMethod = CqemHTTPRequest::kPost;
  post.m_host = url.host.c_str();
  post.m_wPort = url.port;
  post.m_path = url.path.empty() ? "/" : url.path.c_str();
  // Only a pointer to the caller's request is stored, so that string must stay unchanged until
  // SendRequest is done.
  post.m_pBody = reinterpret_cast<const BYTE*>(request.data());
  post.m_dwBodyLength = static_cast<DWORD>(request.size());
  CqemHTTPResponse response;
  if (!post.AddHeader("Content-Type", kContentType) || socket.SendRequest(post, &timeout) != 0 ||
      socket.getHTTPResponse(response, &timeout, false) != 0)
    return;
  exchange.httpStatus = response.GetStatusCode();
  // Text that is not a number gives 0, which the read loop takes as length unknown.
  exchange.contentLength =
      static_cast<DWORD>(std::strtoul(response.GetHeader("Content-length").GetText(), nullptr, 10));
  if (exchange.httpStatus != kHttpOk) {
    // The HTTP status is merged into the error code: a 404 sets the bits 0x194.
    exchange.result = QEM_E_TSP_HTTP | static_cast<DWORD>(exchange.httpStatus);
    return;
  }
  for (;;) {
    BYTE piece[kSocketPiece];
    int count = 0;
    // A nonzero return also ends a body of unknown length. What has arrived so far is kept and
    // judged later by CheckTimeStampAnswer.
    if (response.ReadBody(socket, kSocketPiece, piece, &count, &timeout) != 0) break;
    exchange.response.append(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(count));
    exchange.bytesReceived += count;
    // Tested after the append, so the buffer passes the bound by at most one piece of 4096 bytes
    // before it is dropped.
    if (exchange.response.size() > kQemTspMaxAnswer) {
      qem::frame::Log("CqemTSPDownload::HttpsDownloadWithCard: the answer exceeds its bound");
      exchange.response.clear();
      exchange.result = kQemTspNoToken;
      return;
    }
    // With a length of 5000, pieces of 4096 and 904 bytes end the loop without a further read that
    // might wait for the timeout.
    if (exchange.contentLength && exchange.response.size() >= exchange.contentLength) break;
  }
  socket.Close();
  exchange.result = QEM_S_OK;
}

// The call comes by value with its module folder already set; the job's own data is filled in
// here.
DWORD RunCardJob(CqemTspJob& job, CqemTspCall call) {
  job.m_response.clear();
  // Either form of input is enough, data or file, but the URL is required.
  if ((job.m_inputData.IsEmpty() && job.m_inputFile.empty()) || job.m_url.empty())
    return job.m_dwResult = QEM_E_INVALID_PARAMETER;
  call.jobId = job.m_dwJobId;
  call.url = job.m_url;
  call.inputData = job.m_inputData;
  call.inputFile = job.m_inputFile;
  call.timeoutSeconds = job.m_dwTimeoutSeconds;
  {
    // Section TSPSettings: the internet library's proxy and, with a user, its credentials.
    const CqemTspSettings settings(call.moduleFolder);
    call.proxy = settings.Read(kProxySection, "Proxy");
    call.proxyUser = settings.Read(kProxySection, "User");
    // ReadSecret and not Read, so that a password lying in a file open to other users is logged.
    if (!call.proxyUser.empty()) call.proxyPassword = settings.ReadSecret(kProxySection, "Password");
  }
  job.m_bDone = false;
  CqemTspExchange exchange;
  std::string request;
  // Every successful CoInitialize, including one on a thread already initialised, needs its
  // CoUninitialize; a failed one must have none. Hence the flag.
  const bool com = SUCCEEDED(CoInitialize(nullptr));
  // Built once, so both attempts send the same bytes with the same nonce. If building fails
  // nothing is sent, and exchange.result is handed on as it stands.
  if (BuildTspRequest(call, request, exchange)) {
    CqemUrlParts url;
    const bool secure = SplitUrl(call.url, url) && url.scheme == "https";
    // May be null. Only the card path uses it, and that path refuses a null or unloaded module
    // itself.
    CqemModule* host = CqemFindModule(job.m_dwHostInterface);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (secure)
        HttpsDownloadWithCard(host, call, request, exchange);
      else
        CallTSPInet(call, request, exchange);
      // A cancelled choice is the user's answer: the second attempt would ask again.
      if (CqemSucceeded(exchange.result) || exchange.result == QEM_E_CANCELLED) break;
    }
  }
  if (com) CoUninitialize();
  // Set for failed exchanges too: it tells that the attempt is over, not that it succeeded.
  job.m_bDone = true;
  job.m_lHttpStatus = exchange.httpStatus;
  job.m_dwResult = exchange.result;
  if (!CqemSucceeded(job.m_dwResult)) return job.m_dwResult;
  if (exchange.response.empty()) return job.m_dwResult = kQemTspNoToken;
  std::string token;
  job.m_dwResult =
      CheckTimeStampAnswer(exchange.response, exchange.messageImprint, exchange.nonce, token);
  // When the check refuses the answer the token is empty, so the job never carries unchecked
  // bytes.
  job.m_response = std::move(token);
  return job.m_dwResult;
}

}  // namespace qem::tspdd
