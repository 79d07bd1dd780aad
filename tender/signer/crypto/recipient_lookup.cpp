/*
 * Decides whether a RecipientInfo names a given certificate, and finds that certificate through a
 * certificate manager. Both entry points first parse the DER into issuer, serial and encrypted
 * key. The direct match compares issuer and serial with the certificate's own values; the search
 * hands the serial to the manager and lets RecipientSearch run the direct match on the candidates
 * reported back. The criteria and the search object live on the stack of findRecipientCertificate,
 * so the manager has to finish its callbacks before its search call returns.
 */
#include "tender/signer/crypto/recipient_lookup.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/util/input.h"
#include "tender/signer/crypto/pkcs7_trees.h"

extern "C" int pelmoCertNamesEqual(PelmoBuffer_C a, PelmoBuffer_C b);

namespace tenmark {

using pelmo::ByteString;

namespace {

struct RecipientValues {
  ByteString issuer, serial, encryptedKey;
};

// The hooks write into out while the document is being read, so out may be partly filled when the
// result is false. The issuer is kept as a whole element, serial and key as content octets only.
// An empty issuer counts as a failed read.
bool readRecipient(ByteRange der, RecipientValues& out) {
  if (!der.data || der.length == 0) return false;
  Schema s;
  TreeHooks hooks;
  hooks.issuer = [&](const ASNItem& i) { out.issuer = elementOf(i); };
  hooks.serial = [&](const ASNItem& i) { out.serial = valueOf(i); };
  hooks.encryptedKey = [&](const ASNItem& i) { out.encryptedKey = valueOf(i); };
  Item& root = RecipientInfoBuilder::build(s, hooks);
  pelmo::RefPtr<pelmo::MemoryRangeInput> source(PELMO_NEW pelmo::MemoryRangeInput(der.data, der.length));
  return pelmo::ASNBuild::readDocument(*source, &root, nullptr) && !out.issuer.empty();
}

// Moves the view without copying, so the result lives only as long as the caller's bytes. 00 8A 12
// becomes 8A 12, and a lone 00 becomes an empty range.
ByteRange withoutLeadingZeros(ByteRange r) {
  while (r.length && r.data[0] == 0) {
    ++r.data;
    --r.length;
  }
  return r;
}

// The serial's content octets without leading zeros (its unsigned value, big-endian).
ByteString minimalSerial(const ByteString& content) {
  const ByteRange r = withoutLeadingZeros({content.data(), static_cast<unsigned>(content.size())});
  return ByteString(r.data, r.length);
}

// Clears the handle after the release, so a second call on it does nothing.
void release(CertHandle& cert) {
  if (cert.object && cert.functions && cert.functions->release) cert.functions->release(cert.object);
  cert = {nullptr, nullptr};
}

}  // namespace

bool recipientMatchesCertificate(CertHandle cert, ByteRange issuer, ByteRange serial) {
  if (!cert.object || !cert.functions) return false;
  PelmoBuffer_C own{nullptr, 0};
  if (cert.functions->getBuffer) own = cert.functions->getBuffer(cert.object, 9);
  const ByteRange a = withoutLeadingZeros(serial);
  const ByteRange b = withoutLeadingZeros({own.data, own.length});
  // Two empty ranges are equal, so a serial of 00 matches an empty one; memcmp is skipped then
  // because the pointers may be null.
  if (a.length != b.length || (a.length && std::memcmp(a.data, b.data, a.length) != 0)) return false;
  PelmoBuffer_C ownIssuer{nullptr, 0};
  if (cert.functions->getBuffer) ownIssuer = cert.functions->getBuffer(cert.object, 13);
  return pelmoCertNamesEqual({issuer.data, issuer.length}, ownIssuer) != 0;
}

bool matchRecipientInfo(CertHandle cert, PelmoOutput_C keySink, ByteRange recipientInfo) {
  try {
    RecipientValues v;
    if (!readRecipient(recipientInfo, v)) return false;
    if (!recipientMatchesCertificate(cert, {v.issuer.data(), static_cast<unsigned>(v.issuer.size())},
                                     {v.serial.data(), static_cast<unsigned>(v.serial.size())}))
      return false;
    // Reached only after a match, so a sink never receives the key of another recipient. The first
    // table slot is the write entry.
    if (keySink.functions && keySink.functions[0]) {
      reinterpret_cast<PelmoWriteFn>(const_cast<void*>(keySink.functions[0]))(keySink.context,
                                                            reinterpret_cast<const char*>(v.encryptedKey.data()),
                                                            static_cast<int>(v.encryptedKey.size()));
    }
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stdout, "matchRecipientInfo : %s\n", e.what());
    return false;
  }
}

RecipientSearch::~RecipientSearch() { release(m_kept); }

void RecipientSearch::onFound(void* context, const FoundCertInfo* found) {
  auto* self = static_cast<RecipientSearch*>(context);
  if (!self || !found || !found->cert.object || !found->cert.functions) return;
  CertHandle candidate = found->cert;
  // The reference is taken before the match, and from here on it either moves into m_kept or is
  // dropped by the release at the end.
  if (candidate.functions->addRef) candidate.functions->addRef(candidate.object);
  // A certificate already kept is not matched again; its additional reference goes at the end. The
  // empty sink asks for the answer alone.
  if (candidate.object != self->m_kept.object && matchRecipientInfo(candidate, {nullptr, nullptr}, self->m_recipientInfo)) {
    release(self->m_kept);
    self->m_kept = candidate;
    return;
  }
  release(candidate);
}

// Emptying m_kept passes the reference on; otherwise the destructor would release it under the
// caller.
CertHandle RecipientSearch::take() {
  const CertHandle out = m_kept;
  m_kept = {nullptr, nullptr};
  return out;
}

bool findRecipientCertificate(CertManagerHandle manager, CertHandle& found, const unsigned char* recipientInfo,
                              unsigned length) {
  try {
    RecipientValues v;
    const ByteRange der{recipientInfo, length};
    if (!readRecipient(der, v)) return false;
    if (!manager.object || !manager.functions || !manager.functions->search) return false;
    const ByteString serial = minimalSerial(v.serial);
    // The criteria only point at the serial's bytes, so the local string has to outlive the search
    // call.
    CertSearchCriteria criteria{nullptr, 0, serial.data(), static_cast<unsigned>(serial.size()), 1, 15};
    RecipientSearch search(der);
    manager.functions->search(manager.object, &search, &RecipientSearch::onFound, criteria);
    const CertHandle kept = search.take();
    if (!kept.object) return false;
    found = kept;
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stdout, "findRecipientCertificate : %s\n", e.what());
    return false;
  }
}

}  // namespace tenmark
