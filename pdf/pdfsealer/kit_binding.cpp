// The kit binding: the security library loaded from the module's folder, its signing entries
// looked up.
#include "pdf/pdfsealer/kit_binding.h"

#include <string>

#include "core/base/result_codes.h"
#include "pdf/pdfsealer/pdfsealer_app.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "pdf/secure_api.h"

namespace {

constexpr char kSecureLibrary[] = "PdfSecureAPI.dll";  // the kit as staged beside the module

// The entries the prepare and embed steps call; one missing leaves the kit unbound.
constexpr const char* kSigningEntries[] = {
    "PdfRegisterSignatureHandler", "PdfSecureOpenMemA",        "PdfSecureSaveInMemoryA",
    "PdfSecureAddSignature",       "PdfSecureSignSignatureField", "PdfSignatureCreateObject",
    "PdfSignatureDestroyObject",   "PdfSignatureSetUserData",  "PdfSignatureGetUserData",
    "PdfSecureAddTimeStampSignature",
};

DWORD g_state = 0;  // 0 unbound, 0x21000001 bound

bool Bind() {
  CqemSecureApi& api = CqemSecureApi::Instance();
  const std::string path = CpdfsealerApp::Instance().ModuleFolder() + kSecureLibrary;
  if (!api.IsLoaded() && !api.Load(path.c_str())) return false;
  for (const char* entry : kSigningEntries)
    if (!api.Lookup(entry)) return false;
  return true;
}

}  // namespace

DWORD GetKit(int choice) {
  static_cast<void>(choice);  // the sub-filter goes to the handler once the kit signs
  if (g_state == QEM_S_OK) return g_state;
  if (Bind()) g_state = QEM_S_OK;
  return g_state == QEM_S_OK ? g_state : kPdfKitMissing;
}

DWORD ReleaseKit() {
  if (g_state != QEM_S_OK) return 0;
  g_state = 0;
  return QEM_S_OK;
}

CqemSignatureFieldCounts CountSignatureFields(const char* fileName) {
  static_cast<void>(fileName);
  // Counted through the kit only; without it every count is 0.
  return {};
}
