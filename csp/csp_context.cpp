// Provider contexts: container names, their parts, the process kind; the process-wide state.
#include "csp/csp_context.h"

#include <crypto++/cryptlib.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "csp/provider_state.h"
#include "platform/os/ascii_case.h"
#include "platform/os/library.h"

namespace csp {

// Keeps the process-wide state, resolves handles to live contexts and takes container names apart.
// SetContainerName stores the name both whole and in pieces, while CardNumber and
// ReaderContainerName read the whole one. FindContext needs the lock in State() held, as it is
// under Entry, because it walks the shared context list.
CqemCspDecryptState::CqemCspDecryptState() : cipher(EVP_CIPHER_CTX_new()) {
  if (!cipher) throw std::bad_alloc();
}
CqemCspDecryptState::~CqemCspDecryptState() { EVP_CIPHER_CTX_free(cipher); }  // rc2 wipes its key

CqemCspContext::~CqemCspContext() {
  // PINs do not outlive the context in freed memory.
  std::fill(logonPin.begin(), logonPin.end(), '\0');
  std::fill(adminPin.begin(), adminPin.end(), '\0');
  std::fill(signaturePin.begin(), signaturePin.end(), '\0');
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return platform::StartsWithNoCase(text, prefix);
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  // The size test comes first, since the subtraction would wrap for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() &&
         StartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

void CqemCspContext::SetContainerName(const std::string& name) {
  containerName = name;
  for (auto& part : namePart) part.clear();
  // These names stay whole: the parts were just cleared and remain empty.
  if (name == "SIGG" || name == "NKS" || name == "TIKS" || StartsWithNoCase(name, "SIGG:") ||
      StartsWithNoCase(name, "NKS:") || StartsWithNoCase(name, "TIKS:"))
    return;
  size_t at = name.find(';');
  if (at == std::string::npos) return;
  namePart[0] = name.substr(0, at);
  // Parts 2 to 4 take the rest when no ';' follows; a fifth or sixth only when one ends it.
  for (int i = 1; i < 6; ++i) {
    const size_t next = name.find(';', at + 1);
    if (next == std::string::npos) {
      // "A;B;C;D;E" fills parts 0 to 3 with A to D and drops E; "A;B;C;D;E;" stores E in part 4.
      if (i <= 3) namePart[i] = name.substr(at + 1);
      return;
    }
    namePart[i] = name.substr(at + 1, next - at - 1);
    at = next;
  }
}

// For "A;123;B" the separators are at 1 and 5, giving "123"; without a second ';' the rest of the
// name is taken.
std::string CqemCspContext::CardNumber() const {
  const size_t first = containerName.find(';');
  if (first == std::string::npos) return {};
  const size_t second = containerName.find(';', first + 1);
  return containerName.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                       : second - first - 1);
}

bool CqemCspContext::InLogonProcess() const {
  for (const char* name : {"winlogon", "lsass", "winlogon.exe", "lsass.exe"})
    if (processName.size() == std::string_view(name).size() && StartsWithNoCase(processName, name))
      return true;
  return false;
}

bool CqemCspContext::ReaderContainerName() const {
  return StartsWithNoCase(containerName, "\\\\.\\");
}

CqemCspState& State() {
  static CqemCspState state;
  return state;
}

HMODULE ModuleHandle() noexcept {
  // Looking up this function's own address finds the module that holds it, not the program's. The
  // reference count is left alone, so the handle needs no release.
  static const HMODULE module = [] {
    HMODULE found = nullptr;
    (void)GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&ModuleHandle), &found);
    return found;
  }();
  return module;
}

std::string ModuleFolder() {
  const std::string path = platform::ModulePath(ModuleHandle());
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::shared_ptr<CqemCspContext> FindContext(ULONG_PTR handle) {
  // A larger value would be cut by the cast: 0x100000005 would look up handle 5.
  if (handle == 0 || handle > 0xFFFFFFFFu) return nullptr;
  auto context = platform::HandleGet<CqemCspContext>(static_cast<DWORD>(handle));
  if (!context) return nullptr;
  const auto& live = State().contexts;
  return std::find(live.begin(), live.end(), context) == live.end() ? nullptr : context;
}

}  // namespace csp
