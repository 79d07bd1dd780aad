// The card-OS modules' shown texts: the suite's language module beside the module (deuSEMk,
// engSEMk) in the language the kernel's settings choose (option 2), else the German one.
#pragma once

#include <string>

#include "platform/os/types.h"

namespace qem::cardos {

// Text number id, or builtIn (its German) where no language module holds it.
std::string CardOsText(UINT id, const char* builtIn);

// The message of an unblocking refused because the PIN is not blocked (text 10300).
std::string NotBlockedText();

}  // namespace qem::cardos
