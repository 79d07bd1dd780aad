// The token and PIN items of the card application's numbering that the card jobs read and send.
// Their names live in platform/contract/cardapp_ids.h, which cannot share a translation
// unit with the suite's job ids; card_items.cpp hands them over.
#pragma once

#include "platform/os/types.h"

extern const DWORD kCqemItemTokenKeyEntry;  // kQemKeyDefaultPinItem (+ n: token n)
extern const DWORD kCqemItemPinKey;         // QEMJOB_NP_PIN_LIST
