// The update check's user texts: German n, English n + 100.
#pragma once

#include <string>

#include "platform/os/types.h"

struct CqemUpdFailure;

// The text with the German id (kText... of update_ids.h) in the language asked; the German text
// when there is no English twin; empty for an unknown id.
std::string CqemUpdText(UINT germanId, bool english);
// One failed attempt as the progress dialog names it: "<address>: " and its reason (the HTTP
// status the service answered, no connection, the package refused, else the code in hex).
std::string CqemUpdFailureText(const CqemUpdFailure& failure, bool english);
// True unless the primary language of LANG is German ("de", "de_DE.UTF-8", ...).
bool CqemUpdUseEnglish();
