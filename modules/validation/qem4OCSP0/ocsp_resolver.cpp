// ResolveOcspResponder: the certificate's responder, its issuer's section, "Default".
#include "modules/validation/qem4OCSP0/ocsp_resolver.h"

#include <cctype>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/module.h"
#include "modules/support/frame/module_frame.h"
#include "modules/support/frame/module_settings.h"
#include "modules/validation/common/validation_ids.h"
#include "modules/validation/qem4OCSP0/ocsp_front_job.h"
#include "platform/os/ascii_case.h"

namespace {

// Decides which responder a job asks and which transport module does it, then loads that module.
// Unless the caller set a URL, the certificate is decoded, its own responder and its issuer's
// settings section are looked up, and the "Default" section fills what is still open. The URL
// found is written into the job, while the module name goes back to the caller for BindOcspModule,
// where an empty name means the default transport.
constexpr const char* kDefaultSection = "Default";
// The semicolons are part of the match: they keep this flag from being found inside the DoNot
// form, and a Flags value must enclose each entry in them.
constexpr const char* kIgnoreOwn = ";IgnoreCertResponderURL;";
constexpr const char* kKeepOwn = ";DoNotIgnoreCertResponderURL;";

std::string Lower(std::string text) { return platform::LowerAsciiText(text); }

// The section that names the key exactly when it has a URL, else the first whose pattern
// matches it and has a URL; empty when none.
std::string IssuerSection(const std::string& key, const CqemModuleSettings& settings) {
  if (key.empty()) return {};
  if (!settings.Read(key, "URL").empty()) return key;
  // The first matching pattern ends the search. If it has no URL the result is empty, even when a
  // later pattern would match too.
  for (const std::string& name : settings.Sections())
    if (qem::frame::MatchesSectionPattern(name, key))
      return settings.Read(name, "URL").empty() ? std::string() : name;
  return {};
}

// Step 1.4 of a section that applies: its URL when the certificate names no responder, or
// when its Flags say the configured one comes first. Its Module when asked for.
void ApplySection(const std::string& section, const std::string& ownUrl,
                  const CqemModuleSettings& settings, std::string& url, std::string& module,
                  bool takeModule) {
  const std::string configured = settings.Read(section, "URL");
  // A section without a URL contributes nothing, not even its Module.
  if (configured.empty()) return;
  const std::string flags = settings.Read(section, "Flags");
  // With own responder A and configured B, the ignore flag alone gives B; no flag, or both flags,
  // leave url untouched and A can still win later.
  if (ownUrl.empty() || (flags.find(kIgnoreOwn) != std::string::npos &&
                         flags.find(kKeepOwn) == std::string::npos))
    url = configured;
  // Taken even when the URL was not, so the section's transport can be used for the certificate's
  // own responder.
  if (takeModule) module = settings.Read(section, "Module");
}

}  // namespace

DWORD ResolveOcspResponder(CqemOcspFrontJob& job, const CqemModuleSettings& settings,
                           std::string& module) {
  module.clear();
  std::string url, ownUrl;
  const bool callerUrl = !job.m_url.IsEmpty();
  if (!callerUrl) {
    CqemCertificate certificate;
    certificate.m_der = job.m_certificate;
    // A certificate that is missing or cannot be decoded is no failure here; only "Default" can
    // then supply a URL.
    if (!job.m_certificate.IsEmpty() && certificate.Decode() == 1) {
      CqemString own;
      if (CqemSucceeded(certificate.BuildStatusText(kTextOcspAddress, own)))
        ownUrl.assign(own.GetText(), own.GetLength());
      const std::string section =
          IssuerSection(qem::frame::SectionKeyOfName(certificate.m_issuerName), settings);
      if (!section.empty()) ApplySection(section, ownUrl, settings, url, module, true);
    }
    // Also reached when the issuer's section left the own responder in place, so the flags of
    // "Default" can still replace it. A module already named by the issuer's section is kept.
    if (url.empty())
      ApplySection(kDefaultSection, ownUrl, settings, url, module, module.empty());
    if (url.empty()) url = ownUrl;
    if (!url.empty()) job.m_url.SetText(url.c_str());
  }
  if (job.m_url.IsEmpty()) return QEM_E_MODULE_INCOMPLETE;
  // Applies to a URL from the caller as well as to a configured one.
  if (Lower(std::string(job.m_url.GetText(), job.m_url.GetLength())) == "ignore")
    return QEM_E_NO_SERVICE;
  // Tested last, so a job with neither URL nor certificate reports the missing URL.
  if (job.m_certificate.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  return QEM_S_OK;
}

DWORD BindOcspModule(const std::string& folder, std::string module, CqemModule& binder) {
  if (module.empty()) {
    module = kQemDefaultOcspModule;
    qem::frame::Log(std::string("strModuleName Empty; using default module ") + module);
  }
  // The two parts are simply joined, so folder must end with a separator.
  const DWORD loaded = binder.Load((folder + module).c_str());
  // Turns a success without a bound library into a failure, because RunJob goes on to use the
  // module after any success.
  if (CqemSucceeded(loaded) && !binder.m_bLoaded) return QEM_E_MODULE_INCOMPLETE;
  return loaded;
}
