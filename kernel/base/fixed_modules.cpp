// The fixed modules: bound in order, each told the host data it needs.
#include "kernel/base/fixed_modules.h"

#include "kernel/base/kernel_ids.h"

#include "core/trust/trust_anchors.h"
#include "core/validation/revocation_module.h"

namespace {

// Loads the fixed modules in index order, passes tokens to them, and takes them down in reverse.
// The order matters: the certificate module's token is made at its turn and handed to the modules
// bound after it. The names stand in the order of the Index enum, because one index picks both the
// name and the binder.
constexpr const char* kNames[CqemFixedModules::kCount] = {"qemDMi",    "qem4CER0", "qem4CRL0",
                                                          "qem4OCSP0", "qem4TSP0", "qemXMLsig"};

// The answer is dropped, so a module that refuses an item stays bound.
void SendModuleData(CqemModule& module, DWORD id, DWORD token) {
  VARIANT key;
  key.vt = VT_I4;
  key.lVal = static_cast<LONG>(id);
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = static_cast<LONG>(token);
  LONG result = 0;
  static_cast<void>(module.SetData(0, key, value, 0, &result));
}

}  // namespace

void CqemFixedModules::BindAll(const CqemString& folder, DWORD hostInterfaceToken) {
  UnloadAll();
  for (int index = 0; index < kCount; ++index) {
    CqemString path(folder);
    path.Append(kNames[index]);
    CqemModule& module = m_modules[index];
    static_cast<void>(module.Load(path.GetText()));
    if (!module.m_bLoaded || index == kDocument || index == kXmlSignature) continue;
    SendModuleData(module, QEMJOB_NP_HOST_INTERFACE, hostInterfaceToken);
    if (index == kCertificates) {
      m_certificateToken = std::make_unique<CqemModuleToken>(module);
      CqemSetCertificateSupplyModule(&module);  // the library's trust anchors come from it
    } else if (m_certificateToken) {
      SendModuleData(module, QEMJOB_NP_HOST_CERTMODULE, m_certificateToken->Get());
    }
    // Every chain check of the kernel's jobs asks the revocation-list module from now on.
    if (index == kRevocation) static_cast<void>(CqemRevocationModule::Instance().Attach(module));
  }
}

void CqemFixedModules::UnloadAll() noexcept {
  for (int index = kCount - 1; index >= 0; --index) {
    // Detached before the unload below, so chain validation does not keep a module whose library
    // is going.
    if (index == kRevocation) CqemRevocationModule::Instance().Detach(m_modules[index]);
    if (index == kCertificates) {
      // Cleared only while it still points at this binder; a supply module registered by someone
      // else stays.
      if (CqemGetCertificateSupplyModule() == &m_modules[index])
        CqemSetCertificateSupplyModule(nullptr);
      m_certificateToken.reset();
    }
    if (m_modules[index].m_bLoaded) static_cast<void>(m_modules[index].Unload());
  }
}
