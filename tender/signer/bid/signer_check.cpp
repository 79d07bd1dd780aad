/*
 * Verifies a detached signature by hashing the content with the algorithm the signature names and
 * handing that digest to the PKCS#7 object. The object reports each signer to SignerCheckVisitor,
 * which counts it as good or failed and passes a good one to keep. SignerCheck holds its own
 * reference to that certificate, so it stays readable after the PKCS#7 object is released.
 */
#include "tender/signer/bid/signer_check.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

#include "tender/libs/doc/pelmo_doc.h"

extern "C" P7Handle createPelmoP7();

namespace tenmark {

namespace {

unsigned bytesSize(void* object) { return static_cast<unsigned>(static_cast<const QByteArray*>(object)->size()); }
// Returns how many bytes are available, cut at the end: with 10 bytes, offset 8 and length 5 give
// 2. The offset test comes first because the unsigned subtraction would otherwise wrap. A null
// buffer only gets the count.
unsigned bytesRead(void* object, unsigned offset, void* buffer, unsigned length) {
  const QByteArray& bytes = *static_cast<const QByteArray*>(object);
  if (offset >= static_cast<unsigned>(bytes.size())) return 0;
  const unsigned n = std::min(length, static_cast<unsigned>(bytes.size()) - offset);
  if (buffer) std::memcpy(buffer, bytes.constData() + offset, n);
  return n;
}
void noReference(void*) {}
// The last two slots do nothing because the byte array belongs to the caller of check.
const void* const kBytesInput[] = {reinterpret_cast<const void*>(&bytesSize), reinterpret_cast<const void*>(&bytesRead),
                                   reinterpret_cast<const void*>(&noReference), reinterpret_cast<const void*>(&noReference)};

bool isOid(const PelmoOid_C& oid, std::initializer_list<unsigned> components) {
  return oid.count == components.size() && std::equal(components.begin(), components.end(), oid.components);
}

// An algorithm outside these four gives false and leaves out untouched, which makes the whole
// check fail.
bool digestOf(const PelmoOid_C& algorithm, const std::vector<unsigned char>& content, QByteArray& out) {
  QCryptographicHash::Algorithm kind;
  if (isOid(algorithm, {1, 3, 14, 3, 2, 26})) kind = QCryptographicHash::Sha1;
  else if (isOid(algorithm, {2, 16, 840, 1, 101, 3, 4, 2, 1})) kind = QCryptographicHash::Sha256;
  else if (isOid(algorithm, {2, 16, 840, 1, 101, 3, 4, 2, 2})) kind = QCryptographicHash::Sha384;
  else if (isOid(algorithm, {2, 16, 840, 1, 101, 3, 4, 2, 3})) kind = QCryptographicHash::Sha512;
  else return false;
  out = QCryptographicHash::hash(QByteArrayView(content.data(), static_cast<qsizetype>(content.size())), kind);
  return true;
}

// The per-signer callback of one check.
struct SignerCheckVisitor {
  SignerCheck& check;

  static void report(void* context, const void* record) {
    auto& visitor = *static_cast<SignerCheckVisitor*>(context);
    const auto& signer = *static_cast<const P7SignerRecord*>(record);
    // One flag is enough to fail a signer, and a failed signer's certificate is not kept. A
    // missing signing certificate attribute is no failure; it is only passed on.
    if (signer.certificateNotFound || signer.signatureInvalid || signer.digestMismatch || signer.reserved ||
        signer.signingCertificateMismatch) {
      ++visitor.check.failedSigners;
      return;
    }
    visitor.check.keep(signer.certificate, signer.version, signer.signingTime, signer.noSigningCertificate != 0);
    ++visitor.check.verifiedSigners;
  }
  static CertHandle noCertificate(void*, const char*, int, const char*, int) { return {nullptr, nullptr}; }
};

const P7SignerVisitorFunctions kVisitor{&SignerCheckVisitor::report, &SignerCheckVisitor::noCertificate};

}  // namespace

SignerCheck::~SignerCheck() { release(); }

void SignerCheck::release() {
  if (m_certificate.object && m_certificate.functions && m_certificate.functions->release)
    m_certificate.functions->release(m_certificate.object);
  m_certificate = {nullptr, nullptr};
}

// With the same certificate object the held reference stays as it is; otherwise the old one is
// released before the new one is taken. The other values are replaced either way.
void SignerCheck::keep(const CertHandle& certificate, int version, const DateTime& time, bool noSigningCertificate) {
  if (certificate.object != m_certificate.object) {
    release();
    if (certificate.object && certificate.functions && certificate.functions->addRef) {
      certificate.functions->addRef(certificate.object);
      m_certificate = certificate;
    }
  }
  m_version = version;
  m_signingTime = time;
  m_noSigningCertificate = noSigningCertificate;
}

bool SignerCheck::check(const QByteArray& content, const QByteArray& signature) {
  m_content.assign(content.begin(), content.end());
  verifiedSigners = failedSigners = 0;
  P7Handle p7 = createPelmoP7();
  if (!p7.object) return false;
  // Paired with the release at the end. A return added in between would leak the object.
  p7.functions->addRef(p7.object);
  bool verified = false;
  if (p7.functions->load(p7.object, PelmoInput_C{const_cast<QByteArray*>(&signature), kBytesInput}) &&
      isOid(p7.functions->getContentType(p7.object), {1, 2, 840, 113549, 1, 7, 2})) {
    QByteArray digest;
    if (digestOf(p7.functions->getDigestAlgorithm(p7.object), m_content, digest)) {
      SignerCheckVisitor visitor{*this};
      p7.functions->verify(p7.object, &visitor, &kVisitor, reinterpret_cast<const unsigned char*>(digest.constData()),
                           static_cast<int>(digest.size()));
      // The counters decide, not a result of verify. The second condition matters for a signature
      // without signers, where zero failures alone would pass; one good and one failed signer give
      // false.
      verified = failedSigners == 0 && verifiedSigners > 0;
    }
  }
  p7.functions->release(p7.object);
  return verified;
}

}  // namespace tenmark
