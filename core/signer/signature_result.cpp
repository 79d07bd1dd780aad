// The signature result: accessors by signer and the report text (overview and details).
#include "core/signer/signature_result.h"

#include <new>
#include <string>
#include <vector>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/base/string_list.h"
#include "core/base/string_table.h"
#include "core/cert/certificate.h"
#include "core/cert/extension.h"
#include "core/cms/revocation_values.h"
#include "core/cms/signer_info.h"
#include "core/timestamp/time_stamp_token_list.h"
#include "core/base/ini_read.h"
#include "core/ident/data_files.h"
#include "core/base/language_texts.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_text.h"
#include "core/ident/suite_ids.h"
#include "core/signer/trust_basis_text.h"
#include "core/signer/signer_checks.h"
#include "core/signer/signer_property_table.h"

namespace {

// The paragraph on a qualified signature without signing time, one line each; and the weak
// algorithms' verdict.
constexpr CqemDefaultText kResultTexts[] = {
    {10010,
     "Es ist unklar, ob das Signaturzertifikat zum Zeitpunkt der Signaturerzeugung\r\n"
     "gültig war, da kein Signaturerstellungszeitpunkt enthalten ist.\r\n"
     "Daher erfolgt die Prüfung gegen die aktuelle Systemzeit.\r\n"
     "Weitere Informationen hierzu entnehmen Sie bitte dem Handbuch."},
    {5505, "Die Signatur ist wegen schwacher Algorithmen nicht qualifiziert."},
};

// The paragraph on the unclear signing time with each line indented.
CqemString UnclearParagraph(const char* indent) {
  // The replacement puts the indent behind each line break. With a tab, "a\r\nb" becomes
  // "a\r\n\tb", and the first line still lacks its indent.
  CqemString text = CqemTextOrDefault(10010, kResultTexts);
  (void)text.Replace("\r\n", (std::string("\r\n") + indent).c_str());
  // Starting with the indent covers the first line. The text ends without a line break, so callers
  // add their own.
  CqemString out(indent);
  out.AppendString(text);
  return out;
}

// A complete DER element with tag 0x06 and length 0x09, not just the identifier's content, because
// GetSigningTime passes it on as the attribute's type.
const BYTE kSigningTimeOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x05};

// The result of the look-up is ignored on purpose of the report: a number without a text must not
// stop it from being built.
CqemString Text(DWORD number) {
  CqemString out;
  (void)CqemGetLanguageTexts().FindText(number, out);
  return out;
}

void Add(CqemString& text, DWORD number) { text.AppendString(Text(number)); }

CqemString TimeText(const CqemTime& time) {
  CqemString out;
  (void)time.Format(out, "");
  return out;
}

// Compares the whole identifier; one that continues below either of these does not count.
bool IsQualifiedAttribute(const CqemString& dotted) {
  return dotted.IsEqual(CqemString("1.3.6.1.4.1.32473.2.49.1")) ||
         dotted.IsEqual(CqemString("1.3.6.1.4.1.32473.2.49.2"));
}

// Gives an empty text for a null element. The overview skips such an attribute, and in the details
// it matches no qualified identifier.
CqemString DottedText(const CqemString* element) {
  CqemString dotted;
  if (element) (void)CqemOidToText(*element, dotted);
  return dotted;
}

// The OID name file, read through the data-file checker.
class OidFile {
 public:
  // Must succeed before Description is called, since it sets the path and the language used there.
  // False means that the folder is unknown or that the file may not be read.
  bool Open() {
    CqemDataFiles& files = CqemGetDataFiles();
    if (files.GetLibraryFolder(m_path) != QEM_S_OK) return false;
    // The folder may come with or without a separator at its end, and either slash is accepted.
    // The 0 for an empty path avoids reading the byte before the buffer.
    const BYTE last = m_path.GetLength() ? m_path.GetData()[m_path.GetLength() - 1] : 0;
    if (last != '/' && last != '\\') m_path.AppendChar('/');
    m_path.Append("Data/qemOID.ini");
    // The check comes before the first read of the file, so Description never opens a path that
    // was refused here.
    if (!files.MayRead(m_path)) return false;
    // A failed look-up and an empty code are treated alike: the keys then start with "deu".
    if (CqemGetLanguageTexts().GetLanguageCode(m_language) != QEM_S_OK || m_language.IsEmpty())
      m_language.SetText("deu");
    return true;
  }
  // The signature description of a section: the user's language, then English, then German.
  bool Description(const CqemString& section, CqemString& out) const {
    // For the language "deu" the first key is "deuSignatureDescription", the same as the last, so
    // English is still tried in between.
    const CqemString keys[] = {CqemStringConcat(m_language, CqemString("SignatureDescription")),
                               CqemString("engSignatureDescription"),
                               CqemString("deuSignatureDescription")};
    // An entry that exists but is empty counts as not found, and the next language gets its turn.
    for (const CqemString& key : keys)
      if (CqemReadIniString(m_path.GetText(), section.GetText(), key.GetText(), out, nullptr) ==
              QEM_S_OK &&
          !out.IsEmpty())
        return true;
    return false;
  }

 private:
  CqemString m_path;
  CqemString m_language;
};

// One of the two extensions is enough. The overview then adds the same line as for a signer that
// carries attribute certificates.
bool HasRestrictionExtension(CqemCertificate& certificate) {
  // FindExtension answers the number of extensions with the id.
  return certificate.m_extensions.FindExtension(kQemIdRestriction, nullptr) > 0 ||
         certificate.m_extensions.FindExtension(kQemIdAdditionalInformation, nullptr) > 0;
}

}  // namespace

// Takes the certificate from the document's list, matched by the signer's identifier. It does not
// look at the signer's own copy, so the findings of the chain check can be missing here; the
// reports use CertificateOf instead.
CqemCertificate* CqemSignatureResult::GetSignerCertificate(DWORD n) const noexcept {
  const CqemSignerInfo* signer = Signers().GetSigner(n);
  if (!signer) return nullptr;
  CqemCertificate* certificate = nullptr;
  return Certificates().FindByIssuerAndSerial(signer->m_sidDer, &certificate) == QEM_S_OK
             ? certificate
             : nullptr;
}

// Picks the certificate in three steps: the signer's own copy if bit 1 of its detail flags is set
// and it holds data, then the document's certificate, then the own copy without the bit. Null
// means that none of them exists.
CqemCertificate* CqemSignatureResult::CertificateOf(DWORD n) const noexcept {
  CqemSignerInfo* signer = Signers().GetSigner(n);
  // The signer's own copy is the one the chain check judged: only it carries the findings
  // (issuers, trust attributes, the status of its last validation).
  if (signer && (signer->m_signerCertificate.m_dwDetailFlags & 1) &&
      signer->m_signerCertificate.GetDerLength() > 0)
    return &signer->m_signerCertificate;
  if (CqemCertificate* found = GetSignerCertificate(n)) return found;
  return signer && signer->m_signerCertificate.GetDerLength() > 0 ? &signer->m_signerCertificate
                                                                  : nullptr;
}

// Without such a signer the result is 0 and level keeps the caller's value.
DWORD CqemSignatureResult::GetTrustLevel(DWORD n, BYTE& level) const noexcept {
  const CqemSignerInfo* signer = Signers().GetSigner(n);
  if (!signer) return 0;
  level = signer->m_bTrustLevel;
  return QEM_S_OK;
}

// Answers 0 for an unknown signer, an absent attribute and an unreadable value alike. Both reports
// take that as "no signing time".
DWORD CqemSignatureResult::GetSigningTime(DWORD n, CqemTime& time) const noexcept {
  const CqemSignerInfo* signer = Signers().GetSigner(n);
  if (!signer) return 0;
  CqemString oid;
  CqemString values;
  // Two conventions meet here: SetBytes succeeds with 1, GetAttribute with QEM_S_OK.
  if (oid.SetBytes(kSigningTimeOid, sizeof kSigningTimeOid) != 1 ||
      signer->GetAttribute(TRUE, oid, values) != QEM_S_OK)
    return 0;
  // Read into a local first, so the caller's time changes only when a usable value of kind 0 was
  // found.
  CqemTime read;
  if (read.ReadDer(values) != QEM_S_OK || read.GetKind() != 0) return 0;
  time = read;
  return QEM_S_OK;
}

// Success is 1 here, not QEM_S_OK as in GetSigningTime. For an unknown signer none of the five
// outputs is written.
DWORD CqemSignatureResult::GetSignerResults(DWORD n, LONG& digest, LONG& signature,
                                            DWORD& certificateFlags, LONG& digestSuitability,
                                            LONG& signatureSuitability) const noexcept {
  const CqemSignerInfo* signer = Signers().GetSigner(n);
  if (!signer) return 0;
  digest = signer->m_lDigestResult;
  signature = signer->m_lSignatureResult;
  certificateFlags = signer->m_dwCertificateFlags;
  digestSuitability = signer->m_lDigestAlgorithmSuitability;
  signatureSuitability = signer->m_lSignatureAlgorithmSuitability;
  return 1;
}

DWORD CqemSignatureResult::GetSignerReport(DWORD n, CqemStringTable& rows) const noexcept {
  CqemSignerInfo* signer = Signers().GetSigner(n);
  return signer ? qem::signer::BuildPropertyTable(*signer, rows) : 0;
}

// Returns the signer's own copy as it is, even when it holds no data, whereas CertificateOf falls
// back to the document's list.
CqemCertificate* CqemSignatureResult::GetSignerCertificateRecord(DWORD n) const noexcept {
  CqemSignerInfo* signer = Signers().GetSigner(n);
  return signer ? &signer->m_signerCertificate : nullptr;
}

CqemCertList* CqemSignatureResult::GetSignerCertList(DWORD n) const noexcept {
  CqemSignerInfo* signer = Signers().GetSigner(n);
  if (!signer) return nullptr;
  // The method is noexcept, so an exception leaving it would end the process. It is turned into a
  // null pointer, which callers must expect for an existing signer too.
  try {
    return &signer->GetAttributeCertificates();
  } catch (...) {
    return qem::Caught(__func__, nullptr);
  }
}

CqemTimeStampTokenList* CqemSignatureResult::GetSignerEvidence(DWORD n) const noexcept {
  CqemSignerInfo* signer = Signers().GetSigner(n);
  if (!signer) return nullptr;
  try {
    return &qem::signer::GetTimeStampTokens(*signer);
  } catch (...) {
    return qem::Caught(__func__, nullptr);
  }
}

CqemStringTable* CqemSignatureResult::GetSignerRevocationList(DWORD n) const noexcept {
  CqemSignerInfo* signer = Signers().GetSigner(n);
  if (!signer) return nullptr;
  try {
    // Null has two ordinary causes: no signer n, or a signer without a revocation record. The
    // pointer leads into the record, so it is valid only as long as the record is.
    CqemRevocationValues* record = signer->GetRevocationRecord();
    return record ? &record->m_otherValues : nullptr;
  } catch (...) {
    return qem::Caught(__func__, nullptr);
  }
}

// Hands out a copy of the signature bytes. 0 means that there is no signer n, QEM_E_MEMORY that
// the copy failed.
DWORD CqemSignatureResult::GetSignature(DWORD n, CqemString& out) const noexcept {
  const CqemSignerInfo* signer = Signers().GetSigner(n);
  if (!signer) return 0;
  return out.SetBytes(signer->m_signature.GetData(), signer->m_signature.GetLength()) == 1
             ? QEM_S_OK
             : QEM_E_MEMORY;
}

bool CqemSignatureResult::IsDigestAlgorithmWeak(const CqemSignerInfo& signer) noexcept {
  return signer.m_lDigestAlgorithmSuitability == -1;
}

// A signature is made over the digest, so a weak digest algorithm weakens it as well. With digest
// -1 and signature 1 the signature still counts as weak.
bool CqemSignatureResult::IsSignatureAlgorithmWeak(const CqemSignerInfo& signer) noexcept {
  return signer.m_lSignatureAlgorithmSuitability == -1 ||
         signer.m_lDigestAlgorithmSuitability == -1;
}

// Number 0 is the overview, and 1 stands for signer 0. Both builders append to text and do not
// clear it, so callers pass an empty one and must not use what it holds after an error.
DWORD CqemSignatureResult::BuildReportText(DWORD n, CqemString& text) {
  try {
    return n == 0 ? BuildOverview(text) : BuildDetails(n - 1, text);
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

// Writes the verdict first, then one block for each signer with its subject, signing time, trust
// attributes and restrictions. The verdict part also decides which signers are marked, and the
// loop depends on that.
DWORD CqemSignatureResult::BuildOverview(CqemString& text) {
  const DWORD count = Signers().GetCount();
  if (count == 0) {
    Add(text, 4098);
    return QEM_S_OK;
  }
  // Signers not to be shown in detail: their checks failed.
  std::vector<bool> marked(count, false);
  // This bit adds a line before the verdict and picks the text for results from 0x80000000 up to
  // 0xBFFFFFFF.
  const bool finding = (overallResult & 0x08000000) != 0;
  // 1 and a success word with a note (below 0x80000000, as 0x61002FF0 for a list issued before
  // the check time) are valid results: the same verdict line, so the overview never names the
  // signers without saying how the check ended. 0 is no result and gets no line.
  if (overallResult != 0 && overallResult < 0x80000000) {
    // A valid overall result gets the plain verdict only if detailResult is 1 too; otherwise a
    // reservation and its explanation take its place.
    if (detailResult == 1) {
      Add(text, 4099);
    } else {
      Add(text, 4103);
      Add(text, 5454);
    }
    text.Append("\r\n");
  } else {
    if (finding) Add(text, 4101);
    if (overallResult >= 0xC0000000) {
      bool any = false;
      for (DWORD i = 0; i < count; ++i) {
        const CqemSignerInfo* signer = Signers().GetSigner(i);
        if (!signer) continue;
        // -1 is a failed check. A failure with a weak algorithm does not mark the signer, so if
        // that is the sole cause for all signers, text 5502 replaces 4102. Certificate flags from
        // 0xC0000000 mark it in either case.
        const bool failed = signer->m_lDigestResult == -1 || signer->m_lSignatureResult == -1;
        if (signer->m_dwCertificateFlags >= 0xC0000000 ||
            (failed && !IsDigestAlgorithmWeak(*signer) && !IsSignatureAlgorithmWeak(*signer)))
          marked[i] = any = true;
      }
      Add(text, any ? 4102 : 5502);
    } else if (overallResult >= 0x80000000) {
      Add(text, finding ? 4104 : 4103);
    }
  }
  text.Append("\r\n");
  Add(text, mode == 1 ? 4105 : 4106);

  OidFile oidFile;
  // The name file is opened at most once, and only when an unmarked signer has trust attributes.
  // Reports without such attributes therefore work when the file cannot be read.
  bool oidFileOpen = false;
  for (DWORD i = 0; i < count; ++i) {
    CqemSignerInfo* signer = Signers().GetSigner(i);
    CqemCertificate* certificate = CertificateOf(i);
    // The signer still gets a line, so the number of blocks agrees with the number of signers.
    if (!certificate) {
      text.Append("\r\n    ");
      Add(text, 5506);
      continue;
    }
    CqemString subject;
    (void)certificate->BuildStatusText(102, subject);
    text.Append("\r\n    ");
    text.AppendString(subject);
    CqemTime signedAt;
    const bool hasTime = GetSigningTime(i, signedAt) == QEM_S_OK;
    if (hasTime) {
      text.Append("\r\n        ");
      text.AppendString(TimeText(signedAt));
    }
    // Marked signers get no descriptions: their checks failed, and a line on their trust
    // attributes would contradict the verdict above.
    if (signer && !marked[i] && certificate->m_trustAttributes.GetCount() > 0) {
      if (!oidFileOpen) {
        // Ends the overview with an error. What was appended so far stays in text.
        if (!oidFile.Open()) return QEM_E_FAILURE;
        oidFileOpen = true;
      }
      for (DWORD a = 0; a < certificate->m_trustAttributes.GetCount(); ++a) {
        // Stays null if GetAt fails; DottedText then gives an empty text and the attribute is
        // skipped.
        CqemString* element = nullptr;
        (void)certificate->m_trustAttributes.GetAt(a, &element);
        const CqemString dotted = DottedText(element);
        if (dotted.IsEmpty()) continue;
        CqemString description;
        CqemString paragraph;
        if (oidFile.Description(dotted, description)) {
          if (IsQualifiedAttribute(dotted)) {
            // Without a signing time the check ran against the current time, so the description is
            // followed by the paragraph that says so.
            if (!hasTime) paragraph = UnclearParagraph("        ");
            // A weak algorithm together with a known end of suitability replaces the description
            // by the verdict that the signature is not qualified. Without that date the
            // description stays.
            if ((signer->m_lDigestAlgorithmSuitability == -1 ||
                 signer->m_lSignatureAlgorithmSuitability == -1) &&
                !signer->m_suitableUntilText.IsEmpty()) {
              description = CqemTextOrDefault(5505, kResultTexts);
            }
          }
        } else {
          // Falls back one level for an identifier without an own description:
          // 1.3.6.1.4.1.32473.2.49.7 is tried as 1.3.6.1.4.1.32473.2.49. It goes no higher, and if
          // that fails too the attribute gets no line.
          const LONG dot = dotted.ReverseFind('.');
          CqemString parent;
          if (dot > 0 && dotted.Left(parent, static_cast<DWORD>(dot)) == 1)
            (void)oidFile.Description(parent, description);
        }
        if (!description.IsEmpty()) {
          text.Append("\r\n        ");
          text.AppendString(description);
        }
        if (!paragraph.IsEmpty()) {
          text.Append("\r\n");
          text.AppendString(paragraph);
        }
      }
    }
    // The attribute certificates the signer carries restrict it as the extensions do.
    const CqemCertList* attributeCertificates = GetSignerCertList(i);
    // The list can be null after a failure in GetSignerCertList, hence the test before the count.
    // The extensions then decide alone.
    if ((attributeCertificates && attributeCertificates->GetCount() > 0) ||
        HasRestrictionExtension(*certificate)) {
      text.Append("\r\n        ");
      Add(text, 5493);
    }
  }
  return QEM_S_OK;
}

// Writes the two check results, the signing time, the trust basis and the certificate's status, in
// this order. An unknown index gives 0 and leaves text as it was.
DWORD CqemSignatureResult::BuildDetails(DWORD index, CqemString& text) {
  CqemSignerInfo* signer = Signers().GetSigner(index);
  if (!signer) return 0;
  CqemCertificate* certificate = CertificateOf(index);
  // Turns one check result into a line. Example: a digest result of -1 gives text 5503 if the
  // algorithm is weak and 4154 if not; a result of 1 gives 4153, with 5450 on a line below it for
  // an unsuitable algorithm.
  auto resultLine = [&](LONG result, bool unsuitable, bool weak, DWORD unsuitableText,
                        DWORD weakText, DWORD bad) {
    if (result == 0) {
      Add(text, 4152);
    } else if (result == 1) {
      Add(text, 4153);
      if (unsuitable) {
        text.Append("\r\n\t");
        Add(text, unsuitableText);
      }
    } else if (result == -1) {
      Add(text, weak ? weakText : bad);
    } else {
      // Any value other than 0, 1 and -1 ends up here, so the heading never stands without a line
      // below it.
      Add(text, 845);
    }
    text.Append("\r\n");
  };

  Add(text, 4151);
  text.Append(":\r\n\t");
  resultLine(signer->m_lDigestResult, signer->m_lDigestAlgorithmSuitability == -1,
             IsDigestAlgorithmWeak(*signer), 5450, 5503, 4154);
  Add(text, 4155);
  text.Append(":\r\n\t");
  // The two conditions differ for the signature: the note under a valid result looks at its own
  // algorithm, while the text for a failed one also takes a weak digest into account.
  resultLine(signer->m_lSignatureResult, signer->m_lSignatureAlgorithmSuitability == -1,
             IsSignatureAlgorithmWeak(*signer), 5451, 5504, 4154);
  if (certificate && (signer->m_dwCertificateFlags & 0x08000000)) {
    text.Append("\t");
    Add(text, 4156);
    text.Append("\r\n");
  }
  Add(text, 4157);
  text.Append(":\r\n\t");
  CqemTime signedAt;
  const bool hasTime = GetSigningTime(index, signedAt) == QEM_S_OK;
  if (hasTime)
    text.AppendString(TimeText(signedAt));
  else
    Add(text, 4158);
  text.Append("\r\n");

  bool qualified = false;
  // At trust level 0 there is no trust basis, and qualified stays false even if the certificate
  // has such an attribute. The paragraph on the unclear time is then left out further down.
  if (certificate && signer->m_bTrustLevel != 0) {
    for (DWORD a = 0; a < certificate->m_trustAttributes.GetCount(); ++a) {
      CqemString* element = nullptr;
      (void)certificate->m_trustAttributes.GetAt(a, &element);
      if (IsQualifiedAttribute(DottedText(element))) qualified = true;
    }
    CqemTrustBasisLines lines;
    lines.level = signer->m_bTrustLevel;
    // A pointer to the certificate's own list, not a copy; it is used only within the call below.
    lines.attributes = &certificate->m_trustAttributes;
    lines.nameForm = kQemNameNormal;
    // The algorithm check's texts; the catalogue that judged the algorithms, as on the XML
    // road, where no other texts were made.
    lines.firstAlgorithm = signer->m_digestAlgorithmText;
    lines.secondAlgorithm = signer->m_signatureAlgorithmText;
    lines.catalogueDescription = signer->m_catalogueDescription;
    lines.catalogueVersion = signer->m_catalogueVersion;
    lines.suitableUntil = signer->m_suitableUntilText;
    CqemTime until;
    // A date that can be read is shown in the report's time format; other text stays as it is.
    if (!lines.suitableUntil.IsEmpty() && until.SetText(lines.suitableUntil.GetText()) == QEM_S_OK)
      lines.suitableUntil = TimeText(until);
    CqemAppendTrustBasis(text, lines, [](UINT number) { return Text(number); });
  }

  if (certificate) {
    CqemString status;
    (void)certificate->BuildStatusText(112, status);
    // The paragraph belongs directly under the status heading, so the finished text is split at
    // its first colon. "Status: ok" becomes "Status:", the indented paragraph on new lines, then "
    // ok".
    if (qualified && !hasTime) {
      const LONG colon = status.Find(":");
      // A text without a colon has no place to split and stays unchanged, without the paragraph.
      if (colon >= 0) {
        CqemString head;
        CqemString tail;
        (void)status.Left(head, static_cast<DWORD>(colon + 1));
        (void)status.MidFrom(tail, static_cast<DWORD>(colon + 1));
        head.Append("\r\n");
        head.AppendString(UnclearParagraph("\t"));
        head.Append("\r\n");
        head.AppendString(tail);
        // The head now contains the whole text with the tail at its end, so it takes the place of
        // the old status.
        status.MoveFrom(head);
      }
    }
    text.AppendString(status);
  }
  text.Append("\r\n");
  return QEM_S_OK;
}
