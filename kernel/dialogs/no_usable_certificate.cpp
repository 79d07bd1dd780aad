// The "no usable certificate" message with the closed soft tokens' lines.
#include "kernel/dialogs/no_usable_certificate.h"

#include "core/base/guard.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/token_list.h"
#include "platform/contract/soft_token_ids.h"
#include "platform/os/types.h"

namespace {

// Builds the message from the kernel's texts and the token list's closed soft tokens, then shows
// it in the kernel's message box. Nothing is kept between calls, so the lines follow the list as
// it is at that moment.
constexpr UINT kTextNoUsableCertificate = 4867;
constexpr UINT kTextSoftTokenPinCancelled = 5961;
constexpr UINT kTextSoftTokenPinRefused = 5962;
constexpr UINT kStyleExclamation = 0x30;

}  // namespace

std::string CqemNoUsableCertificateText() {
  std::string text = CqemKernelText(kTextNoUsableCertificate).GetText();
  for (const auto& [reader, cause] : CqemKernelTokenList().ClosedSoftTokens()) {
    // Only the cancelled cause has a text of its own; any other value is reported as refused.
    std::string reason =
        CqemKernelText(cause == kQemSoftTokenPinCancelled ? kTextSoftTokenPinCancelled
                                                          : kTextSoftTokenPinRefused)
            .GetText();
    const std::string name(reader.GetText(), reader.GetLength());
    // Replaces the first %1 only. A text without it is kept unchanged, since replace at npos would
    // throw.
    if (const auto at = reason.find("%1"); at != std::string::npos) reason.replace(at, 2, name);
    text += "\r\n" + reason;
  }
  return text;
}

void CqemShowNoUsableCertificate(const char* caption) noexcept {
  try {
    const std::string text = CqemNoUsableCertificateText();
    static_cast<void>(CqemKernelMessageBox(text.c_str(), kStyleExclamation,
                                           caption && *caption ? caption : nullptr));
  } catch (...) {
    // The function is noexcept, so an exception that got past this point would end the process.
    qem::NoteCaught(__func__);  // the choice ends as without a certificate all the same
  }
}
