// The card identification of one reader, its table and the running count.
#include "kernel/cards/identify_thread.h"

#include <string>

#include "core/base/guard.h"
#include "core/base/log.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/options_client.h"
#include "core/crypto/crypto_provider.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_applications.h"
#include "kernel/cards/card_change_stamp.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_list.h"
#include "platform/automation/apartment.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"
#include "platform/os/thread.h"

namespace {

constexpr DWORD kIdentifyStarted = 0x8081u;
constexpr DWORD kCardIdentified = 0x8082u;
constexpr DWORD kCardNotIdentified = 0x8083u;
constexpr LONG kRegistrationCallFlags = 0x48000000;
constexpr DWORD kIdentifyFlagsConnected = 0x20u;
constexpr DWORD kIdentifyFlagsUnknownCard = 0x200u;
constexpr DWORD kSessionIdBytes = 20;
constexpr const char* kSerialFileSelect = "00A4020C022F02";

// Options of the registration and the connect delay.
constexpr DWORD kOptionRegisterCertificates = 0x10u;
constexpr DWORD kOptionAddressBook = 0x20u;
constexpr DWORD kOptionAddressBookKind = 0x21u;
constexpr DWORD kOptionRegisterRoots = 0x22u;
constexpr DWORD kOptionConnectDelay = 0x1100Fu;

std::atomic<LONG>& Running() {
  static std::atomic<LONG> running{0};
  return running;
}

// Counts the identification while it runs, on every way out.
struct RunningMark {
  RunningMark() noexcept { ++Running(); }
  ~RunningMark() { --Running(); }
};

// COM for the identification's own thread.
struct ThreadApartment {
  ThreadApartment() noexcept : m_hr(CoInitialize(nullptr)) {}
  ~ThreadApartment() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
  }
  HRESULT m_hr;
};

void LogIndexed(const std::string& text, LONG index) {
  CqemKernelLog().WriteLine((text + std::to_string(index)).c_str());
}

CqemString Descriptor(const CqemModuleEntry& module) {
  if (module.m_descriptor.vt != VT_BSTR) return CqemString();
  return qem::kernel::TextOf(module.m_descriptor.bstrVal);
}

CqemString NewSessionId() {
  CqemString id;
  if (CqemSucceeded(id.SetBytes(nullptr, kSessionIdBytes)))
    static_cast<void>(CqemCryptoProvider::Instance().Random(id));
  return id;
}

// The card-OS module's name for the card in the entry's reader; empty when it has none.
CqemString CardName(CqemCardModuleEntry& module, const CqemTokenEntry& entry) {
  CqemString name;
  if (!module.m_module.m_bLoaded) return name;
  VARIANT answer;
  VariantInit(&answer);
  LONG result = 0;
  const DWORD rc = module.m_module.GetData(static_cast<LONG>(QEMJOB_NP_SC_NAME),
                                           platform::NumberVariant(static_cast<LONG>(entry.Token())), kQemHostCallFlag,
                                           &answer, &result);
  if (CqemHostAnswered(rc, result) && answer.vt == VT_BSTR)
    name = qem::kernel::TextOf(answer.bstrVal);
  VariantClear(&answer);
  return name;
}

}  // namespace

CqemIdentifyThread::CqemIdentifyThread()
    : m_dwCreatorThread(GetCurrentThreadId()), m_strInstallFolder(CqemKernelFolder()) {
  CqemKernelLog().WriteLine(">>>>CqemIdentifyThread::created!<<<<<");
}

CqemIdentifyThread::~CqemIdentifyThread() {
  CqemKernelLog().WriteLine(">>>>CqemIdentifyThread::scalar deleting destructor<<<<");
  static_cast<void>(Stop(0));
}

void CqemIdentifyThread::ReadOptions(CqemOptionsClient& options) noexcept {
  bool on = false;
  DWORD number = 0;
  DWORD flags = 0;
  if (!CqemSucceeded(options.GetBool(kOptionRegisterCertificates, on)) || on) flags |= 1u;
  if (CqemSucceeded(options.GetBool(kOptionAddressBook, on)) && on &&
      (!CqemSucceeded(options.GetDword(kOptionAddressBookKind, number)) || number == 0))
    flags |= 2u;
  if (!CqemSucceeded(options.GetBool(kOptionRegisterRoots, on)) || on) flags |= 4u;
  m_dwRegistrationFlags = flags;
  if (CqemSucceeded(options.GetDword(kOptionConnectDelay, number))) m_dwDelay = number;
}

void CqemIdentifyThread::Post(DWORD event) const noexcept {
  try {
    CqemSEM& kernel = CqemKernel();
    if (!kernel.IsStopping())
      static_cast<void>(kernel.m_events.Push(kQemReaderMessageBase + static_cast<DWORD>(m_lIndex), 0, event));
  } catch (...) {
    qem::NoteCaught(__func__);
    CqemKernelLog().WriteLine("CqemIdentifyThread: event lost");
  }
}

DWORD CqemIdentifyThread::Identify() noexcept {
  const ThreadApartment apartment;
  const RunningMark running;
  Post(kIdentifyStarted);
  std::shared_ptr<CqemTokenEntry> entry;
  bool sessionOpen = false;
  // A failure after the connect closes the session first: the reader must not stay locked
  // against other processes.
  auto fail = [&](DWORD status) {
    if (sessionOpen)
      static_cast<void>(CqemReaderMutex::Release(*entry, QEMJOB_DISPOSITION_QUIET_POWER_OFF));
    Post(kCardNotIdentified);
    return status;
  };
  try {
    if (m_lIndex < 0 ||
        !CqemSucceeded(CqemKernelTokenList().FindByHandle(static_cast<DWORD>(m_lIndex), entry)) ||
        !entry) {
      Post(kCardNotIdentified);
      return QEM_E_EXCEPTION;
    }
    if (entry->m_lCapabilities == 0) {
      Post(kCardNotIdentified);
      return 0;
    }
    entry->m_strAtr.Free();
    if (m_dwDelay > 0) Sleep(m_dwDelay);
    if (static_cast<LONG>(CqemReaderMutex::Acquire(*entry, 2)) < 1) {
      LogIndexed("SCardConnect fehlgeschlagen ", m_lIndex);
      Post(kCardNotIdentified);
      return QEM_E_EXCEPTION;
    }
    sessionOpen = true;
    entry->m_dwIdentifyFlags = kIdentifyFlagsConnected;
    CqemString atr, atrText;
    static_cast<void>(entry->GetAtr(kQemAtrItem, atr));
    static_cast<void>(atr.ToHex(2, atrText));

    CqemCardModuleEntry* cardOs = nullptr;
    static_cast<void>(CqemKernelCardOsModules().FindCardOsModule(entry.get(), atr, &cardOs));
    if (!cardOs) {
      entry->m_dwIdentifyFlags = kIdentifyFlagsUnknownCard;
      LogIndexed(std::string("ATR: ") + atrText.GetText() + " kein SCOSModule gefunden ", m_lIndex);
      static_cast<void>(CqemReaderMutex::Release(*entry, 0));
      Post(kCardNotIdentified);
      return QEM_E_NOT_SUPPORTED;
    }
    if (cardOs->m_descriptor.vt == VT_BSTR)
      LogIndexed(std::string(Descriptor(*cardOs).GetText()) + " ", m_lIndex);

    const CqemString cardName = CardName(*cardOs, *entry);
    CqemCardLayer& cards = CqemKernelCardLayer();
    std::shared_ptr<CqemCardEntry> card;
    // A failed name query leaves the name empty: it never matches a card already known, so a
    // card cannot take over another card's keys and PINs.
    if (!cardName.IsEmpty()) static_cast<void>(cards.FindByName(cardName.GetText(), card));
    if (card) {
      card->m_pins.ResetAll();
      if (!card->m_pCardAppModule)
        static_cast<void>(CqemKernelCardAppModules().FindCardAppModule(*card));
      card->m_pTokenEntry = entry;
      card->m_strSessionId = NewSessionId();
      entry->m_pCard = card.get();
    } else {
      card = std::shared_ptr<CqemCardEntry>(std::make_unique<CqemCardEntry>());  // no make_shared
      // No option names the certificate cache: certificates are read from the card.
      card->m_dwCacheWord = 0;
      card->m_pTokenEntry = entry;
      card->m_pCardOsModule = cardOs;
      card->m_strDataFolder = CqemKernel().m_strCertBasePath;
      card->m_strAtrText = atrText;
      card->m_strCardName = cardName;
      if (!CqemSucceeded(cards.AddCard(card))) return fail(QEM_E_EXCEPTION);
      if (card->m_strSerialData.IsEmpty()) {
        CqemApduList select;
        select.Set(kSerialFileSelect);
        if (CqemSucceeded(entry->TransmitList(select)))
          static_cast<void>(entry->ReadBinary(card->m_strSerialData));
      }
      if (CqemSucceeded(CqemSigGApplication::Read(*card, *entry)) &&
          card->m_sigg.m_certificates.GetCount() > 0)
        card->m_dwFlags |= 1u;
      if (CqemSucceeded(CqemP15Application::Read(*card, *entry))) card->m_dwFlags |= 2u;
      static_cast<void>(CqemKernelCardAppModules().FindCardAppModule(*card));
      card->m_strSessionId = NewSessionId();
      entry->m_pCard = card.get();
      if (card->m_pCardAppModule) {
        const CqemString descriptor = Descriptor(*card->m_pCardAppModule);
        if (card->m_strApplicationText.IsEmpty()) card->m_strApplicationText = descriptor;
        LogIndexed(std::string(descriptor.GetText()) + " ", m_lIndex);
      }
    }
    CqemKernelCardChangeStamp().Raise();

    CqemString registration = m_strInstallFolder;
    registration.Append("qemRegCert.dll");
    CqemModule registrar;
    static_cast<void>(registrar.Load(registration.GetText()));
    if (!registrar.m_bLoaded) return fail(QEM_E_EXCEPTION);
    VARIANT empty;
    VariantInit(&empty);
    LONG result = 0;
    // The registration reads the card record through the card interface of the host.
    static_cast<void>(registrar.SetData(
        0, platform::NumberVariant(static_cast<LONG>(QEMJOB_NP_HOST_INTERFACE)),
        platform::NumberVariant(static_cast<LONG>(CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE))),
        kRegistrationCallFlags, &result));
    // The registration's flags go as its input data.
    static_cast<void>(registrar.SetData(static_cast<LONG>(QEMJOB_NP_INPUTDATA),
                                        platform::NumberVariant(static_cast<LONG>(m_dwRegistrationFlags)), empty,
                                        kRegistrationCallFlags, &result));
    static_cast<void>(registrar.SetData(static_cast<LONG>(QEMJOB_NP_CARD_REGISTERCERTS),
                                        platform::NumberVariant(static_cast<LONG>(card->Token())), empty,
                                        kRegistrationCallFlags, &result));
    sessionOpen = false;
    static_cast<void>(CqemReaderMutex::Release(*entry, QEMJOB_DISPOSITION_QUIET_POWER_OFF));
    Post(kCardIdentified);
    static_cast<void>(registrar.Unload());
    return QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    CqemKernelLog().WriteLine("CqemIdentifyThread: unexpected error");
    return fail(QEM_E_EXCEPTION);
  }
}

bool CqemIdentifyTable::StartIn(LONG index, std::unique_ptr<CqemIdentifyThread> thread) {
  if (index < 0 || index >= CqemIdentifyThread::kSlots || !thread) return false;
  std::unique_ptr<CqemIdentifyThread> old;
  CqemIdentifyThread* started = thread.get();
  {
    std::lock_guard lock(m_lock);
    old = std::move(m_slots[static_cast<size_t>(index)]);
    m_slots[static_cast<size_t>(index)] = std::move(thread);
  }
  old.reset();  // waited for outside the lock
  return started->Start() == 0;
}

void CqemIdentifyTable::Remove(LONG index) noexcept {
  if (index < 0 || index >= CqemIdentifyThread::kSlots) return;
  std::unique_ptr<CqemIdentifyThread> old;
  {
    std::lock_guard lock(m_lock);
    old = std::move(m_slots[static_cast<size_t>(index)]);
  }
}

void CqemIdentifyTable::StopAll() noexcept {
  std::array<std::unique_ptr<CqemIdentifyThread>, CqemIdentifyThread::kSlots> doomed;
  {
    std::lock_guard lock(m_lock);
    doomed.swap(m_slots);
  }
  for (auto& thread : doomed)
    if (thread) static_cast<void>(thread->StopNoWait());
  for (auto& thread : doomed) thread.reset();
}

CqemIdentifyTable& CqemKernelIdentifyTable() {
  static CqemIdentifyTable table;
  return table;
}

LONG CqemRunningIdentifications() noexcept { return Running().load(); }
