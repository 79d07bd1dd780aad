// Suite identifiers: the small number of every OID the library acts on, by name.
//
// The numbers are the suite's contract (CqemOidToId answers them, -1 for an OID without a row);
// the OIDs are in the identifier table, core/ident/internal/oid_table.h, one row per name.
#pragma once

#include "platform/os/types.h"

// Name and attribute types.
inline constexpr LONG kQemIdCommonName = 1001;
inline constexpr LONG kQemIdSurname = 1002;
inline constexpr LONG kQemIdGivenName = 1003;
// The serialNumber attribute of a name, which helps identify the subject; a certificate's own
// serial number is a plain field with no OID.
inline constexpr LONG kQemIdSerialNumber = 1004;
inline constexpr LONG kQemIdTitle = 1005;
inline constexpr LONG kQemIdOrganizationName = 1006;
inline constexpr LONG kQemIdOrganizationalUnitName = 1007;
inline constexpr LONG kQemIdBusinessCategory = 1008;
inline constexpr LONG kQemIdStreetAddress = 1009;
inline constexpr LONG kQemIdPostalCode = 1010;
inline constexpr LONG kQemIdLocalityName = 1011;
inline constexpr LONG kQemIdStateOrProvinceName = 1012;
inline constexpr LONG kQemIdCountryName = 1013;
inline constexpr LONG kQemIdDnQualifier = 1014;
inline constexpr LONG kQemIdInitials = 1015;
inline constexpr LONG kQemIdGenerationQualifier = 1016;
inline constexpr LONG kQemIdEmailAddress = 1017;
inline constexpr LONG kQemIdDomainComponent = 1018;
inline constexpr LONG kQemIdPostalAddress = 1019;
inline constexpr LONG kQemIdPseudonym = 1020;
inline constexpr LONG kQemIdDateOfBirth = 1021;
inline constexpr LONG kQemIdPlaceOfBirth = 1022;
inline constexpr LONG kQemIdGender = 1023;
inline constexpr LONG kQemIdCountryOfCitizenship = 1024;
inline constexpr LONG kQemIdCountryOfResidence = 1025;
// A policy value, found inside the certificatePolicies extension (2032), though it is numbered
// among the attributes. Its DER content is 2B 24 08 01 01, since 1 * 40 + 3 = 43 = 0x2B.
inline constexpr LONG kQemIdQualifiedPolicy =
    1026;  // 1.3.36.8.1.1, the qualified-signature certificate policy
// From here to kQemIdNameAtBirth the id is 1026 plus the last arc under 1.3.36.8.3: admission is
// arc 3 and has 1029. The pattern ends there, as 1041 belongs to the attribute certificate and
// additionalInformation, arc 15, has 1042.
inline constexpr LONG kQemIdDateOfCertGen = 1027;
inline constexpr LONG kQemIdProcuration = 1028;
inline constexpr LONG kQemIdAdmission = 1029;
inline constexpr LONG kQemIdMonetaryLimit = 1030;
inline constexpr LONG kQemIdDeclarationOfMajority = 1031;
inline constexpr LONG kQemIdIccSn = 1032;
inline constexpr LONG kQemIdPkReference = 1033;
inline constexpr LONG kQemIdRestriction = 1034;
inline constexpr LONG kQemIdRetrieveIfAllowed = 1035;
inline constexpr LONG kQemIdRequestedCertificate = 1036;
inline constexpr LONG kQemIdNamingAuthorities = 1037;
inline constexpr LONG kQemIdCertInDirSince = 1038;
inline constexpr LONG kQemIdCertHash = 1039;
inline constexpr LONG kQemIdNameAtBirth = 1040;
inline constexpr LONG kQemIdAttributeCertificate = 1041;
inline constexpr LONG kQemIdAdditionalInformation = 1042;
inline constexpr LONG kQemIdUserCertificate = 1043;
inline constexpr LONG kQemIdCaCertificate = 1044;
inline constexpr LONG kQemIdSigningCertificate = 1045;
// The V2 attribute names the hash algorithm of its certificate hash, while the first form is fixed
// to SHA-1, so the two need different parsing.
inline constexpr LONG kQemIdSigningCertificateV2 = 1046;

// Digest and signature algorithms.
inline constexpr LONG kQemIdRsaRipemd160 = 1201;
// No fixed distance links a digest to its RSA signature id: SHA-1 goes from 1212 to 1202, SHA-256
// from 1216 to 1209, SHA-512 from 1218 to 1229 and SHA-224 from 1246 to 1248. The pairs need an
// explicit mapping.
inline constexpr LONG kQemIdSha1WithRsa = 1202;
inline constexpr LONG kQemIdMd2WithRsa = 1203;
inline constexpr LONG kQemIdMd4WithRsa = 1204;
inline constexpr LONG kQemIdMd5WithRsa = 1205;
inline constexpr LONG kQemIdSha256WithRsa = 1209;
inline constexpr LONG kQemIdSha384WithRsa = 1210;
inline constexpr LONG kQemIdRipemd160 = 1211;
inline constexpr LONG kQemIdSha1 = 1212;
inline constexpr LONG kQemIdMd2 = 1213;
inline constexpr LONG kQemIdMd4 = 1214;
inline constexpr LONG kQemIdMd5 = 1215;
inline constexpr LONG kQemIdSha256 = 1216;
inline constexpr LONG kQemIdSha384 = 1217;
inline constexpr LONG kQemIdSha512 = 1218;
inline constexpr LONG kQemIdSha512WithRsa = 1229;
inline constexpr LONG kQemIdEcdsaSha1 = 1232;
// A key type, not a signature, in the middle of the ECDSA ids. It also breaks the spacing to the
// plain ids: SHA-1 has 1232 and 1240, but SHA-224 has 1234 and 1241.
inline constexpr LONG kQemIdEcPublicKey = 1233;
inline constexpr LONG kQemIdEcdsaSha224 = 1234;
inline constexpr LONG kQemIdEcdsaSha256 = 1235;
inline constexpr LONG kQemIdEcdsaSha384 = 1236;
inline constexpr LONG kQemIdEcdsaSha512 = 1237;
inline constexpr LONG kQemIdEcdsaPlainSha1 = 1240;
inline constexpr LONG kQemIdEcdsaPlainSha224 = 1241;
inline constexpr LONG kQemIdEcdsaPlainSha256 = 1242;
inline constexpr LONG kQemIdEcdsaPlainSha384 = 1243;
inline constexpr LONG kQemIdEcdsaPlainSha512 = 1244;
inline constexpr LONG kQemIdEcdsaPlainRipemd160 = 1245;
inline constexpr LONG kQemIdSha224 = 1246;
// PSS keeps its hash in the algorithm parameters, so this id alone does not tell which digest was
// used.
inline constexpr LONG kQemIdRsaSsaPss = 1247;
inline constexpr LONG kQemIdSha224WithRsa = 1248;
inline constexpr LONG kQemIdTeleTrustRsaSignature = 1249;  // 1.3.36.3.4.3.2.2, no usual name

// Key and cipher algorithms.
inline constexpr LONG kQemIdRsaEncryption = 1450;
inline constexpr LONG kQemIdRc2Cbc = 1451;
inline constexpr LONG kQemIdDesEde3Cbc = 1452;
inline constexpr LONG kQemIdTeleTrustCipher = 1453;  // 1.3.36.3.1.11, no usual name
// The AES ids run by key size, then by mode in the order ECB, CBC, OFB, CFB: 1454 + 4 * 2 + 1 =
// 1463 is AES-256 CBC. The Serpent ids repeat the layout 12 higher, so Serpent-256 CBC is 1475.
inline constexpr LONG kQemIdAes128Ecb = 1454;
inline constexpr LONG kQemIdAes128Cbc = 1455;
inline constexpr LONG kQemIdAes128Ofb = 1456;
inline constexpr LONG kQemIdAes128Cfb = 1457;
inline constexpr LONG kQemIdAes192Ecb = 1458;
inline constexpr LONG kQemIdAes192Cbc = 1459;
inline constexpr LONG kQemIdAes192Ofb = 1460;
inline constexpr LONG kQemIdAes192Cfb = 1461;
inline constexpr LONG kQemIdAes256Ecb = 1462;
inline constexpr LONG kQemIdAes256Cbc = 1463;
inline constexpr LONG kQemIdAes256Ofb = 1464;
inline constexpr LONG kQemIdAes256Cfb = 1465;
inline constexpr LONG kQemIdSerpent128Ecb = 1466;
inline constexpr LONG kQemIdSerpent128Cbc = 1467;
inline constexpr LONG kQemIdSerpent128Ofb = 1468;
inline constexpr LONG kQemIdSerpent128Cfb = 1469;
inline constexpr LONG kQemIdSerpent192Ecb = 1470;
inline constexpr LONG kQemIdSerpent192Cbc = 1471;
inline constexpr LONG kQemIdSerpent192Ofb = 1472;
inline constexpr LONG kQemIdSerpent192Cfb = 1473;
inline constexpr LONG kQemIdSerpent256Ecb = 1474;
inline constexpr LONG kQemIdSerpent256Cbc = 1475;
inline constexpr LONG kQemIdSerpent256Ofb = 1476;
inline constexpr LONG kQemIdSerpent256Cfb = 1477;

// X.509 extensions.
inline constexpr LONG kQemIdSubjectDirectoryAttributes = 2009;
inline constexpr LONG kQemIdSubjectKeyIdentifier = 2014;
inline constexpr LONG kQemIdKeyUsage = 2015;
inline constexpr LONG kQemIdPrivateKeyUsagePeriod = 2016;
inline constexpr LONG kQemIdSubjectAltName = 2017;
inline constexpr LONG kQemIdIssuerAltName = 2018;
inline constexpr LONG kQemIdBasicConstraints = 2019;
inline constexpr LONG kQemIdCrlNumber = 2020;
inline constexpr LONG kQemIdReasonCode = 2021;
inline constexpr LONG kQemIdHoldInstructionCode = 2023;
inline constexpr LONG kQemIdDeltaCrlIndicator = 2027;
inline constexpr LONG kQemIdIssuingDistributionPoint = 2028;
inline constexpr LONG kQemIdCertificateIssuer = 2029;
inline constexpr LONG kQemIdNameConstraints = 2030;
inline constexpr LONG kQemIdCrlDistributionPoints = 2031;
inline constexpr LONG kQemIdCertificatePolicies = 2032;
inline constexpr LONG kQemIdPolicyMappings = 2033;
inline constexpr LONG kQemIdAuthorityKeyIdentifier = 2035;
inline constexpr LONG kQemIdPolicyConstraints = 2036;
inline constexpr LONG kQemIdExtKeyUsage = 2037;

// Windows certificate OIDs and PKIX extensions.
inline constexpr LONG kQemIdCertificateTemplateName = 3001;  // 1.3.6.1.4.1.311.20.2
inline constexpr LONG kQemIdEncryptingFileSystem = 3002;
inline constexpr LONG kQemIdFileRecovery = 3003;
inline constexpr LONG kQemIdEnrollmentAgent = 3004;
inline constexpr LONG kQemIdSmartCardLogon = 3005;
inline constexpr LONG kQemIdUserPrincipalName = 3006;
inline constexpr LONG kQemIdNextCrlPublish = 3008;
inline constexpr LONG kQemIdTrustListSigning = 3009;
inline constexpr LONG kQemIdTimeStampSigning = 3010;
inline constexpr LONG kQemIdRootListSigner = 3011;
inline constexpr LONG kQemIdDocumentSigning = 3012;
inline constexpr LONG kQemIdBiometricInfo = 3902;
// 3900 plus the arc under 1.3.6.1.5.5.7.1, as for biometricInfo; authorityInfoAccess is arc 1 of
// the same branch but has 4010.
inline constexpr LONG kQemIdQcStatements = 3903;

// Key purposes, access methods, OCSP, key-agreement schemes.
inline constexpr LONG kQemIdServerAuth = 4001;
// The key purposes are 4000 plus the last arc under 1.3.6.1.5.5.7.3, so timeStamping, arc 8, is
// 4008; from 4010 on this rule no longer holds.
inline constexpr LONG kQemIdClientAuth = 4002;
inline constexpr LONG kQemIdCodeSigning = 4003;
inline constexpr LONG kQemIdEmailProtection = 4004;
inline constexpr LONG kQemIdTimeStamping = 4008;
inline constexpr LONG kQemIdOcspSigning = 4009;
inline constexpr LONG kQemIdAuthorityInfoAccess = 4010;
inline constexpr LONG kQemIdAccessMethodOcsp = 4011;
// 4011 plus the arc under 1.3.6.1.5.5.7.48.1: basic is arc 1, nocheck arc 5 (4016) and archive
// cutoff arc 6 (4017).
inline constexpr LONG kQemIdOcspBasic = 4012;
inline constexpr LONG kQemIdOcspNoCheck = 4016;  // id-pkix-ocsp-nocheck (RFC 6960 4.2.2.2.1)
inline constexpr LONG kQemIdOcspArchiveCutoff = 4017;
inline constexpr LONG kQemIdEnterprise5472Arc3 = 4019;  // 1.3.6.1.4.1.5472.1.3, no usual name
inline constexpr LONG kQemIdEnterprise5472Arc2 = 4020;  // 1.3.6.1.4.1.5472.1.2, no usual name
inline constexpr LONG kQemIdDhSinglePassStdDhSha1Kdf = 4102;
inline constexpr LONG kQemIdDhSinglePassCofactorDhSha1Kdf = 4103;
inline constexpr LONG kQemIdX963Scheme8 = 4116;  // 1.3.133.16.840.63.0.8, no usual name

// Signature-law attributes, QC statements.
inline constexpr LONG kQemIdNameDistinguisher = 5001;        // 0.2.262.1.10.7.20
inline constexpr LONG kQemIdLiabilityLimitationFlag = 5002;  // 0.2.262.1.10.12.0
inline constexpr LONG kQemIdTelesecArc3 = 5003;              // 0.2.262.1.10.3.0, no usual name
inline constexpr LONG kQemIdQcCompliance = 6001;
// Like 6001, a statement id that occurs inside the qcStatements extension (3903), not an extension
// itself.
inline constexpr LONG kQemIdQcLimitValue = 6002;

// CMS content types and attributes.
inline constexpr LONG kQemIdSignatureTimeStampToken = 7001;
// The attribute that names the type of the signed content; the next three ids are such types and
// can appear as its value.
inline constexpr LONG kQemIdContentType = 7002;
inline constexpr LONG kQemIdData = 7003;
inline constexpr LONG kQemIdSignedData = 7004;
inline constexpr LONG kQemIdEnvelopedData = 7005;
inline constexpr LONG kQemIdSigningTime = 7100;
inline constexpr LONG kQemIdMessageDigest = 7101;
inline constexpr LONG kQemIdRevocationValues = 7102;

// The suite's own arc.
inline constexpr LONG kQemIdOwnArc = 10001;  // 1.3.6.1.4.1.32473.1

// Digest ids without an OID, known only to CqemDigest (core/cms/digest.h).
inline constexpr LONG kQemIdCrc32 = 1219;
// The ids without an OID sit in holes of the algorithm block: 1219 to 1221 and 1226 to 1228 lie
// between 1201 and 1249. A range test on that block would therefore take in numbers that no OID
// leads to.
inline constexpr LONG kQemIdAdler32 = 1220;
inline constexpr LONG kQemIdTiger = 1221;
inline constexpr LONG kQemIdRipemd128 = 1226;
inline constexpr LONG kQemIdRipemd256 = 1227;
inline constexpr LONG kQemIdRipemd320 = 1228;
