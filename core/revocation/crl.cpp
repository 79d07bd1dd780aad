// CqemCrl: loading, parsing, issuer search, judgement and look-ups of a revocation list file
// (its verification, which validates the issuers' chains, is core/validation/crl_verify.h).
#include "core/revocation/crl.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/ca_list_file.h"
#include "core/cert/certificate.h"
#include "core/cert/general_names.h"
#include "core/config/algorithm_catalogue.h"
#include "core/crypto/crypto_provider.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_text.h"
#include "core/protocol/protocol_section.h"
#include "core/revocation/internal/entry_index.h"
#include "core/revocation/issuing_dist_point.h"
#include "core/ident/suite_ids.h"
#include "core/trust/trust_anchors.h"
#include "platform/os/file.h"
#include "core/der/der_tags.h"

namespace {

// The identifier octets 0x17 and 0x18 in decimal; thisUpdate and nextUpdate may each use either
// form.
constexpr LONG kUtcTime = 23;
constexpr LONG kGeneralizedTime = 24;

// Bit 31 marks a hit in CheckCertificate, so a listed certificate cannot be confused with the 0
// returned for one that was not found.
constexpr DWORD kListed = 0x80000000u;

// ConvertText looks for this at the very start of the text only; a file with other text before it
// is not recognised as PEM.
constexpr std::string_view kPemBegin = "-----BEGIN X509 CRL-----";
constexpr std::string_view kPemEnd = "-----END X509 CRL-----";
// 1.2.840.113549.1.1.10 id-RSASSA-PSS
constexpr std::string_view kPssOid = "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0A";

// Borrows the string's bytes without copying them: the view is valid only while s lives unchanged.
// Code that needs the text for longer copies it into a std::string.
std::string_view View(const CqemString& s) {
  return s.GetLength() ? std::string_view(reinterpret_cast<const char*>(s.GetData()), s.GetLength())
                       : std::string_view();
}

bool IsTime(LONG tag) { return tag == kUtcTime || tag == kGeneralizedTime; }

// The display form of a name: its lines joined by ",", no trailing ",".
std::string DisplayForm(const CqemName& name) {
  // Traced example: the lines "CN=A\r\nO=B\r\n" become "CN=A,O=B," and then "CN=A,O=B".
  // IsIndexedIssuer compares this form byte for byte, so a change here changes which lists are
  // found through the CA list file.
  CqemString text;
  (void)name.GetText(text);
  std::string out(View(text));
  // The search resumes at the comma just written; the string shrinks by one character per
  // replacement, so no pair is skipped.
  for (size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at))
    out.replace(at, 2, ",");
  while (!out.empty() && out.back() == ',') out.pop_back();
  return out;
}

// Names of the certificate's issuerAltName extension (empty when it has none).
void IssuerAltNames(const CqemCertificate& certificate, CqemGeneralNames& out) {
  // Each failure simply returns and leaves out without names, so a missing or malformed extension
  // counts as "no alternative names" and not as an error.
  CqemExtension* alt = nullptr;
  if (!certificate.m_extensions.FindExtension(kQemIdIssuerAltName, &alt) || !alt) return;
  CqemDerCursor octets;
  if (octets.ReadNext(alt->m_value) != kTagOctetString) return;
  CqemString content;
  // The extension value is still wrapped in its OCTET STRING; ReadDer needs the GeneralNames
  // inside it.
  if (content.AssignContent(alt->m_value, &octets) != 1) return;
  (void)out.ReadDer(content);
}

}  // namespace

CqemCrl::CqemCrl() = default;

CqemCrl::~CqemCrl() {
  // The reader goes first so that it cannot hold the kept copy open while it is deleted; some
  // systems refuse to delete an open file.
  m_reader.Reset();
  if (!m_keptCopy.empty()) std::remove(m_keptCopy.c_str());
}

void CqemCrl::Reset() noexcept {
  m_dwStatusVerify = 0;
  m_lVersion = 0;
  // With both offsets at 0, ReadTbsCertList and CheckCertificate return 0 until another list has
  // been parsed.
  m_dwEntriesOffset = 0;
  m_dwListOffset = 0;
  m_dwStatusX = 0;
  m_dwSignatureAlg = 0;
  m_lSchemeKind = 0;
  m_thisUpdate = CqemTime();
  m_nextUpdate = CqemTime();
  m_fileName.Free();
  m_index.reset();
}

// Separates the name shown to callers from the file really read: after a refused replacement
// m_fileName holds the caller's path while the offsets belong to the kept copy. The pointer is
// valid until the next parse or Reset.
const char* CqemCrl::DataFile() const noexcept {
  return m_keptCopy.empty() ? m_fileName.GetText() : m_keptCopy.c_str();
}

// ---------------------------------------------------------------- loading

DWORD CqemCrl::LoadFile(const char* path) noexcept {
  if (!path) return QEM_E_INVALID_PARAMETER;
  // DER is tried first, and its result is kept: when the text conversion fails too, the caller
  // learns why the file itself was not accepted, not why the conversion failed.
  const DWORD parsed = ParseFile(path);
  if (parsed == 1) return parsed;
  try {
    CqemString bytes;
    if (bytes.LoadFile(path) != 1) return parsed;
    return ConvertText(path, bytes) == 1 ? 1 : parsed;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

// Returns 1 once the decoded list is parsed and readable, either at path or in the kept copy.
// Memory failures leave as std::bad_alloc, which LoadFile turns into QEM_E_MEMORY.
DWORD CqemCrl::ConvertText(const char* path, const CqemString& bytes) {
  std::string_view text = View(bytes);
  if (text.substr(0, kPemBegin.size()) == kPemBegin) {
    const size_t end = text.find(kPemEnd, kPemBegin.size());
    if (end == std::string_view::npos) return 0;
    size_t start = kPemBegin.size();
    while (start < end && (text[start] == '\r' || text[start] == '\n')) ++start;
    text = text.substr(start, end - start);
  }
  // A SEQUENCE with a long-form length starts with 0x30 0x8n. For 0x30 0x82 the first two groups
  // of six bits are 001100 and 001000, that is 12 and 8, which base64 writes as "M" and "I".
  if (text.substr(0, 2) != "MI") return 0;
  CqemString base64;
  if (base64.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1) throw std::bad_alloc();
  CqemString der;
  if (der.Base64Decode(base64) != 1) throw std::bad_alloc();

  // The decoded list is tried from a private temporary file first, so a text that does not
  // decode to a list never touches the file at path.
  CqemString temp;
  if (temp.SetTempFileName("qem") != QEM_S_OK) return 0;
  const std::string tempName(View(temp));
  // Two success codes meet in rc: SaveFile reports QEM_S_OK, ParseFile reports 1. A failed save
  // skips the parse, so the test for 1 below catches both failures.
  DWORD rc = der.SaveFile(tempName.c_str(), CREATE_ALWAYS);
  if (rc == QEM_S_OK) rc = ParseFile(tempName.c_str());
  if (rc != 1) {
    std::remove(tempName.c_str());
    return rc;
  }
  // SaveFile replaces path through a temporary file and a rename: a link at path is replaced,
  // the file it points to is never written.
  if (der.SaveFile(path, CREATE_ALWAYS) == QEM_S_OK) {
    std::remove(tempName.c_str());
    m_reader.Reset();
    // The first parse left m_fileName at the temporary file, which is now deleted. Parsing again
    // sets it to path, where later reads find the list.
    return ParseFile(path);
  }
  // The folder refuses the DER copy: the list reads from the temporary file from now on.
  m_keptCopy = tempName;
  // Restores the caller's path, which the parse had replaced by the temporary name. The kept copy
  // may only be recorded after that parse, because Parse deletes whatever copy is recorded when it
  // starts.
  m_fileName.SetText(path);
  return 1;
}

DWORD CqemCrl::ParseFile(const char* path) noexcept {
  if (!path) return QEM_E_INVALID_PARAMETER;
  try {
    const DWORD rc = Parse(path);
    // The file is held open only during the parse. Later reads open DataFile() again and go to the
    // stored offsets, so the file must not change in between.
    m_reader.Reset();
    return rc;
  } catch (const std::bad_alloc&) {
    m_reader.Reset();
    return QEM_E_MEMORY;
  }
}

// Walks the list in encoding order with one tag of look-ahead: an optional field that is absent
// leaves its tag in place for the next test. Returns 1, 0 for a format error, or the open failure;
// the caller closes the reader.
DWORD CqemCrl::Parse(const char* path) {
  m_index.reset();
  // A copy kept for the previous list has to go before anything is read, or DataFile() would keep
  // pointing at it instead of the new file.
  if (!m_keptCopy.empty()) {
    std::remove(m_keptCopy.c_str());
    m_keptCopy.clear();
  }
  CqemDerFile& f = m_reader;
  const DWORD opened = f.Open(path);
  if (opened != QEM_S_OK) return opened;
  m_fileName.SetText(path);
  // The new list need not contain entries, nextUpdate or extensions, so values of a list parsed
  // earlier would otherwise survive.
  m_dwEntriesOffset = 0;
  m_nextUpdate = CqemTime();
  m_extensions.DeleteAll();

  // CertificateList ::= SEQUENCE { tbsCertList, signatureAlgorithm, signatureValue }
  if (f.ReadNext() != kTagSequence) return 0;
  // The outer SEQUENCE's content begins with tbsCertList, so this is the offset from which
  // ReadTbsCertList fetches the signed bytes.
  m_dwListOffset = f.GetContentStart();
  if (f.ReadInside() != kTagSequence) return 0;
  LONG tag = f.ReadInside();
  // The version field is optional and counts from 0: absent means v1, an encoded 1 gives
  // m_lVersion 2.
  m_lVersion = 1;
  if (tag == kTagInteger) {
    DWORD version = 0;
    if (f.ReadInteger(&version) != 0) return 0;
    m_lVersion = static_cast<LONG>(version) + 1;
    tag = f.ReadNext();
  }
  if (tag != kTagSequence) return 0;
  // Kept to be compared with the algorithm outside the signed part once that has been reached.
  CqemString innerAlgorithm;
  if (f.GetTlv(innerAlgorithm) != QEM_S_OK) return 0;
  if (f.ReadNext() != kTagSequence) return 0;
  if (f.GetTlv(m_issuerDer) != QEM_S_OK) return 0;
  if (m_issuerName.ReadDer(m_issuerDer) != 1) return 0;
  CqemString time;
  tag = f.ReadNext();
  if (!IsTime(tag) || f.GetTlv(time) != QEM_S_OK) return 0;
  (void)m_thisUpdate.ReadDer(time);
  // nextUpdate is optional; any other tag is passed on to the tests below.
  tag = f.ReadNext();
  if (IsTime(tag)) {
    if (f.GetTlv(time) != QEM_S_OK) return 0;
    (void)m_nextUpdate.ReadDer(time);
    tag = f.ReadNext();
  }
  if (tag == kTagSequence) {
    // The element's first octet and the first octet after it. With content starting at 204, a
    // 4-octet header and 1000 octets of content these are 200 and 1204.
    const DWORD elementStart = f.GetContentStart() - f.GetHeaderLength();
    const DWORD elementEnd = f.GetContentStart() + f.GetContentLength();
    m_dwEntriesOffset = elementStart;
    // revokedCertificates holds SEQUENCEs; the outer AlgorithmIdentifier starts with an OID.
    bool entries = false;
    // Looking at the first inner element moves the reader into the SEQUENCE, so both branches
    // reposition it: past the entries, or back to the start so that the same SEQUENCE is read
    // again as the signature algorithm.
    if (f.GetContentLength() > 0) entries = f.ReadInside() == kTagSequence;
    if (entries) {
      if (f.SetPosition(elementEnd) != 0) return 0;
      tag = f.ReadNext();
    } else {
      if (f.SetPosition(elementStart) != 0) return 0;
      tag = f.ReadNext();
    }
  }
  // The context tag [0] wraps crlExtensions; GetContent takes the wrapper off.
  if (tag == 0xA0) {
    CqemString extensions;
    if (f.GetContent(extensions) != QEM_S_OK) return 0;
    if (m_extensions.ReadDer(extensions) != QEM_S_OK) return 0;
    tag = f.ReadNext();
  }
  if (tag != kTagSequence) return 0;
  if (f.GetTlv(m_signatureAlgorithmDer) != QEM_S_OK) return 0;
  // RFC 5280 5.1.1.2: the outer algorithm must be the one inside the signed part.
  if (!m_signatureAlgorithmDer.IsEqual(innerAlgorithm)) return 0;
  m_lSchemeKind = 0;
  m_dwSignatureAlg = CqemCryptoProvider::GetAlgorithmId(m_signatureAlgorithmDer);
  {
    CqemDerCursor algorithm;
    CqemDerCursor oid;
    if (algorithm.ReadNext(m_signatureAlgorithmDer) == kTagSequence) {
      oid.SetToElement(algorithm);
      if (oid.ReadNext(m_signatureAlgorithmDer) == 0x06) {
        CqemString oidElement;
        (void)m_signatureAlgorithmDer.GetTlv(oidElement, oid);
        // For PSS the identifier is set here whatever GetAlgorithmId answered, because
        // VerifiesWith chooses its PSS branch by it. The comparison covers the whole element, tag
        // and length included.
        if (View(oidElement) == kPssOid) {
          m_dwSignatureAlg = kQemIdRsaSsaPss;
          m_lSchemeKind = 3;
        }
      }
    }
  }
  if (f.ReadNext() != kTagBitString) return 0;
  // Stored with its BIT STRING header, which VerifiesWith removes.
  if (f.GetTlv(m_signatureValue) != QEM_S_OK) return 0;
  return 1;
}

DWORD CqemCrl::ReadTbsCertList(CqemString& out) noexcept {
  if (m_dwListOffset == 0) return 0;
  try {
    CqemDerFile file;
    if (file.Open(DataFile()) != QEM_S_OK) return 0;
    if (file.SetPosition(m_dwListOffset) != 0 || file.ReadNext() != kTagSequence) return 0;
    // The whole element is returned, header included, since the signature is computed over the
    // complete encoding of tbsCertList.
    return file.GetTlv(out) == QEM_S_OK ? QEM_S_OK : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// ---------------------------------------------------------------- responsibility

DWORD CqemCrl::Covers(CqemCertificate& certificate) noexcept {
  // The protocol's Binding: 0 "No", 1 "Direct", 2 "Indirect", 3 "INI-File", written on leaving.
  LONG binding = 0;
  // Declared after binding and therefore destroyed before it, so the value is still there when the
  // section ends.
  CqemProtocolSection protocol;
  protocol.OpenBinding(binding);
  (void)certificate.GetCrlDistributionPoint();
  const CqemGeneralNames& crlIssuer = certificate.m_distributionPoints.m_issuerNames;
  // A certificate that names a cRLIssuer is not matched by its own issuer's name; only the first
  // named issuer is compared. Both cases fall back to the CA list file.
  if (crlIssuer.GetCount() == 0) {
    if (certificate.m_issuerName.IsEqual(m_issuerDer)) {
      binding = 1;
      return QEM_S_OK;
    }
  } else {
    const CqemGeneralName* first = crlIssuer.GetAt(0);
    if (first && first->IsDirectoryNameEqual(m_issuerName)) {
      binding = 2;
      return QEM_S_OK;
    }
  }
  const DWORD indexed = IsIndexedIssuer(certificate);
  if (indexed == QEM_S_OK) binding = 3;
  return indexed == QEM_S_OK ? indexed : kQemCrlNotResponsible;
}

// Needs the certificate's issuers to be filled in already; without a first issuer the answer is 0.
// The comparison is one of text, so case, spacing and attribute order must agree with DisplayForm.
DWORD CqemCrl::IsIndexedIssuer(const CqemCertificate& certificate) const noexcept {
  try {
    const CqemCertificate* issuer = certificate.m_issuers.GetAt(0);
    if (!issuer) return 0;
    CqemString listIssuer;
    if (CqemReadCertProperty(issuer->m_der, "CRLIssuer", listIssuer) != QEM_S_OK) return 0;
    return View(listIssuer) == DisplayForm(m_issuerName) ? QEM_S_OK : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Success is 1 here, not QEM_S_OK. A list whose extension is absent or does not decode is treated
// as a direct one.
DWORD CqemCrl::IsIndirect() const noexcept {
  CqemExtension* point = nullptr;
  if (!m_extensions.FindExtension(kQemIdIssuingDistributionPoint, &point) || !point) return 0;
  CqemIssuingDistPoint decoded;
  if (decoded.Decode(point->m_value) != QEM_S_OK) return 0;
  return (decoded.m_dwFlags & CqemIssuingDistPoint::kIndirectCrl) ? 1 : 0;
}

// ---------------------------------------------------------------- issuer and judgement

bool CqemCrl::VerifiesWith(const CqemCertificate& candidate, const CqemString& tbs) {
  CqemDerCursor bits;
  // The first content octet of a BIT STRING counts its unused bits, so fewer than 2 octets hold no
  // signature. From 257 content octets the 256 after the first are taken.
  if (bits.ReadNext(m_signatureValue) != kTagBitString || bits.m_dwContentLength < 2) return false;
  CqemString signature;
  signature.SetViewAt(m_signatureValue, bits.m_dwContentOffset + 1, bits.m_dwContentLength - 1);
  CqemCryptoProvider& crypto = CqemCryptoProvider::Instance();
  try {
    // PSS carries its hash and salt parameters in the AlgorithmIdentifier, so the whole element is
    // passed instead of an identifier.
    if (m_dwSignatureAlg == kQemIdRsaSsaPss)
      return crypto.VerifySignaturePSS(m_signatureAlgorithmDer, tbs, signature,
                                       candidate.m_subjectPublicKeyInfo) == QEM_S_OK;
    return crypto.VerifySignature(m_dwSignatureAlg, tbs, signature,
                                  candidate.m_subjectPublicKeyInfo, &m_lSchemeKind,
                                  m_verifyDetail) == QEM_S_OK;
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the signature, so it goes on to FindIssuer instead
    // of counting as a mismatch.
    throw;
  } catch (...) {
    return qem::Caught(__func__, false);  // a string the service refuses verifies nothing
  }
}

DWORD CqemCrl::FindIssuer(CqemCertList* candidates) noexcept {
  // Issuers found once are reused, and then candidates is not looked at, not even for null.
  if (m_issuers.GetCount()) return QEM_S_OK;
  if (!candidates) return 0;
  try {
    CqemString tbs;
    if (ReadTbsCertList(tbs) != QEM_S_OK) return 0;
    if (candidates->GetCount() < 32) {
      // A short candidate list is completed with the trust anchors named like the list's issuer.
      CqemCertList anchors;
      CqemCertList extra;
      // A search key and not a real certificate: it carries just the list's issuer name, to tell
      // CqemInitTrustAnchors which anchors are wanted.
      auto probe = std::make_unique<CqemCertificate>();
      probe->m_bKind = CqemCertificate::kSearchKey;
      (void)probe->m_issuerName.SetBytes(m_issuerDer.GetData(), m_issuerDer.GetLength());
      extra.Add(std::move(probe));
      (void)CqemInitTrustAnchors(anchors, 0x80000000u, &extra);
      for (DWORD i = 0; i < anchors.GetCount(); ++i) {
        const CqemCertificate* anchor = anchors.GetAt(i);
        // Search keys are skipped so that the probe cannot end up among the candidates.
        if (anchor && anchor->m_bKind != CqemCertificate::kSearchKey &&
            anchor->m_subjectName.IsEqual(m_issuerDer))
          (void)candidates->AddCopyUnique(*anchor);
      }
    }
    // Counts down without going below zero: for 3 candidates i is 2, 1, 0, and an empty list does
    // not enter the loop.
    for (DWORD i = candidates->GetCount(); i-- > 0;) {
      const CqemCertificate* candidate = candidates->GetAt(i);
      // The names are compared first, which spares a signature check for every candidate that
      // could not be the issuer anyway.
      if (!candidate || !candidate->m_subjectName.IsEqual(m_issuerDer)) continue;
      if (!VerifiesWith(*candidate, tbs)) continue;
      // The copy belongs to this list, so completing its chain leaves the caller's candidate
      // unchanged. A self-issued certificate ends its chain and needs no search.
      auto copy = std::make_unique<CqemCertificate>(*candidate);
      if (!copy->m_subjectName.IsEqual(copy->m_issuerName)) (void)copy->FindIssuers(candidates);
      m_issuers.Add(std::move(copy));
#ifndef QEM_CONNECTOR_BUILD
      break;
#endif
    }
    return m_issuers.GetCount() ? QEM_S_OK : 0;
  } catch (const std::bad_alloc&) {
    return m_issuers.GetCount() ? QEM_S_OK : 0;
  }
}

// Reads the raw elements and accepts only those it knows, so an unfamiliar restriction makes the
// list unusable instead of being overlooked. A caRole of 0 passes both role tests.
DWORD CqemCrl::CheckScope(int caRole) const noexcept {
  CqemExtension* point = nullptr;
  if (!m_extensions.FindExtension(kQemIdIssuingDistributionPoint, &point) || !point)
    return QEM_S_OK;
  const CqemString& value = point->m_value;
  CqemDerCursor octets;
  if (octets.ReadNext(value) != kTagOctetString) return 0;
  CqemDerCursor sequence;
  sequence.SetToElement(octets);
  if (sequence.ReadNext(value) != kTagSequence) return 0;
  CqemDerCursor element;
  element.SetToElement(sequence);
  bool fits = true;
  for (LONG tag = element.ReadNext(value); tag != -1; tag = element.ReadNext(value)) {
    switch (tag) {
      case 0x80:
      case 0xA0:  // distributionPoint
      case 0x84:
      case 0xA4:  // indirectCRL
        break;
      case 0x81:
      case 0xA1:  // onlyContainsUserCerts
        // The presence of the element is enough: DER leaves out a BOOLEAN that has its default
        // FALSE, so one that is encoded means TRUE.
        if (caRole == 1) fits = false;
        break;
      case 0x82:
      case 0xA2:  // onlyContainsCACerts
        if (caRole == -1) fits = false;
        break;
      default:  // onlySomeReasons, attribute certificates, anything unreadable
        return 0;
    }
  }
  return fits ? QEM_S_OK : 0;
}

DWORD CqemCrl::CheckAlgorithm() noexcept {
  if (m_issuers.GetCount() == 0) return 0;
  try {
    // Adds the finding to m_dwStatusX without disturbing the others and supplies the result, so
    // the two cannot diverge between the failure paths.
    const auto fail = [this] {
      m_dwStatusX |= kAlgorithmUnsuitable;
      return QEM_E_EXCEPTION;
    };
    CqemString algorithm;
    if (CqemOidToText(m_signatureAlgorithmDer, algorithm) != QEM_S_OK || algorithm.IsEmpty())
      return fail();
    CqemAlgorithmCatalogue catalogue;
    if (catalogue.GetDescription(m_catalogueDescription, m_catalogueVersion) != QEM_S_OK)
      return fail();
    // The catalogue dates periods as YYYY-MM-DD; one unsuitable since the list was issued fails.
    CqemString issued;
    (void)m_thisUpdate.Format(issued, nullptr);
    // The first eight characters are taken as YYYYMMDD: "20240305" becomes "2024-03-05", the
    // catalogue's own form.
    std::string issuedDate(View(issued).substr(0, 8));
    if (issuedDate.size() == 8)
      issuedDate =
          issuedDate.substr(0, 4) + "-" + issuedDate.substr(4, 2) + "-" + issuedDate.substr(6, 2);
    for (DWORD i = 0; i < m_issuers.GetCount(); ++i) {
      const CqemCertificate* issuer = m_issuers.GetAt(i);
      // Issuers without bit 0 in their status word take no part, so that word must be settled
      // before this check runs.
      if (!issuer || !(issuer->m_dwStatusWord & 1)) continue;
      for (DWORD a = 0; a < issuer->m_trustAttributes.GetCount(); ++a) {
        CqemString* attribute = nullptr;
        if (issuer->m_trustAttributes.GetAt(a, &attribute) != QEM_S_OK || !attribute) continue;
        CqemString profile;
        if (CqemOidToText(*attribute, profile) != QEM_S_OK) return fail();
        LONG unsuitable = 0;
        CqemString since;
        if (catalogue.CheckSignature(unsuitable, since, profile.GetText(), algorithm.GetText(),
                                     0x1000, issuer->m_subjectPublicKeyInfo) != QEM_S_OK)
          return fail();
        // Dates written year first sort as text: "2023-12-31" is not after "2024-03-05", so the
        // list fails. The same day fails as well, and so does an empty since, which sorts before
        // everything.
        if (unsuitable < 0 && std::string_view(View(since)) <= issuedDate) {
          m_unsafeSince = since;
          return fail();
        }
      }
    }
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    // A check that could not be completed is recorded as unsuitable, not as passed.
    m_dwStatusX |= kAlgorithmUnsuitable;
    return QEM_E_MEMORY;
  }
}

// ---------------------------------------------------------------- look-up

DWORD CqemCrl::CheckCertificate(CqemCertificate& certificate,
                                const CqemCertificate* /*issuer*/) noexcept {
  if (m_dwEntriesOffset == 0 || certificate.m_serialNumber.IsEmpty()) return 0;
  try {
    const bool indirect = IsIndirect() == 1;
    // Built by the first lookup and reused by later ones; Parse and Reset drop it because it
    // belongs to one file and one entries offset.
    if (!m_index)
      m_index = qem::revocation::EntryIndex::ForFile(DataFile(), m_dwEntriesOffset, indirect);
    if (!m_index) return 0;
    // The range holds the entries with this serial number. There can be several, since an indirect
    // list collects entries of different issuers.
    const auto [first, last] = m_index->Find(View(certificate.m_serialNumber));
    for (const auto* entry = first; entry && entry != last; ++entry) {
      if (entry->group >= 0) {
        // RFC 5280 5.3.3: the entry belongs to the certificate only under its issuer's name.
        const std::string& names = m_index->issuerGroups[static_cast<size_t>(entry->group)];
        CqemGeneralNames issuers;
        CqemString element;
        if (element.SetBytes(names.data(), static_cast<DWORD>(names.size())) != 1)
          throw std::bad_alloc();
        (void)issuers.ReadDer(element);
        // The issuer's name is tried first; only if it is not found are the certificate's
        // issuerAltName entries tried one by one, up to the first match.
        bool named = issuers.Contains(certificate.m_issuerName, kQemMatchIssuerAlias) == 1;
        if (!named) {
          CqemGeneralNames alternatives;
          IssuerAltNames(certificate, alternatives);
          for (DWORD n = 0; !named && n < alternatives.GetCount(); ++n)
            named = issuers.Contains(alternatives.GetAt(n)->m_der, 0) == 1;
        }
        // Another issuer may use the same serial number: look on instead of giving up.
        if (!named) continue;
      } else if (indirect && !certificate.m_issuerName.IsEqual(m_issuerDer)) {
        // An entry without an issuer group belongs to the list's own issuer, so in an indirect
        // list a certificate of another issuer is not meant. For a direct list no name is compared
        // here: whether the list is responsible is the question Covers answers.
        continue;
      }
      // Date, extensions and reason were read when the index was built: a hit reads no file.
      const CqemTime& date = entry->date;
      // Keeps the earliest date when several lists name the certificate: an entry of 5 March
      // replaces one of 9 March, but not the reverse.
      if (certificate.m_revocationTime.GetKind() != 0 ||
          date.IsEarlier(certificate.m_revocationTime)) {
        CqemString extensionsElement;
        // Copied before any field is assigned, so a memory failure here leaves the certificate's
        // revocation data as it was.
        if (m_index->CopyExtensions(*entry, extensionsElement) != 1) throw std::bad_alloc();
        certificate.m_revocationTime = date;
        certificate.m_revocationText.MoveFrom(extensionsElement);
        certificate.m_lRevocationReason = entry->reason;
      }
      // The first entry that fits decides, even when the certificate kept its earlier date;
      // further entries with the same serial are not examined.
      return kListed;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
