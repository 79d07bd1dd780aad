// The kernel's language texts and the control library's message box, both bound on first use.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemLanguageDlls;

// The language modules beside the kernel library ("???SEMk.dll"), loaded on the first call.
// Tests may load a module into a free slot before the first text is read.
CqemLanguageDlls& CqemKernelLanguageDlls();

// Text `number` of the current language module; "Text <number>" when no module has it, so a
// box never shows nothing.
CqemString CqemKernelText(UINT number);
// Text `number` of the current language module; builtIn (the German) when no module has it.
CqemString CqemKernelTextOr(UINT number, const char* builtIn);
// The file jobs' closing texts: the file was signed; it was not (also below the explanation of a
// changed document).
inline constexpr UINT kQemTextFileSigned = 819;
inline constexpr UINT kQemTextFileFailed = 820;
// A Help command whose help library shows nothing (none is installed).
inline constexpr UINT kQemTextNoHelp = 5960;
// A signature that gains a signer whose earlier signers sign other content (kQemStatusOtherContent).
inline constexpr UINT kQemTextOtherContent = 5097;

// qemMessageBox of the control library qemCtl (bound by name: "qemCtl.dll"); IDCANCEL when the
// library or its export is missing, as a user who closes the box.
int CqemKernelMessageBox(const char* text, UINT style, const char* caption) noexcept;
