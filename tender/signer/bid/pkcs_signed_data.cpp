/*
 * Reads who signed a Base64 PKCS#7 signature and turns a verification into one of three states: 1
 * valid, 2 invalid, 3 undetermined. The getters parse on demand through the virtual readSigner(),
 * which loads the DER bytes into a library object and lets a visitor copy the signer's data into
 * the members. verify() takes its state from a replaceable function instead, and uses the parsed
 * data only for the hash signal. TimestampToken overrides both virtual methods and relies on
 * checkStampToken().
 */
#include "tender/signer/bid/pkcs_signed_data.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

#include "platform/contract/result_codes.h"
#include "platform/contract/verify_codes.h"
#include "tender/libs/card/pkavr.h"
#include "tender/libs/doc/pelmo_doc.h"
#include "tender/signer/bid/certificate_subject.h"
#include "tender/signer/bid/receipt.h"

extern "C" P7Handle createPelmoP7();

namespace tenmark::pkcs {

namespace {

// One function pointer shared by all SignedData objects. While it is null, verify() uses
// PKAVR_verifySignature.
SignedData::VerifyFunction& verifyOverride() {
  static SignedData::VerifyFunction function = nullptr;
  return function;
}

unsigned bytesSize(void* object) { return static_cast<unsigned>(static_cast<const QByteArray*>(object)->size()); }
// Copies at most what is left and returns that count: with 10 bytes, offset 8 and length 4 it
// gives 2. A null buffer gets the count without a copy.
unsigned bytesRead(void* object, unsigned offset, void* buffer, unsigned length) {
  const QByteArray& bytes = *static_cast<const QByteArray*>(object);
  if (offset >= static_cast<unsigned>(bytes.size())) return 0;
  const unsigned n = std::min(length, static_cast<unsigned>(bytes.size()) - offset);
  if (buffer) std::memcpy(buffer, bytes.constData() + offset, n);
  return n;
}
// Counting references does nothing, since the array is a local of readSigner(); it has to outlive
// the library object that reads from it.
void noReference(void*) {}
const void* const kBytesInput[] = {reinterpret_cast<const void*>(&bytesSize), reinterpret_cast<const void*>(&bytesRead),
                                   reinterpret_cast<const void*>(&noReference), reinterpret_cast<const void*>(&noReference)};

// An OID not listed gives an empty name, for which hashOffset() returns 0 and readSigner() passes
// on an empty hash.
QString algorithmName(const PelmoOid_C& oid) {
  const std::vector<unsigned> c(oid.components, oid.components + oid.count);
  if (c == std::vector<unsigned>{1, 3, 14, 3, 2, 26}) return QStringLiteral("SHA1");
  if (c == std::vector<unsigned>{2, 16, 840, 1, 101, 3, 4, 2, 1}) return QStringLiteral("SHA256");
  if (c == std::vector<unsigned>{2, 16, 840, 1, 101, 3, 4, 2, 2}) return QStringLiteral("SHA384");
  if (c == std::vector<unsigned>{2, 16, 840, 1, 101, 3, 4, 2, 3}) return QStringLiteral("SHA512");
  if (c == std::vector<unsigned>{1, 3, 36, 3, 2, 1}) return QStringLiteral("RIPEMD160");
  return {};
}

// Number of DER bytes in front of the hash in a DigestInfo. For SHA256 these are 2 + 2 for the
// sequence headers, 2 + 9 for the OID, 2 for the NULL and 2 for the octet string header, 19 in
// all; the 5-byte OID of SHA1 gives 15.
int hashOffset(const QString& algorithm) {
  if (algorithm == "SHA1" || algorithm == "RIPEMD160") return 15;
  if (algorithm == "SHA256" || algorithm == "SHA384" || algorithm == "SHA512") return 19;
  if (algorithm == "MD5") return 18;
  return 0;
}

// Points into the SignedData being read, so the callback writes straight to its members. With
// several signers the last one reported stays.
struct SignerReport {
  CertHandle* certificate;
  DateTime* time;
  std::vector<unsigned char>* digest;
  static void report(void* context, const void* record) {
    auto& self = *static_cast<SignerReport*>(context);
    const auto& signer = *static_cast<const P7SignerRecord*>(record);
    // The member owns one reference. The same object reported again leaves it untouched; for a
    // different one the old reference is released before a new one is taken.
    if (signer.certificate.object != self.certificate->object) {
      if (self.certificate->object && self.certificate->functions->release)
        self.certificate->functions->release(self.certificate->object);
      *self.certificate = {nullptr, nullptr};
      if (signer.certificate.object && signer.certificate.functions->addRef) {
        signer.certificate.functions->addRef(signer.certificate.object);
        *self.certificate = signer.certificate;
      }
    }
    *self.time = signer.signingTime;
    self.digest->assign(signer.messageDigest.data, signer.messageDigest.data + signer.messageDigest.length);
  }
  static CertHandle noCertificate(void*, const char*, int, const char*, int) { return {nullptr, nullptr}; }
};
const P7SignerVisitorFunctions kSignerVisitor{&SignerReport::report, &SignerReport::noCertificate};

bool emptyTime(const DateTime& t) { return !t.second && !t.minute && !t.hour && !t.day && !t.month && !t.year; }

}  // namespace

SignedData::SignedData(QString signature, QString digest)
    : m_signature(std::move(signature)), m_digest(std::move(digest)) {}

SignedData::~SignedData() {
  if (m_certificate.object && m_certificate.functions && m_certificate.functions->release)
    m_certificate.functions->release(m_certificate.object);
}

void SignedData::useVerifyFunction(VerifyFunction function) { verifyOverride() = function; }

void SignedData::readSigner() {
  // Set before anything can fail, so signerSubject() does not retry after a failed load, while the
  // other getters do as long as their value is empty. Such a failure leaves the members as they
  // were.
  m_read = true;
  QByteArray der = QByteArray::fromBase64(m_signature.toLatin1());
  P7Handle p7 = createPelmoP7();
  if (!p7.object) return;
  // Pairs with the release() at the end, which is reached whether or not the load succeeded.
  p7.functions->addRef(p7.object);
  if (p7.functions->load(p7.object, PelmoInput_C{&der, kBytesInput})) {
    m_digestAlgorithm = algorithmName(p7.functions->getDigestAlgorithm(p7.object));
    const QByteArray info = QByteArray::fromBase64(m_digest.toLatin1());
    const int offset = hashOffset(m_digestAlgorithm);
    // Cuts the bare hash out of the DigestInfo: 51 bytes for SHA256 leave 32 behind the offset of
    // 19.
    const QByteArray hash = offset && info.size() > offset ? info.mid(offset) : QByteArray();
    SignerReport report{&m_certificate, &m_signingTime, &m_messageDigest};
    p7.functions->verify(p7.object, &report, &kSignerVisitor, reinterpret_cast<const unsigned char*>(hash.constData()),
                         static_cast<int>(hash.size()));
    // Has to follow the verify() call, during which the visitor fills m_certificate.
    m_subject = certificateSubjectText(m_certificate);
  }
  p7.functions->release(p7.object);
}

CertHandle SignedData::certificate(bool force) {
  if (force || !m_read || !m_certificate.object) readSigner();
  // Without this extra reference, the caller's release would take away the one the object itself
  // holds.
  if (m_certificate.object && m_certificate.functions->addRef) m_certificate.functions->addRef(m_certificate.object);
  return m_certificate;
}

DateTime SignedData::signingTime(bool force) {
  if (force || !m_read || emptyTime(m_signingTime)) readSigner();
  return m_signingTime;
}

QString SignedData::digestAlgorithm(bool force) {
  if (force || !m_read || m_digestAlgorithm.isEmpty()) readSigner();
  return m_digestAlgorithm;
}

QString SignedData::signerSubject(bool force) {
  if (force || !m_read) readSigner();
  return m_subject;
}

int SignedData::stateOfCode(std::int32_t code) {
  const auto status = static_cast<DWORD>(code);
  // The named codes are decided first, whatever their class bits say; the others fall through to
  // the tests on the class.
  switch (status) {
    case QEM_S_VERIFY_VALID:
      return 1;
    case QEM_S_VERIFY_VALID_NOTE:
    case QEM_W_VERIFY_NOT_ESTABLISHED:
    case QEM_E_VERIFY_CERTIFICATE_FAILED:
      return 3;
    case QEM_E_VERIFY_NO_SIGNER:
    case QEM_E_VERIFY_DIGEST_FAILED:
    case QEM_E_VERIFY_SIGNATURE_FAILED:
      return 2;
    default: break;
  }
  // Only a success code of class 00 is a valid signature; 0 and warnings stay undetermined.
  if (CqemSucceeded(status) && (status & 0xC0000000u) == 0) return 1;
  // The class is the top two bits: an unlisted 0xC0000005 has both set and gives 2, an unlisted
  // 0x80000005 has only the upper one and ends as 3.
  if ((status & 0xC0000000u) == 0xC0000000u) return 2;
  return 3;
}

bool SignedData::hashMatches() {
  // Must come first, as it triggers the parse that also fills m_messageDigest.
  const QString algorithm = digestAlgorithm(false);
  return tenmark::hashMatches(QByteArray::fromBase64(m_digest.toLatin1()), algorithm,
                              QByteArray(reinterpret_cast<const char*>(m_messageDigest.data()),
                                         static_cast<qsizetype>(m_messageDigest.size())));
}

int SignedData::verify(std::int32_t window, bool quiet) {
  const VerifyFunction function = verifyOverride() ? verifyOverride() : &PKAVR_verifySignature;
  // Named arrays keep the character pointers valid for the whole call.
  const QByteArray digest = m_digest.toLatin1(), signature = m_signature.toLatin1();
  const int state = stateOfCode(function(window, digest.constData(), signature.constData(), 0, quiet ? 1 : 0, "", "", ""));
  emit verified(certdlg::SignState{state});
  emit verifiedHash(hashMatches());
  return state;
}

TimestampToken::TimestampToken(QString token, QString filePath)
    : SignedData(std::move(token)), m_filePath(std::move(filePath)) {}

// Fills time and signer only, so certificate() and digestAlgorithm() stay empty for a token.
void TimestampToken::readSigner() {
  m_read = true;
  const StampCheck check = checkStampToken(QByteArray::fromBase64(m_signature.toLatin1()), m_filePath);
  m_signingTime = check.time;
  m_subject = check.signer;
}

int TimestampToken::verify(std::int32_t, bool) {
  // The token is checked here against the file: its imprint, its signer and the TSA's usage.
  const StampCheck check = checkStampToken(QByteArray::fromBase64(m_signature.toLatin1()), m_filePath);
  // A file changed after the stamping gives 2, and so does one that cannot be opened; 3 is left
  // for a token that cannot be read.
  const int state = !check.read ? 3 : check.hashMatches ? 1 : 2;
  emit verified(certdlg::SignState{state});
  emit verifiedHash(state == 1);
  return state;
}

}  // namespace tenmark::pkcs
