// The card application's item names, read from its own ids header.
#include "connector/connection/card_items.h"

#include "platform/contract/cardapp_ids.h"

const DWORD kCqemItemTokenKeyEntry = kQemKeyDefaultPinItem;
const DWORD kCqemItemPinKey = QEMJOB_NP_PIN_LIST;
