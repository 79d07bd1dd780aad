// ResolveTsa: which authority a front job goes to and which time-stamp module serves it, by the
// rules of qem4TSP0.ini; and the binding of that module.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/types.h"

class CqemModule;
class CqemTspFrontJob;
class CqemTspSettings;

inline constexpr const char* kQemDefaultTspModule = "qem4TSP.dll";

// Wildcards of the settings' section names: '*' any run, '?' one character; both sides
// compared in lower case.
bool MatchesTsaPattern(std::string_view pattern, std::string_view text);

// Fills job.m_url when the caller gave none (section "Telesec PKS" for tsaSelect 1, the
// certificate's or the signature's signer's subject, then issuer, by exact section name or
// pattern, then "Default") and module with the module the rule names (empty: the default).
// 0x21000001; 0xE100FFF3 without a URL; 0xE100FFFC without input data and file; 0xE100FFF2 for
// a URL beginning with "ignore" (any case).
DWORD ResolveTsa(CqemTspFrontJob& job, const CqemTspSettings& settings, std::string& module);

// Binds folder + module (qem4TSP.dll when module is empty) with binder: the load result;
// 0xE100FFF3 when it answered success without binding.
DWORD BindTspModule(const std::string& folder, std::string module, CqemModule& binder);
