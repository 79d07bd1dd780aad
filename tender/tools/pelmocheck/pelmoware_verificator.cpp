/*
 * Checks a folder in three passes: the required files, the .qm files under language, then
 * everything else directly in the folder. Each file goes through makeResult to checkFileSignature,
 * which loads the .pcheck file beside it, hashes the file with the algorithm named there and lets
 * the PKCS#7 object verify that digest. The verdict comes back through SignerCheck's callbacks
 * rather than from verify's return value. Failures collect in two flags, from which check derives
 * the overall status once all passes are done.
 */
#include "tender/tools/pelmocheck/pelmoware_verificator.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <QFile>
#include <QFileInfo>

#include "platform/os/library.h"
#include "platform/os/version_record.h"
#include "tender/libs/doc/pelmo_doc.h"
#include "tender/libs/util/input.h"
#include "tender/tools/pelmocheck/verifier_texts.h"

extern "C" P7Handle createPelmoP7();
extern "C" HashHandle pelmoCreateHash(PelmoOid_C oid);
extern "C" int pelmoCertNamesEqual(PelmoBuffer_C a, PelmoBuffer_C b);

namespace pelmocheck {

namespace {

// Parts of a certificate's getBuffer.
constexpr int kCertSerialNumber = 9;
constexpr int kCertWholeDer = 12;
constexpr int kCertIssuerName = 13;

// The object identifier 1.2.840.113549.1.7.2, PKCS#7 signedData, one array element per component.
const unsigned kSignedDataOid[] = {1, 2, 840, 113549, 1, 7, 2};

bool isSignedData(PelmoOid_C oid) {
  // The count is compared first, so memcmp never reads past a shorter identifier.
  return oid.count == std::size(kSignedDataOid) && oid.components &&
         std::memcmp(oid.components, kSignedDataOid, sizeof(kSignedDataOid)) == 0;
}

// DER puts a zero byte before an integer whose top bit is set, so one serial number may arrive as
// 00 8F 12 or as 8F 12; both become 8F 12 here. Only the view is moved, the bytes stay where they
// are. A serial of nothing but zeros becomes empty.
PelmoBuffer_C withoutLeadingZeros(PelmoBuffer_C buffer) {
  while (buffer.length > 0 && buffer.data[0] == 0) {
    ++buffer.data;
    --buffer.length;
  }
  return buffer;
}

bool sameBytes(PelmoBuffer_C a, PelmoBuffer_C b) {
  // Two empty buffers count as equal, and memcmp is not called for them, as their pointers may be
  // null.
  return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, a.length) == 0);
}

// The signer callback of the PKCS#7 verification: finds the maker's certificate by issuer and
// serial number and judges every reported signer. Only signers that are all the maker's with a
// good signature give 0; a signature error anywhere gives 2, else a foreign signer 3; a document
// that reports no signer gives 2.
struct SignerCheck {
  const CertHandle& maker;
  // The flags are only ever set, so each file needs a fresh SignerCheck.
  bool anyReported = false;
  bool anyBadSignature = false;
  bool anyForeign = false;

  int result() const {
    // A bad signature outranks a foreign signer: with one of each the file gets 2, not 3.
    if (!anyReported || anyBadSignature) return kSignatureError;
    return anyForeign ? kForeignSigner : kFileOk;
  }

  static CertHandle findCertificate(void* context, const char* issuer, int issuerLength, const char* serial,
                                    int serialLength) {
    const auto* self = static_cast<SignerCheck*>(context);
    const CertHandle& maker = self->maker;
    // Negative lengths must be refused before the casts below, where -1 would become 4294967295.
    if (!maker.object || !maker.functions || issuerLength < 0 || serialLength < 0) return CertHandle{nullptr, nullptr};
    const PelmoBuffer_C requested =
        withoutLeadingZeros({reinterpret_cast<const unsigned char*>(serial), static_cast<uint32_t>(serialLength)});
    const PelmoBuffer_C own = withoutLeadingZeros(maker.functions->getBuffer(maker.object, kCertSerialNumber));
    // Both serial number and issuer have to match, since a serial number is unique only within one
    // issuer.
    if (!sameBytes(requested, own)) return CertHandle{nullptr, nullptr};
    const PelmoBuffer_C issuerName{reinterpret_cast<const unsigned char*>(issuer), static_cast<uint32_t>(issuerLength)};
    if (!pelmoCertNamesEqual(issuerName, maker.functions->getBuffer(maker.object, kCertIssuerName)))
      return CertHandle{nullptr, nullptr};
    return maker;
  }

  static void report(void* context, const void* record) {
    auto* self = static_cast<SignerCheck*>(context);
    const auto* signer = static_cast<const P7SignerRecord*>(record);
    self->anyReported = true;
    // Any nonzero field makes this signer a signature error, including a certificate that was not
    // found. Its certificate is then not compared at all.
    if (signer->certificateNotFound + signer->signatureInvalid + signer->digestMismatch + signer->reserved +
            signer->signingCertificateMismatch !=
        0) {
      self->anyBadSignature = true;
      return;
    }
    const CertHandle& cert = signer->certificate;
    const CertHandle& maker = self->maker;
    if (!cert.object || !cert.functions || !maker.object || !maker.functions) {
      self->anyForeign = true;
      return;
    }
    cert.functions->addRef(cert.object);
    // Identity is decided on the complete DER encoding, so another certificate with the same
    // issuer and serial number still counts as foreign. The reference taken above keeps the
    // certificate alive while its buffer is read.
    const bool same = sameBytes(cert.functions->getBuffer(cert.object, kCertWholeDer),
                                maker.functions->getBuffer(maker.object, kCertWholeDer));
    cert.functions->release(cert.object);
    if (!same) self->anyForeign = true;
  }
};

// Initialised by position: the reporting callback comes first, the certificate lookup second.
constexpr P7SignerVisitorFunctions kSignerCheckFunctions = {&SignerCheck::report, &SignerCheck::findCertificate};

bool isElfFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // The literal is split because \x7fE would be read as a single hex escape. A file shorter than
  // four bytes simply compares unequal.
  return file.read(4) == QByteArray("\x7f" "ELF", 4);
}

}  // namespace

bool hashFile(const std::string& path, PelmoOid_C algorithm, std::vector<unsigned char>& digest) {
  digest.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const HashHandle hash = pelmoCreateHash(algorithm);
  if (!hash.holder || !hash.functions) return true;
  std::vector<char> block(1 << 20);
  // The last read usually comes up short and sets the fail state, yet its bytes still count, hence
  // gcount. A file of 2.5 MiB is hashed as 1, 1 and 0.5 MiB; one of exactly 2 MiB ends with a read
  // of 0 bytes, which is skipped.
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = in.gcount();
    if (got > 0) hash.functions->update(hash.holder, block.data(), static_cast<unsigned>(got));
  }
  // Slot 1 is the digest size (slot 0 only tells whether the hash is strong).
  digest.resize(hash.functions->digestSize(hash.holder));
  hash.functions->final(hash.holder, digest.data());
  hash.functions->release(hash.holder);
  return true;
}

int checkFileSignature(const std::string& path) {
  // Tested before the signature is looked for, so a missing file gives 4 even if its .pcheck file
  // is there.
  if (!QFileInfo::exists(QString::fromStdString(path))) return kFileNotFound;
  const P7Handle p7 = createPelmoP7();
  if (!p7.object || !p7.functions) return kSignatureNotFound;
  p7.functions->addRef(p7.object);
  // Gives back the reference taken above on every return path below.
  struct Release {
    const P7Handle& p7;
    ~Release() { p7.functions->release(p7.object); }
  } release{p7};

  pelmo::SeekableInput* input = pelmo::SeekableInput::createFileInput((path + ".pcheck").c_str());
  if (!input) return kSignatureNotFound;
  const bool loaded = p7.functions->load(p7.object, pelmo::makeCountedPelmoInput(input)) != 0;
  // Released before the outcome is looked at, so a failed load drops this reference too.
  input->release();
  if (!loaded || !isSignedData(p7.functions->getContentType(p7.object))) return kSignatureNotFound;

  std::vector<unsigned char> digest;
  hashFile(path, p7.functions->getDigestAlgorithm(p7.object), digest);
  SignerCheck signerCheck{makerCertificate()};
  // The SignerCheck travels as the context pointer, which both callbacks cast back to reach the
  // flags.
  p7.functions->verify(p7.object, &signerCheck, &kSignerCheckFunctions, digest.data(), static_cast<int>(digest.size()));
  return signerCheck.result();
}

QString fileVersionText(const std::string& path) {
  const auto record = platform::ReadVersionRecord(path);
  if (!record) return {};
  const auto found = record->values.find("FileVersion");
  return found == record->values.end() ? QString() : QString::fromStdString(found->second);
}

const std::vector<std::string>& PelmowareVerificator::requiredFiles() {
  // Built once, on first use. The names pass through the platform helpers, so they are compared
  // and listed in the form used on the running system.
  static const std::vector<std::string> files = {
      platform::ProgramFile("tenmark.exe"), platform::ModuleFile("pelmocard2.dll"), platform::ModuleFile("pelmocs2.dll"),
      platform::ModuleFile("pelmover2.dll"), platform::ModuleFile("pelmocip2.dll"), platform::ModuleFile("pelmodoc2.dll"),
      platform::ModuleFile("pelmozip2.dll")};
  return files;
}

CheckResult PelmowareVerificator::makeResult(const QDir& folder, const QString& listedName, const QString& relativePath,
                                             bool critical) {
  const std::string path = folder.absoluteFilePath(relativePath).toStdString();
  const int code = checkFileSignature(path);
  CheckResult result;
  result.fileName = listedName;
  result.ok = code == kFileOk;
  // File codes and overall statuses index the same text table, so a new code must not reuse a
  // number that already has a text.
  result.resultText = verifierText(code);
  if (!result.ok && critical) result.resultText += QLatin1Char('!');
  result.version = fileVersionText(path);
  return result;
}

void PelmowareVerificator::checkOnce(const QDir& folder, const QString& name) {
  // A name is judged once per check; this is what keeps the folder pass from listing the required
  // files again.
  if (!m_checked.insert(name).second) return;
  // Every program and shared library of the folder is critical: a planted library is as
  // dangerous as a changed required one.
  const bool critical = m_requiredPhase || isElfFile(folder.absoluteFilePath(name));
  m_results.push_back(makeResult(folder, name, name, critical));
  if (m_results.back().ok) return;
  if (critical) m_criticalFailed = true;
  else m_nonCriticalFailed = true;
}

void PelmowareVerificator::check(const QDir& folder) {
  // All state of an earlier run is dropped, so one object can check several folders in turn.
  m_results.clear();
  m_requiredPhase = true;
  m_criticalFailed = m_nonCriticalFailed = false;
  m_checked.clear();
  for (const std::string& name : requiredFiles()) checkOnce(folder, QString::fromStdString(name));

  const QDir languages(folder.absolutePath() + QStringLiteral("/language"));
  if (languages.exists()) {
    for (const QString& name : languages.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
      if (!name.endsWith(QLatin1String(".qm"))) continue;
      const QString listed = QStringLiteral("language/") + name;
      if (!m_checked.insert(listed).second) continue;
      m_results.push_back(makeResult(folder, listed, listed, true));
      if (!m_results.back().ok) m_criticalFailed = true;
    }
  }
  // From here on only ELF files are critical; any other failing file merely counts as a problem.
  m_requiredPhase = false;

  if (folder.exists()) {
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
      if (!name.endsWith(QLatin1String(".pcheck"))) checkOnce(folder, name);
  }
  // Critical outranks problems. A folder holding just an unsigned text file gives eight rows,
  // seven required files not found and one without a signature, and the status is 7.
  m_status = m_criticalFailed ? kStatusCritical : m_nonCriticalFailed ? kStatusProblems : kStatusOk;
}

}  // namespace pelmocheck
