// The suite's one identifier table: every OID the library acts on, with its suite identifier.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "core/ident/internal/oid_codec.h"
#include "core/ident/suite_ids.h"
#include "platform/os/types.h"

namespace qem::ident {

// Keeps each identifier and its OID in one list and builds the tables for both lookup directions
// from it at compile time. OidTextOf searches kOidRows by identifier and returns the dotted text.
// For the other direction, EncodeRow passes each row's text through EncodeDottedOid, and
// kEncodedOids holds the resulting octets sorted by length and content. The two static assertions
// stop the build when the row count changes unannounced or when an identifier or OID is repeated
// or an identifier is out of order.
struct OidRow {
  LONG id;                // by its name in core/ident/suite_ids.h
  // Views a string literal, which lives as long as the program, so a view returned by OidTextOf
  // may be kept without copying.
  std::string_view text;  // dotted form
};

// Sorted by identifier. Each identifier and each OID occurs once (checked below).
inline constexpr OidRow kOidRows[] = {
    // name and attribute types
    {kQemIdCommonName, "2.5.4.3"},
    {kQemIdSurname, "2.5.4.4"},
    {kQemIdGivenName, "2.5.4.42"},
    {kQemIdSerialNumber, "2.5.4.5"},
    {kQemIdTitle, "2.5.4.12"},
    {kQemIdOrganizationName, "2.5.4.10"},
    {kQemIdOrganizationalUnitName, "2.5.4.11"},
    {kQemIdBusinessCategory, "2.5.4.15"},
    {kQemIdStreetAddress, "2.5.4.9"},
    {kQemIdPostalCode, "2.5.4.17"},
    {kQemIdLocalityName, "2.5.4.7"},
    {kQemIdStateOrProvinceName, "2.5.4.8"},
    {kQemIdCountryName, "2.5.4.6"},
    {kQemIdDnQualifier, "2.5.4.46"},
    {kQemIdInitials, "2.5.4.43"},
    {kQemIdGenerationQualifier, "2.5.4.44"},
    {kQemIdEmailAddress, "1.2.840.113549.1.9.1"},
    {kQemIdDomainComponent, "0.9.2342.19200300.100.1.25"},
    {kQemIdPostalAddress, "2.5.4.16"},
    {kQemIdPseudonym, "2.5.4.65"},
    {kQemIdDateOfBirth, "1.3.6.1.5.5.7.9.1"},
    {kQemIdPlaceOfBirth, "1.3.6.1.5.5.7.9.2"},
    {kQemIdGender, "1.3.6.1.5.5.7.9.3"},
    {kQemIdCountryOfCitizenship, "1.3.6.1.5.5.7.9.4"},
    {kQemIdCountryOfResidence, "1.3.6.1.5.5.7.9.5"},
    {kQemIdQualifiedPolicy, "1.3.36.8.1.1"},
    {kQemIdDateOfCertGen, "1.3.36.8.3.1"},
    {kQemIdProcuration, "1.3.36.8.3.2"},
    {kQemIdAdmission, "1.3.36.8.3.3"},
    {kQemIdMonetaryLimit, "1.3.36.8.3.4"},
    {kQemIdDeclarationOfMajority, "1.3.36.8.3.5"},
    {kQemIdIccSn, "1.3.36.8.3.6"},
    {kQemIdPkReference, "1.3.36.8.3.7"},
    {kQemIdRestriction, "1.3.36.8.3.8"},
    {kQemIdRetrieveIfAllowed, "1.3.36.8.3.9"},
    {kQemIdRequestedCertificate, "1.3.36.8.3.10"},
    {kQemIdNamingAuthorities, "1.3.36.8.3.11"},
    {kQemIdCertInDirSince, "1.3.36.8.3.12"},
    {kQemIdCertHash, "1.3.36.8.3.13"},
    {kQemIdNameAtBirth, "1.3.36.8.3.14"},
    {kQemIdAttributeCertificate, "2.5.4.58"},
    {kQemIdAdditionalInformation, "1.3.36.8.3.15"},
    {kQemIdUserCertificate, "2.5.4.36"},
    {kQemIdCaCertificate, "2.5.4.37"},
    {kQemIdSigningCertificate, "1.2.840.113549.1.9.16.2.12"},
    {kQemIdSigningCertificateV2, "1.2.840.113549.1.9.16.2.47"},
    // digest and signature algorithms
    {kQemIdRsaRipemd160, "1.3.36.3.3.1.2"},
    {kQemIdSha1WithRsa, "1.2.840.113549.1.1.5"},
    {kQemIdMd2WithRsa, "1.2.840.113549.1.1.2"},
    {kQemIdMd4WithRsa, "1.2.840.113549.1.1.3"},
    {kQemIdMd5WithRsa, "1.2.840.113549.1.1.4"},
    {kQemIdSha256WithRsa, "1.2.840.113549.1.1.11"},
    {kQemIdSha384WithRsa, "1.2.840.113549.1.1.12"},
    {kQemIdRipemd160, "1.3.36.3.2.1"},
    {kQemIdSha1, "1.3.14.3.2.26"},
    {kQemIdMd2, "1.2.840.113549.2.2"},
    {kQemIdMd4, "1.2.840.113549.2.4"},
    {kQemIdMd5, "1.2.840.113549.2.5"},
    {kQemIdSha256, "2.16.840.1.101.3.4.2.1"},
    {kQemIdSha384, "2.16.840.1.101.3.4.2.2"},
    {kQemIdSha512, "2.16.840.1.101.3.4.2.3"},
    {kQemIdSha512WithRsa, "1.2.840.113549.1.1.13"},
    {kQemIdEcdsaSha1, "1.2.840.10045.4.1"},
    {kQemIdEcPublicKey, "1.2.840.10045.2.1"},
    {kQemIdEcdsaSha224, "1.2.840.10045.4.3.1"},
    {kQemIdEcdsaSha256, "1.2.840.10045.4.3.2"},
    {kQemIdEcdsaSha384, "1.2.840.10045.4.3.3"},
    {kQemIdEcdsaSha512, "1.2.840.10045.4.3.4"},
    {kQemIdEcdsaPlainSha1, "0.4.0.127.0.7.1.1.4.1.1"},
    {kQemIdEcdsaPlainSha224, "0.4.0.127.0.7.1.1.4.1.2"},
    {kQemIdEcdsaPlainSha256, "0.4.0.127.0.7.1.1.4.1.3"},
    {kQemIdEcdsaPlainSha384, "0.4.0.127.0.7.1.1.4.1.4"},
    {kQemIdEcdsaPlainSha512, "0.4.0.127.0.7.1.1.4.1.5"},
    {kQemIdEcdsaPlainRipemd160, "0.4.0.127.0.7.1.1.4.1.6"},
    {kQemIdSha224, "2.16.840.1.101.3.4.2.4"},
    {kQemIdRsaSsaPss, "1.2.840.113549.1.1.10"},
    {kQemIdSha224WithRsa, "1.2.840.113549.1.1.14"},
    {kQemIdTeleTrustRsaSignature, "1.3.36.3.4.3.2.2"},
    // key and cipher algorithms
    {kQemIdRsaEncryption, "1.2.840.113549.1.1.1"},
    {kQemIdRc2Cbc, "1.2.840.113549.3.2"},
    {kQemIdDesEde3Cbc, "1.2.840.113549.3.7"},
    {kQemIdTeleTrustCipher, "1.3.36.3.1.11"},
    {kQemIdAes128Ecb, "2.16.840.1.101.3.4.1.1"},
    {kQemIdAes128Cbc, "2.16.840.1.101.3.4.1.2"},
    {kQemIdAes128Ofb, "2.16.840.1.101.3.4.1.3"},
    {kQemIdAes128Cfb, "2.16.840.1.101.3.4.1.4"},
    {kQemIdAes192Ecb, "2.16.840.1.101.3.4.1.21"},
    {kQemIdAes192Cbc, "2.16.840.1.101.3.4.1.22"},
    {kQemIdAes192Ofb, "2.16.840.1.101.3.4.1.23"},
    {kQemIdAes192Cfb, "2.16.840.1.101.3.4.1.24"},
    {kQemIdAes256Ecb, "2.16.840.1.101.3.4.1.41"},
    {kQemIdAes256Cbc, "2.16.840.1.101.3.4.1.42"},
    {kQemIdAes256Ofb, "2.16.840.1.101.3.4.1.43"},
    {kQemIdAes256Cfb, "2.16.840.1.101.3.4.1.44"},
    {kQemIdSerpent128Ecb, "1.3.6.1.4.1.11591.13.2.1"},
    {kQemIdSerpent128Cbc, "1.3.6.1.4.1.11591.13.2.2"},
    {kQemIdSerpent128Ofb, "1.3.6.1.4.1.11591.13.2.3"},
    {kQemIdSerpent128Cfb, "1.3.6.1.4.1.11591.13.2.4"},
    {kQemIdSerpent192Ecb, "1.3.6.1.4.1.11591.13.2.21"},
    {kQemIdSerpent192Cbc, "1.3.6.1.4.1.11591.13.2.22"},
    {kQemIdSerpent192Ofb, "1.3.6.1.4.1.11591.13.2.23"},
    {kQemIdSerpent192Cfb, "1.3.6.1.4.1.11591.13.2.24"},
    {kQemIdSerpent256Ecb, "1.3.6.1.4.1.11591.13.2.41"},
    {kQemIdSerpent256Cbc, "1.3.6.1.4.1.11591.13.2.42"},
    {kQemIdSerpent256Ofb, "1.3.6.1.4.1.11591.13.2.43"},
    {kQemIdSerpent256Cfb, "1.3.6.1.4.1.11591.13.2.44"},
    // X.509 extensions
    {kQemIdSubjectDirectoryAttributes, "2.5.29.9"},
    {kQemIdSubjectKeyIdentifier, "2.5.29.14"},
    {kQemIdKeyUsage, "2.5.29.15"},
    {kQemIdPrivateKeyUsagePeriod, "2.5.29.16"},
    {kQemIdSubjectAltName, "2.5.29.17"},
    {kQemIdIssuerAltName, "2.5.29.18"},
    {kQemIdBasicConstraints, "2.5.29.19"},
    {kQemIdCrlNumber, "2.5.29.20"},
    {kQemIdReasonCode, "2.5.29.21"},
    {kQemIdHoldInstructionCode, "2.5.29.23"},
    {kQemIdDeltaCrlIndicator, "2.5.29.27"},
    {kQemIdIssuingDistributionPoint, "2.5.29.28"},
    {kQemIdCertificateIssuer, "2.5.29.29"},
    {kQemIdNameConstraints, "2.5.29.30"},
    {kQemIdCrlDistributionPoints, "2.5.29.31"},
    {kQemIdCertificatePolicies, "2.5.29.32"},
    {kQemIdPolicyMappings, "2.5.29.33"},
    {kQemIdAuthorityKeyIdentifier, "2.5.29.35"},
    {kQemIdPolicyConstraints, "2.5.29.36"},
    {kQemIdExtKeyUsage, "2.5.29.37"},
    // Windows certificate OIDs and PKIX extensions
    {kQemIdCertificateTemplateName, "1.3.6.1.4.1.311.20.2"},
    {kQemIdEncryptingFileSystem, "1.3.6.1.4.1.311.10.3.4"},
    {kQemIdFileRecovery, "1.3.6.1.4.1.311.10.3.4.1"},
    {kQemIdEnrollmentAgent, "1.3.6.1.4.1.311.20.2.1"},
    {kQemIdSmartCardLogon, "1.3.6.1.4.1.311.20.2.2"},
    {kQemIdUserPrincipalName, "1.3.6.1.4.1.311.20.2.3"},
    {kQemIdNextCrlPublish, "1.3.6.1.4.1.311.21.4"},
    {kQemIdTrustListSigning, "1.3.6.1.4.1.311.10.3.1"},
    {kQemIdTimeStampSigning, "1.3.6.1.4.1.311.10.3.2"},
    {kQemIdRootListSigner, "1.3.6.1.4.1.311.10.3.9"},
    {kQemIdDocumentSigning, "1.3.6.1.4.1.311.10.3.12"},
    {kQemIdBiometricInfo, "1.3.6.1.5.5.7.1.2"},
    {kQemIdQcStatements, "1.3.6.1.5.5.7.1.3"},
    // key purposes, access methods, OCSP, key-agreement schemes
    {kQemIdServerAuth, "1.3.6.1.5.5.7.3.1"},
    {kQemIdClientAuth, "1.3.6.1.5.5.7.3.2"},
    {kQemIdCodeSigning, "1.3.6.1.5.5.7.3.3"},
    {kQemIdEmailProtection, "1.3.6.1.5.5.7.3.4"},
    {kQemIdTimeStamping, "1.3.6.1.5.5.7.3.8"},
    {kQemIdOcspSigning, "1.3.6.1.5.5.7.3.9"},
    {kQemIdAuthorityInfoAccess, "1.3.6.1.5.5.7.1.1"},
    {kQemIdAccessMethodOcsp, "1.3.6.1.5.5.7.48.1"},
    {kQemIdOcspBasic, "1.3.6.1.5.5.7.48.1.1"},
    {kQemIdOcspNoCheck, "1.3.6.1.5.5.7.48.1.5"},
    {kQemIdOcspArchiveCutoff, "1.3.6.1.5.5.7.48.1.6"},
    {kQemIdEnterprise5472Arc3, "1.3.6.1.4.1.5472.1.3"},
    {kQemIdEnterprise5472Arc2, "1.3.6.1.4.1.5472.1.2"},
    {kQemIdDhSinglePassStdDhSha1Kdf, "1.3.133.16.840.63.0.2"},
    {kQemIdDhSinglePassCofactorDhSha1Kdf, "1.3.133.16.840.63.0.3"},
    {kQemIdX963Scheme8, "1.3.133.16.840.63.0.8"},
    // signature-law attributes, QC statements
    {kQemIdNameDistinguisher, "0.2.262.1.10.7.20"},
    {kQemIdLiabilityLimitationFlag, "0.2.262.1.10.12.0"},
    {kQemIdTelesecArc3, "0.2.262.1.10.3.0"},
    {kQemIdQcCompliance, "0.4.0.1862.1.1"},
    {kQemIdQcLimitValue, "0.4.0.1862.1.2"},
    // CMS content types and attributes
    {kQemIdSignatureTimeStampToken, "1.2.840.113549.1.9.16.2.14"},
    {kQemIdContentType, "1.2.840.113549.1.9.3"},
    {kQemIdData, "1.2.840.113549.1.7.1"},
    {kQemIdSignedData, "1.2.840.113549.1.7.2"},
    {kQemIdEnvelopedData, "1.2.840.113549.1.7.3"},
    {kQemIdSigningTime, "1.2.840.113549.1.9.5"},
    {kQemIdMessageDigest, "1.2.840.113549.1.9.4"},
    {kQemIdRevocationValues, "1.2.840.113549.1.9.16.2.24"},
    // the suite's own arc
    {kQemIdOwnArc, "1.3.6.1.4.1.32473.1"},
};

// Taken from the list itself, so kEncodedOids and the loops below follow when rows are added.
inline constexpr std::size_t kOidRowCount = std::size(kOidRows);
// Adding or removing a row fails the build until this number is changed with it, so a row cannot
// get lost unnoticed in an edit.
static_assert(kOidRowCount == 169);

// Longest content of a row; 1.2.840.113549.1.9.16.2.47 has 11 bytes.
inline constexpr std::size_t kMaxOidContent = 16;

// A row's content octets, as CqemOidToId compares them.
struct EncodedOid {
  // Counts the bytes of content in use, and is also the index at which EncodeRow stores the next
  // one.
  BYTE length = 0;
  // Starts as all zeros, and bytes past length stay zero. Rows of equal length can therefore be
  // compared as whole arrays with the same result as comparing only the used bytes.
  std::array<BYTE, kMaxOidContent> content{};
  // Travels with the octets through the sort, because a row's position here no longer matches its
  // position in kOidRows. It takes no part in the ordering, so two rows with the same OID compare
  // as equal even when their identifiers differ.
  LONG id = 0;

  constexpr bool operator<(const EncodedOid& other) const {
    if (length != other.length) return length < other.length;
    // Reached only with equal lengths, so this is a plain byte-by-byte comparison: 55 04 03 sorts
    // before 55 04 04.
    return content < other.content;
  }
};

constexpr EncodedOid EncodeRow(const OidRow& row) {
  EncodedOid e;
  e.id = row.id;
  // Receives the bytes one at a time from EncodeDottedOid. It holds a pointer to the result, so
  // what it stores lands in the object that is returned, and it is a named variable because the
  // encoder takes its sink by non-const reference.
  struct Sink {
    EncodedOid* e;
    // While the table is built at compile time, a seventeenth byte would index past content. A
    // constant expression may not do that, so an OID that is too long stops the build;
    // kMaxOidContent must then be raised.
    constexpr void operator()(BYTE b) { e->content[e->length++] = b; }  // bounded: rows are short
  } sink{&e};
  // Numbers above 127 take several bytes here: 840 is 6 * 128 + 72 and becomes 86 48, and 113549
  // becomes 86 F7 0D.
  EncodeDottedOid(row.text, sink);
  return e;
}

// The rows ordered by (length, content) for a binary search; no allocation, no lock.
inline constexpr auto kEncodedOids = [] {
  // Value-initialised because the rows are assigned one by one in the loop, and a constant
  // expression may not read an element that was never set.
  std::array<EncodedOid, kOidRowCount> rows{};
  for (std::size_t i = 0; i < kOidRowCount; ++i) rows[i] = EncodeRow(kOidRows[i]);
  std::sort(rows.begin(), rows.end());
  return rows;
}();

// Every OID once, every identifier once, identifiers ascending.
consteval bool TableIsConsistent() {
  // Starts at 1 because each step compares a row with the one before it. One pass serves both
  // tables, since they have the same number of rows.
  for (std::size_t i = 1; i < kOidRowCount; ++i) {
    // The encoded rows are already sorted, so this can fail only when two neighbours are equal,
    // which means the same OID was entered twice.
    if (!(kEncodedOids[i - 1] < kEncodedOids[i])) return false;
    // Uses >= so that a repeated identifier fails as well as one out of order. OidTextOf depends
    // on this order for its binary search.
    if (kOidRows[i - 1].id >= kOidRows[i].id) return false;
  }
  return true;
}
// Evaluated by the compiler alone, so the check costs nothing when the program runs.
static_assert(TableIsConsistent());

// The dotted text of an identifier, empty when it has no row.
constexpr std::string_view OidTextOf(LONG id) {
  // Finds the first row whose identifier is not below id. That is the wanted row only if it
  // exists; otherwise it is the next higher one, or the end.
  const auto* it = std::lower_bound(std::begin(kOidRows), std::end(kOidRows), id,
                                    [](const OidRow& row, LONG v) { return row.id < v; });
  // The end test comes first, because an identifier above the last row leaves nothing to
  // dereference. Callers tell a missing row by empty(), as CqemAlgIdToOid does before it copies
  // the text.
  return it != std::end(kOidRows) && it->id == id ? it->text : std::string_view();
}

}  // namespace qem::ident
