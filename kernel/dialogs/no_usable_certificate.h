// The message every certificate choice shows when no certificate is usable: text 4867 with a
// line for each soft token that stayed closed for want of its PIN, and why.
#pragma once

#include <string>

// The message's text: the user may have cancelled a soft token's prompt at start and forgotten
// it, so each closed soft token is named with its reader and cause.
std::string CqemNoUsableCertificateText();
// Shows that text in the kernel's message box under caption (null or empty: the kernel's own).
void CqemShowNoUsableCertificate(const char* caption) noexcept;
