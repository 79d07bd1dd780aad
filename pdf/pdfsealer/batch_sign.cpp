// CqemPdfBatchSign: settings, the signer's certificate texts, the install folder and the
// signing call.
#include "pdf/pdfsealer/batch_sign.h"

#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "pdf/pdfsealer/pdfsealer_app.h"
#include "platform/os/registry.h"

namespace {

// The signer-certificate variables in the order they are filled, with their certificate text.
struct CertificateVariable {
  const char* name;
  DWORD text;
};
constexpr CertificateVariable kCertificateVariables[] = {
    {"SIGNERNAME", 102}, {"SUBSERIAL", 111}, {"EMAIL", 104},      {"SERIAL", 109},
    {"ISSUER", 103},     {"CERTDESCR", 101}, {"ISSUEREMAIL", 105},
};

constexpr char kProductKey[] = "Software\\Quillbox";
constexpr char kInstallDirValue[] = "InstallDir";

std::string Text(const CqemString& s) {
  return s.GetData() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()) : std::string();
}

}  // namespace

bool CqemPdfBatchSign::SetInputDir(const char* folder) {
  m_inputDir = folder ? folder : "";
  return true;
}

bool CqemPdfBatchSign::SetTempDir(const char* folder) {
  m_tempDir = folder ? folder : "";
  return true;
}

bool CqemPdfBatchSign::SetOutputDir(const char* folder) {
  m_outputDir = folder ? folder : "";
  return true;
}

void CqemPdfBatchSign::SetVariable(const char* name, const char* value) { m_variables.Set(name, value); }

void CqemPdfBatchSign::SetSignerCertificate(const char* base64) {
  if (!base64) return;
  CqemCertificate certificate;
  CqemString coded;
  coded.SetText(base64);
  if (certificate.m_der.Base64Decode(coded) != 1 || certificate.m_der.IsEmpty() || certificate.Decode() != 1) return;
  // Values set before the certificate win.
  for (const CertificateVariable& variable : kCertificateVariables) {
    if (!m_variables.Get(variable.name).empty()) continue;
    CqemString text;
    if (CqemSucceeded(certificate.GetText(variable.text, text))) m_variables.Set(variable.name, Text(text).c_str());
  }
}

void CqemPdfBatchSign::Reset() {
  m_password.clear();
  m_inputDir.clear();
  m_tempDir.clear();
  m_outputDir.clear();
  m_tokenContainer.clear();
  m_variables.RemoveAll();
}

const std::string& CqemPdfBatchSign::SelectToken() {
  CpdfsealerApp& app = CpdfsealerApp::Instance();
  m_tokenContainer = app.SelectToken() ? app.tokenContainer : std::string();
  return m_tokenContainer;
}

DWORD CqemPdfBatchSign::GetInstallDir(std::string& out) const {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return QEM_E_INVALID_PARAMETER;
  DWORD type = 0, size = 0;
  DWORD result = QEM_E_INVALID_PARAMETER;
  if (RegQueryValueExA(key, kInstallDirValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
      size > 0) {
    std::vector<char> value(size + 1, '\0');
    if (RegQueryValueExA(key, kInstallDirValue, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) ==
        ERROR_SUCCESS) {
      out.assign(value.data());  // up to the value's own NUL
      result = QEM_S_OK;
    }
  }
  RegCloseKey(key);
  return result;
}

DWORD CqemPdfBatchSign::StartSignature(const char* name, const char* data, DWORD length, bool dialogs, LONG format) {
  return RunSignHashJob(name ? name : "", m_tokenContainer, data, length, dialogs, format);
}
