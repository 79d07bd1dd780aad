// The setup's signature through pelmodoc2's p7Verify, the signer's key compared with the
// build's setup-signing certificate.
#include "tender/signer/ui/setup_signature.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tender/libs/doc/pelmo_doc.h"
#include "tender/signer/ui/loggers.h"

extern "C" P7Handle createPelmoP7();
extern "C" CertHandle pelmoParseCert(PelmoBuffer_C buffer);

namespace {

void appendTo(void* context, const char* data, int length) {
  if (data && length > 0)
    static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(length));
}
const void* const kStringSink[4] = {reinterpret_cast<const void*>(&appendTo), nullptr, nullptr,
                                    nullptr};
PelmoOutput_C sinkFor(std::string& text) { return {&text, kStringSink}; }

// A reading window over bytes the caller keeps.
struct BytesInput {
  const QByteArray* bytes;
  static unsigned size(void* object) {
    return static_cast<unsigned>(static_cast<BytesInput*>(object)->bytes->size());
  }
  static unsigned read(void* object, unsigned offset, void* buffer, unsigned length) {
    const QByteArray& data = *static_cast<BytesInput*>(object)->bytes;
    if (offset >= static_cast<unsigned>(data.size())) return 0;
    const unsigned n = std::min<unsigned>(length, static_cast<unsigned>(data.size()) - offset);
    if (buffer) std::memcpy(buffer, data.constData() + offset, n);
    return n;
  }
  static void keep(void*) {}
  PelmoInput_C handle() {
    static const void* const table[4] = {
        reinterpret_cast<const void*>(&size), reinterpret_cast<const void*>(&read),
        reinterpret_cast<const void*>(&keep), reinterpret_cast<const void*>(&keep)};
    return {this, table};
  }
};

// A certificate handle with its own reference.
class Certificate {
 public:
  explicit Certificate(const QByteArray& der)
      : m_handle(pelmoParseCert({reinterpret_cast<const unsigned char*>(der.constData()),
                                 static_cast<uint32_t>(der.size())})) {
    if (m_handle.object) m_handle.functions->addRef(m_handle.object);
  }
  ~Certificate() {
    if (m_handle.object) m_handle.functions->release(m_handle.object);
  }
  Certificate(const Certificate&) = delete;
  Certificate& operator=(const Certificate&) = delete;
  const CertHandle& handle() const { return m_handle; }

 private:
  CertHandle m_handle;
};

// Modulus and exponent; empty when the handle has no RSA key.
std::string publicKeyOf(const CertHandle& cert) {
  if (!cert.object || !cert.functions || !cert.functions->getPublicKey) return {};
  std::string modulus, exponent;
  if (cert.functions->getPublicKey(cert.object, sinkFor(modulus), sinkFor(exponent)) != 0)
    return {};  // 0: success
  if (modulus.empty()) return {};
  return modulus + '\0' + exponent;
}

struct Verdict {
  std::string pinnedKey;
  CertHandle pinned;
  int signers = 0;
  bool allGood = true;

  static void report(void* context, const void* record) {
    auto* verdict = static_cast<Verdict*>(context);
    const auto* signer = static_cast<const P7SignerRecord*>(record);
    ++verdict->signers;
    const bool good = !signer->certificateNotFound && !signer->signatureInvalid &&
                      !signer->digestMismatch && !signer->reserved &&
                      !signer->signingCertificateMismatch;
    if (!good || publicKeyOf(signer->certificate) != verdict->pinnedKey) verdict->allGood = false;
  }
  // A signer without its certificate in the file is looked for under the pinned key.
  static CertHandle find(void* context, const char*, int, const char*, int) {
    return static_cast<Verdict*>(context)->pinned;
  }
};
const P7SignerVisitorFunctions kVerdictVisitor = {&Verdict::report, &Verdict::find};

}  // namespace

bool verifySignedSetup(const QByteArray& signedData, const QByteArray& signingCertificate,
                       QByteArray* program) {
  if (signedData.isEmpty() || !program) return false;
  const Certificate pinned(signingCertificate);
  Verdict verdict;
  verdict.pinned = pinned.handle();
  verdict.pinnedKey = publicKeyOf(pinned.handle());
  if (verdict.pinnedKey.empty()) {
    LOG4CXX_WARN(tenmark::mainLogger(),
                 "update check: the setup-signing certificate has no RSA key");
    return false;
  }
  P7Handle document = createPelmoP7();
  if (!document.object || !document.functions) return false;
  document.functions->addRef(document.object);
  BytesInput input{&signedData};
  bool verified = false;
  std::string content;
  if (document.functions->load(document.object, input.handle())) {
    document.functions->verify(document.object, &verdict, &kVerdictVisitor, nullptr, 0);
    verified = verdict.signers > 0 && verdict.allGood;
    if (verified)
      document.functions->writeContent(document.object, sinkFor(content), {nullptr, nullptr});
  }
  document.functions->release(document.object);
  if (!verified || content.empty()) return false;
  *program = QByteArray(content.data(), static_cast<qsizetype>(content.size()));
  return true;
}
