// CqemIdentifierText and CqemOidName: language texts of the identifiers and the OID name file.
#include "core/ident/oid_names.h"

#include "core/ident/data_files.h"
#include "core/base/language_texts.h"
#include "core/ident/oid_text.h"
#include "core/ident/oid_to_id.h"
#include "core/base/ini_read.h"
#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/ident/suite_ids.h"

#include <algorithm>
#include <iterator>

namespace {

// Finds a readable name for an identifier or an encoded OID, in a short, normal or long form
// chosen by kind. CqemIdentifierText maps an identifier to a text number through kIdentifierTexts
// and fetches that text from the language texts. CqemOidName runs OidName, which tries that route
// first and then looks up the dotted text in the OID name file, provided the installed
// CqemDataFiles allows it to be read. When neither source has a name, the return value is not a
// success status, and out may still hold the dotted text.
enum class Numbering : BYTE {
  kThree,         // kinds 0-5: short n, normal n + 1, long n + 2
  kOne,           // kinds 0-5: n
  kOneAnyKind,    // every kind value: n
  kArchiveCutoff  // kinds 0-5: 4917, 4918, 4920
};

// One identifier with the rule and base number from which TextNumber works out its text number.
struct IdentifierText {
  LONG id;
  Numbering numbering;
  // For kThree this is the first of three consecutive numbers, so 4597 stands for 4597, 4598 and
  // 4599. The kArchiveCutoff case uses constants of its own and does not read this field.
  DWORD number;
};

// Must stay in ascending identifier order for the binary search. Not every row of the OID table
// has an entry: kQemIdBusinessCategory has none, so its name can come only from the name file.
// Text numbers may be shared, as kQemIdMonetaryLimit and kQemIdQcLimitValue both use 4747.
constexpr IdentifierText kIdentifierTexts[] = {
    {kQemIdCommonName, Numbering::kThree, 4597},
    {kQemIdSurname, Numbering::kThree, 4600},
    {kQemIdGivenName, Numbering::kThree, 4603},
    {kQemIdSerialNumber, Numbering::kThree, 4606},
    {kQemIdTitle, Numbering::kThree, 4609},
    {kQemIdOrganizationName, Numbering::kThree, 4612},
    {kQemIdOrganizationalUnitName, Numbering::kThree, 4615},
    {kQemIdStreetAddress, Numbering::kThree, 4621},
    {kQemIdPostalCode, Numbering::kThree, 4624},
    {kQemIdLocalityName, Numbering::kThree, 4627},
    {kQemIdStateOrProvinceName, Numbering::kThree, 4630},
    {kQemIdCountryName, Numbering::kThree, 4633},
    {kQemIdDnQualifier, Numbering::kThree, 4636},
    {kQemIdInitials, Numbering::kThree, 4639},
    {kQemIdEmailAddress, Numbering::kThree, 4645},
    {kQemIdDomainComponent, Numbering::kOne, 4648},
    {kQemIdPostalAddress, Numbering::kThree, 4651},
    {kQemIdPseudonym, Numbering::kThree, 4654},
    {kQemIdDateOfBirth, Numbering::kThree, 4657},
    {kQemIdPlaceOfBirth, Numbering::kThree, 4660},
    {kQemIdGender, Numbering::kThree, 4663},
    {kQemIdCountryOfCitizenship, Numbering::kThree, 4666},
    {kQemIdCountryOfResidence, Numbering::kThree, 4669},
    {kQemIdQualifiedPolicy, Numbering::kThree, 4735},
    {kQemIdDateOfCertGen, Numbering::kThree, 4738},
    {kQemIdProcuration, Numbering::kThree, 4741},
    {kQemIdAdmission, Numbering::kThree, 4744},
    {kQemIdMonetaryLimit, Numbering::kThree, 4747},
    {kQemIdDeclarationOfMajority, Numbering::kThree, 4750},
    {kQemIdIccSn, Numbering::kThree, 4753},
    {kQemIdPkReference, Numbering::kThree, 4756},
    {kQemIdRestriction, Numbering::kThree, 4759},
    {kQemIdRetrieveIfAllowed, Numbering::kThree, 4762},
    {kQemIdRequestedCertificate, Numbering::kThree, 4765},
    {kQemIdNamingAuthorities, Numbering::kThree, 4768},
    {kQemIdCertInDirSince, Numbering::kThree, 4771},
    {kQemIdCertHash, Numbering::kThree, 4774},
    {kQemIdNameAtBirth, Numbering::kThree, 4777},
    {kQemIdAttributeCertificate, Numbering::kOne, 5165},
    {kQemIdAdditionalInformation, Numbering::kThree, 5173},
    {kQemIdRsaRipemd160, Numbering::kOneAnyKind, 4681},
    {kQemIdSha1WithRsa, Numbering::kOneAnyKind, 4684},
    {kQemIdRipemd160, Numbering::kOneAnyKind, 4990},
    {kQemIdSha1, Numbering::kOneAnyKind, 4993},
    {kQemIdMd2, Numbering::kOneAnyKind, 4996},
    {kQemIdMd4, Numbering::kOneAnyKind, 4999},
    {kQemIdMd5, Numbering::kOneAnyKind, 5002},
    {kQemIdSha256, Numbering::kOneAnyKind, 5207},
    {kQemIdSha384, Numbering::kOneAnyKind, 5208},
    {kQemIdSha512, Numbering::kOneAnyKind, 5209},
    {kQemIdSha224, Numbering::kOneAnyKind, 5497},
    {kQemIdRsaSsaPss, Numbering::kOneAnyKind, 5485},
    {kQemIdSubjectDirectoryAttributes, Numbering::kThree, 4687},
    {kQemIdSubjectKeyIdentifier, Numbering::kThree, 4690},
    {kQemIdKeyUsage, Numbering::kThree, 4693},
    {kQemIdPrivateKeyUsagePeriod, Numbering::kThree, 4696},
    {kQemIdSubjectAltName, Numbering::kThree, 4699},
    {kQemIdIssuerAltName, Numbering::kThree, 4702},
    {kQemIdBasicConstraints, Numbering::kThree, 4705},
    {kQemIdNameConstraints, Numbering::kThree, 4708},
    {kQemIdCrlDistributionPoints, Numbering::kThree, 4711},
    {kQemIdCertificatePolicies, Numbering::kThree, 4714},
    {kQemIdPolicyMappings, Numbering::kThree, 4717},
    {kQemIdAuthorityKeyIdentifier, Numbering::kThree, 4720},
    {kQemIdPolicyConstraints, Numbering::kThree, 4723},
    {kQemIdExtKeyUsage, Numbering::kThree, 4726},
    {kQemIdUserPrincipalName, Numbering::kOneAnyKind, 5180},
    {kQemIdBiometricInfo, Numbering::kThree, 4943},
    {kQemIdQcStatements, Numbering::kThree, 4946},
    {kQemIdAuthorityInfoAccess, Numbering::kThree, 4729},
    {kQemIdAccessMethodOcsp, Numbering::kThree, 4732},
    {kQemIdOcspArchiveCutoff, Numbering::kArchiveCutoff, 4917},
    {kQemIdEnterprise5472Arc3, Numbering::kOne, 5152},
    {kQemIdEnterprise5472Arc2, Numbering::kOne, 5153},
    {kQemIdNameDistinguisher, Numbering::kThree, 4672},
    {kQemIdLiabilityLimitationFlag, Numbering::kThree, 4675},
    {kQemIdTelesecArc3, Numbering::kThree, 4678},
    {kQemIdQcCompliance, Numbering::kThree, 4952},
    {kQemIdQcLimitValue, Numbering::kThree, 4747},
    {kQemIdSignatureTimeStampToken, Numbering::kOne, 5157},
    {kQemIdContentType, Numbering::kOne, 5158},
    {kQemIdData, Numbering::kOne, 5159},
    {kQemIdSignedData, Numbering::kOne, 5160},
    {kQemIdEnvelopedData, Numbering::kOne, 5161},
    {kQemIdSigningTime, Numbering::kOne, 5162},
    {kQemIdMessageDigest, Numbering::kOne, 5163},
    {kQemIdRevocationValues, Numbering::kOne, 5172},
};

constexpr bool IsSorted() {
  for (std::size_t i = 1; i < std::size(kIdentifierTexts); ++i)
    if (kIdentifierTexts[i - 1].id >= kIdentifierTexts[i].id) return false;
  return true;
}
// An entry out of order would make the binary search miss existing identifiers without any error,
// so the build stops instead.
static_assert(IsSorted());

// The text number for a kind; 0 when the kind is not one the identifier has.
DWORD TextNumber(const IdentifierText& entry, int kind) {
  // Must come before the range check, because these identifiers accept kinds outside 0 to 5 as
  // well.
  if (entry.numbering == Numbering::kOneAnyKind) return entry.number;
  if (kind < 0 || kind > 5) return 0;
  // Kinds 3 to 5 repeat the forms of 0 to 2. For kQemIdSurname, kind 5 gives form 2 and so 4600 +
  // 2 = 4602.
  const int form = kind % 3;
  switch (entry.numbering) {
    case Numbering::kThree:
      return entry.number + static_cast<DWORD>(form);
    case Numbering::kOne:
      return entry.number;
    case Numbering::kArchiveCutoff:
      // The long form skips 4919, which is why this identifier cannot use kThree.
      return form == 2 ? 4920 : 4917 + static_cast<DWORD>(form);
    case Numbering::kOneAnyKind:
      break;
  }
  return 0;
}

// Separates a real error from 0, which only means that no text was found.
bool IsFailure(DWORD status) { return status != 0 && !CqemSucceeded(status); }

// The configured language code in lower case; "deu" when it cannot be read.
void LanguageCode(CqemString& code) {
  // A status of success with an empty code also falls back, since an empty code would leave keys
  // made of the suffix alone.
  if (CqemGetLanguageTexts().GetLanguageCode(code) != QEM_S_OK || code.GetLength() == 0)
    code.SetText("deu");
  code.MakeLower();
}

// The name from the OID name file, or 0 when there is none or it may not be read.
DWORD NameFromFile(const CqemString& dottedText, int kind, CqemString& out) {
  // Fetched once, so that the folder and the permission to read come from the same object.
  CqemDataFiles& files = CqemGetDataFiles();
  CqemString path;
  // A folder that cannot be determined counts as having no name, not as an error, so the caller
  // keeps its own status.
  if (files.GetLibraryFolder(path) != QEM_S_OK) return 0;
  // The length test keeps an empty path from being read one byte before its start.
  const BYTE last = path.GetLength() ? path.GetData()[path.GetLength() - 1] : 0;
  if (last != '/' && last != '\\') path.AppendChar('/');
  path.Append("Data/qemOID.ini");
  // The module signature checker vouches for the file before anything of it is read.
  if (!files.MayRead(path)) return 0;

  CqemString language;
  LanguageCode(language);
  // Every kind other than 0, 1, 3 and 4 gets the long form, including kinds outside 0 to 5 that
  // TextNumber may turn down.
  const char* suffix = kind == 0 || kind == 3 ? "SN" : kind == 1 || kind == 4 ? "NN" : "LN";
  // The order sets the preference: the wanted form in the configured language, English and German,
  // then any form in the configured language, then any form in English or German. With "fra" and
  // kind 2 the search begins fraLN, engLN, deuLN, fraNN, fraSN. Some keys occur twice, which costs
  // another read but cannot change the result.
  const CqemString keys[] = {CqemStringConcat(language, suffix),
                             CqemStringConcat("eng", suffix),
                             CqemStringConcat("deu", suffix),
                             CqemStringConcat(language, "NN"),
                             CqemStringConcat(language, "SN"),
                             CqemStringConcat(language, "LN"),
                             "engNN",
                             "deuNN",
                             "engSN",
                             "deuSN",
                             "engLN",
                             "deuLN"};
  // The first key with a value wins. Any other status, an error included, just moves on to the
  // next key.
  for (const CqemString& key : keys) {
    CqemString value;
    if (CqemReadIniString(path.GetText(), dottedText.GetText(), key.GetText(), value, nullptr) ==
        QEM_S_OK) {
      // out is changed only here, so a search without a result leaves it as it was.
      out.MoveFrom(value);
      return QEM_S_OK;
    }
  }
  return 0;
}

// Tries the language texts first and the name file second. A name file entry is therefore not
// consulted for an identifier whose language text was found.
DWORD OidName(const CqemString& oid, int kind, CqemString& out) {
  // An AlgorithmIdentifier names its algorithm: the lookup starts at its OID element.
  const BYTE* p = oid.GetData();
  CqemString element;
  // The length is tested before any byte is read. A second byte below 0x80 is a short-form DER
  // length, so the header is exactly two bytes: in 30 0D 06 09 ... the OID element starts at
  // offset 2. Anything else is looked up as it stands.
  if (oid.GetLength() >= 8 && p[0] == 0x30 && p[1] < 0x80 && p[2] == 0x06)
    element.SetViewAt(oid, 2, oid.GetLength() - 2);
  else
    element.SetView(p, oid.GetLength());

  DWORD status = 0;
  const LONG id = CqemOidToId(element);
  if (id != -1) {
    // An identifier without an entry returns 0 and leaves the placeholder text in out. The search
    // then goes on, and the dotted text replaces it.
    status = CqemIdentifierText(id, kind, out);
    if (CqemSucceeded(status)) return status;
  }
  // Remembers an error from the language texts, so that it is reported if the name file has no
  // name either, instead of a plain 0.
  const DWORD failed = IsFailure(status) ? status : 0;

  if (CqemOidToText(oid, out) != QEM_S_OK) return failed;
  // A separate string is needed because out is still being read as the ini section name. If no
  // name is found, out keeps the dotted text.
  CqemString name;
  if (NameFromFile(out, kind, name) != QEM_S_OK) return failed;
  out.MoveFrom(name);
  return QEM_S_OK;
}

}  // namespace

DWORD CqemIdentifierText(LONG id, int kind, CqemString& out) noexcept {
  const auto* it = std::lower_bound(std::begin(kIdentifierTexts), std::end(kIdentifierTexts), id,
                                    [](const IdentifierText& t, LONG v) { return t.id < v; });
  if (it == std::end(kIdentifierTexts) || it->id != id) {
    // The placeholder comes with status 0, so a caller must check the status to tell it from a
    // real name.
    out.SetText(kQemUnknownIdentifierText);
    return 0;
  }
  const DWORD number = TextNumber(*it, kind);
  // The identifier is known but has no text for this kind. Unlike the unknown identifier above,
  // out is left untouched.
  if (number == 0) return 0;
  return CqemGetLanguageTexts().FindText(number, out);
}

DWORD CqemOidName(const CqemString& oid, int kind, CqemString& out) noexcept {
  try {
    // OidName writes to out before it has finished reading oid. Without the copy, the placeholder
    // from CqemIdentifierText could overwrite the OID before CqemOidToText reads it.
    if (&oid == &out) {  // the name replaces the OID it is read from
      const CqemString copy(oid);
      return OidName(copy, kind, out);
    }
    return OidName(oid, kind, out);
  } catch (...) {
    // The function is noexcept, so an exception that got past this handler would end the process.
    qem::NoteCaught(__func__);
    // Only memory exhaustion throws here; the dotted text (or nothing) stands.
    return 0;
  }
}
