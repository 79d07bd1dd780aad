// Binding of the kernel's look-ups.
#include "report/kernel_lookups.h"

#include <mutex>
#include <string>

#include "platform/os/library.h"
#include "report/vreport_app.h"

namespace {

struct Bound {
  std::once_flag once;
  CqemKernelLookups kernel;
  const CqemKernelLookups* replaced = nullptr;
};

Bound& State() {
  static Bound bound;
  return bound;
}

template <class F>
F Bind(HMODULE library, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(library, name));
}

}  // namespace

const CqemKernelLookups& CqemGetKernelLookups() {
  Bound& state = State();
  if (state.replaced) return *state.replaced;
  std::call_once(state.once, [&] {
    // The kernel library beside the module, else the program when it holds the kernel itself.
    const std::string path = std::string(CqemVReportApp::Instance().GetModuleFolder().GetText()) + "qemSEMk.so";
    HMODULE library = GetModuleHandleA(path.c_str());
    if (!library || !GetProcAddress(library, "CqemVerifyReportJobSource")) library = GetModuleHandleA(nullptr);
    if (!library) return;
    state.kernel.job = Bind<decltype(state.kernel.job)>(library, "CqemVerifyReportJobSource");
    state.kernel.signer = Bind<decltype(state.kernel.signer)>(library, "CqemVerifyReportSignerSource");
    state.kernel.xmlResult = Bind<decltype(state.kernel.xmlResult)>(library, "CqemVerifyReportXmlResult");
  });
  return state.kernel;
}

void CqemSetKernelLookups(const CqemKernelLookups* lookups) { State().replaced = lookups; }
