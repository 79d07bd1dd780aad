// The kit's cipher entries for the standard security handler: with RC4 the object key of one
// object, then its bytes turned in place (RC4 is its own inverse); and the decryption of a
// string or stream for every method, AES included. The keys come from qpdf, which derived the
// file key when it opened the document; RC4 runs on qpdf's crypto provider, since OpenSSL 3
// keeps RC4 only in its legacy provider; AES runs on OpenSSL.
#include <openssl/evp.h>
#include <qpdf/QPDFCryptoProvider.hh>

#include <cstring>
#include <exception>
#include <memory>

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

constexpr std::size_t kAesBlock = 16;

// AES-CBC with the initialisation vector in the first block and PKCS#5 padding: the plain
// text into plain, false when the data do not decrypt.
bool AesDecrypt(const std::string& key, const unsigned char* data, std::size_t length, std::string& plain) {
  if (length < 2 * kAesBlock || length % kAesBlock != 0) return false;
  const EVP_CIPHER* cipher = key.size() == 32 ? EVP_aes_256_cbc() : key.size() == 16 ? EVP_aes_128_cbc() : nullptr;
  if (!cipher) return false;
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
  if (!context || EVP_DecryptInit_ex(context.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                     data) != 1)
    return false;
  plain.assign(length, '\0');
  int written = 0, last = 0;
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  if (EVP_DecryptUpdate(context.get(), out, &written, data + kAesBlock, static_cast<int>(length - kAesBlock)) != 1 ||
      EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1)
    return false;
  plain.resize(static_cast<std::size_t>(written + last));
  return true;
}

}  // namespace

namespace platform::pdfkit {

bool DecryptData(KitObject& kit, int objectNumber, int generation, bool stream, std::string& bytes) {
  if (!kit.document || objectNumber <= 0 || generation < 0) return false;
  int R = 0, P = 0, V = 0;
  QPDF::encryption_method_e streams = QPDF::e_none, strings = QPDF::e_none, files = QPDF::e_none;
  if (!kit.document->isEncrypted(R, P, V, streams, strings, files)) return false;
  // V 1 to 3 name no method: RC4 throughout.
  QPDF::encryption_method_e method = V < 4 ? QPDF::e_rc4 : stream ? streams : strings;
  if (method == QPDF::e_none) return true;  // an identity crypt filter
  if (method != QPDF::e_rc4 && method != QPDF::e_aes && method != QPDF::e_aesv3) return false;
  const std::string key =
      QPDF::compute_data_key(kit.document->getEncryptionKey(), objectNumber, generation, method != QPDF::e_rc4, V, R);
  if (key.empty()) return false;
  if (method == QPDF::e_rc4) {
    Rc4Turn(key, bytes.data(), bytes.size());
    return true;
  }
  std::string plain;
  if (!AesDecrypt(key, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), plain)) return false;
  bytes = std::move(plain);
  return true;
}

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

extern "C" BOOL PdfSecureDecrypt(DWORD object, DWORD objectNumber, DWORD generation, DWORD kind, void* buffer,
                                 DWORD* length) {
  const auto kit = platform::pdfkit::FindKit(object);
  if (!kit || !length || (!buffer && *length != 0) || (kind != kPdfKitString && kind != kPdfKitStream)) return FALSE;
  try {
    std::string bytes(static_cast<const char*>(buffer), *length);
    if (!platform::pdfkit::DecryptData(*kit, static_cast<int>(objectNumber), static_cast<int>(generation),
                                       kind == kPdfKitStream, bytes))
      return FALSE;
    // Plain text is never longer than its cipher text.
    if (bytes.size() > *length) return FALSE;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    *length = static_cast<DWORD>(bytes.size());
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}
