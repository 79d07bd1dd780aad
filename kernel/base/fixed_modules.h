// CqemFixedModules: the binders of the modules the kernel loads by fixed name at start-up.
//
// Bound from the kernel's folder in this order: the document module qemDMi, certificate
// supply qem4CER0, revocation lists qem4CRL0, OCSP front qem4OCSP0, time-stamp front qem4TSP0,
// the XML-signature component qemXMLsig. A module that does not bind is skipped silently; the
// jobs that need it fail in their workers. Destroying a bound binder calls its finalize and
// leaves its library loaded (the binder's kernel-build rule).
#pragma once

#include <memory>

#include "core/base/byte_string.h"
#include "core/config/module.h"
#include "core/config/module_token.h"

class CqemFixedModules {
 public:
  enum Index {
    kDocument,
    kCertificates,
    kRevocation,
    kOcspFront,
    kTimeStampFront,
    kXmlSignature,
    kCount
  };

  // Binds the six (each bound one first unloaded) and hands qem4CER0, qem4CRL0, qem4OCSP0 and
  // qem4TSP0 the host job interface (SetData job 0, 0xF0010001, VT_I4 token); the last three
  // also the certificate module (0xF0010006) when qem4CER0 is bound. A bound qem4CRL0 becomes
  // the revocation-list module that chain validation asks (CqemRevocationModule::Attach).
  void BindAll(const CqemString& folder, DWORD hostInterfaceToken);
  // Unloads them from the last to the first (finalize, library released); qem4CRL0 is detached
  // from chain validation first.
  void UnloadAll() noexcept;

  CqemModule& Document() noexcept { return m_modules[kDocument]; }
  CqemModule& OcspFront() noexcept { return m_modules[kOcspFront]; }
  CqemModule& TimeStampFront() noexcept { return m_modules[kTimeStampFront]; }
  CqemModule& XmlSignature() noexcept { return m_modules[kXmlSignature]; }

 private:
  CqemModule m_modules[kCount];
  std::unique_ptr<CqemModuleToken> m_certificateToken;  // while qem4CER0 is bound
};
