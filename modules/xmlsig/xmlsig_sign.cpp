// Job 0x5002: the XAdES document around a file, its references digested by libxmlsec1, the
// canonical SignedInfo handed out and the caller's signature value, time stamp and OCSP answer
// put in.
#include "modules/xmlsig/xmlsig_sign.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <libxml/tree.h>
#include <xmlsec/base64.h>
#include <xmlsec/membuf.h>
#include <xmlsec/nodeset.h>
#include <xmlsec/templates.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safe_array.h"
#include "platform/os/text.h"
#include "modules/xmlsig/xmlsig_der.h"

namespace xmlsig_component {

namespace {

// Bit test on m_format, read in Run: a format of 1 or 3 has it set and leaves the file outside the
// document, 0 or 2 embeds the file as base64.
constexpr DWORD kDetached = 0x1u;

const char kXadesNs[] = "http://uri.etsi.org/01903/v1.3.2#";
// These ids are written as Id attributes and pointed at as "#..." from the references and the
// Target attribute, so both sides have to come from the same constant.
const char kSignatureId[] = "qem-signature";
const char kDataId[] = "qem-data";
const char kPropertiesId[] = "qem-signed-properties";

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// A columns value of 64 wraps the text into lines of that length, 0 keeps it on one line. A failed
// encoding comes back as an empty string.
std::string Base64(const std::string& bytes, int columns) {
  xmlChar* text = xmlSecBase64Encode(reinterpret_cast<const xmlSecByte*>(bytes.data()),
                                     static_cast<xmlSecSize>(bytes.size()), columns);
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return out;
}

// The length comes from SysStringLen, so embedded null characters do not cut the text short.
// Another variant type and a null BSTR both give an empty string.
std::string Utf8(const VARIANT& value) {
  if (value.vt != VT_BSTR || !value.bstrVal) return {};
  return platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
}

// A byte array as its bytes, a text as its UTF-8 form.
bool BytesOf(const VARIANT& value, std::string& out) {
  if (value.vt == VT_BSTR) {
    out = Utf8(value);
    return true;
  }
  if (value.vt != (VT_ARRAY | VT_UI1) || !value.parray) return false;
  LONG lower = 0, upper = -1;
  if (SafeArrayGetDim(value.parray) != 1 || FAILED(SafeArrayGetLBound(value.parray, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(value.parray, 1, &upper)))
    return false;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(value.parray, &data))) return false;
  // Both bounds are inclusive: 0 to 4 gives 4 - 0 + 1 = 5 bytes, while an empty array has its
  // upper bound below the lower one and gives 0. The bytes are copied before the array is released
  // again.
  out.assign(static_cast<const char*>(data), upper >= lower ? static_cast<size_t>(upper - lower) + 1 : 0);
  SafeArrayUnaccessData(value.parray);
  return true;
}

// Whatever the caller's variant holds is released first, so it must be initialised. If the
// allocation fails it is left as VT_EMPTY, not as a text with a null pointer.
DWORD Answer(VARIANT* out, const std::string& text) {
  if (!out) return QEM_E_NULL_POINTER;
  const std::u16string wide = platform::Utf8ToUtf16(text);
  VariantClear(out);
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!out->bstrVal) {
    out->vt = VT_EMPTY;
    return QEM_E_MEMORY;
  }
  return QEM_S_OK;
}

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, X509Free>;

Certificate Parse(const std::string& der) {
  // d2i_X509 advances the pointer it is given, hence the local cursor. Unreadable DER yields a
  // null Certificate, which callers have to test.
  const unsigned char* at = reinterpret_cast<const unsigned char*>(der.data());
  return Certificate(d2i_X509(nullptr, &at, static_cast<long>(der.size())));
}

// The issuer as RFC 2253 text and the serial number in decimal, as XAdES writes them.
bool IssuerSerial(X509* certificate, std::string& issuer, std::string& serial) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return false;
  const bool printed = X509_NAME_print_ex(bio, X509_get_issuer_name(certificate), 0, XN_FLAG_RFC2253) >= 0;
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // The data pointer refers to memory inside the BIO, so the text is copied before BIO_free. An
  // issuer that prints as nothing leaves the caller's string as it was.
  if (printed && length > 0) issuer.assign(data, static_cast<size_t>(length));
  BIO_free(bio);
  // Serial numbers can be longer than any built-in integer type, so the decimal form is made
  // through a BIGNUM.
  BIGNUM* number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr);
  char* decimal = number ? BN_bn2dec(number) : nullptr;
  if (decimal) serial = decimal;
  OPENSSL_free(decimal);
  BN_free(number);
  return printed && decimal;
}

// Returns the 32 raw digest bytes, not hex; the caller encodes them. Failure gives an empty
// string.
std::string Sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  return std::string(reinterpret_cast<const char*>(digest), length);
}

// An X9.62 ECDSA value (SEQUENCE { INTEGER r, INTEGER s }) as XML-DSig writes it: r and s of
// the key's field size each. Anything else comes back unchanged.
std::string PlainEcdsa(const std::string& value, X509* certificate) {
  size_t at = 0;
  std::string sequence, r, s;
  // The SEQUENCE must span the whole value. A signature that already is plain r and s normally
  // fails this test and passes through untouched.
  if (NextTlv(value, at, sequence) != 0x30 || at != value.size()) return value;
  size_t inner = 0;
  if (NextTlv(sequence, inner, r) != 0x02 || NextTlv(sequence, inner, s) != 0x02 || inner != sequence.size())
    return value;
  const EVP_PKEY* key = X509_get0_pubkey(certificate);
  // Rounds the key's bits up to whole bytes: 256 bits give 32, 521 bits give 66. Without a
  // readable key the size is 0, so a non-zero r or s does not fit and the value is returned
  // unchanged.
  const size_t size = key ? (static_cast<size_t>(EVP_PKEY_bits(key)) + 7) / 8 : 0;
  std::string out;
  // DER integers vary in length. For a 32-byte field, an r of 33 bytes with a leading zero loses
  // that byte and an s of 31 bytes gains one in front, so the result is 64 bytes and can be split
  // in the middle.
  for (std::string* part : {&r, &s}) {
    while (part->size() > size && !part->empty() && (*part)[0] == '\0') part->erase(0, 1);
    if (part->size() > size) return value;
    out += std::string(size - part->size(), '\0') + *part;
  }
  return out;
}

// file:// URI of a path, percent-encoded but for unreserved characters and '/'.
std::string FileUri(const std::string& path) {
  std::error_code failed;
  const std::string absolute = std::filesystem::absolute(path, failed).string();
  std::string uri = "file://";
  for (unsigned char ch : failed ? path : absolute) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' ||
        ch == '_' || ch == '~' || ch == '/') {
      uri += static_cast<char>(ch);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", ch);
      uri += escaped;
    }
  }
  return uri;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// xmlNewTextChild escapes characters such as '&', which an issuer name may contain; xmlNewChild
// would read them as entity references. A null parent gives null back, so nested calls hand a
// failure on without dereferencing it.
xmlNodePtr Child(xmlNodePtr parent, xmlNsPtr ns, const char* name, const std::string& content = {}) {
  return xmlNewTextChild(parent, ns, X(name), content.empty() ? nullptr : X(content.c_str()));
}

// The signer description: [0] issuer, [1] serial, [2] subject (optional), [3] the signer
// certificate and its chain, as one SEQUENCE of certificates or as the certificates themselves.
bool ReadDescription(const std::string& description, std::string& issuer, std::string& serial,
                     std::vector<std::string>& chain) {
  chain.clear();
  size_t at = 0;
  std::string content;
  // A negative tag ends the loop. Elements with other tags, the subject among them, are passed
  // over.
  for (int tag; (tag = NextTlv(description, at, content)) >= 0;) {
    if (tag == 0xA0) issuer = content;
    if (tag == 0xA1) serial = content;
    if (tag != 0xA3) continue;
    size_t inner = 0, start = 0;
    std::string first, tbs, version;
    if (NextTlv(content, inner, first) != 0x30) return false;
    size_t probe = 0, deeper = 0;
    // Tells the two layouts apart by looking two levels down. In a list, the first certificate's
    // content starts with its tbsCertificate, a SEQUENCE (0x30). In a bare certificate the same
    // place holds the version (0xA0) or the serial number (0x02).
    const bool isList = NextTlv(first, probe, tbs) == 0x30 && NextTlv(tbs, deeper, version) == 0x30;
    const std::string& certificates = isList ? first : content;
    inner = 0;
    // NextTlv yields only the content, so the position before each call is kept and the whole
    // element cut out, header included: a 4-byte header and 1000 bytes of content are stored as
    // 1004 bytes, which Parse can read.
    for (std::string one; start = inner, NextTlv(certificates, inner, one) == 0x30;)
      chain.push_back(certificates.substr(start, inner - start));
  }
  // Issuer and serial may be absent, a certificate may not. Order matters too: Run and SetValue
  // take the first one as the signer's.
  return !chain.empty();
}

}  // namespace

std::string Base64Decode(const std::string& text) {
  // Decoded data is shorter than its text; the 4 extra bytes keep the buffer from being empty when
  // the text is.
  std::vector<xmlSecByte> out(text.size() + 4);
  xmlSecSize written = 0;
  if (xmlSecBase64Decode_ex(reinterpret_cast<const xmlChar*>(text.c_str()), out.data(), out.size(), &written) < 0)
    return {};
  return std::string(reinterpret_cast<const char*>(out.data()), written);
}

// Runs the subtree at node through a canonicalization transform into a memory buffer. The node
// must still hang in its document, because inclusive canonicalization also writes out namespaces
// declared on its ancestors. An empty or unknown method URI falls back to inclusive C14N.
bool Canonical(xmlNodePtr node, std::string& out, const std::string& methodUri) {
  xmlSecTransformId method = xmlSecTransformInclC14NId;
  if (!methodUri.empty()) {
    const xmlSecTransformId named =
        xmlSecTransformIdListFindByHref(xmlSecTransformIdsGet(), X(methodUri.c_str()), xmlSecTransformUsageC14NMethod);
    if (named != xmlSecTransformIdUnknown) method = named;
  }
  xmlSecTransformCtxPtr context = xmlSecTransformCtxCreate();
  if (!context) return false;
  bool done = false;
  xmlSecTransformPtr buffer = nullptr;
  if (xmlSecTransformCtxCreateAndAppend(context, method) &&
      (buffer = xmlSecTransformCtxCreateAndAppend(context, xmlSecTransformMemBufId)) != nullptr) {
    xmlSecNodeSetPtr nodes = xmlSecNodeSetGetChildren(node->doc, node, 1, 0);
    if (nodes && xmlSecTransformCtxXmlExecute(context, nodes) >= 0) {
      xmlSecBufferPtr bytes = xmlSecTransformMemBufGetBuffer(buffer);
      // The buffer belongs to a transform that goes away with the context, so the bytes are copied
      // out first.
      out.assign(reinterpret_cast<const char*>(xmlSecBufferGetData(bytes)), xmlSecBufferGetSize(bytes));
      done = true;
    }
    if (nodes) xmlSecNodeSetDestroy(nodes);
  }
  xmlSecTransformCtxDestroy(context);
  return done;
}

SignJob::~SignJob() {
  if (m_doc) xmlFreeDoc(m_doc);
}

// Calls follow a fixed order: file, algorithms and signer before Run, the signature value after
// it, time stamp and OCSP answer after the value. A call out of turn gets QEM_E_NOT_INITIALIZED,
// including one that comes too late.
DWORD SignJob::Set(DWORD id, const VARIANT& value) {
  std::string bytes;
  switch (id) {
    case QEMJOB_NP_INPUTFILENAME:
    case QEMJOB_NP_ALGDIGEST:
    case QEMJOB_NP_ALGSIGNATURE:
      if (value.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
      // The finished document and the digests in it depend on these settings, and SetValue reads
      // the method URI again, so they are frozen once Run has succeeded.
      if (m_built) return QEM_E_NOT_INITIALIZED;
      (id == QEMJOB_NP_INPUTFILENAME ? m_file : id == QEMJOB_NP_ALGDIGEST ? m_digestUri : m_methodUri) = Utf8(value);
      return QEM_S_OK;
    case QEMJOB_NP_SIGNATUREFORMAT:
      if (value.vt != VT_I4) return QEM_E_INVALID_PARAMETER;
      m_format = static_cast<DWORD>(value.lVal);
      return QEM_S_OK;
    case QEMJOB_NP_XML_SIGNER:
      // BytesOf would accept a text as well, so the array type is checked separately; the
      // description is binary DER.
      if (value.vt != (VT_ARRAY | VT_UI1) || !BytesOf(value, bytes)) return QEM_E_INVALID_PARAMETER;
      if (m_built) return QEM_E_NOT_INITIALIZED;
      return ReadDescription(bytes, m_issuer, m_serial, m_chain) ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
    case QEMJOB_NP_XML_VALUE:
      if (!BytesOf(value, bytes)) return QEM_E_INVALID_PARAMETER;
      return SetValue(bytes);
    case QEMJOB_NP_TIMESTAMP:
    case QEMJOB_NP_OCSPRESPONSE: {
      if (!BytesOf(value, bytes)) return QEM_E_INVALID_PARAMETER;
      if (!m_valued) return QEM_E_NOT_INITIALIZED;
      if (bytes.empty()) return QEM_S_OK;  // nothing fetched: the document goes without
      // The answer arrives as base64, whether in a BSTR or in a byte array. It is decoded here and
      // encoded again in AddUnsigned, so the caller's line breaks do not reach the document.
      const std::string der = Base64Decode(bytes);
      if (der.empty()) return QEM_E_INVALID_PARAMETER;
      return AddUnsigned(id == QEMJOB_NP_TIMESTAMP, der);
    }
    // An id without a case is accepted and has no effect, whereas Get refuses ids it does not
    // know.
    default:
      return QEM_S_OK;
  }
}

// Builds the whole document except the signature value: template, certificates, data and signed
// properties first, then the digests, then the canonical SignedInfo. Each step reads what the
// earlier ones wrote, and m_built is set only when all have succeeded.
DWORD SignJob::Run() {
  if (m_built) return QEM_E_NOT_INITIALIZED;
  // The lookup is limited by usage, so a signature algorithm's URI given as the digest is not
  // found. Empty and unknown URIs are refused below.
  const xmlSecTransformId digest =
      xmlSecTransformIdListFindByHref(xmlSecTransformIdsGet(), X(m_digestUri.c_str()), xmlSecTransformUsageDigestMethod);
  const xmlSecTransformId method = xmlSecTransformIdListFindByHref(xmlSecTransformIdsGet(), X(m_methodUri.c_str()),
                                                                   xmlSecTransformUsageSignatureMethod);
  if (m_file.empty() || m_chain.empty() || digest == xmlSecTransformIdUnknown || method == xmlSecTransformIdUnknown)
    return QEM_E_INVALID_PARAMETER;
  const Certificate signer = Parse(m_chain.front());
  // IssuerSerial replaces these with the certificate's own values; the description's issuer
  // survives only if the certificate's prints as nothing.
  std::string issuer = m_issuer, serial = m_serial;
  if (!signer || !IssuerSerial(signer.get(), issuer, serial)) return QEM_E_INVALID_PARAMETER;
  const bool detached = (m_format & kDetached) != 0;
  std::string content;
  {
    std::ifstream in(m_file, std::ios::binary);
    if (!in) return QEM_E_INVALID_PARAMETER;
    // For a detached signature, opening the file only shows that it can be read; libxmlsec1 loads
    // it later through the reference's URI.
    if (!detached) content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return QEM_E_INVALID_PARAMETER;
  }

  m_doc = xmlNewDoc(X("1.0"));
  if (!m_doc) return QEM_E_MEMORY;
  xmlNodePtr signature = xmlSecTmplSignatureCreateNsPref(m_doc, xmlSecTransformInclC14NId, method, X(kSignatureId), X("ds"));
  if (!signature) return QEM_E_EXCEPTION;
  xmlDocSetRootElement(m_doc, signature);
  xmlNsPtr ds = signature->ns;

  // The data: the file's bytes in an object, or the file itself by its URI.
  const std::string dataUri = detached ? FileUri(m_file) : std::string("#") + kDataId;
  xmlNodePtr reference = xmlSecTmplSignatureAddReference(signature, digest, nullptr, X(dataUri.c_str()), nullptr);
  // The base64 transform decodes the object's text before digesting, so the digest covers the
  // file's original bytes, just as in the detached case.
  if (!reference || (!detached && !xmlSecTmplReferenceAddTransform(reference, xmlSecTransformBase64Id)))
    return QEM_E_EXCEPTION;
  const std::string propertiesUri = std::string("#").append(kPropertiesId);
  xmlNodePtr properties = xmlSecTmplSignatureAddReference(signature, digest, nullptr, X(propertiesUri.c_str()),
                                                          X("http://uri.etsi.org/01903#SignedProperties"));
  if (!properties || !xmlSecTmplReferenceAddTransform(properties, xmlSecTransformInclC14NId)) return QEM_E_EXCEPTION;

  xmlNodePtr keyInfo = xmlSecTmplSignatureEnsureKeyInfo(signature, nullptr);
  xmlNodePtr x509 = keyInfo ? xmlSecTmplKeyInfoAddX509Data(keyInfo) : nullptr;
  if (!x509) return QEM_E_EXCEPTION;
  for (const std::string& certificate : m_chain) {
    // One element per certificate (libxmlsec1's template adds only one).
    if (!Child(x509, ds, "X509Certificate", Base64(certificate, 64))) return QEM_E_MEMORY;
  }
  if (!detached) {
    xmlNodePtr object = xmlSecTmplSignatureAddObject(signature, X(kDataId), nullptr, xmlSecTransformBase64Id->href);
    if (!object) return QEM_E_EXCEPTION;
    // xmlNodeSetContent interprets entity references, which does no harm here since base64
    // contains no '&'.
    xmlNodeSetContent(object, X(Base64(content, 64).c_str()));
  }

  // XAdES: the signing time and the signing certificate.
  xmlNodePtr holder = xmlSecTmplSignatureAddObject(signature, nullptr, nullptr, nullptr);
  xmlNodePtr qualifying = holder ? xmlNewChild(holder, nullptr, X("QualifyingProperties"), nullptr) : nullptr;
  if (!qualifying) return QEM_E_EXCEPTION;
  // A namespace is declared on an existing element, so the node is created first, inheriting ds
  // from its parent, and then switched to xades.
  xmlNsPtr xades = xmlNewNs(qualifying, X(kXadesNs), X("xades"));
  xmlSetNs(qualifying, xades);
  xmlSetProp(qualifying, X("Target"), X((std::string("#") + kSignatureId).c_str()));
  xmlNodePtr signedProperties = Child(qualifying, xades, "SignedProperties");
  xmlSetProp(signedProperties, X("Id"), X(kPropertiesId));
  xmlNodePtr signatureProperties = Child(signedProperties, xades, "SignedSignatureProperties");
  Child(signatureProperties, xades, "SigningTime", UtcNow());
  xmlNodePtr cert = Child(Child(signatureProperties, xades, "SigningCertificate"), xades, "Cert");
  xmlNodePtr certDigest = Child(cert, xades, "CertDigest");
  // The certificate digest is SHA-256 whatever m_digestUri says; this URI and the Sha256 call
  // below must change together.
  xmlSetProp(Child(certDigest, ds, "DigestMethod"), X("Algorithm"), X("http://www.w3.org/2001/04/xmlenc#sha256"));
  Child(certDigest, ds, "DigestValue", Base64(Sha256(m_chain.front()), 0));
  xmlNodePtr issuerSerial = Child(cert, xades, "IssuerSerial");
  Child(issuerSerial, ds, "X509IssuerName", issuer);
  Child(issuerSerial, ds, "X509SerialNumber", serial);

  const xmlChar* ids[] = {X("Id"), nullptr};
  // Without a DTD, libxml2 does not know that "Id" attributes are identifiers. Registering them
  // lets "#qem-data" and "#qem-signed-properties" resolve, so this has to follow the creation of
  // those elements and precede the digesting.
  xmlSecAddIDs(m_doc, signature, ids);

  // libxmlsec1 digests each reference and writes its DigestValue.
  xmlSecDSigCtxPtr context = xmlSecDSigCtxCreate(nullptr);
  if (!context) return QEM_E_MEMORY;
  context->operation = xmlSecTransformOperationSign;
  // Makes each reference keep the bytes it digested, which the loop below collects from the
  // pre-digest buffer.
  context->flags |= XMLSEC_DSIG_FLAGS_STORE_SIGNEDINFO_REFERENCES;
  context->enabledReferenceUris = static_cast<xmlSecTransformUriType>(
      xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument | xmlSecTransformUriTypeLocal);
  std::string entries;
  DWORD status = QEM_S_OK;
  // Data first, properties second: the entries in m_toBeSigned follow this order. The signed
  // properties must be complete by now, since a later change would no longer match their digest.
  for (xmlNodePtr node : {reference, properties}) {
    xmlSecDSigReferenceCtxPtr referenceContext =
        xmlSecDSigReferenceCtxCreate(context, xmlSecDSigReferenceOriginSignedInfo);
    if (!referenceContext || xmlSecDSigReferenceCtxProcessNode(referenceContext, node) < 0) {
      status = QEM_E_EXCEPTION;
    } else if (xmlSecBufferPtr octets = xmlSecDSigReferenceCtxGetPreDigestBuffer(referenceContext)) {
      entries += Tlv(0x04, std::string(reinterpret_cast<const char*>(xmlSecBufferGetData(octets)),
                                       xmlSecBufferGetSize(octets)));
    }
    if (referenceContext) xmlSecDSigReferenceCtxDestroy(referenceContext);
    if (status != QEM_S_OK) break;
  }
  xmlSecDSigCtxDestroy(context);
  if (status != QEM_S_OK) return status;
  std::string signedInfo;
  // SignedInfo contains the DigestValues, so it can be canonicalized only after the loop.
  // Canonical's default method matches the one named in the template; changing just one would make
  // the signed bytes differ from what a verifier computes.
  xmlNodePtr info = xmlSecFindNode(signature, xmlSecNodeSignedInfo, xmlSecDSigNs);
  if (!info || !Canonical(info, signedInfo)) return QEM_E_EXCEPTION;
  // Layout: a SEQUENCE of OCTET STRINGs, with the canonical SignedInfo first and then the bytes
  // behind each reference.
  m_toBeSigned = Tlv(0x30, Tlv(0x04, signedInfo) + entries);
  m_built = true;
  return QEM_S_OK;
}

DWORD SignJob::SetValue(const std::string& base64) {
  if (!m_built) return QEM_E_NOT_INITIALIZED;
  std::string value = Base64Decode(base64);
  if (value.empty()) return QEM_E_INVALID_PARAMETER;
  // Only ECDSA values need converting from DER; other signatures go in as they were decoded.
  if (m_methodUri.find("ecdsa") != std::string::npos)
    if (const Certificate signer = Parse(m_chain.front())) value = PlainEcdsa(value, signer.get());
  xmlNodePtr root = xmlDocGetRootElement(m_doc);
  xmlNodePtr node = xmlSecFindNode(root, xmlSecNodeSignatureValue, xmlSecDSigNs);
  if (!node) return QEM_E_EXCEPTION;
  xmlNodeSetContent(node, X(Base64(value, 64).c_str()));
  // Keeps the canonical SignatureValue element, tags and line breaks included, because that is
  // what a XAdES signature time stamp covers. The caller fetches it through Get before requesting
  // the stamp, so the element must not be reformatted afterwards.
  if (!Canonical(node, m_stamped)) return QEM_E_EXCEPTION;
  m_valued = true;
  return QEM_S_OK;
}

// xades:UnsignedSignatureProperties: the time stamp over the SignatureValue first, then the
// OCSP answer.
DWORD SignJob::AddUnsigned(bool timeStamp, const std::string& der) {
  // What is added here lies outside SignedInfo, the signed properties and the data object, so the
  // digests and the signature stay valid.
  xmlNodePtr root = xmlDocGetRootElement(m_doc);
  xmlNodePtr qualifying = xmlSecFindNode(root, X("QualifyingProperties"), X(kXadesNs));
  if (!qualifying) return QEM_E_EXCEPTION;
  xmlNsPtr xades = qualifying->ns;
  // Containers are looked up before being created, so the time stamp and the OCSP answer share one
  // list.
  xmlNodePtr unsignedProperties = xmlSecFindChild(qualifying, X("UnsignedProperties"), X(kXadesNs));
  if (!unsignedProperties) unsignedProperties = Child(qualifying, xades, "UnsignedProperties");
  xmlNodePtr list = xmlSecFindChild(unsignedProperties, X("UnsignedSignatureProperties"), X(kXadesNs));
  if (!list) list = Child(unsignedProperties, xades, "UnsignedSignatureProperties");
  if (!list) return QEM_E_MEMORY;
  const std::string text = Base64(der, 64);
  if (timeStamp) {
    xmlNodePtr stamp = xmlNewNode(xades, X("SignatureTimeStamp"));
    if (!stamp) return QEM_E_MEMORY;
    // Putting the stamp in front of existing entries keeps it ahead of the revocation values even
    // when the OCSP answer was set first.
    if (list->children)
      xmlAddPrevSibling(list->children, stamp);
    else
      xmlAddChild(list, stamp);
    xmlSetProp(xmlNewChild(stamp, root->ns, X("CanonicalizationMethod"), nullptr), X("Algorithm"),
               xmlSecTransformInclC14NId->href);
    Child(stamp, xades, "EncapsulatedTimeStamp", text);
  } else {
    Child(Child(Child(list, xades, "RevocationValues"), xades, "OCSPValues"), xades, "EncapsulatedOCSPValue", text);
  }
  return QEM_S_OK;
}

DWORD SignJob::Get(DWORD id, VARIANT* out) {
  // The data to sign is available after Run; everything else waits for SetValue.
  if (id == QEMJOB_NP_XML_TOBESIGNED)
    return m_built ? Answer(out, Base64(m_toBeSigned, 0)) : QEM_E_NOT_INITIALIZED;
  if (id != QEMJOB_NP_XML_VALUE && id != QEMJOB_NP_XML_DOCUMENT) return QEM_E_NOT_SUPPORTED;
  if (!m_valued) return QEM_E_NOT_INITIALIZED;
  // This one is returned as XML text, while the other two answers are base64.
  if (id == QEMJOB_NP_XML_VALUE) return Answer(out, m_stamped);
  xmlChar* text = nullptr;
  int size = 0;
  // Serialises without added indentation; extra whitespace inside signed elements would change
  // their canonical form and break the digests.
  xmlDocDumpMemoryEnc(m_doc, &text, &size, "UTF-8");
  if (!text) return QEM_E_MEMORY;
  const std::string document(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  xmlFree(text);
  return Answer(out, Base64(document, 0));
}

}  // namespace xmlsig_component
