// The card's certificates and keys as objects (from the kernel's reader report), object search
// and attributes.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "p11/job_bridge.h"
#include "p11/p11_entry.h"
#include "p11/p11_ids.h"
#include "p11/p11_settings.h"

namespace p11 {

namespace {

// The upper limit for attribute types in a search template. C_FindObjectsInit refuses a higher
// type, and with it every vendor-defined one (from 0x80000000), instead of searching without a
// match.
constexpr CK_ATTRIBUTE_TYPE kHighestStandardAttribute = 0x302;
// Compared as dotted text with each policy of a certificate, so it has to stay in numeric form.
constexpr char kPolicySigG[] = "1.3.36.8.1.1";
constexpr char kQcCompliance[] = "0.4.0.1862.1.1";
constexpr char kQcStatements[] = "1.3.6.1.5.5.7.1.3";

// Lets X509Ptr free the certificate on every way out of a loop turn in SetCertificates, which has
// many early exits.
struct X509Free {
  void operator()(X509* x) const noexcept { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// With a null output pointer OpenSSL allocates the buffer itself, so it is copied and then
// released with OPENSSL_free. A failed encoding gives an empty string, which ends up as an empty
// attribute.
std::string Der(const X509_NAME* name) {
  unsigned char* out = nullptr;
  const int length = i2d_X509_NAME(name, &out);
  if (length <= 0) return {};
  std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(length));
  OPENSSL_free(out);
  return der;
}

// Gives the whole DER INTEGER with tag and length, as CKA_SERIAL_NUMBER wants it: serial number 5
// becomes 02 01 05.
std::string SerialDer(const X509* cert) {
  unsigned char* out = nullptr;
  const int length = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert), &out);
  if (length <= 0) return {};
  std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(length));
  OPENSSL_free(out);
  return der;
}

// Joins all common names of the subject in their order, for example "A, B". A subject without one
// gives an empty string.
std::string CommonNames(const X509* cert) {
  std::string names;
  const X509_NAME* subject = X509_get_subject_name(cert);
  // The search goes on after the index it is given, so -1 starts at the first entry and each hit
  // is the start of the next search. A negative result ends the loop.
  for (int i = -1; (i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) >= 0;) {
    unsigned char* text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i)));
    // A name that cannot be converted has no buffer to free and is left out.
    if (length < 0) continue;
    if (!names.empty()) names += ", ";
    names.append(reinterpret_cast<char*>(text), static_cast<size_t>(length));
    OPENSSL_free(text);
  }
  return names;
}

// Key usage bits as the certificate class reports them: all present for a certificate without
// the extension below version 3.
DWORD KeyUsage(X509* cert) {
  // The flags must be asked for first: X509_get_key_usage alone returns all bits set when the
  // extension is missing, whatever the certificate's version.
  if (X509_get_extension_flags(cert) & EXFLAG_KUSAGE) return X509_get_key_usage(cert);
  // OpenSSL counts versions from zero, so 2 means version 3. A version 3 certificate without the
  // extension gets 0 and is later dropped by SetCertificates, because none of the usages it looks
  // for is set.
  return X509_get_version(cert) < 2 ? 0xFFFFFFFFu : 0;
}

bool HasPolicy(X509* cert, const char* oid) {
  auto* policies = static_cast<CERTIFICATEPOLICIES*>(
      X509_get_ext_d2i(cert, NID_certificate_policies, nullptr, nullptr));
  // Null stands for an absent extension as well as for one that cannot be decoded; both count as
  // not having the policy.
  if (!policies) return false;
  bool found = false;
  char text[128];
  for (int i = 0; i < sk_POLICYINFO_num(policies) && !found; ++i) {
    // The last argument asks for the numeric form, because a name known to OpenSSL would never
    // equal the dotted text.
    OBJ_obj2txt(text, sizeof text, sk_POLICYINFO_value(policies, i)->policyid, 1);
    found = std::strcmp(text, oid) == 0;
  }
  CERTIFICATEPOLICIES_free(policies);
  return found;
}

// The QC statements extension names QcCompliance: its DER holds the statement's OID.
bool HasQcCompliance(X509* cert) {
  ASN1_OBJECT* statements = OBJ_txt2obj(kQcStatements, 1);
  // Looked up by object, which is needed only for this call and is freed before the result is
  // examined.
  const int index = X509_get_ext_by_OBJ(cert, statements, -1);
  ASN1_OBJECT_free(statements);
  if (index < 0) return false;
  const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(X509_get_ext(cert, index));
  // 0.4.0.1862.1.1 as DER content: 04 00 8E 46 01 01.
  static const unsigned char kOid[] = {0x06, 0x06, 0x04, 0x00, 0x8E, 0x46, 0x01, 0x01};
  // A view into the certificate's own memory; nothing is copied and nothing has to be freed. The
  // bytes are searched as they are, without decoding the statements. In the pattern 1862 = 14 *
  // 128 + 70 takes the two bytes 8E 46.
  const std::string_view data(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                              static_cast<size_t>(ASN1_STRING_length(value)));
  return data.find(std::string_view(reinterpret_cast<const char*>(kOid), sizeof kOid)) !=
         std::string_view::npos;
}

// A certificate without the extended key usage extension counts as not meant for client
// authentication, so the setting "only" drops it.
bool HasClientAuth(X509* cert) {
  return (X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) &&
         (X509_get_extended_key_usage(cert) & XKU_SSL_CLIENT);
}

// Big-endian without leading zero bytes, which is the form PKCS #11 uses for big integers. The
// number 0 gives an empty string.
std::string BnBytes(const BIGNUM* bn) {
  std::string out(static_cast<size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

// Both strings stay empty for an EC key. AddObjects then still adds the RSA attributes, with empty
// values and a modulus of 0 bits.
struct PublicKey {
  bool ec = false;
  std::string modulus, exponent;
};

PublicKey KeyOf(X509* cert) {
  PublicKey key;
  // The key belongs to the certificate and must not be freed here.
  EVP_PKEY* pkey = X509_get0_pubkey(cert);
  if (!pkey) return key;
  if (EVP_PKEY_get_base_id(pkey) == EVP_PKEY_EC) {
    key.ec = true;
    return key;
  }
  // Starting from null makes OpenSSL allocate the numbers, so both are freed below. BN_free
  // accepts null, which covers the case where only the first one was found.
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n) &&
      EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e)) {
    key.modulus = BnBytes(n);
    key.exponent = BnBytes(e);
  }
  BN_free(n);
  BN_free(e);
  return key;
}

// The quality filter of EnforceCertQuality: true when the certificate is offered.
bool PassesQuality(const std::string& quality, X509* cert, DWORD usage) {
  const bool marked = HasPolicy(cert, kPolicySigG) || HasQcCompliance(cert);
  // "EUQC" asks for qualified certificates: exactly the marked ones.
  if (quality.find("EUQC") != std::string::npos) return marked;
  const bool nr = quality.find("NR") != std::string::npos;
  // Marked certificates are offered under "EUQC" only; every other setting, the empty one
  // included, hides them.
  if (marked) return false;
  // With an empty setting, a certificate for non-repudiation alone is hidden, while one that also
  // has digital signature is offered. With "NR" both are offered, and a certificate without the
  // non-repudiation bit is not.
  if (usage & KU_NON_REPUDIATION) return nr || (usage & KU_DIGITAL_SIGNATURE);
  return !nr;
}

// Gives the part after the second semicolon, the name under which a container is looked up in
// IGNORECERTS: "a;b;c" gives "c", and "a;b;c;d" gives "c;d". With fewer than two semicolons the
// whole text is used.
std::string IgnoreKey(const std::string& container) {
  const size_t first = container.find(';');
  // The test for npos is needed because npos + 1 wraps to 0 and would start the second search at
  // the beginning.
  const size_t second = first == std::string::npos ? first : container.find(';', first + 1);
  return second == std::string::npos ? container : container.substr(second + 1);
}

// Searching backwards from position 0 can only match at the start, so the rest of the text is
// never scanned.
bool Begins(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The certificate's own identifier for CKA_ID: its subject key identifier, else the SHA-1 of
// its public key (the identifier's usual derivation). It stays the same whatever reader the
// card is in, so a stored PKCS#11 URI with id= keeps naming this key.
std::string CertificateKeyId(X509* cert) {
  // An identifier that is present but empty is passed over, since it could not tell keys apart.
  if (const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(cert); ski && ASN1_STRING_length(ski) > 0)
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(ski)),
                       static_cast<size_t>(ASN1_STRING_length(ski)));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The digest is taken over the public key bits and is 20 bytes long. On failure the empty result
  // makes AddObjects use the position as the id.
  if (!X509_pubkey_digest(cert, EVP_sha1(), digest, &length)) return {};
  return std::string(reinterpret_cast<const char*>(digest), length);
}

// Appends the objects of one certificate: the certificate, its public key and, unless it signs
// certificates, its private key. All of them carry the same CKA_ID, by which an application finds
// the key that belongs to a certificate.
void AddObjects(Records& records, const SlotRecord& slot, DWORD n, X509* cert,
                const std::string& der, const std::string& container, DWORD usage) {
  // The labels keep the slot and position; the id is the certificate's.
  const std::string position = std::to_string(slot.slotId) + std::to_string(n + 1);
  std::string id = CertificateKeyId(cert);
  if (id.empty()) id = position;
  const std::string subject = Der(X509_get_subject_name(cert));
  const bool sign = usage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION);
  bool encrypt = usage & (KU_KEY_ENCIPHERMENT | KU_DATA_ENCIPHERMENT);
  bool decrypt = encrypt;
  // This bit overrides the two above: the public key may not encrypt, while the private key may
  // decrypt even if neither encipherment bit is set.
  if (usage & KU_DECIPHER_ONLY) {
    encrypt = false;
    decrypt = true;
  }
  const PublicKey key = KeyOf(cert);
  // The list owns each object through a pointer, so the returned reference stays valid when the
  // next object is appended.
  auto make = [&]() -> ObjectRecord& {
    auto object = std::make_unique<ObjectRecord>();
    object->handle = records.NextObjectHandle();
    object->slotId = slot.slotId;
    return *records.objects.emplace_back(std::move(object));
  };
  ObjectRecord& c = make();
  c.AddBool(CKA_TOKEN, true);
  c.AddBool(CKA_PRIVATE, false);
  c.Add(CKA_LABEL, "Certificate " + position);
  c.AddUlong(CKA_CLASS, CKO_CERTIFICATE);
  c.AddUlong(CKA_CERTIFICATE_TYPE, CKC_X_509);
  // The module does not vouch for a card's certificate: trust is the application's decision.
  c.AddBool(CKA_TRUSTED, false);
  c.Add(CKA_SUBJECT, subject);
  c.Add(CKA_ID, id);
  c.Add(CKA_ISSUER, Der(X509_get_issuer_name(cert)));
  c.Add(CKA_SERIAL_NUMBER, SerialDer(cert));
  // The bytes exactly as the report delivered them, not encoded anew, so the certificate's
  // signature still matches them.
  c.Add(CKA_VALUE, der);

  ObjectRecord& pub = make();
  pub.AddBool(CKA_TOKEN, true);
  pub.AddBool(CKA_PRIVATE, false);
  pub.Add(CKA_LABEL, "Public Key " + position);
  pub.AddUlong(CKA_CLASS, CKO_PUBLIC_KEY);
  // Every key that is not EC is listed as RSA, also one that KeyOf could not read.
  pub.AddUlong(CKA_KEY_TYPE, key.ec ? CKK_EC : CKK_RSA);
  pub.Add(CKA_ID, id);
  pub.AddBool(CKA_DERIVE, false);
  pub.Add(CKA_SUBJECT, subject);
  pub.AddBool(CKA_ENCRYPT, encrypt);
  pub.AddBool(CKA_VERIFY, false);
  pub.AddBool(CKA_WRAP, false);
  pub.Add(CKA_MODULUS, key.modulus);
  // Counted in whole bytes: a modulus of 256 bytes gives 2048 bits.
  pub.AddUlong(CKA_MODULUS_BITS, key.modulus.size() * 8);
  pub.Add(CKA_PUBLIC_EXPONENT, key.exponent);
  // The container name from the reader report, kept with both key objects so that each leads back
  // to its container on the card.
  pub.Add(kAttrContainer, container);

  // A certificate for signing certificates gets no private key object. This includes certificates
  // below version 3 without a key usage extension, for which KeyUsage sets every bit.
  if (usage & KU_KEY_CERT_SIGN) return;
  ObjectRecord& priv = make();
  priv.AddBool(CKA_TOKEN, true);
  // In PKCS #11 a private object is visible only after login; with false, an application may find
  // the key before it asks for the PIN.
  priv.AddBool(CKA_PRIVATE, false);
  priv.Add(CKA_LABEL, "Private Key " + position);
  priv.AddUlong(CKA_CLASS, CKO_PRIVATE_KEY);
  priv.AddUlong(CKA_KEY_TYPE, key.ec ? CKK_EC : CKK_RSA);
  priv.Add(CKA_ID, id);
  priv.AddBool(CKA_DERIVE, false);
  priv.Add(CKA_SUBJECT, subject);
  // The key never leaves the card.
  priv.AddBool(CKA_SENSITIVE, true);
  priv.AddBool(CKA_DECRYPT, decrypt);
  priv.AddBool(CKA_SIGN, sign);
  priv.AddBool(CKA_UNWRAP, false);
  priv.AddBool(CKA_EXTRACTABLE, false);
  priv.Add(CKA_MODULUS, key.modulus);
  priv.Add(CKA_PUBLIC_EXPONENT, key.exponent);
  priv.Add(kAttrContainer, container);
}

// Copies the values, so the caller's buffers need not outlive the call; a search keeps its
// template across several calls. A null template gives an empty list, and an attribute with a null
// pointer gets an empty value whatever length it states.
std::vector<Attribute> CopyTemplate(const CK_ATTRIBUTE* templ, CK_ULONG count) {
  std::vector<Attribute> out;
  for (CK_ULONG i = 0; templ && i < count; ++i)
    out.push_back({templ[i].type,
                   templ[i].pValue ? std::string(static_cast<const char*>(templ[i].pValue),
                                                 templ[i].ulValueLen)
                                   : std::string()});
  return out;
}

}  // namespace

// Runs the job that reports the reader's certificates and rebuilds the slot's objects from the
// answer, passing each certificate through the filters from the settings first. On success the
// slot's earlier objects are gone and its sessions are marked as closed.
DWORD SetCertificates(const SlotRecord& slot) {
  JobRun job;
  DWORD status = job.Open(QEMJOB_JOB_GETSCTINFO);
  if (status == QEM_S_OK) status = job.Put(QEMJOB_NP_SCT_NAME, slot.readerName.Get());
  if (status == QEM_S_OK) status = job.Run(0);
  // Nothing has been changed up to here, so a failed job leaves the slot's objects and sessions as
  // they were.
  if (status != QEM_S_OK) return status;
  Records& records = State().records;
  // The old objects go before the new ones are added; otherwise each further call would list every
  // certificate again.
  records.RemoveObjectsOfSlot(slot.slotId);
  records.MarkSessionsOfSlot(CKR_SESSION_CLOSED, slot.slotId);

  const std::string ini = InstallIniPath();
  const std::string quality = IniValue(ini, "ENFORCECERTS", "EnforceCertQuality");
  const std::string clientAuth = IniValue(ini, "IGNORECERTS", "SignClientAuth");
  const std::string encryptKey = IniValue(ini, "IGNORECERTS", "EncryptKey");
  for (DWORD n = 0; n < kMaxReaders; ++n) {
    std::string text, container, der;
    // A missing certificate is only a gap, and the search goes on at the next number. A
    // certificate without its container ends the list instead.
    if (job.GetText(QEMJOB_NP_TOKEN_CERTIFICATE + n, text) != QEM_S_OK) continue;
    if (job.GetText(QEMJOB_NP_TOKEN_CONTAINER + n, container) != QEM_S_OK) break;
    // The old objects are already removed at this point, so after this return the slot holds only
    // those added in earlier turns.
    if (!Base64Decode(text, der)) return CKR_FUNCTION_FAILED;
    // d2i_X509 moves the pointer it is given, so it gets one of its own and der stays usable for
    // CKA_VALUE.
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!cert) return CKR_FUNCTION_FAILED;
    const std::string names = CommonNames(cert.get());
    // Only the start of the joined text is compared, so it is the first common name that decides.
    if (Begins(names, "NKS") || Begins(names, "TKS") || Begins(names, "VSC")) continue;
    const DWORD usage = KeyUsage(cert.get());
    if (!PassesQuality(quality, cert.get(), usage)) continue;
    // The entry's name comes from the container, and any value that starts with "ignore" hides the
    // certificate.
    if (Begins(IniValue(ini, "IGNORECERTS", IgnoreKey(container).c_str()), "ignore")) continue;
    // SignClientAuth applies to certificates with the digital signature bit, EncryptKey only to
    // those without it that have key encipherment. A certificate with both bits is therefore never
    // hidden by EncryptKey.
    if (usage & KU_DIGITAL_SIGNATURE) {
      if (!clientAuth.empty()) {
        const bool client = HasClientAuth(cert.get());
        // "only" keeps the certificates for client authentication and "exclude" keeps the others;
        // any other text filters nothing.
        if (!client && Begins(clientAuth, "only")) continue;
        if (client && Begins(clientAuth, "exclude")) continue;
      }
    } else if ((usage & KU_KEY_ENCIPHERMENT) && Begins(encryptKey, "exclude")) {
      continue;
    }
    // Drops certificates with none of these usages, such as one for key agreement or CRL signing
    // alone, or one whose usage is 0.
    if (!(usage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION | KU_KEY_ENCIPHERMENT |
                   KU_DATA_ENCIPHERMENT | KU_DECIPHER_ONLY | KU_KEY_CERT_SIGN)))
      continue;
    AddObjects(records, slot, n, cert.get(), der, container, usage);
  }
  return status;
}

}  // namespace p11

using namespace p11;

P11_API CK_RV C_FindObjectsInit(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate,
                                CK_ULONG ulCount) {
  return Entry(__func__, [&]() -> CK_RV {
    SessionRecord* session = State().records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    // A session has one search at a time; C_FindObjectsFinal has to end it before the next one can
    // start.
    if (session->finding) return CKR_OPERATION_ACTIVE;
    if (ulCount && !pTemplate) return CKR_ARGUMENTS_BAD;
    // All types are checked before the session is touched, so a refused template leaves no
    // half-started search.
    for (CK_ULONG i = 0; i < ulCount; ++i)
      if (pTemplate[i].type > kHighestStandardAttribute) return CKR_ATTRIBUTE_TYPE_INVALID;
    // An empty template is allowed and sets no condition.
    session->findTemplate = CopyTemplate(pTemplate, ulCount);
    session->findCursor = 0;
    session->finding = true;
    return CKR_OK;
  });
}

P11_API CK_RV C_FindObjects(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject,
                            CK_ULONG ulMaxObjectCount, CK_ULONG_PTR pulObjectCount) {
  return Entry(__func__, [&]() -> CK_RV {
    if (!phObject || !pulObjectCount) return CKR_ARGUMENTS_BAD;
    SessionRecord* session = State().records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    if (!session->finding) return CKR_OPERATION_NOT_INITIALIZED;
    *pulObjectCount = 0;
    // A search that has given every object stays at its end: no object until the next Init.
    const auto found = State().records.Matching(session->info.slotID, session->findTemplate);
    // The cursor carries the place in the matches from one call to the next. With five matches and
    // room for two, the calls give 2, 2, 1 and then 0 handles.
    while (*pulObjectCount < ulMaxObjectCount && session->findCursor < found.size())
      phObject[(*pulObjectCount)++] = found[session->findCursor++];
    return CKR_OK;
  });
}

P11_API CK_RV C_FindObjectsFinal(CK_SESSION_HANDLE hSession) {
  return Entry(__func__, [&]() -> CK_RV {
    SessionRecord* session = State().records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    if (!session->finding) return CKR_OPERATION_NOT_INITIALIZED;
    // Ends the search whether or not all matches were fetched, and resets what C_FindObjectsInit
    // had stored.
    session->finding = false;
    session->findTemplate.clear();
    session->findCursor = 0;
    return CKR_OK;
  });
}

P11_API CK_RV C_GetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject,
                                  CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount) {
  return Entry(__func__, [&]() -> CK_RV {
    if (!pTemplate) return CKR_ARGUMENTS_BAD;
    ModuleState& state = State();
    if (!state.records.FindSession(hSession)) return CKR_SESSION_HANDLE_INVALID;
    ObjectRecord* object = state.records.FindObject(hObject);
    if (!object) return CKR_OBJECT_HANDLE_INVALID;
    // A data object's value is read from the card when it is first asked for.
    const bool wantsValue = std::any_of(pTemplate, pTemplate + ulCount,
                                        [](const CK_ATTRIBUTE& a) { return a.type == CKA_VALUE; });
    const TokenRecord* token = state.records.FindToken(object->slotId);
    const SlotRecord* slot = state.records.FindSlot(object->slotId);
    // The path marks an object kept in a content file, so certificates and keys never cause a read
    // here. Once the value is in the record, later calls are answered without the card.
    if (wantsValue && token && token->p15Supported && slot && object->Find(kAttrP15Path) &&
        !object->Find(CKA_VALUE)) {
      // Starts as a failure, so that an error without a more exact code is still reported as one.
      CK_RV rv = CKR_FUNCTION_FAILED;
      const DWORD read = P15ReadDataObjectValue(SlotCard(*slot), *object, rv);
      // A private object read before the PIN gives CKR_INFORMATION_SENSITIVE. The call then ends
      // without filling in any of the other requested attributes.
      if (read != QEM_S_OK) return rv;
    }
    return object->GetValues(pTemplate, ulCount);
  });
}

namespace {

// Both conditions are needed: a data object for the session only stays in the module, and
// certificates and keys are not changed on the card.
bool IsCardDataObject(const ObjectRecord& object) {
  const CK_OBJECT_CLASS data = CKO_DATA;
  const CK_BBOOL yes = CK_TRUE;
  return object.Matches(CKA_CLASS, &data, sizeof data) && object.Matches(CKA_TOKEN, &yes, 1);
}

}  // namespace

P11_API CK_RV C_CreateObject(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate,
                             CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phObject) {
  return Entry(__func__, [&]() -> CK_RV {
    ModuleState& state = State();
    const SessionRecord* session = state.records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    auto object = std::make_unique<ObjectRecord>();
    // Bound to the creating session at first; an object that the card takes over is released from
    // it below.
    object->session = hSession;
    object->slotId = session->info.slotID;
    object->attributes = CopyTemplate(pTemplate, ulCount);
    const TokenRecord* token = state.records.FindToken(object->slotId);
    const SlotRecord* slot = state.records.FindSlot(object->slotId);
    // When any of these conditions fails, the object is kept in the module only and nothing is
    // sent to the card.
    if (token && token->p15Supported && slot && IsCardDataObject(*object)) {
      // A token object the card keeps: it stays only once the card holds it.
      if (!object->Find(CKA_PRIVATE)) object->AddBool(CKA_PRIVATE, false);
      // C_SetAttributeValue refuses an object that lacks this attribute, so the default is filled
      // in before the object is stored.
      if (!object->Find(CKA_MODIFIABLE)) object->AddBool(CKA_MODIFIABLE, true);
      CK_RV rv = CKR_FUNCTION_FAILED;
      if (P15UpdateDataObject(SlotCard(*slot), *object, P15Mode::Create, nullptr, 0, rv,
                              state.p15ApplicationName) != QEM_S_OK)
        return rv;
      // The value -1 stands for no session. C_DestroyObject tells objects made for a session from
      // the others by it.
      object->session = static_cast<CK_SESSION_HANDLE>(-1);
    }
    // The handle is drawn only after the card has accepted the object, so a failed creation leaves
    // neither a handle nor a record.
    object->handle = state.records.NextObjectHandle();
    if (phObject) *phObject = object->handle;
    state.records.objects.push_back(std::move(object));
    return CKR_OK;
  });
}

P11_API CK_RV C_DestroyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject) {
  return Entry(__func__, [&]() -> CK_RV {
    ModuleState& state = State();
    const SessionRecord* session = state.records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    const TokenRecord* token = state.records.FindToken(session->info.slotID);
    // Without a token there is no card to write to, so only the module's record is removed.
    if (!token) {
      (void)state.records.RemoveObject(hObject);
      return CKR_OK;
    }
    if (!token->p15Supported) return CKR_OK;
    ObjectRecord* object = state.records.FindObject(hObject);
    if (!object) return CKR_OBJECT_HANDLE_INVALID;
    if (!IsCardDataObject(*object)) {
      // An object the application made for its session lives in the module only; the card's
      // certificates and keys stay.
      if (object->session != static_cast<CK_SESSION_HANDLE>(-1))
        (void)state.records.RemoveObject(hObject);
      return CKR_OK;
    }
    const SlotRecord* slot = state.records.FindSlot(object->slotId);
    if (!slot) return CKR_OK;
    CK_RV rv = CKR_FUNCTION_FAILED;
    // The card comes first: if the deletion fails there, the record stays and its handle remains
    // valid for another attempt.
    if (P15UpdateDataObject(SlotCard(*slot), *object, P15Mode::Delete, nullptr, 0, rv,
                            state.p15ApplicationName) != QEM_S_OK)
      return rv;
    (void)state.records.RemoveObject(hObject);
    return CKR_OK;
  });
}

P11_API CK_RV C_SetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject,
                                  CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount) {
  return Entry(__func__, [&]() -> CK_RV {
    if (!pTemplate || ulCount == 0) return CKR_ARGUMENTS_BAD;
    ModuleState& state = State();
    const SessionRecord* session = state.records.FindSession(hSession);
    if (!session) return CKR_SESSION_HANDLE_INVALID;
    const TokenRecord* token = state.records.FindToken(session->info.slotID);
    if (!token) return CKR_FUNCTION_NOT_SUPPORTED;
    if (!token->p15Supported) return CKR_GENERAL_ERROR;
    ObjectRecord* object = state.records.FindObject(hObject);
    if (!object) return CKR_OBJECT_HANDLE_INVALID;
    const Attribute* modifiable = object->Find(CKA_MODIFIABLE);
    // The certificate and key objects made by AddObjects have no such attribute, so a change to
    // them ends here.
    if (!modifiable) return CKR_FUNCTION_FAILED;
    // The string is one byte with the value 1, the stored form of CK_TRUE; anything else counts as
    // not modifiable.
    if (modifiable->value != std::string(1, 1)) return CKR_ATTRIBUTE_READ_ONLY;
    const SlotRecord* slot = state.records.FindSlot(object->slotId);
    if (!slot) return CKR_FUNCTION_FAILED;
    CK_RV rv = CKR_FUNCTION_FAILED;
    // Works on the record itself, so a new label or content file path is in place when the call
    // returns and nothing has to be copied here. Read-only and unknown attributes are refused
    // inside it, with their code in rv.
    if (P15UpdateDataObject(SlotCard(*slot), *object, P15Mode::Change, pTemplate, ulCount, rv,
                            state.p15ApplicationName) != QEM_S_OK)
      return rv;
    return CKR_OK;
  });
}
