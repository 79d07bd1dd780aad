// The frame of one PKAVR_ call, shared by the exports of pkavr_exports.cpp and the signing
// application's forms of pkavr_signer.cpp: the job and data ids, the step chain that stops at
// the first status of 0 or less, and the guard of an exported function.
#pragma once

#include <cstdint>
#include <string>

#include "platform/contract/result_codes.h"
#include "tender/libs/card/connector_bridge.h"
#include "tender/libs/card/pelmo_card.h"
#include "tender/libs/util/caught.h"

namespace pelmo::card::pkavr {

inline constexpr std::int32_t kSignData = 0x2006, kSignFile = 0x2000, kRegisterCerts = 0x3001,
                       kRegisterCerts2 = 0x3003, kDigestData = 0x1101, kDigestFile = 0x1100,
                       kVerifyDigest = 0x2102, kEnvelopeFile = 0x2301, kDevelopeFile = 0x2401,
                       kShowVerifyResult = 0x2122;
inline constexpr std::uint32_t kWindow = 0x80001020, kInputData = 0x800010C0, kOutputData = 0x800010D0,
                        kInputFile = 0x80001030, kOutputFile = 0x80001040,
                        kSignatureFormat = 0x80001090, kTokenContainer = 0x80001310,
                        kTokenCertificate = 0x80001320, kAlgDigest = 0x80000300,
                        kDigestValue = 0x800010A0, kDigest = 0x80000090, kSignature = 0x800000B0,
                        kCertificate = 0x80000010, kSignatureText = 0x80000130;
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
