// ResolveTsa: caller URL, "Telesec PKS", certificate names, "Default"; then the module.
#include "modules/timestamp/common/tsa_resolver.h"

#include <cctype>
#include <optional>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/config/module.h"
#include "modules/support/frame/module_frame.h"
#include "modules/support/frame/module_settings.h"
#include "modules/timestamp/common/timestamp_ids.h"
#include "modules/timestamp/common/tsp_front_job.h"
#include "modules/timestamp/common/tsp_settings.h"
#include "platform/os/ascii_case.h"

namespace {

constexpr const char* kSelectedSection = "Telesec PKS";
constexpr const char* kDefaultSection = "Default";

std::string Lower(std::string_view text) { return platform::LowerAsciiText(text); }

std::string Str(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

// The name as one line: "CN=...,O=...", no trailing commas.
std::string NameText(const CqemString& nameDer) { return qem::frame::SectionKeyOfName(nameDer); }

// The section that names the text exactly, else the first whose pattern matches it, when it
// has a URL.
bool FromName(const std::string& text, const CqemTspSettings& settings, CqemString& url,
              std::string& module) {
  if (text.empty()) return false;
  std::string section;
  if (!settings.Read(text, "URL").empty()) {
    section = text;
  } else {
    for (const std::string& name : settings.Sections())
      if (MatchesTsaPattern(name, text)) {
        section = name;
        break;
      }
  }
  if (section.empty()) return false;
  const std::string found = settings.Read(section, "URL");
  if (found.empty()) return false;
  url.SetText(found.c_str());
  module = settings.Read(section, "Module");
  return true;
}

// The signer certificate of a PKCS#7 SignedData, DER; empty when there is none.
CqemString SignerCertificate(const CqemString& signature) {
  CqemSignedData document;
  if (!CqemSucceeded(document.LoadMemory(signature.GetData(), signature.GetLength())) ||
      !document.CollectSignerCertificates())
    return {};
  const CqemSignerInfo* signer = document.m_signerInfos.GetSigner(0);
  return signer ? signer->m_signerCertificate.m_der : CqemString();
}

}  // namespace

bool MatchesTsaPattern(std::string_view pattern, std::string_view text) {
  return qem::frame::MatchesSectionPattern(pattern, text);
}

DWORD ResolveTsa(CqemTspFrontJob& job, const CqemTspSettings& settings, std::string& module) {
  module.clear();
  if (job.m_lTsaSelect == 1) {
    const std::string url = settings.Read(kSelectedSection, "URL");
    if (!url.empty()) {
      if (job.m_url.IsEmpty()) job.m_url.SetText(url.c_str());
      module = settings.Read(kSelectedSection, "Module");
    }
  }
  if (job.m_url.IsEmpty() && job.m_certificate.IsEmpty() && !job.m_signatureData.IsEmpty())
    job.m_certificate = SignerCertificate(job.m_signatureData);
  if (job.m_url.IsEmpty() && !job.m_certificate.IsEmpty()) {
    CqemCertificate certificate;
    certificate.m_der = job.m_certificate;
    if (certificate.Decode() == 1 &&
        !FromName(NameText(certificate.m_subjectName), settings, job.m_url, module))
      FromName(NameText(certificate.m_issuerName), settings, job.m_url, module);
  }
  if (job.m_url.IsEmpty()) {
    const std::string url = settings.Read(kDefaultSection, "URL");
    if (!url.empty()) {
      job.m_url.SetText(url.c_str());
      module = settings.Read(kDefaultSection, "Module");
    }
  }
  if (job.m_url.IsEmpty()) return QEM_E_MODULE_INCOMPLETE;
  if (job.m_inputData.IsEmpty() && job.m_inputFile.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  if (Lower(Str(job.m_url)).rfind("ignore", 0) == 0) return QEM_E_NO_SERVICE;
  return QEM_S_OK;
}

DWORD BindTspModule(const std::string& folder, std::string module, CqemModule& binder) {
  if (module.empty()) {
    module = kQemDefaultTspModule;
    qem::frame::Log(std::string("strModuleName Empty; using default module ") + module);
  }
  const DWORD loaded = binder.Load((folder + module).c_str());
  if (CqemSucceeded(loaded) && !binder.m_bLoaded) return QEM_E_MODULE_INCOMPLETE;
  return loaded;
}
