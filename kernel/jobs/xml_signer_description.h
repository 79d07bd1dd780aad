// What the kernel tells the XML-signature component about a signer and reads back from it, for
// the file signature and the batch dialog's preview alike: the algorithms of the signing key
// and their URIs, the signer's description 0x80000640 and the list of data to be signed
// 0x80000620.
#pragma once

#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemCertificate;

// The digest a signature is made with: a key's own default when the signers sign with it
// (CqemIsSigningDigest), else SHA-256.
LONG CqemXmlSigningDigest(LONG keyDefaultDigest) noexcept;
// The signature algorithm of a digest: the ECDSA id for an EC key (1216 1235, 1217 1236, 1218
// 1237, 1246 1234, else 1232), else the RSA PKCS#1 v1.5 id (1211 1201, 1215 1205, 1216 1209,
// 1217 1210, 1218 1229, 1246 1248, else 1202).
LONG CqemXmlSignatureAlgorithm(LONG digest, bool ecKey) noexcept;
// Whether a SubjectPublicKeyInfo names the EC public key algorithm (1233).
bool CqemXmlIsEcKey(const CqemString& subjectPublicKeyInfo);
// The XML-signature URI of an algorithm id; false for an id without one.
bool CqemXmlAlgorithmUri(LONG id, CqemString& uri);

// A name as one line: the multi-line name text with CR LF and LF as ",", CR dropped, " = " as
// "=", a final "," removed; empty for a name that does not read.
CqemString CqemXmlNameLine(const CqemString& nameDer);
// The signer's description: [0] issuer line, [1] serial number as upper-case hex, [2] subject
// line (only withSubject), [3] SEQUENCE of the chain's DER (the signer's certificate first).
CqemString CqemXmlSignerDescription(const CqemCertificate& signer, const CqemString& chainDer, bool withSubject);

// One element of the list of data to be signed.
struct CqemXmlListEntry {
  BYTE tag = 0;
  CqemString content;
};
// The list of data to be signed (decoded from its base64): false unless it is one DER SEQUENCE
// spanning all bytes. Then entries holds its elements in order, up to the first that does not
// read; complete says whether all did.
bool CqemXmlReadList(const CqemString& list, std::vector<CqemXmlListEntry>& entries, bool& complete);
