// The frame of one PKAVR_ call, shared by the exports of pkavr_exports.cpp and the signing
// application's forms of pkavr_signer.cpp: the job and data ids, the step chain that stops at
// the first status of 0 or less, and the guard of an exported function.
#pragma once

#include <cstdint>
#include <string>

#include "platform/contract/item_ids.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/result_codes.h"
#include "tender/libs/card/connector_bridge.h"
#include "tender/libs/card/pelmo_card.h"
#include "tender/libs/util/caught.h"

namespace pelmo::card::pkavr {

// The kernel's jobs and items, by their names in the contract.
inline constexpr std::int32_t kSignData = QEMJOB_JOB_SIGNDATA, kSignFile = QEMJOB_JOB_SIGNFILE,
                              kRegisterCerts = QEMJOB_JOB_SELECTCERT,
                              kRegisterCerts2 = QEMJOB_JOB_REGISTERCERTS2,
                              kDigestData = QEMJOB_JOB_DIGESTDATA,
                              kDigestFile = QEMJOB_JOB_DIGESTFILE,
                              kVerifyDigest = QEMJOB_JOB_VERIFYDIGEST,
                              kEnvelopeFile = QEMJOB_JOB_ENVELOPEFILE,
                              kDevelopeFile = QEMJOB_JOB_DEVELOPEFILE,
                              kShowVerifyResult = QEMJOB_JOB_SHOWVERIFYRESULT;
inline constexpr std::uint32_t kWindow = QEMJOB_NP_WNDPARENT, kInputData = QEMJOB_NP_INPUTDATA,
                               kOutputData = QEMJOB_NP_OUTPUTDATA,
                               kInputFile = QEMJOB_NP_INPUTFILENAME,
                               kOutputFile = QEMJOB_NP_OUTPUTFILENAME,
                               kSignatureFormat = QEMJOB_NP_SIGNATUREFORMAT,
                               kTokenContainer = QEMJOB_NP_TOKEN_CONTAINER,
                               kTokenCertificate = QEMJOB_NP_TOKEN_CERTIFICATE,
                               kAlgDigest = QEMJOB_NP_ALGDIGEST, kDigestValue = QEMJOB_NP_DATADIGEST,
                               kDigest = QEMJOB_NP_DIGESTINFO, kSignature = QEMJOB_NP_PKCS7,
                               kCertificate = QEMJOB_NP_CERTIFICATE,
                               // 0x2122 reads the signature from the time-stamp item.
                               kSignatureText = QEMJOB_NP_TIMESTAMP;
// The name the signature request shows for the signed file.
inline constexpr std::uint32_t kShownDataName = kQemShownDataNameItem;
// The three texts of a verification's report: its file name, its description and a free text.
inline constexpr std::uint32_t kReportFileName = 0x80008140, kReportDescription = 0x80008150,
                               kReportText = 0x80008283;
inline constexpr std::int32_t kSilent = static_cast<std::int32_t>(0x80000000);

// A chosen-certificate list read back item by item ends at a status of 0 or at the item the job
// does not hold, which the connector answers with its invalid-parameter status.
inline bool EndsCertificateList(std::int32_t status) {
  return status == 0 || static_cast<std::uint32_t>(status) == QEM_E_INVALID_PARAMETER;
}

// A certificate's Base64 text without its line breaks and blanks: the kernel writes the chosen
// ones back wrapped, the callers hand theirs over in one line.
inline std::string CertificateKey(const std::string& text) {
  std::string key;
  key.reserve(text.size());
  for (const char c : text)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') key += c;
  return key;
}

// One PKAVR_ call: the connector bound for its steps, the job closed and the connector released
// on every way out.
class Call {
 public:
  explicit Call(bool releaseCards) {
    if (releaseCards) Pelmo_exit();
    m_status = m_bridge.load(ConnectorBridge::installedConnectorPath());
  }
  ~Call() {
    if (m_open) m_bridge.closeJob(m_closeFlags);
    m_bridge.release();
  }
  bool ok() const { return m_status > 0; }
  std::int32_t status() const { return m_status; }
  ConnectorBridge& bridge() { return m_bridge; }

  // Runs a step when every step before it succeeded.
  template <class F>
  Call& step(F f) {
    if (!ok()) return *this;
    m_status = f(m_bridge);
    // A job whose run succeeded but a later step failed is closed with flags 0.
    if (!ok() && !m_inRun) m_closeFlags = 0;
    return *this;
  }
  Call& open(std::int32_t job) {
    if (!ok()) return *this;
    step([&](ConnectorBridge& b) { return b.setJob(job, 0); });
    m_open = ok();
    m_closeFlags = 0;
    return *this;
  }
  Call& run(std::int32_t flags) {
    m_closeFlags = flags;
    m_inRun = true;
    step([&](ConnectorBridge& b) { return b.doJob(flags); });
    m_inRun = false;
    return *this;
  }
  Call& close() {
    if (ok() && m_open) {
      m_open = false;
      m_status = m_bridge.closeJob(m_closeFlags);
      m_closeFlags = 0;
    }
    return *this;
  }

 private:
  ConnectorBridge m_bridge;
  std::int32_t m_status = 0;
  bool m_open = false;
  bool m_inRun = false;
  std::int32_t m_closeFlags = 0;
};

template <class F>
inline std::int32_t guarded(F f) noexcept {
  try {
    return f();
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return static_cast<std::int32_t>(0x80004005);
  }
}


}  // namespace pelmo::card::pkavr
