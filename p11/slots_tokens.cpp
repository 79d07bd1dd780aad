// Readers as slots and cards as tokens, from the kernel's reader report (job 0x3201).
#include <chrono>
#include <cstring>
#include <thread>

#include "p11/job_bridge.h"
#include "p11/p11_entry.h"
#include "p11/p11_ids.h"
#include "platform/automation/bstr.h"

namespace p11 {

namespace {

// The cards whose data objects the module handles (exact ATR texts).
constexpr const char* kP15Atrs[] = {"3BF2180002C10A31FE58C80B77", "3BF2180002C10A31FE58C80874",
                                    "3BD21802C10A31FE58C80D51"};
constexpr time_t kRefreshSeconds = 4;
constexpr auto kSlotEventPause = std::chrono::milliseconds(3000);
// How long the first listing waits for a starting kernel's first identification pass, and
// the pause between its questions.
constexpr auto kStartPassWait = std::chrono::seconds(10);
constexpr auto kStartPassStep = std::chrono::milliseconds(100);

LONG NumberOf(const VARIANT& v) noexcept { return v.vt == VT_I4 ? v.lVal : 0; }

bool Refreshes(time_t& stamp, bool force) {
  const time_t now = time(nullptr);
  if (!force && now - stamp <= kRefreshSeconds) return false;
  (void)SetSlotAndTokenInfos();
  stamp = time(nullptr);
  return true;
}

void FillSlot(SlotRecord& slot, const KnownReader& reader, CK_SLOT_ID id) {
  PadField(slot.info.slotDescription, sizeof slot.info.slotDescription,
           VariantText(reader.name.Get()));
  PadField(slot.info.manufacturerID, sizeof slot.info.manufacturerID, kManufacturer);
  const bool card = (NumberOf(reader.status.Get()) & kReaderHasCard) &&
                    !VariantText(reader.atr.Get()).empty();
  slot.info.flags = CKF_REMOVABLE_DEVICE | CKF_HW_SLOT | (card ? CKF_TOKEN_PRESENT : 0);
  slot.info.hardwareVersion = {2, 5};
  slot.info.firmwareVersion = {1, 0};
  (void)VariantCopy(slot.readerName.Ptr(), &reader.name.Get());
  (void)VariantCopy(slot.cardSession.Ptr(), &reader.cardSession.Get());
  slot.slotId = id;
}

std::string TokenLabel(CK_SLOT_ID id, const std::string& cardName) {
  std::string label = std::to_string(id) + " " + cardName;
  if (label.size() > 32) label = label.substr(0, 32 - 4) + " ...";
  return label;
}

void FillToken(TokenRecord& token, const KnownReader& reader, CK_SLOT_ID id, bool p15Enabled) {
  const std::string cardName = VariantText(reader.cardName.Get());
  const std::string cardId = VariantText(reader.cardId.Get());
  const std::string atr = VariantText(reader.atr.Get());
  CK_TOKEN_INFO& info = token.info;
  PadField(info.label, sizeof info.label, TokenLabel(id, cardName));
  PadField(info.manufacturerID, sizeof info.manufacturerID, kManufacturer);
  PadField(info.model, sizeof info.model, "2.5");
  PadField(info.serialNumber, sizeof info.serialNumber,
           cardId.size() > 16 ? cardId.substr(cardId.size() - 16) : cardId);
  token.p15Supported = false;
  if (p15Enabled)
    for (const char* known : kP15Atrs)
      if (atr == known) token.p15Supported = true;
  // No CKF_RNG: the module offers no random numbers (C_GenerateRandom is not supported).
  info.flags = CKF_USER_PIN_INITIALIZED | CKF_PROTECTED_AUTHENTICATION_PATH |
               CKF_TOKEN_INITIALIZED | (token.p15Supported ? 0 : CKF_WRITE_PROTECTED);
  info.ulMaxSessionCount = info.ulMaxRwSessionCount = CK_UNAVAILABLE_INFORMATION;
  info.ulSessionCount = info.ulRwSessionCount = 0;
  info.ulMaxPinLen = 30;
  info.ulMinPinLen = 6;
  info.ulTotalPublicMemory = info.ulFreePublicMemory = 1000;
  info.ulTotalPrivateMemory = info.ulFreePrivateMemory = 1000;
  info.hardwareVersion = {2, 5};
  info.firmwareVersion = {1, 0};
  std::memset(info.utcTime, ' ', sizeof info.utcTime);
  token.slotId = id;
  token.recognised = !cardName.empty();
}

// Reads one item of the open job into value; false when the kernel has none.
bool Read(JobRun& job, DWORD id, platform::OwnedVariant& value) {
  return job.Get(id, value) == QEM_S_OK;
}

// True when reader n differs from what is known (a card without its ATR yet counts as no change).
bool ReaderChanged(JobRun& job, DWORD n, const KnownReader& known) {
  platform::OwnedVariant name, status, atr, value;
  if (Read(job, QEMJOB_NP_SCT_NAME + n, name) && VariantsDiffer(name.Get(), known.name.Get()))
    return true;
  (void)Read(job, QEMJOB_NP_SCT_STATUS + n, status);
  const bool card = NumberOf(status.Get()) & kReaderHasCard;
  if (card) (void)Read(job, QEMJOB_NP_SC_ATR + n, atr);
  if (VariantsDiffer(status.Get(), known.status.Get()) &&
      (!card || !VariantText(atr.Get()).empty()))
    return true;
  const std::pair<DWORD, const platform::OwnedVariant*> others[] = {
      {QEMJOB_NP_SC_NAME, &known.cardId}, {QEMJOB_NP_SC_LABEL, &known.cardName},
      {QEMJOB_NP_SC_SESSIONID, &known.cardSession}};
  for (const auto& [id, knownValue] : others)
    if (Read(job, id + n, value) && VariantsDiffer(value.Get(), knownValue->Get())) return true;
  return false;
}

}  // namespace

bool VariantsDiffer(const VARIANT& a, const VARIANT& b) noexcept {
  if (a.vt != b.vt) return true;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL: return false;
    case VT_I4: return a.lVal != b.lVal;
    case VT_BSTR: {
      const UINT la = a.bstrVal ? SysStringLen(a.bstrVal) : 0;
      const UINT lb = b.bstrVal ? SysStringLen(b.bstrVal) : 0;
      return la != lb || (la && std::memcmp(a.bstrVal, b.bstrVal, la * sizeof(OLECHAR)) != 0);
    }
    default: return std::memcmp(&a.llVal, &b.llVal, sizeof a.llVal) != 0;
  }
}

void RefreshWhenPending() {
  if (State().slotEvent) (void)SetSlotAndTokenInfos();
}

DWORD SetSlotAndTokenInfos() {
  ModuleState& state = State();
  JobRun job;
  DWORD status = job.Open(QEMJOB_JOB_GETSCTINFO);
  if (status == QEM_S_OK) status = job.Run(0);
  // The first listing after C_Initialize waits (bounded) while a kernel that has just started
  // still identifies the cards its readers reported first: its first answer holds them.
  if (state.awaitingStartPass) {
    state.awaitingStartPass = false;
    const auto deadline = std::chrono::steady_clock::now() + kStartPassWait;
    for (;;) {
      platform::OwnedVariant running;
      if (status != QEM_S_OK || job.Get(kQemStartPassItem, running) != QEM_S_OK ||
          NumberOf(running.Get()) != 1 || std::chrono::steady_clock::now() >= deadline)
        break;
      job.Close();
      std::this_thread::sleep_for(kStartPassStep);
      status = job.Open(QEMJOB_JOB_GETSCTINFO);
      if (status == QEM_S_OK) status = job.Run(0);
    }
  }
  platform::OwnedVariant count;
  if (status == QEM_S_OK) status = job.Get(QEMJOB_NP_SCT_COUNT, count);
  if (status != QEM_S_OK) return status;
  DWORD readers = static_cast<DWORD>(NumberOf(count.Get()));
  if (readers > kMaxReaders) readers = kMaxReaders;

  bool rebuild = false;
  if (state.slotEvent) {
    state.slotEvent = false;
    rebuild = true;
  } else if (VariantsDiffer(count.Get(), state.knownCount.Get())) {
    rebuild = true;
  } else if (readers == 0) {
    return 1;
  } else {
    for (DWORD n = 0; n < readers && !rebuild; ++n) rebuild = ReaderChanged(job, n, state.known[n]);
    if (!rebuild) return 1;
  }

  state.knownCount.Clear();
  (void)VariantCopy(state.knownCount.Ptr(), &count.Get());
  for (DWORD n = 0; n < readers; ++n) {
    KnownReader& k = state.known[n];
    (void)job.Get(QEMJOB_NP_SCT_NAME + n, k.name);
    (void)job.Get(QEMJOB_NP_SCT_STATUS + n, k.status);
    (void)job.Get(QEMJOB_NP_SC_ATR + n, k.atr);
    (void)job.Get(QEMJOB_NP_SC_NAME + n, k.cardId);
    (void)job.Get(QEMJOB_NP_SC_LABEL + n, k.cardName);
    (void)job.Get(QEMJOB_NP_SC_SESSIONID + n, k.cardSession);
  }
  job.Close();

  Records& records = state.records;
  state.slotCounter = 0;
  records.slots.clear();
  records.tokens.clear();
  for (DWORD n = 0; n < readers; ++n) {
    const KnownReader& k = state.known[n];
    if (NumberOf(k.status.Get()) == 0) continue;
    auto slot = std::make_unique<SlotRecord>();
    FillSlot(*slot, k, ++state.slotCounter);
    SlotRecord& added = *records.slots.emplace_back(std::move(slot));
    if (!(added.info.flags & CKF_TOKEN_PRESENT)) {
      // The card has gone: its objects go and its sessions are closed.
      records.RemoveObjectsOfSlot(added.slotId);
      records.MarkSessionsOfSlot(CKR_SESSION_CLOSED, added.slotId);
      continue;
    }
    auto token = std::make_unique<TokenRecord>();
    FillToken(*token, k, added.slotId, state.p15Enabled);
    const bool p15 = token->p15Supported;
    records.tokens.push_back(std::move(token));
    // A token with data objects read anew under an open session is the user's: the login is the
    // application's, so every session of the slot shows it.
    if (p15 && records.FirstSessionOfSlot(added.slotId)) records.SetLogin(added.slotId, CKU_USER);
    (void)SetCertificates(added);
    // The card's data objects join its certificates; a card without them has none to load.
    if (p15) (void)P15LoadDataObjects(SlotCard(added), added.slotId, records);
  }
  // A login ends with its token (a card pulled, a reader gone).
  std::vector<CK_SLOT_ID> ended;
  for (const LoginRecord& login : records.logins)
    if (!records.FindToken(login.slotId)) ended.push_back(login.slotId);
  for (const CK_SLOT_ID id : ended) records.EndLogin(id);
  return 1;
}

}  // namespace p11

using namespace p11;

P11_API CK_RV C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList,
                            CK_ULONG_PTR pulCount) {
  return Entry(__func__, [&]() -> CK_RV {
    ModuleState& state = State();
    if (!pulCount) return CKR_ARGUMENTS_BAD;
    (void)Refreshes(state.slotListRefresh, state.slotEvent);
    std::vector<CK_SLOT_ID> ids;
    if (tokenPresent == CK_TRUE)
      for (const auto& t : state.records.tokens) ids.push_back(t->slotId);
    else if (tokenPresent == CK_FALSE)
      for (const auto& s : state.records.slots) ids.push_back(s->slotId);
    else
      return CKR_OK;
    if (!pSlotList) {
      *pulCount = ids.size();
      return CKR_OK;
    }
    if (*pulCount < ids.size()) {
      *pulCount = ids.size();
      return CKR_BUFFER_TOO_SMALL;
    }
    std::copy(ids.begin(), ids.end(), pSlotList);
    *pulCount = ids.size();
    return CKR_OK;
  });
}

P11_API CK_RV C_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo) {
  return Entry(__func__, [&]() -> CK_RV {
    ModuleState& state = State();
    (void)Refreshes(state.slotInfoRefresh, state.slotEvent);
    const SlotRecord* slot = state.records.FindSlot(slotID);
    if (!slot) return CKR_SLOT_ID_INVALID;
    if (!pInfo) return CKR_ARGUMENTS_BAD;
    *pInfo = slot->info;
    return CKR_OK;
  });
}

P11_API CK_RV C_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo) {
  return Entry(__func__, [&]() -> CK_RV {
    if (!pInfo) return CKR_ARGUMENTS_BAD;
    ModuleState& state = State();
    (void)Refreshes(state.tokenInfoRefresh, state.slotEvent);
    if (!state.records.FindSlot(slotID)) return CKR_SLOT_ID_INVALID;
    const TokenRecord* token = state.records.FindToken(slotID);
    if (!token) return CKR_TOKEN_NOT_PRESENT;
    if (!token->recognised) return CKR_TOKEN_NOT_RECOGNIZED;
    *pInfo = token->info;
    return CKR_OK;
  });
}

P11_API CK_RV C_WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR) {
  try {
    if ((flags != 0 && flags != CKF_DONT_BLOCK) || !pSlot) return CKR_ARGUMENTS_BAD;
    ModuleState& state = State();
    unsigned finalizes = 0;
    {
      std::lock_guard lock(state.lock);
      if (!state.initialised) return CKR_CRYPTOKI_NOT_INITIALIZED;
      finalizes = state.finalizeCounter.load();
    }
    JobRun job;
    if (!job.Create()) return CKR_CRYPTOKI_NOT_INITIALIZED;
    auto pause = std::chrono::milliseconds(0);
    for (;;) {
      if (state.finalizeCounter.load() != finalizes) return CKR_CRYPTOKI_NOT_INITIALIZED;
      // The pause is slept without the module lock, so the other entries go on meanwhile.
      std::this_thread::sleep_for(pause);
      pause = kSlotEventPause;
      std::lock_guard lock(state.lock);
      if (state.finalizeCounter.load() != finalizes) return CKR_CRYPTOKI_NOT_INITIALIZED;
      DWORD status = job.Open(QEMJOB_JOB_GETSCTINFO);
      if (status == QEM_S_OK) status = job.Run(0);
      platform::OwnedVariant count;
      if (status == QEM_S_OK) status = job.Get(QEMJOB_NP_SCT_COUNT, count);
      if (status != QEM_S_OK) return static_cast<CK_RV>(status);
      bool event = VariantsDiffer(count.Get(), state.knownCount.Get());
      CK_SLOT_ID counted = 0;
      const DWORD readers = static_cast<DWORD>(NumberOf(count.Get()));
      for (DWORD n = 0; !event && n < readers && n < kMaxReaders; ++n) {
        platform::OwnedVariant readerStatus;
        (void)job.Get(QEMJOB_NP_SCT_STATUS + n, readerStatus);
        if (NumberOf(readerStatus.Get()) != 0) ++counted;
        event = ReaderChanged(job, n, state.known[n]);
      }
      job.Close();
      if (event) {
        *pSlot = counted;
        state.slotEvent = true;
        return CKR_OK;
      }
      if (flags & CKF_DONT_BLOCK) return CKR_NO_EVENT;
    }
  } catch (...) {
    return qem::Caught(__func__, static_cast<CK_RV>(CKR_GENERAL_ERROR));
  }
}
