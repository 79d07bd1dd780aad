// The module-wide state of qemP11 and the lock every Cryptoki entry takes.
#pragma once

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "p11/p11_records.h"
#include "p11/p15_data_objects.h"
#include "platform/automation/owned_variant.h"

namespace p11 {

// What the kernel reported last of one reader.
struct KnownReader {
  platform::OwnedVariant name, status, atr, cardId, cardName, cardSession;
};

struct ModuleState {
  std::recursive_mutex lock;
  bool initialised = false;
  Records records;
  // Sent with authentication signatures; a fresh random number at every C_Initialize.
  std::string sessionIdText;
  CK_SLOT_ID slotCounter = 0;
  platform::OwnedVariant knownCount;
  KnownReader known[16];
  // Forces the next refresh to rebuild.
  bool slotEvent = false;
  // The first refresh after C_Initialize waits for a starting kernel's first identification.
  bool awaitingStartPass = false;
  time_t slotListRefresh = 0, slotInfoRefresh = 0, tokenInfoRefresh = 0;
  // Counted by every C_Finalize: a running slot-event wait ends when it changes.
  std::atomic<unsigned> finalizeCounter{0};
  // Data objects on the card (qemp11.ini, P15DATAOBJECTS).
  bool p15Enabled = false;
  std::string p15ApplicationName;
};

ModuleState& State();

// The first refresh after C_Initialize (or a reported slot event) when none has run yet, so a
// slot ID is known from C_Initialize on and not only after C_GetSlotList.
void RefreshWhenPending();
// Rebuilds slots, tokens and their objects when the kernel reports a change (or a slot event
// is pending). 1 when up to date, 0 without a job object, else the failing step's status.
DWORD SetSlotAndTokenInfos();
// Reads the slot's certificates from the kernel and builds their objects.
DWORD SetCertificates(const SlotRecord& slot);
// The card in the slot's reader, for the data objects' commands (kernel job 0x4206).
CardTransmit SlotCard(const SlotRecord& slot);
// True when two kernel values differ (the refresh's comparison).
bool VariantsDiffer(const VARIANT& a, const VARIANT& b) noexcept;

}  // namespace p11
