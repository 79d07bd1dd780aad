// Secure PIN entry on a reader's own pad: the feature request of the reader probe, and PIN
// verification and modification through the part 10 features, with the prompt window.
#pragma once

#include <string>

#include "modules/token/token_module_app.h"
#include "platform/os/types.h"

// CM_IOCTL_GET_FEATURE_REQUEST (Windows form, then pcsc-lite's number), or a fixed answer for
// two well-known readers. Fills the job's features and kinds; true when the reader can take a
// PIN (a verify kind exists).
bool CqemRequestFeatures(CqemWinscard& pcsc, CqemTokenReaderJob& job);

// A reader command with INS 0x18 (verification) or 0x19 (modification): 0 or the PC/SC error.
// The answer (or 64 01 / 64 00 for a cancelled or timed-out entry) is left as the job's
// response. A command the structures cannot hold (no command object, a card command above 64
// bytes) sends nothing and fails.
DWORD CqemPinCommand(CqemWinscard& pcsc, CqemTokenReaderJob& job, const std::string& command,
                     HMODULE resources);
