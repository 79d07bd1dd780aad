// The PDF standard security handler (RC4, revisions 2 and 3) opened with the empty user
// password: the document key, the per-object key and the cipher.
#pragma once

#include <cstddef>

#include "tender/libs/util/byte_string.h"

namespace tenmark {

struct EncryptParams {
  int length = 40;  // bits
  int revision = 2;
  int version = 1;
  int permissions = 0;
  pelmo::ByteString password;  // always empty
  pelmo::ByteString fileId;    // the first file identifier
  pelmo::ByteString user;
  pelmo::ByteString owner;
  pelmo::ByteString filter;

  // Lengths above 128 bits are taken as 128: the digest has 16 bytes.
  pelmo::ByteString computeKey() const;
};

// The 32 pad bytes of the handler.
const pelmo::ByteString& pdfPadString();
// Empty when the document key is empty.
pelmo::ByteString objectKey(const pelmo::ByteString& documentKey, int number, int generation);
// A fresh key stream for every call; the key must hold 1 to 256 bytes.
void rc4InPlace(unsigned char* bytes, std::size_t length, const pelmo::ByteString& key);
// rc4InPlace over the whole string; nothing for an empty key.
void applyKey(pelmo::ByteString& bytes, const pelmo::ByteString& key);

}  // namespace tenmark
