// The quote rule of the jobs' text items (file names, a key container): a text whose first
// character is a double quote loses its first and last character. One rule, so that the file a
// job reads is the file its signer checks.
#pragma once

#include "core/base/byte_string.h"

void CqemUnquoteItem(CqemString& text);
