#include "tender/signer/lib/pdf/pdf_security.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/arc4.h>
#include <cryptopp/md5.h>

#include <algorithm>

#include "tender/signer/lib/pdf/pdf_cursor.h"

namespace tenmark {

namespace {

constexpr int kDigestSize = 16;
constexpr int kRevision3Rounds = 50;

}  // namespace

const pelmo::ByteString& pdfPadString() {
  static const pelmo::ByteString pad = hexDecode(pelmo::ByteString(
      "28 BF 4E 5E 4E 75 8A 41 64 00 4E 56 FF FA 01 08 2E 2E 00 B6 D0 68 3E 80 2F 0C A9 FE 64 53 69 7A"));
  return pad;
}

pelmo::ByteString EncryptParams::computeKey() const {
  pelmo::ByteString padded(password.data(), std::min<std::size_t>(password.size(), 32));
  padded.appendBytes(pdfPadString().data(), 32 - padded.size());
  CryptoPP::Weak::MD5 md5;
  md5.Update(padded.data(), padded.size());
  md5.Update(owner.data(), owner.size());
  const auto p = static_cast<unsigned>(permissions);
  const unsigned char pBytes[4] = {static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
                                   static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 24)};
  md5.Update(pBytes, 4);
  md5.Update(fileId.data(), fileId.size());
  unsigned char digest[kDigestSize];
  md5.Final(digest);
  if (revision == 3)
    for (int i = 0; i < kRevision3Rounds; ++i) CryptoPP::Weak::MD5().CalculateDigest(digest, digest, kDigestSize);
  const std::size_t bytes = std::min<std::size_t>(static_cast<unsigned>(length) / 8, kDigestSize);
  return pelmo::ByteString(digest, bytes);
}

pelmo::ByteString objectKey(const pelmo::ByteString& documentKey, int number, int generation) {
  if (documentKey.empty()) return {};
  pelmo::ByteString input = documentKey;
  const unsigned char tail[5] = {static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
                                 static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(generation),
                                 static_cast<unsigned char>(generation >> 8)};
  input.appendBytes(tail, 5);
  unsigned char digest[kDigestSize];
  CryptoPP::Weak::MD5().CalculateDigest(digest, input.data(), input.size());
  return pelmo::ByteString(digest, std::min<std::size_t>(documentKey.size() + 5, kDigestSize));
}

void rc4InPlace(unsigned char* bytes, std::size_t length, const pelmo::ByteString& key) {
  if (key.empty() || length == 0) return;
  CryptoPP::Weak::ARC4 cipher(key.data(), std::min<std::size_t>(key.size(), 256));
  cipher.ProcessString(bytes, length);
}

void applyKey(pelmo::ByteString& bytes, const pelmo::ByteString& key) {
  if (!key.empty()) rc4InPlace(bytes.data(), bytes.size(), key);
}

}  // namespace tenmark
