// The kit binding: the security library loaded from the module's folder, its entries looked
// up, the module's signature handler registered for the length of a step.
#include "pdf/pdfsealer/kit_binding.h"

#include "core/base/result_codes.h"
#include "pdf/pdfsealer/pdfsealer_app.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "platform/os/library.h"

int SignatureDataCallback(DWORD signature, PdfKitReader* reader);  // prepare_step.cpp

namespace {

constexpr char kSecureLibrary[] = "PdfSecureAPI.dll";  // the kit as staged beside the module
constexpr char kFilterName[] = "Quillbox.Vellmark";
constexpr int kNamesAnswer = 0x4000;

struct Binding {
  HMODULE library = nullptr;
  CqemSecureEntries entries;
  bool bound = false;
};

Binding& TheBinding() {
  static Binding binding;
  return binding;
}

int NamesDetached(PdfKitNames* names) {
  if (!names) return 0;
  names->filter = kFilterName;
  names->subFilter = kPdfSubFilterDetached;
  return kNamesAnswer;
}

int NamesTimeStamp(PdfKitNames* names) {
  if (!names) return 0;
  names->filter = kFilterName;
  names->subFilter = kPdfSubFilterTimeStamp;
  return kNamesAnswer;
}

int AnswerOne(void*) { return 1; }
int AnswerZero(void*) { return 0; }
int DefaultSign(DWORD, PdfKitReader*) { return 1; }
int AnswerOneOfTwo(void*, void*) { return 1; }
void Nothing(void*) {}

PdfSignatureHandlerRecord& Record() {
  static PdfSignatureHandlerRecord record{};
  return record;
}

template <class F>
void* Slot(F function) {
  return reinterpret_cast<void*>(function);
}

// The library and its entries: false (nothing kept) when one required entry is missing.
bool Bind(Binding& b) {
  const std::string path = CpdfsealerApp::Instance().ModuleFolder() + kSecureLibrary;
  b.library = LoadLibraryA(path.c_str());
  if (!b.library) return false;
  CqemSecureEntries& e = b.entries;
  bool all = true;
  const auto need = [&](const char* name, auto& entry) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(b.library, name));
    all = all && entry != nullptr;
  };
  const auto may = [&](const char* name, auto& entry) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(b.library, name));
  };
  need("PdfRegisterSignatureHandler", e.registerHandler);
  need("PdfSecureInitialize", e.initialize);
  need("PdfSecureUnInitialize", e.uninitialize);
  need("PdfSecureCreateObject", e.createObject);
  need("PdfSecureDestroyObject", e.destroyObject);
  need("PdfSecureGetErrorCode", e.getErrorCode);
  need("PdfSecureOpenA", e.open);
  need("PdfSecureOpenMemA", e.openMem);
  need("PdfSecureClose", e.close);
  need("PdfSecureSaveInMemoryA", e.saveInMemory);
  need("PdfSecureGetPdf", e.getPdf);
  need("PdfSecureAddSignature", e.addSignature);
  need("PdfSecureAddSignatureField", e.addSignatureField);
  need("PdfSecureSignSignatureField", e.signSignatureField);
  need("PdfSecureAddTimeStampSignature", e.addTimeStampSignature);
  need("PdfSignatureCreateObject", e.signatureCreate);
  need("PdfSignatureDestroyObject", e.signatureDestroy);
  need("PdfSignatureSetPageNo", e.setPageNo);
  need("PdfSignatureSetRect", e.setRect);
  need("PdfSignatureSetStrokeColor", e.setStrokeColor);
  need("PdfSignatureSetFillColor", e.setFillColor);
  need("PdfSignatureSetNameA", e.setName);
  need("PdfSignatureSetDateA", e.setDate);
  need("PdfSignatureSetFieldNameA", e.setFieldName);
  need("PdfSignatureSetText1A", e.setText1);
  need("PdfSignatureSetText2A", e.setText2);
  need("PdfSignatureSetImageFileNameA", e.setImageFileName);
  need("PdfSignatureSetUserData", e.setUserData);
  need("PdfSignatureGetUserData", e.getUserData);
  may("PdfSecureGetSignatureCount", e.getSignatureCount);
  may("PdfSecureGetSignature", e.getSignature);
  may("PdfSignatureGetHasSignature", e.getHasSignature);
  may("PdfSignatureGetFieldNameA", e.getFieldName);
  if (!all) {
    FreeLibrary(b.library);
    b = Binding{};
    return false;
  }
  e.initialize();
  b.bound = true;
  return true;
}

}  // namespace

DWORD GetKit(int choice) {
  Binding& b = TheBinding();
  if (b.bound) return QEM_S_OK;
  if (!Bind(b)) return kPdfKitMissing;
  PdfSignatureHandlerRecord& record = Record();
  record = {};
  record.callbacks[0] = Slot(&AnswerOne);
  record.callbacks[1] = Slot(&AnswerZero);
  record.callbacks[3] = choice == 0 ? Slot(&NamesDetached) : choice == 1 ? Slot(&NamesTimeStamp) : nullptr;
  record.callbacks[4] = Slot(&SignatureDataCallback);
  record.callbacks[5] = Slot(&AnswerOneOfTwo);
  record.callbacks[6] = Slot(&Nothing);
  static_cast<void>(DefaultSign);
  b.entries.registerHandler(&record);
  return QEM_S_OK;
}

DWORD ReleaseKit() {
  Binding& b = TheBinding();
  if (!b.bound) return 0;
  b.entries.uninitialize();
  FreeLibrary(b.library);
  b = Binding{};
  return QEM_S_OK;
}

const CqemSecureEntries* Kit() { return TheBinding().bound ? &TheBinding().entries : nullptr; }

CqemSignatureFieldCounts CountSignatureFields(const char* fileName) {
  CqemSignatureFieldCounts counts;
  const bool own = !TheBinding().bound;
  if (own && GetKit(0) != QEM_S_OK) return counts;
  const CqemSecureEntries& kit = *Kit();
  if (kit.getSignatureCount && kit.getSignature && kit.getHasSignature && fileName) {
    const DWORD document = kit.createObject();
    if (document && kit.open(document, fileName, "")) {
      counts.all = kit.getSignatureCount(document);
      for (int i = 0; i < counts.all; ++i) {
        const DWORD signature = kit.getSignature(document, i);
        if (!signature) continue;
        if (kit.getHasSignature(signature)) ++counts.signedFields;
        else ++counts.empty;
        kit.signatureDestroy(signature);
      }
      kit.close(document);
    }
    if (document) kit.destroyObject(document);
  }
  if (own) static_cast<void>(ReleaseKit());
  return counts;
}

std::string FirstEmptyFieldName(const char* fileName) {
  std::string name;
  const bool own = !TheBinding().bound;
  if (own && GetKit(0) != QEM_S_OK) return name;
  const CqemSecureEntries& kit = *Kit();
  if (kit.getSignatureCount && kit.getSignature && kit.getHasSignature && kit.getFieldName && fileName) {
    const DWORD document = kit.createObject();
    if (document && kit.open(document, fileName, "")) {
      const int count = kit.getSignatureCount(document);
      for (int i = 0; i < count && name.empty(); ++i) {
        const DWORD signature = kit.getSignature(document, i);
        if (!signature) continue;
        if (!kit.getHasSignature(signature)) {
          const char* field = kit.getFieldName(signature);
          name = field ? field : "";
        }
        kit.signatureDestroy(signature);
      }
      kit.close(document);
    }
    if (document) kit.destroyObject(document);
  }
  if (own) static_cast<void>(ReleaseKit());
  return name;
}
