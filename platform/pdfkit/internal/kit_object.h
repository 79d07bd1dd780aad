// The kit's document object: the document as qpdf opened it, its bytes, the signature to be
// written at the next save and the bytes that save produced.
#pragma once

#include <qpdf/QPDF.hh>

#include <cstddef>
#include <memory>
#include <optional>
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
  bool damaged = false;   // its cross-reference offsets needed qpdf's repair: not signed
  std::optional<bool> pageTreeLoops;  // its page tree contains itself (asked once): not signed
  std::string objectKey;  // the key PdfSecureSetObject made current, empty without one
};

std::shared_ptr<KitObject> FindKit(DWORD object);
// Reads the bytes into the object's document: true when they are a PDF qpdf opens.
bool OpenBytes(KitObject& kit, std::string bytes, const char* password);
// True when the open document's page tree contains itself. Walked when a signing entry asks,
// not on opening: reading the tree resolves its objects, which the viewer's open must not pay
// for (an object stream can be an inflate bomb).
bool PageTreeLoops(KitObject& kit);
// The RC4 key of one object of the open document (pdf_cipher.cpp): false, key empty, when the
// document is not encrypted with RC4.
bool Rc4ObjectKey(KitObject& kit, int objectNumber, int generation, std::string& key);
// The bytes turned in place with the key (cipher text into plain text and back).
void Rc4Turn(const std::string& key, void* buffer, std::size_t length);
// One string or stream's data of the open document decrypted with the key of its object, by the
// method the document names for it (RC4, AESV2, AESV3; an identity filter leaves them): false,
// bytes unchanged, when the document is not encrypted or the data do not decrypt.
bool DecryptData(KitObject& kit, int objectNumber, int generation, bool stream, std::string& bytes);

}  // namespace platform::pdfkit
