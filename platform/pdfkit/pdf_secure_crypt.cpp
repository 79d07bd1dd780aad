// The kit's string and stream decryption on qpdf: the object key from the document's file key
// (qpdf's key derivation), RC4 and AES-CBC through qpdf's crypto provider.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoProvider.hh>

#include <cstring>
#include <string>

#include "platform/os/fault.h"
#include "platform/pdfkit/internal/kit_object.h"
#include "platform/pdfkit/pdf_secure.h"

namespace {

constexpr std::size_t kAesBlock = QPDFCryptoImpl::rijndael_buf_size;

struct ObjectKey {
  std::string key;
  QPDF::encryption_method_e method = QPDF::e_none;
};

// The key of the selected object for strings or streams; empty method e_none when the kit
// object has no encrypted document or no object selected.
ObjectKey KeyOf(platform::pdfkit::KitObject& kit, bool stream) {
  ObjectKey result;
  if (!kit.document || kit.cryptNumber <= 0) return result;
  int r = 0, p = 0, v = 0;
  QPDF::encryption_method_e streamMethod = QPDF::e_none, stringMethod = QPDF::e_none, fileMethod = QPDF::e_none;
  if (!kit.document->isEncrypted(r, p, v, streamMethod, stringMethod, fileMethod)) return result;
  // Crypt filters name the method from V 4 on; before that it is always RC4.
  result.method = v < 4 ? QPDF::e_rc4 : stream ? streamMethod : stringMethod;
  if (result.method != QPDF::e_rc4 && result.method != QPDF::e_aes && result.method != QPDF::e_aesv3) return result;
  result.key = QPDF::compute_data_key(kit.document->getEncryptionKey(), kit.cryptNumber, kit.cryptGeneration,
                                      result.method != QPDF::e_rc4, v, r);
  return result;
}

void Rc4(const std::string& key, unsigned char* bytes, std::size_t count) {
  const auto crypto = QPDFCryptoProvider::getImpl();
  crypto->RC4_init(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
  crypto->RC4_process(bytes, count, bytes);
  crypto->RC4_finalize();
}

// AES-CBC with the IV in front and PKCS#5 padding at the end; the plain text's length, or
// false when the length is no whole number of blocks behind the IV.
bool AesDecrypt(const std::string& key, unsigned char* bytes, std::size_t& count) {
  if (count < 2 * kAesBlock || count % kAesBlock != 0) return false;
  unsigned char chain[kAesBlock];
  std::memcpy(chain, bytes, kAesBlock);
  const auto crypto = QPDFCryptoProvider::getImpl();
  crypto->rijndael_init(false, reinterpret_cast<const unsigned char*>(key.data()), key.size(), true, chain);
  std::size_t out = 0;
  unsigned char block[kAesBlock];
  for (std::size_t at = kAesBlock; at < count; at += kAesBlock) {
    crypto->rijndael_process(bytes + at, block);
    std::memcpy(bytes + out, block, kAesBlock);
    out += kAesBlock;
  }
  crypto->rijndael_finalize();
  const unsigned pad = bytes[out - 1];
  if (pad >= 1 && pad <= kAesBlock) out -= pad;
  count = out;
  return true;
}

}  // namespace

extern "C" BOOL PdfSecureSetObject(DWORD object, int number, int generation) {
  try {
    const auto kit = platform::pdfkit::FindKit(object);
    if (!kit || !kit->document || number <= 0 || generation < 0 || !kit->document->isEncrypted()) return FALSE;
    kit->cryptNumber = number;
    kit->cryptGeneration = generation;
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

extern "C" BOOL PdfSecureEncrypt(DWORD object, void* bytes, DWORD length) {
  try {
    const auto kit = platform::pdfkit::FindKit(object);
    if (!kit || (!bytes && length != 0)) return FALSE;
    const ObjectKey key = KeyOf(*kit, false);
    if (key.method != QPDF::e_rc4) return FALSE;
    Rc4(key.key, static_cast<unsigned char*>(bytes), length);
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

extern "C" BOOL PdfSecureDecrypt(DWORD object, void* bytes, DWORD* length, BOOL stream) {
  try {
    const auto kit = platform::pdfkit::FindKit(object);
    if (!kit || !length || (!bytes && *length != 0)) return FALSE;
    const ObjectKey key = KeyOf(*kit, stream != FALSE);
    auto* data = static_cast<unsigned char*>(bytes);
    if (key.method == QPDF::e_rc4) {
      Rc4(key.key, data, *length);
      return TRUE;
    }
    if (key.method != QPDF::e_aes && key.method != QPDF::e_aesv3) return FALSE;
    std::size_t count = *length;
    if (!AesDecrypt(key.key, data, count)) return FALSE;
    *length = static_cast<DWORD>(count);
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}
