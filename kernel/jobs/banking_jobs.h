// The banking jobs' seams: the options they change for the length of one signature, the
// banking dialog, and the trust anchors the bank's signature is verified against.
#pragma once

#include <functional>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemCertList;
class CqemSigner;
class CqemWrapIqemJob;

// Numbered options as the banking jobs read and write them: the kernel's options client
// unless a test installs another store.
struct CqemBankingOptions {
  std::function<bool(DWORD id, DWORD& value)> read;
  std::function<DWORD(DWORD id, DWORD value)> write;
};
void CqemSetBankingOptions(const CqemBankingOptions* options) noexcept;

// The banking dialog is the UI hooks' bankingDialog (kernel/base/ui_hooks.h); without one the
// jobs answer 0xE100FFF0 before signing.

// Given: the bank's signature is verified against these instead of the installation's.
void CqemSetBankingTrustAnchors(CqemCertList* anchors) noexcept;
