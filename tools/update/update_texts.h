// The update check's user texts: German n, English n + 100.
#pragma once

#include <string>

#include "platform/os/types.h"

// The text with the German id (kText... of update_ids.h) in the language asked; the German text
// when there is no English twin; empty for an unknown id.
std::string CqemUpdText(UINT germanId, bool english);
// True unless the primary language of LANG is German ("de", "de_DE.UTF-8", ...).
bool CqemUpdUseEnglish();
