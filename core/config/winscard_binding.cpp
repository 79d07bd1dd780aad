// The PC/SC binding: names, load and the wrappers, under one process-local lock.
#include "core/config/winscard_binding.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "core/base/result_codes.h"
#include "platform/os/library.h"

namespace {

// pcsc-lite's own types at the ABI (LP64): LONG is long, DWORD unsigned long.
using PcscLong = long;
using PcscDword = unsigned long;
using EstablishContextFn = PcscLong (*)(PcscDword, const void*, const void*, PcscLong*);
using ListReadersFn = PcscLong (*)(PcscLong, const char*, char*, PcscDword*);
using ReleaseContextFn = PcscLong (*)(PcscLong);
using IsValidContextFn = PcscLong (*)(PcscLong);
struct PcscIoRequest {
  PcscDword protocol;
  PcscDword length;
};
struct PcscReaderState {
  const char* reader;
  void* user;
  PcscDword currentState;
  PcscDword eventState;
  PcscDword atrLength;
  unsigned char atr[33];  // pcsc-lite's MAX_ATR_SIZE
};
using ConnectFn = PcscLong (*)(PcscLong, const char*, PcscDword, PcscDword, PcscLong*,
                               PcscDword*);
using DisconnectFn = PcscLong (*)(PcscLong, PcscDword);
using BeginTransactionFn = PcscLong (*)(PcscLong);
using EndTransactionFn = PcscLong (*)(PcscLong, PcscDword);
using TransmitFn = PcscLong (*)(PcscLong, const PcscIoRequest*, const unsigned char*, PcscDword,
                                PcscIoRequest*, unsigned char*, PcscDword*);
using ControlFn = PcscLong (*)(PcscLong, PcscDword, const void*, PcscDword, void*, PcscDword,
                               PcscDword*);
using GetAttribFn = PcscLong (*)(PcscLong, PcscDword, unsigned char*, PcscDword*);
using StatusFn = PcscLong (*)(PcscLong, char*, PcscDword*, PcscDword*, PcscDword*,
                              unsigned char*, PcscDword*);
using GetStatusChangeFn = PcscLong (*)(PcscLong, PcscDword, PcscReaderState*, PcscDword);

// Bound in this order; the entries marked optional may be missing.
struct EntryName {
  const char* name;
  bool optional;
};
constexpr EntryName kEntries[] = {
    {"SCardCancel", false},           {"SCardConnect", false},
    {"SCardControl", false},          {"SCardDisconnect", false},
    {"SCardEstablishContext", false}, {"SCardIsValidContext", false},
    {"SCardFreeMemory", false},       {"SCardGetAttrib", false},
    {"SCardGetStatusChange", false},  {"SCardListCards", true},
    {"SCardListReaders", false},      {"SCardReleaseContext", false},
    {"SCardStatus", false},           {"SCardTransmit", false},
    {"SCardBeginTransaction", false}, {"SCardEndTransaction", false},
    {"SCardCancelTransaction", true}, {"g_rgSCardT0Pci", true},
    {"g_rgSCardT1Pci", true},
};
constexpr int kEntryCount = sizeof kEntries / sizeof kEntries[0];
enum Entry {
  kConnect = 1,
  kControl = 2,
  kDisconnect = 3,
  kEstablishContext = 4,
  kIsValidContext = 5,
  kGetAttrib = 7,
  kGetStatusChange = 8,
  kListReaders = 10,
  kReleaseContext = 11,
  kStatus = 12,
  kTransmit = 13,
  kBeginTransaction = 14,
  kEndTransaction = 15,
  kCancelTransaction = 16,
  kT0Pci = 17,
  kT1Pci = 18
};

}  // namespace

struct CqemWinscard::Bound {
  std::string library;
  bool needsIsValidContext = true;
  std::mutex lock;
  HMODULE module = nullptr;
  FARPROC entries[kEntryCount] = {};

  void FreeLocked() noexcept {
    for (FARPROC& entry : entries) entry = nullptr;
    if (module) FreeLibrary(module);
    module = nullptr;
  }
};

CqemWinscard::CqemWinscard(const char* library, bool needsIsValidContext)
    : m_bound(std::make_unique<Bound>()) {
  m_bound->library = library ? library : "";
  m_bound->needsIsValidContext = needsIsValidContext;
}

CqemWinscard::~CqemWinscard() { static_cast<void>(Unload()); }

DWORD CqemWinscard::Load() noexcept {
  std::lock_guard lock(m_bound->lock);
  if (m_bound->module) return QEM_S_OK;
  m_bound->module = LoadLibraryA(m_bound->library.c_str());
  if (!m_bound->module) return QEM_E_EXCEPTION;
  bool complete = true;
  for (int i = 0; i < kEntryCount; ++i) {
    if (i == kIsValidContext && !m_bound->needsIsValidContext) continue;
    m_bound->entries[i] = GetProcAddress(m_bound->module, kEntries[i].name);
    if (!m_bound->entries[i] && !kEntries[i].optional) complete = false;
  }
  if (complete) return QEM_S_OK;
  m_bound->FreeLocked();
  return QEM_E_EXCEPTION;
}

DWORD CqemWinscard::Unload() noexcept {
  std::lock_guard lock(m_bound->lock);
  if (!m_bound->module) return QEM_S_OK;
  const BOOL freed = FreeLibrary(m_bound->module);
  m_bound->module = nullptr;
  for (FARPROC& entry : m_bound->entries) entry = nullptr;
  return freed ? QEM_S_OK : QEM_E_EXCEPTION;
}

bool CqemWinscard::IsLoaded() const noexcept {
  std::lock_guard lock(m_bound->lock);
  return m_bound->module != nullptr;
}

bool CqemWinscard::HasCancelTransaction() const noexcept {
  std::lock_guard lock(m_bound->lock);
  return m_bound->entries[kCancelTransaction] != nullptr;
}

DWORD CqemWinscard::EstablishContext(DWORD scope, QemScardContext* context) noexcept {
  if (!CqemSucceeded(Load())) return QEM_E_EXCEPTION;
  std::lock_guard lock(m_bound->lock);
  const auto call = reinterpret_cast<EstablishContextFn>(m_bound->entries[kEstablishContext]);
  if (!call) return QEM_E_EXCEPTION;
  PcscLong handle = 0;
  const PcscLong rv = call(scope, nullptr, nullptr, &handle);
  if (context) *context = handle;
  return static_cast<DWORD>(rv);
}

DWORD CqemWinscard::ListReaders(QemScardContext context, const char* groups, char* buffer,
                                DWORD* length) noexcept {
  if (!CqemSucceeded(Load())) return QEM_E_EXCEPTION;
  std::lock_guard lock(m_bound->lock);
  const auto call = reinterpret_cast<ListReadersFn>(m_bound->entries[kListReaders]);
  if (!call) return QEM_E_EXCEPTION;
  PcscDword size = length ? *length : 0;
  const PcscLong rv = call(context, groups, buffer, &size);
  if (length) *length = static_cast<DWORD>(size);
  return static_cast<DWORD>(rv);
}

DWORD CqemWinscard::ReleaseContext(QemScardContext context) noexcept {
  if (!CqemSucceeded(Load())) return QEM_E_EXCEPTION;
  std::lock_guard lock(m_bound->lock);
  const auto call = reinterpret_cast<ReleaseContextFn>(m_bound->entries[kReleaseContext]);
  if (!call) return QEM_E_EXCEPTION;
  return static_cast<DWORD>(call(context));
}

// The bound entry point of the type, under the lock; null when unusable.
#define QEM_BOUND(type, index)                                        \
  if (!CqemSucceeded(Load())) return QEM_E_EXCEPTION;                 \
  std::lock_guard lock(m_bound->lock);                                \
  const auto call = reinterpret_cast<type>(m_bound->entries[index]); \
  if (!call) return QEM_E_EXCEPTION

DWORD CqemWinscard::IsValidContext(QemScardContext context) noexcept {
  QEM_BOUND(IsValidContextFn, kIsValidContext);
  return static_cast<DWORD>(call(context));
}

DWORD CqemWinscard::Connect(QemScardContext context, const char* reader, DWORD shareMode,
                            DWORD preferredProtocols, QemScardHandle* card,
                            DWORD* activeProtocol) noexcept {
  QEM_BOUND(ConnectFn, kConnect);
  PcscLong handle = 0;
  PcscDword protocol = 0;
  const PcscLong rv = call(context, reader, shareMode, preferredProtocols, &handle, &protocol);
  if (card) *card = handle;
  if (activeProtocol) *activeProtocol = static_cast<DWORD>(protocol);
  return static_cast<DWORD>(rv);
}

DWORD CqemWinscard::Disconnect(QemScardHandle card, DWORD disposition) noexcept {
  QEM_BOUND(DisconnectFn, kDisconnect);
  return static_cast<DWORD>(call(card, disposition));
}

DWORD CqemWinscard::BeginTransaction(QemScardHandle card) noexcept {
  QEM_BOUND(BeginTransactionFn, kBeginTransaction);
  return static_cast<DWORD>(call(card));
}

DWORD CqemWinscard::EndTransaction(QemScardHandle card, DWORD disposition) noexcept {
  QEM_BOUND(EndTransactionFn, kEndTransaction);
  return static_cast<DWORD>(call(card, disposition));
}

DWORD CqemWinscard::Transmit(QemScardHandle card, DWORD protocol, const BYTE* command,
                             DWORD length, BYTE* answer, DWORD* received) noexcept {
  QEM_BOUND(TransmitFn, kTransmit);
  // The library's own protocol records where it exports them, else records of the same form.
  static const PcscIoRequest kT0{1, sizeof(PcscIoRequest)}, kT1{2, sizeof(PcscIoRequest)};
  const FARPROC exported = m_bound->entries[protocol == 1 ? kT0Pci : kT1Pci];
  const PcscIoRequest* send = exported ? reinterpret_cast<const PcscIoRequest*>(exported)
                                       : (protocol == 1 ? &kT0 : &kT1);
  PcscDword size = received ? *received : 0;
  const PcscLong rv = call(card, send, command, length, nullptr, answer, &size);
  if (received) *received = static_cast<DWORD>(size);
  return static_cast<DWORD>(rv);
}

DWORD CqemWinscard::Control(QemScardHandle card, DWORD code, const BYTE* in, DWORD inLength,
                            BYTE* out, DWORD outLength, DWORD* returned) noexcept {
  QEM_BOUND(ControlFn, kControl);
  if ((code & 0xFFFF0003u) == 0x00310000u) code = 0x42000000u + ((code & 0xFFFFu) >> 2);
  PcscDword size = 0;
  const PcscLong rv = call(card, code, in, inLength, out, outLength, &size);
  if (returned) *returned = static_cast<DWORD>(size);
  return static_cast<DWORD>(rv);
}

DWORD CqemWinscard::GetAttrib(QemScardHandle card, DWORD id, BYTE* buffer,
                              DWORD* length) noexcept {
  QEM_BOUND(GetAttribFn, kGetAttrib);
  PcscDword size = length ? *length : 0;
  const PcscLong rv = call(card, id, buffer, &size);
  if (length) *length = static_cast<DWORD>(size);
  return static_cast<DWORD>(rv);
}

DWORD CqemWinscard::Status(QemScardHandle card) noexcept {
  QEM_BOUND(StatusFn, kStatus);
  char name[255];
  unsigned char atr[36];
  PcscDword nameLength = sizeof name, state = 0, protocol = 0, atrLength = sizeof atr;
  return static_cast<DWORD>(call(card, name, &nameLength, &state, &protocol, atr, &atrLength));
}

DWORD CqemWinscard::GetStatusChange(QemScardContext context, DWORD timeout, const char* reader,
                                    DWORD currentState, DWORD* eventState, BYTE* atr,
                                    DWORD* atrLength) noexcept {
  QEM_BOUND(GetStatusChangeFn, kGetStatusChange);
  PcscReaderState state{};
  state.reader = reader;
  state.currentState = currentState;
  // INFINITE is pcsc-lite's 0xFFFFFFFF too.
  const PcscLong rv = call(context, timeout, &state, 1);
  if (eventState) *eventState = static_cast<DWORD>(state.eventState);
  if (atr && atrLength) {
    const DWORD n = std::min<DWORD>(*atrLength, static_cast<DWORD>(
                                                    std::min<PcscDword>(state.atrLength, 33)));
    std::memcpy(atr, state.atr, n);
    *atrLength = n;
  }
  return static_cast<DWORD>(rv);
}

#undef QEM_BOUND

CqemWinscard& CqemKernelWinscard() {
  static CqemWinscard binding;
  return binding;
}
