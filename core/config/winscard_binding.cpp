// The PC/SC binding: names, load and the wrappers, under one process-local lock.
#include "core/config/winscard_binding.h"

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
  kEstablishContext = 4,
  kListReaders = 10,
  kReleaseContext = 11,
  kCancelTransaction = 16
};

}  // namespace

struct CqemWinscard::Bound {
  std::string library;
  std::mutex lock;
  HMODULE module = nullptr;
  FARPROC entries[kEntryCount] = {};

  void FreeLocked() noexcept {
    for (FARPROC& entry : entries) entry = nullptr;
    if (module) FreeLibrary(module);
    module = nullptr;
  }
};

CqemWinscard::CqemWinscard(const char* library) : m_bound(std::make_unique<Bound>()) {
  m_bound->library = library ? library : "";
}

CqemWinscard::~CqemWinscard() { static_cast<void>(Unload()); }

DWORD CqemWinscard::Load() noexcept {
  std::lock_guard lock(m_bound->lock);
  if (m_bound->module) return QEM_S_OK;
  m_bound->module = LoadLibraryA(m_bound->library.c_str());
  if (!m_bound->module) return QEM_E_EXCEPTION;
  bool complete = true;
  for (int i = 0; i < kEntryCount; ++i) {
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

CqemWinscard& CqemKernelWinscard() {
  static CqemWinscard binding;
  return binding;
}
