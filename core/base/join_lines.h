// Multi-line display texts put on one line for list views.
#pragma once

#include "core/base/byte_string.h"

// Every CR LF becomes ", "; a trailing ", " goes.
void CqemJoinLines(CqemString& text);
