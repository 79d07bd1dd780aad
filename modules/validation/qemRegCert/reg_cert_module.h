// The module state of qemRegCert and its two passes: the registration at card insertion
// (SetData 0xF0020004) and the removal (SetData 0xF0020005), each on the card record the
// kernel names by its token. One load of the module serves one event.
#pragma once

#include <string>

#include "core/config/module.h"
#include "platform/os/types.h"

namespace qem::regcert {

// initialize: cbSize exactly 20, else 0xE100FFFC; the security-object list beside the module.
DWORD Initialize(tagSqemModuleInfo* pInfo);
// SetData keyed by its first argument, the value in the second argument's value field.
DWORD SetData(LONG hJob, const VARIANT& vDataId, const VARIANT& vValue);

// The passes on a card of the card interface (tests call them with their own interface).
void RegistrationPass(CqemModule* cardInterface, DWORD card, DWORD registrationFlags,
                      const std::string& soIni);
DWORD RemovalPass(CqemModule* cardInterface, DWORD card);

}  // namespace qem::regcert
