// CPAcquireContext and CPReleaseContext: provider contexts, enumerated containers, sharing of
// reader containers; the byte and text answers every entry shares.
#include <cstring>
#include <memory>
#include <string>

#include "csp/csp_entry.h"
#include "csp/csp_ids.h"
#include "csp/kernel_road.h"
#include "platform/automation/apartment.h"
#include "platform/certstore/provider_interface.h"
#include "platform/os/library.h"
#include "platform/os/sysinfo.h"

namespace csp {

// Opens and releases provider contexts and hands sized answers to callers. CPAcquireContext builds
// a context in locals, gives it a session ID, process details and the resolved container name,
// then enters it in both the handle table and State().contexts; CPReleaseContext takes it out of
// both. The two must agree, because FindContext accepts a handle when its object is found in both.
// Both bodies run inside Entry, whose lock guards their scans and changes of the list.
BOOL GiveBytes(const void* bytes, DWORD size, BYTE* buffer, DWORD* length) noexcept {
  // The caller's room is read before the needed size overwrites it: with 20 bytes to give and
  // *length 4, *length becomes 20 and the call fails with the buffer untouched.
  const DWORD room = *length;
  *length = size;
  if (!buffer) return TRUE;
  if (room < size) return Fail(ERROR_MORE_DATA);
  if (size) std::memcpy(buffer, bytes, size);
  return TRUE;
}

BOOL GiveText(const std::string& text, BYTE* buffer, DWORD* length) noexcept {
  return GiveBytes(text.c_str(), static_cast<DWORD>(text.size() + 1), buffer, length);
}

namespace {

// The verify-only context of the soft provider that draws the session ID and CPGenRandom's bytes.
class SoftContext {
 public:
  SoftContext() {
    // The first provider name that opens wins; when none does, the handle is zero and NewContext
    // leaves the session ID empty.
    for (const char* name : {MS_ENHANCED_PROV_A, MS_STRONG_PROV_A, MS_DEF_PROV_A})
      if (CryptAcquireContextA(&m_handle, nullptr, name, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return;
    m_handle = 0;
  }
  ~SoftContext() {
    if (m_handle) (void)CryptReleaseContext(m_handle, 0);
  }
  SoftContext(const SoftContext&) = delete;
  SoftContext& operator=(const SoftContext&) = delete;
  HCRYPTPROV Get() const noexcept { return m_handle; }

 private:
  HCRYPTPROV m_handle = 0;
};

std::shared_ptr<CqemCspContext> NewContext() {
  auto context = std::make_shared<CqemCspContext>();
  SoftContext soft;
  BYTE random[20];
  if (soft.Get() && CryptGenRandom(soft.Get(), sizeof random, random))
    context->sessionId = HexText(std::string(reinterpret_cast<char*>(random), sizeof random));
  return context;
}

void FillProcess(CqemCspContext& context) {
  char path[4096] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A cut path comes back with a length equal to the buffer size, 4096, and is stored as empty
  // instead of as a wrong name.
  context.processPath.assign(path, length < sizeof path ? length : 0);
  const size_t slash = context.processPath.find_last_of("/\\");
  context.processName =
      slash == std::string::npos ? context.processPath : context.processPath.substr(slash + 1);
  char user[2048] = {};
  DWORD size = sizeof user;
  if (GetUserNameA(user, &size)) context.userName = user;
}

}  // namespace

}  // namespace csp

using namespace csp;

CSP_API BOOL CPAcquireContext(HCRYPTPROV* phProv, LPCSTR szContainer, DWORD dwFlags,
                              PVTableProvStruc pVTable) {
  (void)CoInitialize(nullptr);
  return Entry(__func__, [&]() -> BOOL {
    std::string container;
    // A verify-only context drops the name, which also skips the sharing, the '#' lookup and
    // SetContainerName below.
    if ((dwFlags & CRYPT_VERIFYCONTEXT) == 0 && szContainer) container = szContainer;
    HWND parent = nullptr;
    if (pVTable && pVTable->FuncReturnhWnd &&
        !reinterpret_cast<CqemReturnWindowFn>(pVTable->FuncReturnhWnd)(&parent))
      parent = nullptr;
    if (!phProv) return Fail(NTE_BAD_UID);
    *phProv = 0;
    std::shared_ptr<CqemCspContext> shared;
    if (StartsWithNoCase(container, "\\\\.\\"))
      for (const auto& live : State().contexts)
        if (live->readerContainer == container) {
          shared = live;
          break;
        }
    auto context = NewContext();
    if (!container.empty() && container[0] == '#') {
      // Only a name the listing offers opens: "#n; " and certificate n's common name.
      ListCardCertificates(*context);
      // atol stops at the ';', so "#2; Name" gives 2. Text without a number gives 0, which is why
      // the whole name is compared afterwards.
      const long index = std::atol(container.c_str() + 1);
      if (index < 0 || static_cast<size_t>(index) >= context->certificates.size() ||
          EnumeratedName(static_cast<DWORD>(index),
                         context->certificates[static_cast<size_t>(index)].CommonName()) !=
              container)
        return Fail(NTE_KEYSET_NOT_DEF);
      container = context->certificates[static_cast<size_t>(index)].container;
    }
    context->flags = dwFlags;
    context->parentWindow = parent;
    FillProcess(*context);
    if (!container.empty()) context->SetContainerName(container);
    if (shared) {
      // A weak pointer, so the new context does not keep the older one alive.
      context->sharedContext = shared;
      context->logonContainer = shared->logonContainer;
      context->certificateCache = shared->certificateCache;
    }
    const DWORD handle = platform::HandleInsert(context);
    State().contexts.push_back(context);
    *phProv = handle;
    return TRUE;
  });
}

CSP_API BOOL CPReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) {
  return Entry(__func__, [&]() -> BOOL {
    BOOL result = TRUE;
    // Bad flags make the answer FALSE, yet the release goes on, as CryptoAPI documents for
    // CryptReleaseContext.
    if (dwFlags != 0) result = Fail(NTE_BAD_FLAGS);
    const auto context = FindContext(hProv);
    if (!context) return Fail(NTE_BAD_UID);
    auto& live = State().contexts;
    // FindContext has just found this context in the list, so find cannot return end(), which
    // erase would not accept.
    live.erase(std::find(live.begin(), live.end(), context));
    (void)platform::HandleErase(static_cast<DWORD>(hProv));
    return result;
  });
}
