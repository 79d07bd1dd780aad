// The kit's cipher entries for the standard security handler with RC4: the object key of one
// object, then its bytes turned in place (RC4 is its own inverse). The key comes from qpdf,
// which derived the file key when it opened the document; RC4 runs on qpdf's crypto provider,
// since OpenSSL 3 keeps RC4 only in its legacy provider.
#include <qpdf/QPDFCryptoProvider.hh>

#include <exception>

#include "platform/os/fault.h"
#include "platform/pdfkit/internal/kit_object.h"
#include "platform/pdfkit/pdf_secure.h"

namespace {

// True when strings and streams of the document are encrypted with RC4: V 1 to 3 always are
// (qpdf names no method for them); with V 4 both crypt filters must be RC4.
bool UsesRc4(QPDF& document, int& V, int& R) {
  int P = 0;
  QPDF::encryption_method_e streams = QPDF::e_none;
  QPDF::encryption_method_e strings = QPDF::e_none;
  QPDF::encryption_method_e files = QPDF::e_none;
  if (!document.isEncrypted(R, P, V, streams, strings, files)) return false;
  if (R < 2 || R > 4) return false;
  if (V >= 1 && V <= 3) return true;
  return V == 4 && streams == QPDF::e_rc4 && strings == QPDF::e_rc4;
}

}  // namespace

namespace platform::pdfkit {

bool Rc4ObjectKey(KitObject& kit, int objectNumber, int generation, std::string& key) {
  key.clear();
  if (!kit.document || objectNumber <= 0 || generation < 0) return false;
  int V = 0;
  int R = 0;
  if (!UsesRc4(*kit.document, V, R)) return false;
  key = QPDF::compute_data_key(kit.document->getEncryptionKey(), objectNumber, generation, false, V, R);
  return !key.empty();
}

void Rc4Turn(const std::string& key, void* buffer, std::size_t length) {
  if (length == 0) return;
  const auto rc4 = QPDFCryptoProvider::getImpl();
  rc4->RC4_init(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
  auto* bytes = static_cast<unsigned char*>(buffer);
  rc4->RC4_process(bytes, length, bytes);
  rc4->RC4_finalize();
}

}  // namespace platform::pdfkit

extern "C" BOOL PdfSecureSetObject(DWORD object, DWORD objectNumber, DWORD generation) {
  const auto kit = platform::pdfkit::FindKit(object);
  if (!kit) return FALSE;
  kit->objectKey.clear();
  if (!kit->document || objectNumber == 0) return FALSE;
  try {
    return platform::pdfkit::Rc4ObjectKey(*kit, static_cast<int>(objectNumber), static_cast<int>(generation),
                                          kit->objectKey)
               ? TRUE
               : FALSE;
  } catch (...) {
    kit->objectKey.clear();
    return platform::Caught(__func__, FALSE);
  }
}

extern "C" BOOL PdfSecureEncrypt(DWORD object, void* buffer, DWORD length) {
  const auto kit = platform::pdfkit::FindKit(object);
  if (!kit || kit->objectKey.empty() || (!buffer && length != 0)) return FALSE;
  if (length == 0) return TRUE;
  try {
    platform::pdfkit::Rc4Turn(kit->objectKey, buffer, length);
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}
