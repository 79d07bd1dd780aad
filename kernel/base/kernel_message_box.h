// CqemKernelMessageBox by text number: the control library's message box with a language text.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// Shows text `number` of the first loaded language module that has it (an empty text when none
// has it) under caption with style, through qemMessageBox; the answer is dropped.
void CqemKernelMessageBox(UINT number, CqemString caption, UINT style) noexcept;
