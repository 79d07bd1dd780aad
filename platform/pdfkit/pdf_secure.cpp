// The kit's security entries on qpdf: a kit object holds one QPDF that opened the file with
// its password.
#include "platform/pdfkit/pdf_secure.h"

#include <qpdf/QPDF.hh>

#include <atomic>
#include <memory>

#include "platform/os/fault.h"
#include "platform/os/handles.h"

namespace {

std::atomic<DWORD>& LiveObjects() {
  static std::atomic<DWORD> count{0};
  return count;
}

class KitObject final : public platform::HandleObject {
 public:
  KitObject() { ++LiveObjects(); }
  ~KitObject() override { --LiveObjects(); }
  KitObject(const KitObject&) = delete;
  KitObject& operator=(const KitObject&) = delete;

  std::unique_ptr<QPDF> document;
};

std::shared_ptr<KitObject> Find(DWORD object) { return platform::HandleGet<KitObject>(object); }

}  // namespace

extern "C" DWORD PdfSecureCreateObject() {
  try {
    return platform::HandleInsert(std::make_shared<KitObject>());
  } catch (...) {
    return platform::Caught(__func__, DWORD{0});
  }
}

extern "C" BOOL PdfSecureOpenA(DWORD object, const char* path, const char* password) {
  const auto kit = Find(object);
  if (!kit || !path) return FALSE;
  kit->document.reset();
  try {
    auto document = std::make_unique<QPDF>();
    document->setSuppressWarnings(true);
    // qpdf refuses a password that opens neither as user nor as owner password.
    document->processFile(path, password ? password : "");
    kit->document = std::move(document);
    return TRUE;
  } catch (const std::exception&) {
    return FALSE;  // not readable, no PDF, or the wrong password: the answer says it all
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

extern "C" BOOL PdfSecureClose(DWORD object) {
  const auto kit = Find(object);
  if (!kit) return FALSE;
  kit->document.reset();
  return TRUE;
}

extern "C" void PdfSecureDestroyObject(DWORD object) {
  if (const auto kit = Find(object)) kit->document.reset();
  platform::HandleErase(object);
}

extern "C" DWORD PdfSecureObjectCount() { return LiveObjects().load(); }
