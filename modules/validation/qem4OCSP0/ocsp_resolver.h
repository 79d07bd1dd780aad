// ResolveOcspResponder: which responder an OCSP front job asks and which transport module asks
// it, by the rules of qem4OCSP0.ini; and the binding of that module.
#pragma once

#include <string>

#include "platform/os/types.h"

class CqemModule;
class CqemModuleSettings;
class CqemOcspFrontJob;

inline constexpr const char* kQemDefaultOcspModule = "qem4OCSP.dll";

// Fills job.m_url when the caller gave none: the certificate's own responder (authority
// information access), the issuer's section (exact name, else the first pattern in file order)
// or "Default", each with the IgnoreCertResponderURL rule of its Flags; module receives the
// transport the section names (empty: the default). 0x21000001; 0xE100FFF3 without a URL;
// 0xE100FFFC with a URL but no certificate; 0xE100FFF2 for the URL "ignore" (any case).
DWORD ResolveOcspResponder(CqemOcspFrontJob& job, const CqemModuleSettings& settings,
                           std::string& module);

// Binds folder + module (qem4OCSP.dll when module is empty) with binder: the load result;
// 0xE100FFF3 when it answered success without binding.
DWORD BindOcspModule(const std::string& folder, std::string module, CqemModule& binder);
