// Who a RecipientInfo of an enveloped package names: the match against one certificate and the
// search through the certificate manager's stores. Never throws.
#pragma once

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/pelmo_c.h"

namespace tenmark {

struct ByteRange {
  const unsigned char* data = nullptr;
  unsigned length = 0;
};

// Serial numbers equal after leading zero octets are dropped, and the issuer names equal by
// pelmoCertNamesEqual.
bool recipientMatchesCertificate(CertHandle cert, ByteRange issuer, ByteRange serial);
// True when the RecipientInfo names the certificate; then the encrypted key goes to keySink in
// one write (a sink without write entry receives nothing).
bool matchRecipientInfo(CertHandle cert, PelmoOutput_C keySink, ByteRange recipientInfo);
// Searches the manager by the recipient's serial; the last matching certificate reported is
// handed out in found with one reference for the caller. found is unchanged when false.
bool findRecipientCertificate(CertManagerHandle manager, CertHandle& found, const unsigned char* recipientInfo,
                              unsigned length);

// The manager's search callback: keeps the last candidate that matches the recipient.
class RecipientSearch {
 public:
  explicit RecipientSearch(ByteRange recipientInfo) : m_recipientInfo(recipientInfo) {}
  RecipientSearch(const RecipientSearch&) = delete;
  RecipientSearch& operator=(const RecipientSearch&) = delete;
  ~RecipientSearch();
  static void onFound(void* context, const FoundCertInfo* found);
  // Hands the kept certificate (with its reference) to the caller.
  CertHandle take();

 private:
  ByteRange m_recipientInfo;
  CertHandle m_kept{nullptr, nullptr};
};

}  // namespace tenmark
