// The kit's document object: the document as qpdf opened it, its bytes, the signature to be
// written at the next save and the bytes that save produced.
#pragma once

#include <qpdf/QPDF.hh>

#include <memory>
#include <string>

#include "platform/os/handles.h"
#include "platform/os/types.h"

namespace platform::pdfkit {

// What the next save writes.
enum class PendingSignature { kNone, kField, kSignature, kFillField, kTimeStamp };

class KitObject final : public platform::HandleObject {
 public:
  KitObject();
  ~KitObject() override;
  KitObject(const KitObject&) = delete;
  KitObject& operator=(const KitObject&) = delete;

  std::unique_ptr<QPDF> document;
  std::string bytes;  // the document as opened
  std::string saved;  // the last save's document
  PendingSignature pending = PendingSignature::kNone;
  DWORD signature = 0;  // the signature object of the pending operation
  LONG errorCode = 0;
  // The object PdfSecureSetObject selected (0: none).
  int cryptNumber = 0;
  int cryptGeneration = 0;
};

std::shared_ptr<KitObject> FindKit(DWORD object);
// Reads the bytes into the object's document: true when they are a PDF qpdf opens.
bool OpenBytes(KitObject& kit, std::string bytes, const char* password);

}  // namespace platform::pdfkit
