// The signing half of CqemSigner: the document, the signer's key, digest and algorithms, the
// signed attributes, the card signature with its self-check, and the new SignerInfo.
#include "kernel/jobs/signer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/signer_info.h"
#include "core/config/module_job_ids.h"
#include "core/config/options_client.h"
#include "core/crypto/crypto_provider.h"
#include "core/crypto/digest.h"
#include "core/crypto/digest_info.h"
#include "core/crypto/file_digest_memo.h"
#include "core/ident/algorithm_ids.h"
#include "core/ident/oid_text.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"
#include "kernel/base/digest_algorithm.h"
#include "kernel/base/internal/tlv.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/jobs/signer_chain.h"
#include "kernel/jobs/workflow_job.h"
#include "kernel/pin/card_pin.h"
#include "platform/contract/signing_ids.h"

namespace {

using qem::kernel::Tlv;
using qem::kernel::TlvReader;

// ---- DER building: every step that cannot get memory throws std::bad_alloc.

CqemString Bytes(std::initializer_list<BYTE> bytes) {
  CqemString out;
  // An empty list is let through whatever SetBytes answers, so it yields an empty string instead
  // of std::bad_alloc.
  if (!CqemSucceeded(out.SetBytes(std::data(bytes), static_cast<DWORD>(bytes.size()))) &&
      bytes.size())
    throw std::bad_alloc();
  return out;
}

// WrapTlv puts the tag and the DER length in front of the content, so structures are built from
// the inside out: 20 digest bytes under tag 0x04 become 04 14 and the 20 bytes.
CqemString Element(BYTE tag, const CqemString& content) {
  CqemString out;
  if (!CqemSucceeded(content.WrapTlv(tag, out))) throw std::bad_alloc();
  return out;
}

// Empty parts are skipped, which lets a caller pass an optional field without a test:
// SignatureAlgorithmDer hands over EC key parameters that may be empty and then gets a SEQUENCE
// with the OID alone.
CqemString Concat(std::initializer_list<const CqemString*> parts) {
  CqemString out;
  for (const CqemString* part : parts)
    if (!part->IsEmpty() && out.AppendBytes(part->GetData(), part->GetLength()) != 1)
      throw std::bad_alloc();
  return out;
}

CqemString Sequence(std::initializer_list<const CqemString*> parts) {
  return Element(0x30, Concat(parts));
}

CqemString Oid(const char* text) {
  CqemString out;
  if (!CqemSucceeded(CqemOidFromText(text, out, kQemOidElement))) throw std::bad_alloc();
  return out;
}

// The value has to be one complete encoded element already. It becomes the single member of the
// attribute's SET OF (0x31), next to the type OID.
CqemString Attribute(const char* oid, const CqemString& value) {
  const CqemString type = Oid(oid);
  const CqemString values = Element(0x31, value);
  return Sequence({&type, &values});
}

CqemString Utf8(const char* text) {
  CqemString bytes;
  bytes.SetText(text);
  return Element(0x0C, bytes);
}

CqemString Hex8(DWORD value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", value);
  return CqemString(text);
}

// ---- algorithms

// Accepted for a DigestInfo a caller vouches with; SHA-1 is too weak to vouch for shown data.
bool IsStrongDigest(DWORD id) noexcept { return id != kQemIdSha1 && CqemIsSigningDigest(id); }

// An EC key starts with the plain r||s id; SelfCheck replaces it when the card turns out to answer
// in DER. A key that is neither RSA nor EC gives 0, for which SelfCheck verifies nothing and so
// refuses the signature.
DWORD SignatureAlgorithmOf(DWORD keyAlgorithm, DWORD digest) noexcept {
  if (keyAlgorithm == kQemIdRsaEncryption) {
    switch (digest) {
      case kQemIdRipemd160: return kQemIdRsaRipemd160;
      case 1215: return kQemIdMd5WithRsa;
      case kQemIdSha256: return kQemIdSha256WithRsa;
      case kQemIdSha384: return kQemIdSha384WithRsa;
      case kQemIdSha512: return kQemIdSha512WithRsa;
      case kQemIdSha224: return kQemIdSha224WithRsa;
      default: return kQemIdSha1WithRsa;
    }
  }
  if (keyAlgorithm == kQemIdEcPublicKey) {
    switch (digest) {
      case kQemIdRipemd160: return kQemIdEcdsaPlainRipemd160;
      case kQemIdSha256: return kQemIdEcdsaPlainSha256;
      case kQemIdSha384: return kQemIdEcdsaPlainSha384;
      case kQemIdSha512: return kQemIdEcdsaPlainSha512;
      case kQemIdSha224: return kQemIdEcdsaPlainSha224;
      default: return kQemIdEcdsaPlainSha1;
    }
  }
  return 0;
}

// The digest a signature algorithm hashes the signed attributes with.
DWORD DigestOfSignature(DWORD signatureAlgorithm) noexcept {
  // The plain and the X9.62 ids of one digest lead to the same answer, so the relabelling in
  // SelfCheck does not change which digest the card's signature belongs to.
  switch (signatureAlgorithm) {
    case kQemIdRsaRipemd160: case kQemIdEcdsaPlainRipemd160: return kQemIdRipemd160;
    case kQemIdSha256WithRsa: case kQemIdEcdsaSha256: case kQemIdEcdsaPlainSha256: return kQemIdSha256;
    case kQemIdSha384WithRsa: case kQemIdEcdsaSha384: case kQemIdEcdsaPlainSha384: return kQemIdSha384;
    case kQemIdSha512WithRsa: case kQemIdEcdsaSha512: case kQemIdEcdsaPlainSha512: return kQemIdSha512;
    case kQemIdEcdsaSha224: case kQemIdEcdsaPlainSha224: case kQemIdSha224WithRsa: return kQemIdSha224;
    default: return kQemIdSha1;
  }
}

// The digest AlgorithmIdentifier (with NULL) of the DigestInfo header of a digest id.
CqemString DigestAlgorithmDer(DWORD digest) {
  // The header is an outer SEQUENCE tag and length (2 bytes), the AlgorithmIdentifier, then the
  // OCTET STRING tag and length (2 bytes). Skipping 2 and copying 4 fewer leaves the middle: for
  // SHA-256 15 of 19 bytes. An id outside the catalogue is answered with SHA-256, the same
  // fallback as in SigningDigestFor.
  const CqemDigestInfo* info = CqemFindDigestInfo(CqemIsSigningDigest(digest) ? digest : kQemIdSha256);
  CqemString out;
  if (!info || !CqemSucceeded(out.SetBytes(info->header + 2, info->headerLength - 4)))
    throw std::bad_alloc();
  return out;
}

CqemString DigestInfoHeader(DWORD digest) {
  // With the raw digest appended this header is a complete DigestInfo, which is how
  // CheckShownDocument rebuilds the value it expects.
  const CqemDigestInfo* info = CqemFindDigestInfo(digest);
  CqemString out;
  if (!info || !CqemSucceeded(out.SetBytes(info->header, info->headerLength))) throw std::bad_alloc();
  return out;
}

DWORD DigestLength(DWORD digest) noexcept {
  const CqemDigestInfo* info = CqemFindDigestInfo(digest);
  return info ? info->digestLength : 20;
}

// RFC 4055 3.1 RSASSA-PSS-params for the digest: hash, MGF1 with the same hash, the salt as long
// as the digest; the trailer field keeps its default. An empty SEQUENCE for other digests.
CqemString PssAlgorithm(DWORD digest) {
  const CqemString oid = Oid("1.2.840.113549.1.1.10");
  CqemString parameters;
  if (CqemIsSigningDigest(digest) && digest != kQemIdSha1) {
    const CqemString hash = DigestAlgorithmDer(digest);
    const CqemString mgfOid = Oid("1.2.840.113549.1.1.8");
    const CqemString mgf = Sequence({&mgfOid, &hash});
    // One octet is enough for the INTEGER: the longest digest, SHA-512, has 64 bytes and gives 02
    // 01 40, still below 0x80 and therefore positive without a leading zero. SHA-256 gives 02 01
    // 20.
    const BYTE salt = static_cast<BYTE>(DigestLength(digest));
    const CqemString saltInteger = Bytes({0x02, 0x01, salt});
    const CqemString fields[] = {Element(0xA0, hash), Element(0xA1, mgf), Element(0xA2, saltInteger)};
    parameters = Sequence({&fields[0], &fields[1], &fields[2]});
  } else {
    // Absent fields take the RFC 4055 defaults, which are SHA-1, MGF1 with SHA-1 and a salt of 20
    // bytes. For SHA-1 the empty SEQUENCE is thus the full description, and DER wants default
    // values left out.
    parameters = Bytes({0x30, 0x00});
  }
  return Sequence({&oid, &parameters});
}

// The X9.62 form of a plain ECDSA id (RIPEMD-160 has none).
DWORD DerEcdsaId(DWORD plain) noexcept {
  switch (plain) {
    case kQemIdEcdsaPlainSha1: return kQemIdEcdsaSha1;
    case kQemIdEcdsaPlainSha224: return kQemIdEcdsaSha224;
    case kQemIdEcdsaPlainSha256: return kQemIdEcdsaSha256;
    case kQemIdEcdsaPlainSha384: return kQemIdEcdsaSha384;
    case kQemIdEcdsaPlainSha512: return kQemIdEcdsaSha512;
    default: return plain;
  }
}

// A null answer tells SignatureAlgorithmDer that the id is not an ECDSA one, so it goes on to its
// next case. Both forms of a digest have their own OID because a verifier must know whether to
// expect DER or r||s.
const char* EcdsaOid(DWORD id) noexcept {
  switch (id) {
    case kQemIdEcdsaSha1: return "1.2.840.10045.4.1";
    case kQemIdEcdsaSha224: return "1.2.840.10045.4.3.1";
    case kQemIdEcdsaSha256: return "1.2.840.10045.4.3.2";
    case kQemIdEcdsaSha384: return "1.2.840.10045.4.3.3";
    case kQemIdEcdsaSha512: return "1.2.840.10045.4.3.4";
    case kQemIdEcdsaPlainSha1: return "0.4.0.127.0.7.1.1.4.1.1";
    case kQemIdEcdsaPlainSha224: return "0.4.0.127.0.7.1.1.4.1.2";
    case kQemIdEcdsaPlainSha256: return "0.4.0.127.0.7.1.1.4.1.3";
    case kQemIdEcdsaPlainSha384: return "0.4.0.127.0.7.1.1.4.1.4";
    case kQemIdEcdsaPlainSha512: return "0.4.0.127.0.7.1.1.4.1.5";
    case kQemIdEcdsaPlainRipemd160: return "0.4.0.127.0.7.1.1.4.1.6";
    default: return nullptr;
  }
}

// RSA with RIPEMD-160 and PSS are missing on purpose of the flow in SignatureAlgorithmDer: the
// first is handled before this lookup, the second after it with its own parameters.
const char* RsaOid(DWORD id) noexcept {
  switch (id) {
    case kQemIdSha1WithRsa: return "1.2.840.113549.1.1.5";
    case kQemIdSha256WithRsa: return "1.2.840.113549.1.1.11";
    case kQemIdSha384WithRsa: return "1.2.840.113549.1.1.12";
    case kQemIdSha512WithRsa: return "1.2.840.113549.1.1.13";
    case kQemIdSha224WithRsa: return "1.2.840.113549.1.1.14";
    case kQemIdMd5WithRsa: return "1.2.840.113549.1.1.4";
    default: return nullptr;
  }
}

// One DER SEQUENCE over the whole value holding two INTEGERs (an X9.62 ECDSA signature).
bool IsDerSignature(const CqemString& value) noexcept {
  // A plain r||s value can begin with 0x30 by chance, so the first byte alone does not decide. The
  // lengths must also fit exactly: a 64-byte plain value would have to start with 30 3E and then
  // split into two INTEGERs that end at its last byte.
  TlvReader outer(value);
  Tlv sequence;
  if (!outer.Next(sequence) || sequence.tag != 0x30 || !outer.AtEnd()) return false;
  TlvReader inner(sequence);
  Tlv r, s;
  return inner.Next(r) && r.tag == 0x02 && inner.Next(s) && s.tag == 0x02 && inner.AtEnd();
}

// The key algorithm id of a SubjectPublicKeyInfo, and the parameters of an EC key (not NULL).
DWORD ReadKeyAlgorithm(const CqemString& spki, CqemString& parameters) {
  // Each structural mismatch returns 0 rather than throwing. SignatureAlgorithmOf turns that 0
  // into another 0, and the signature then fails in SelfCheck.
  parameters.Free();
  TlvReader top(spki);
  Tlv info, algorithm, oid, parameter;
  if (!top.Next(info) || info.tag != 0x30) return 0;
  TlvReader fields(info);
  if (!fields.Next(algorithm) || algorithm.tag != 0x30) return 0;
  TlvReader parts(algorithm);
  if (!parts.Next(oid) || oid.tag != 0x06) return 0;
  CqemString oidDer;
  // The OID is copied with its tag and length, since CqemOidToId is given the whole element and
  // not just the content bytes.
  if (!CqemSucceeded(oidDer.SetBytes(oid.whole, oid.wholeLength))) throw std::bad_alloc();
  const DWORD id = static_cast<DWORD>(CqemOidToId(oidDer));
  // The parameters, usually the curve, are kept as a whole element because SignatureAlgorithmDer
  // later places them unchanged behind the signature OID. For other key types the reader does not
  // even step to them.
  if (id == static_cast<DWORD>(kQemIdEcPublicKey) && parts.Next(parameter) && parameter.tag != 0x05)
    static_cast<void>(parameters.SetBytes(parameter.whole, parameter.wholeLength));
  return id;
}

// The type OID text of one whole Attribute encoding and its length; 0 when it is not one.
DWORD ReadAttribute(const BYTE* at, DWORD length, CqemString& type) {
  // The outer reader is not asked for its end, since further attributes may follow in the buffer;
  // the inner one is, so that an Attribute holds its OID and its SET and nothing else.
  TlvReader reader(at, length);
  Tlv attribute, oid, values;
  if (!reader.Next(attribute) || attribute.tag != 0x30) return 0;
  TlvReader parts(attribute);
  if (!parts.Next(oid) || oid.tag != 0x06 || !parts.Next(values) || values.tag != 0x31 ||
      !parts.AtEnd())
    return 0;
  CqemString oidDer;
  if (!CqemSucceeded(oidDer.SetBytes(oid.whole, oid.wholeLength)) ||
      !CqemSucceeded(CqemOidToText(oidDer, type)))
    return 0;
  // The length includes the attribute's own tag and length bytes, so SplitJobAttributes can add it
  // to its offset and stand at the next attribute.
  return attribute.wholeLength;
}

// Types the engine writes itself; a job may not bring its own.
constexpr const char* kEngineAttributes[] = {
    "1.3.6.1.4.1.32473.1",          // product
    "1.2.840.113549.1.9.3",         // contentType
    "1.2.840.113549.1.9.4",         // messageDigest
    "1.2.840.113549.1.9.5",         // signingTime
    "1.2.840.113549.1.9.16.2.12",   // signingCertificate
    "1.2.840.113549.1.9.16.2.47",   // signingCertificateV2
};

// The job's attributes split into whole Attribute encodings; false for anything else or for a
// type the engine writes.
bool SplitJobAttributes(const CqemString& bytes, std::vector<CqemString>& out) {
  // The attributes lie end to end without an enclosing SET. With two of 30 and 45 bytes the offset
  // runs 0, 30, 75 and the loop ends; one stray byte behind them would be read as a third
  // attribute and refuse the whole text. On false, out may already hold earlier attributes, so the
  // caller has to drop it.
  DWORD offset = 0;
  while (offset < bytes.GetLength()) {
    CqemString type;
    const DWORD length = ReadAttribute(bytes.GetData() + offset, bytes.GetLength() - offset, type);
    if (!length) return false;
    // RFC 5652 allows one instance of an attribute type among the signed attributes. A second
    // messageDigest or signingTime from the job would make it unclear which one counts.
    for (const char* engine : kEngineAttributes)
      if (type.IsEqualText(engine)) return false;
    CqemString one;
    if (!CqemSucceeded(one.SetBytes(bytes.GetData() + offset, length))) throw std::bad_alloc();
    out.push_back(one);
    offset += length;
  }
  return true;
}

// X.690 11.6: the components of a SET OF in ascending order of their encodings, the shorter one
// compared as if padded with zero octets.
bool DerLess(const CqemString& a, const CqemString& b) noexcept {
  const DWORD n = std::min(a.GetLength(), b.GetLength());
  const int c = n ? std::memcmp(a.GetData(), b.GetData(), n) : 0;
  if (c != 0) return c < 0;
  // Reached when the common part is equal. For 31 against 31 02 the longer one has a non-zero rest
  // and sorts last; for 31 against 31 00 the rest is zero and neither is less. Equal strings skip
  // the loop and give false, as std::stable_sort requires of its comparison.
  const CqemString& longer = a.GetLength() > b.GetLength() ? a : b;
  for (DWORD i = n; i < longer.GetLength(); ++i)
    if (longer.GetData()[i] != 0) return &longer == &b;
  return false;
}

// ESS SigningCertificate(V2) value: SEQUENCE { SEQUENCE OF { SEQUENCE { hash, IssuerSerial } } };
// V2 leaves out its hashAlgorithm, which is then SHA-256.
CqemString SigningCertificateValue(const CqemCertificate& certificate, DWORD digest) {
  CqemString hash;
  // The digest covers the complete certificate encoding, and the last argument false asks for the
  // bare value; CardSignature passes true to get a DigestInfo.
  if (CqemDigest(digest, certificate.m_der, hash, false) != 1) throw std::bad_alloc();
  const CqemString hashElement = Element(0x04, hash);
  // The issuer name is wrapped whole in the [4] tag: Name is a CHOICE, and ASN.1 tags a CHOICE
  // explicitly, so its own SEQUENCE tag stays inside.
  const CqemString directoryName = Element(0xA4, certificate.m_issuerName);
  const CqemString generalNames = Element(0x30, directoryName);
  const CqemString issuerSerial = Sequence({&generalNames, &certificate.m_serialNumber});
  const CqemString certId = Sequence({&hashElement, &issuerSerial});
  const CqemString certs = Element(0x30, certId);
  return Element(0x30, certs);
}

CqemString UtcTimeNow() {
  using namespace std::chrono;
  // system_clock counts in UTC, so no time zone is applied and the text can end in Z. 5 April
  // 2031, 06:07:08 UTC becomes 310405060708Z under tag 0x17 (UTCTime).
  const auto now = system_clock::now();
  const auto days = floor<std::chrono::days>(now);
  const year_month_day date(days);
  const hh_mm_ss time(floor<seconds>(now - days));
  char text[40];
  std::snprintf(text, sizeof text, "%02i%02i%02i%02i%02i%02iZ", static_cast<int>(date.year()) % 100,
                static_cast<int>(static_cast<unsigned>(date.month())),
                static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  CqemString value;
  value.SetText(text);
  return Element(0x17, value);
}

void Log(const char* text) { CqemKernelLog().WriteLine(text); }

// The kernel's own card road.
class KernelSignerCard final : public CqemSignerCard {
 public:
  DWORD FindKey(const CqemString& container, CqemSignerKey& out) override {
    // The result is reset first, so a search that fails does not leave the key of an earlier one
    // in out.
    out = CqemSignerKey{};
    CqemString certificateId;
    if (!CqemSucceeded(CqemContainerCertId(container, certificateId))) return QEM_E_NULL_POINTER;
    const DWORD found = CqemKernelCardLayer().FindCard(container.GetText(), out.card);
    if (!CqemSucceeded(found)) return found;
    if (!out.card) return QEM_E_NULL_POINTER;
    // The card report names a key by its select path, which may hold ';' of its own; callers
    // that build the text themselves name it by the certificate's SHA-1, which is taken only
    // of a key the name does not match.
    const auto namedBySha1 = [&certificateId](const CqemCardKeyEntry& key) {
      CqemString digest;
      if (CqemDigest(kQemIdSha1, key.m_certificate.m_der, digest, false) != 1) return false;
      CqemString hex;
      for (DWORD k = 0; k < digest.GetLength(); ++k) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", digest.GetData()[k]);
        hex.Append(pair);
      }
      return CqemSucceeded(hex.IsEqual(certificateId));
    };
    for (DWORD i = 0; i < out.card->m_keys.GetCount(); ++i) {
      CqemCardKeyEntry* key = out.card->m_keys.GetAt(i);
      // A key entry without a certificate is passed over even if its name would match, because the
      // signer's identity, its key algorithm and the self-check are all taken from the
      // certificate.
      if (!key || key->m_certificate.m_der.IsEmpty()) continue;
      if (CqemSucceeded(key->m_strContainerName.IsEqual(container)) || namedBySha1(*key)) {
        // The key is a plain pointer to an entry of the card's key list. It has to stay together
        // with out.card, which Sign passes on beside it.
        out.key = key;
        out.certificateDer = key->m_certificate.m_der;
        // What the card application registered for the key; a negative id names none.
        out.defaultDigest =
            key->m_lDefaultDigest > 0 ? static_cast<DWORD>(key->m_lDefaultDigest) : 0;
        out.scheme = key->m_strSignatureScheme;
        return QEM_S_OK;
      }
    }
    return QEM_E_NULL_POINTER;
  }

  DWORD Sign(CqemWrapIqemJob* job, CqemSignerKey& key, const CqemString& digestInfo,
             CqemString& signature) override {
    CqemCardPin pin;
    return pin.DoSignFile(job, key.card.get(), key.key, digestInfo, signature);
  }
};

}  // namespace

// Everything after the second ';' of a container text.
DWORD CqemContainerCertId(const CqemString& container, CqemString& out) {
  try {
    out.Free();
    const LONG first = container.Find(";");
    const LONG second = first >= 0 ? container.Find(";", first + 1) : -1;
    // In "reader;container;id" the separators stand at 6 and 16 and the id starts at 17. A text
    // that stops at the second separator has nothing at that position and is refused. Later
    // separators are not searched for, so they remain part of the id, which a select path needs.
    if (second < 0 || static_cast<DWORD>(second + 1) >= container.GetLength())
      return QEM_E_INVALID_PARAMETER;
    static_cast<void>(container.MidFrom(out, static_cast<DWORD>(second + 1)));
    return out.IsEmpty() ? QEM_E_INVALID_PARAMETER : QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_E_EXCEPTION;
  }
}

CqemSignerCard& CqemKernelSignerCard() {
  // Created at the first call and shared by the signers from then on. It has no data members, so
  // nothing of one signature stays in it, and the pointer a CqemSigner takes in its constructor
  // remains valid.
  static KernelSignerCard card;
  return card;
}

DWORD CqemChooseSignerContainer(CqemWrapIqemJob* job, CqemString& container) {
  container.Free();
  const CqemSignerChooser& choose = CqemGetUiHooks().chooseSigner;
  return choose ? choose(job, container) : QEM_E_INVALID_PARAMETER;
}

CqemSigner::CqemSigner(CqemSEM& kernel)
    : m_pCard(&CqemKernelSignerCard()),
      m_readOption([](DWORD id, DWORD& value) {
        return CqemSucceeded(CqemGetOptionsClient().GetDword(id, value));
      }),
      m_kernel(kernel) {}

CqemSigner::~CqemSigner() = default;

DWORD CqemSigner::SetContainer(const CqemString& container) {
  m_strContainer = container;
  return 1;
}

DWORD CqemSigner::Prepare(const CqemString& file, LONG kind, const CqemString* signatureFile) {
  const bool separate = signatureFile && !signatureFile->IsEmpty();
  DWORD type = static_cast<DWORD>(kind);
  if (type == 0) {
    type = CqemDocumentFileType(file);
    // The flag is added to a type the document component has recognised; from here on a detected
    // separate signature takes the same road as one the caller announced through kind.
    if (type && separate) type |= kQemFileFlagSeparate;
  }
  m_lFileKind = static_cast<LONG>(type);
  // The separate flag is tested before the low 16 bits, so a kind that carries both is loaded as
  // content plus signature file. If the flag is set but no signature file was given, Load receives
  // an empty name.
  if (type & kQemFileFlagSeparate) return Load(file, separate ? *signatureFile : CqemString());
  if ((type & 0xFFFFu) == kQemFileKindSigned) return LoadSignature(file);
  // A new document: the file stays where it is and is digested once, when a signer needs it.
  m_signedData.Clear();
  m_bChecked = 0;
  return m_signedData.SetContentSource(CqemCmsContent::kFile, file) == 1 ? QEM_S_OK
                                                                         : QEM_E_INVALID_PARAMETER;
}

DWORD CqemSigner::EncodeSignedData(CqemString& out, DWORD mode) {
  // The shift leaves the two top bits: 0x80000000 gives 2 and drops the content, while 0x40000000
  // gives 1 and 0xC0000000 gives 3, and both of these keep it.
  return m_signedData.EncodeDer(out, (mode >> 30) == 2 ? TRUE : FALSE);
}

DWORD CqemSigner::Sign(CqemSignChoice& choice) {
  if (choice.key.certificateDer.IsEmpty()) return QEM_E_NULL_POINTER;
  // This comes before the card is asked for anything, so a signature file that belongs to other
  // content is refused without a card signature having been made.
  if (const DWORD earlier = CheckEarlierSigners(); !CqemSucceeded(earlier)) return earlier;
  return SignWith(choice);
}

DWORD CqemSigner::CheckEarlierSigners() {
  CqemCmsContent& content = m_signedData.m_content;
  // A content known only by a digest carries one algorithm's value: nothing to compare with.
  if (content.m_bKind == CqemCmsContent::kDigestOnly) return QEM_S_OK;
  CqemSignerInfoList& signers = m_signedData.m_signerInfos;
  for (DWORD i = 0; i < signers.GetCount(); ++i) {
    const CqemSignerInfo* signer = signers.GetSigner(i);
    // Signers that offer nothing to compare are passed over and do not fail the check; the loop
    // goes on to the next one.
    if (!signer || signer->m_signedAttributes.IsEmpty() ||
        !CqemIsDigestAlgorithm(signer->m_lDigestAlgorithmId))
      continue;
    CqemString expected;
    const bool named = signer->GetMessageDigest(expected) == QEM_S_OK;
    if (named) {
      // The value lands in content.m_currentDigest, which the next signer's call may overwrite
      // with another algorithm. The comparison therefore has to follow in the same round.
      const DWORD digested = content.Digest(static_cast<DWORD>(signer->m_lDigestAlgorithmId));
      if (digested == 0) continue;  // an algorithm the digest service does not compute
      // Content that cannot be read ends the check with the digest's own failure; it is neither a
      // match nor proof of other content.
      if (!CqemSucceeded(digested)) return digested;
      if (content.m_currentDigest.IsEqual(expected)) continue;
    }
    // Both cases arrive here: a signer without a messageDigest and one whose value differs. The
    // number in the log counts from 1, so index 0 is reported as signer 1.
    char line[96];
    std::snprintf(line, sizeof line, "Sign: the signature file belongs to other content (signer %u)",
                  static_cast<unsigned>(i + 1));
    Log(line);
    return kQemStatusOtherContent;
  }
  return QEM_S_OK;
}

// Collects whole Attribute encodings in a vector, in no particular order, then sorts and joins
// them. It reads m_signerCertificate, which SignWith has to set beforehand, and leaves the image
// that CardSignature and SelfCheck both work on. A failure returns before the signer or the image
// is changed.
DWORD CqemSigner::BuildSignedAttributes(CqemSignerInfo& signer, DWORD digestId, DWORD format) {
  std::vector<CqemString> attributes;
  {
    const CqemString nameOid = Oid("1.3.6.1.4.1.32473.1.1");
    const CqemString name = Utf8("Varentek Quillbox");
    const CqemString versionOid = Oid("1.3.6.1.4.1.32473.1.2");
    const CqemString version = Utf8("2.8.0.1");
    const CqemString product[] = {Sequence({&nameOid, &name}), Sequence({&versionOid, &version})};
    attributes.push_back(Attribute("1.3.6.1.4.1.32473.1", Sequence({&product[0], &product[1]})));
  }
  if (m_pJob) {
    CqemString text, decoded;
    // The job brings its attributes as Base64 text. They join the same vector as the engine's own,
    // so they are sorted with them and covered by the signature.
    if (CqemSucceeded(m_pJob->GetString(QEMJOB_NP_ATTR_AUTH, text)) && !text.IsEmpty()) {
      static_cast<void>(decoded.Base64Decode(text));
      if (!decoded.IsEmpty() && !SplitJobAttributes(decoded, attributes)) {
        Log("BuildSignedAttributes: job attribute refused");
        return QEM_E_INVALID_PARAMETER;
      }
    }
  }
  attributes.push_back(Bytes({0x30, 0x18, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09,
                              0x03, 0x31, 0x0B, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01,
                              0x07, 0x01}));
  // Must be the algorithm named in the signer's digestAlgorithm, or a verifier would compute a
  // different value. SignWith passes an id from the signing catalogue, so the fallback is reached
  // for SHA-1 itself.
  const DWORD messageDigestId = IsStrongDigest(digestId) ? digestId : kQemIdSha1;
  CqemCmsContent& content = m_signedData.m_content;
  // Reading the content happens here, and the result is picked up from m_currentDigest in the next
  // statement. ExpectShownDigest has to be called before this line to have its algorithm taken on
  // the same read.
  if (!CqemSucceeded(content.Digest(messageDigestId))) return QEM_E_INVALID_PARAMETER;
  attributes.push_back(Attribute("1.2.840.113549.1.9.4", Element(0x04, content.m_currentDigest)));
  CqemCertificate certificate;
  certificate.m_der = m_signerCertificate;
  if (certificate.Decode() != 1) return QEM_E_INVALID_PARAMETER;
  if (format & kQemFormatAttributeCerts) {
    CqemCertList attributeCertificates;
    // The result is not tested: when no attribute certificate is found the list stays empty and
    // the signature is made without that attribute.
    static_cast<void>(certificate.FindAttributeCertificates(&attributeCertificates));
    for (DWORD i = 0; i < attributeCertificates.GetCount(); ++i)
      attributes.push_back(Attribute("2.5.4.58", attributeCertificates.GetAt(i)->m_der));
  }
  // The certificate is bound in both forms, for verifiers that know just one of them. V2 must be
  // given SHA-256 because its value names no algorithm, and the older form is defined with SHA-1;
  // neither depends on the digest chosen for the content.
  attributes.push_back(
      Attribute("1.2.840.113549.1.9.16.2.47", SigningCertificateValue(certificate, kQemIdSha256)));
  attributes.push_back(
      Attribute("1.2.840.113549.1.9.16.2.12", SigningCertificateValue(certificate, kQemIdSha1)));
  attributes.push_back(Attribute("1.2.840.113549.1.9.5", UtcTimeNow()));

  // Verifiers re-encode the attributes as DER before they check the signature (RFC 5652 5.4),
  // so the SET must already be in DER order.
  std::stable_sort(attributes.begin(), attributes.end(), DerLess);
  CqemString joined;
  for (const CqemString& attribute : attributes)
    if (joined.AppendBytes(attribute.GetData(), attribute.GetLength()) != 1) throw std::bad_alloc();
  // The signer keeps the bare attributes while the image adds the SET tag 0x31. RFC 5652 carries
  // them under a [0] tag in the SignerInfo but signs them as a SET OF, so signing the carried form
  // would not verify.
  signer.m_signedAttributes = joined;
  m_signedAttributesImage = Element(0x31, joined);
  return QEM_S_OK;
}

DWORD CqemSigner::SigningDigestFor(DWORD keyDefault) const {
  DWORD digestId = 0;
  DWORD choice = 0;
  // Bit 0 of the choice switches the option on. If it is on but no algorithm is stored, SHA-256 is
  // taken; if it is off, unset or no reader exists, the key's default counts. A key default of 0
  // then falls through to SHA-256 at the end.
  if (m_readOption && m_readOption(kQemOptionDigestChoice, choice) && (choice & 1)) {
    DWORD value = 0;
    digestId = m_readOption(kQemOptionDigestAlgorithm, value) ? value : kQemIdSha256;
  } else {
    digestId = keyDefault;
  }
  // Without a choice, or with one outside the catalogue (MD5, MD2), SHA-256 signs.
  return CqemIsSigningDigest(digestId) ? digestId : kQemIdSha256;
}

DWORD CqemSigner::ContentDigestFor(DWORD keyDefault) const {
  // Applies the same rule as BuildSignedAttributes does to its digest, so a caller who digests the
  // content ahead of the signature arrives at the same algorithm. The two have to be changed
  // together.
  const DWORD digestId = SigningDigestFor(keyDefault);
  return IsStrongDigest(digestId) ? digestId : kQemIdSha1;
}

// The steps of one signature, in the order a signature takes them: the signer certificate and
// its key, the signed attributes, the shown-document check, the card's signature with its
// self-check, the signature algorithm, the unsigned attributes, the new signer's place.
DWORD CqemSigner::SignWith(CqemSignChoice& choice) {
  NewSignature work;
  // The certificate is decoded before anything else because the key algorithm, the signer
  // identifier and the chain are read from its fields.
  work.certificate.m_der = choice.key.certificateDer;
  if (work.certificate.Decode() != 1) return QEM_E_INVALID_PARAMETER;
  work.keyAlgorithm = ReadKeyAlgorithm(work.certificate.m_subjectPublicKeyInfo, work.keyParameters);
  work.compatibility = (choice.format & 0xFFFFu) == kQemFormatCompatibility;
  // Set before BuildSignedAttributes, which decodes the certificate again from this member for the
  // signing-certificate attributes.
  m_signerCertificate = work.certificate.m_der;

  // Certificates are added only when the signer is; remember what to add.
  const CqemSignerChain chain(work.certificate, m_pTrustAnchors, work.compatibility ? 1 : 0);

  auto signer = std::make_unique<CqemSignerInfo>();
  // RFC 5652 ties version 1 to a signer named by issuer and serial number, which is the form of
  // the identifier built next.
  signer->m_version.m_dwValue = 1;
  signer->m_sidDer = Sequence({&work.certificate.m_issuerName, &work.certificate.m_serialNumber});

  // Chosen once and then used for the digestAlgorithm field, the messageDigest and the signature
  // algorithm; choosing it again in a later step could let these three disagree.
  work.digestId = SigningDigestFor(choice.key.defaultDigest);
  signer->m_digestAlgorithmDer = DigestAlgorithmDer(work.digestId);
  work.signatureAlgorithm = SignatureAlgorithmOf(work.keyAlgorithm, work.digestId);

  // Has to precede BuildSignedAttributes, since that call reads the content and the shown
  // document's algorithm can be taken along only if it is announced by then.
  ExpectShownDigest(choice);
  const DWORD built = BuildSignedAttributes(*signer, work.digestId, choice.format);
  if (!CqemSucceeded(built)) return built;
  // Stands between the content's digest and the card: when the shown document is another file, the
  // card is not asked to sign.
  if (const DWORD shown = CheckShownDocument(choice); !CqemSucceeded(shown)) return shown;

  CqemString signature;
  if (const DWORD signed_ = CardSignature(choice.key, work, signature); !CqemSucceeded(signed_))
    return signed_;
  signer->m_signature = signature;
  // Besides checking, this step may replace work.signatureAlgorithm and fill in the PSS
  // parameters, so the signature's algorithm field is encoded after it and not before.
  if (const DWORD checked = SelfCheck(choice.key, signature, work); !CqemSucceeded(checked))
    return checked;
  m_signatureValue = signature;

  signer->m_signatureAlgorithmDer = SignatureAlgorithmDer(work);
  if (signer->m_signatureAlgorithmDer.IsEmpty()) return QEM_E_EXCEPTION;

  // The time-stamp authority is given the whole SignerInfo, so its algorithm is set before.
  if (choice.format & kQemFormatTimeStamp) {
    const DWORD stamped = AddTimeStamp(*signer, chain.Anchors(), choice.format);
    if (!CqemSucceeded(stamped)) return stamped;
  }
  if (choice.format & kQemFormatOcsp) {
    const DWORD answered = AddRevocationValues(*signer, work.certificate, choice.format);
    if (!CqemSucceeded(answered)) return answered;
  }
  // Up to here the new signer lives in a local pointer and its chain in a local object. An early
  // return drops both, and the lists of signers, certificates and digest algorithms remain as they
  // were.
  return AddSigner(std::move(signer), chain);
}

void CqemSigner::ExpectShownDigest(const CqemSignChoice& choice) const {
  // The shown-document check takes its digest on the content's read, where the content is
  // that file from its start (an attached content lies behind its signature's header).
  const CqemCmsContent& content = m_signedData.m_content;
  const bool contentIsInput = content.m_bKind == CqemCmsContent::kFile && content.m_lOffset <= 0 &&
                              content.m_data.IsEqual(choice.inputFile);
  CqemFileDigestMemo* memo = CqemFileDigestMemo::Current();
  // Nothing is announced without a memo, without a shown digest or when the content is another
  // file. That costs no check: CheckShownDocument asks for the file's digest itself in any case.
  if (!memo || !contentIsInput || choice.shownDigest.IsEmpty()) return;
  CqemString header;
  // When the content is signed with SHA-256 and the shown digest is SHA-512, announcing SHA-512
  // lets one read of the file serve both.
  if (const DWORD shownId = CqemDigestInfoAlgorithm(choice.shownDigest, header); IsStrongDigest(shownId))
    memo->Expect(shownId);
}

DWORD CqemSigner::CheckShownDocument(const CqemSignChoice& choice) {
  if (choice.shownDigest.IsEmpty() || choice.inputFile.IsEmpty()) return QEM_S_OK;
  CqemString header;
  const DWORD shownId = CqemDigestInfoAlgorithm(choice.shownDigest, header);
  // Stops before the file is digested: equality under SHA-1 or an algorithm outside the catalogue
  // would not prove that the user saw this file. The refused id goes into the log as eight hex
  // digits.
  if (!IsStrongDigest(shownId)) {
    CqemString line("checkAlgCat failed for ");
    line.AppendString(Hex8(shownId));
    CqemKernelLog().WriteLine(line.GetText());
    return QEM_E_INVALID_PARAMETER;
  }
  CqemString fileDigest;
  const DWORD digested = CqemCryptoProvider::Instance().DigestFile(
      shownId, choice.inputFile.GetText(), -1, -1, fileDigest);
  // The expected value is rebuilt as a whole DigestInfo, so header and digest are compared in one
  // step: for SHA-256 these are 19 and 32 bytes, 51 together.
  CqemString expected = DigestInfoHeader(shownId);
  expected.AppendString(fileDigest);
  // A file that cannot be digested is treated like a changed one, because in both cases nothing
  // shows that it is the document the user saw.
  if (!CqemSucceeded(digested) || !expected.IsEqual(choice.shownDigest)) {
    Log("Sign: the shown document is not the file being signed");
    m_kernel.SetStoppingWithAlert();
    return kQemStatusDocumentChanged;
  }
  return QEM_S_OK;
}

DWORD CqemSigner::CardSignature(CqemSignerKey& key, const NewSignature& work, CqemString& signature) {
  CqemString digestInfo;
  // The algorithm is derived from the signature algorithm, for example SHA-256 from
  // kQemIdSha256WithRsa, and the image is the one BuildSignedAttributes has just left. The card
  // thus receives a DigestInfo and not the attributes themselves.
  if (CqemDigest(DigestOfSignature(work.signatureAlgorithm), m_signedAttributesImage, digestInfo,
                 true) != 1)
    return QEM_E_EXCEPTION;
  CqemString schemeLine("DefaultSignatureAlg: ");
  schemeLine.AppendString(key.scheme);
  CqemKernelLog().WriteLine(schemeLine.GetText());
  return m_pCard->Sign(m_pJob, key, digestInfo, signature);
}

DWORD CqemSigner::SelfCheck(const CqemSignerKey& key, const CqemString& signature, NewSignature& work) {
  // The card's answer is checked before anything trusts it: a card (or a layer in front of it)
  // that signs other bytes than the DigestInfo must not produce a signature.
  const CqemString& spki = work.certificate.m_subjectPublicKeyInfo;
  const bool rsa = work.keyAlgorithm == static_cast<DWORD>(kQemIdRsaEncryption);
  // Stays 0 unless a verification runs, so a key without a known signature algorithm ends in the
  // refusal below.
  DWORD verified = 0;
  if (key.scheme.IsEqualText("PKCS#1-PSS") && rsa) {
    // The parameters are built from the signing digest and kept in work: the same encoding that is
    // verified here is written into the SignerInfo by SignatureAlgorithmDer.
    work.pssAlgorithm = PssAlgorithm(work.digestId);
    work.signatureAlgorithm = kQemIdRsaSsaPss;
    verified = CqemCryptoProvider::Instance().VerifySignaturePSS(work.pssAlgorithm,
                                                                 m_signedAttributesImage, signature, spki);
  } else {
    work.schemeValue = key.scheme.IsEqualText("PKCS#1v1.5")          ? 1
                       : key.scheme.IsEqualText("ISO 9796-2 DINSIG") ? 2
                                                                     : 0;
    // An EC card may answer in X9.62 DER or plain r||s; the check and the label follow its form.
    if (work.keyAlgorithm == static_cast<DWORD>(kQemIdEcPublicKey) && IsDerSignature(signature))
      work.signatureAlgorithm = DerEcdsaId(work.signatureAlgorithm);
    if (work.signatureAlgorithm) {
      // The provider gets the address of a local copy, so work.schemeValue keeps the value chosen
      // from the card's text; SignatureAlgorithmDer still needs it for RIPEMD-160. The scheme is
      // an RSA matter, so other keys pass 0.
      LONG scheme = rsa ? work.schemeValue : 0;
      verified = CqemCryptoProvider::Instance().VerifyWithAlgorithmId(
          work.signatureAlgorithm, m_signedAttributesImage, signature, spki, &scheme);
    }
  }
  // Compared with the exact success code, so any other answer, including the initial 0, counts as
  // a failed check.
  if (verified == QEM_S_OK) return QEM_S_OK;
  Log("Sign: the card's signature does not verify with the signer certificate");
  m_kernel.SetStoppingWithAlert();
  return kQemStatusSelfCheckFailed;
}

CqemString CqemSigner::SignatureAlgorithmDer(const NewSignature& work) {
  const DWORD algorithm = work.signatureAlgorithm;
  // Compatibility mode uses one fixed identifier that does not depend on the digest; a verifier
  // learns the digest from the signer's digestAlgorithm field. EC and PSS are excluded and keep
  // their specific identifiers.
  if (work.compatibility && work.keyAlgorithm != static_cast<DWORD>(kQemIdEcPublicKey) &&
      algorithm != static_cast<DWORD>(kQemIdRsaSsaPss))
    return Bytes({0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00});
  if (algorithm == static_cast<DWORD>(kQemIdRsaRipemd160)) {
    const CqemString dinsig = Oid("1.3.36.3.4.3.2.2");
    const CqemString null = Bytes({0x05, 0x00});
    // The scheme decides between two identifiers for the same RIPEMD-160 digest: value 2, the
    // card's "ISO 9796-2 DINSIG", takes the OID above, and other values take the fixed one.
    return work.schemeValue == 2
               ? Sequence({&dinsig, &null})
               : Bytes({0x30, 0x0A, 0x06, 0x06, 0x2B, 0x24, 0x03, 0x03, 0x01, 0x02, 0x05, 0x00});
  }
  if (const char* rsa = RsaOid(algorithm)) {
    const CqemString oid = Oid(rsa);
    const CqemString null = Bytes({0x05, 0x00});
    return Sequence({&oid, &null});
  }
  if (const char* ec = EcdsaOid(algorithm)) {
    const CqemString oid = Oid(ec);
    // The key's parameters follow the OID as they stood in the certificate; when there were none,
    // Concat leaves them out.
    return Sequence({&oid, &work.keyParameters});
  }
  if (algorithm == static_cast<DWORD>(kQemIdRsaSsaPss)) return work.pssAlgorithm;
  // The empty answer is the sign for an algorithm without an identifier; SignWith turns it into
  // QEM_E_EXCEPTION before the signer is added.
  return CqemString();
}

DWORD CqemSigner::AddSigner(std::unique_ptr<CqemSignerInfo> signer, const CqemSignerChain& chain) {
  // The signer is complete: its certificates and digest algorithm join the SignedData with it.
  for (DWORD i = 0; i < chain.Certificates().GetCount(); ++i)
    static_cast<void>(m_signedData.m_certificates.AddCopyUnique(*chain.Certificates().GetAt(i)));
  // The member is a run of AlgorithmIdentifiers, searched bytewise. A second SHA-256 signer finds
  // its identifier there and adds nothing, while a first SHA-512 signer appends one.
  if (m_signedData.m_digestAlgorithms.FindBytes(signer->m_digestAlgorithmDer.GetData(),
                                                signer->m_digestAlgorithmDer.GetLength(), 0,
                                                false) < 0)
    m_signedData.m_digestAlgorithms.AppendString(signer->m_digestAlgorithmDer);
  // Ownership of the signer passes to the list here, so the pointer must not be used afterwards.
  if (m_signedData.m_signerInfos.Add(std::move(signer)) != QEM_S_OK) return QEM_E_EXCEPTION;
  return QEM_S_OK;
}
