// The XML-signature component qemXMLsig as a stand-in: job 0x5001 parses a file, has libxmlsec1
// compute the references of every ds:Signature and answers one DER record per signature, in
// the form the core library's XML signature reader takes. It judges neither the signature value
// nor a certificate: the kernel does both. Job 0x5002 builds a signature (xmlsig_sign.cpp).
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <xmlsec/base64.h>
#include <xmlsec/crypto.h>
#include <xmlsec/membuf.h>
#include <xmlsec/errors.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "core/config/module_job_ids.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/job_ids.h"
#include "platform/os/fault.h"
#include "platform/os/text.h"
#include "modules/xmlsig/xmlsig_der.h"
#include "modules/xmlsig/xmlsig_sign.h"

namespace {

using xmlsig_component::Integer;
using xmlsig_component::Tlv;

constexpr LONG kVerifyJob = static_cast<LONG>(QEMJOB_JOB_XMLSIG_RECORDS);
constexpr LONG kSignJob = 0x5002;
const xmlChar kXadesNs[] = "http://uri.etsi.org/01903/v1.3.2#";

struct Job {
  std::string file;
  std::string records;
  bool done = false;
  std::unique_ptr<xmlsig_component::SignJob> sign;  // job 0x5002
};

std::mutex g_lock;
std::map<LONG, Job> g_jobs;
LONG g_next = 1;
int g_users = 0;

void Store(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
}

std::string Bytes(xmlSecBufferPtr buffer) {
  if (!buffer || !xmlSecBufferGetData(buffer)) return {};
  return std::string(reinterpret_cast<const char*>(xmlSecBufferGetData(buffer)), xmlSecBufferGetSize(buffer));
}

std::string Text(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

std::string Attribute(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string out = Text(value);
  xmlFree(value);
  return out;
}

std::string Content(xmlNodePtr node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::string out = Text(value);
  xmlFree(value);
  return out;
}

// Every element of the name and namespace below node, in document order.
void Collect(xmlNodePtr node, const xmlChar* name, const xmlChar* ns, std::vector<xmlNodePtr>& out) {
  for (xmlNodePtr child = node; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (xmlSecCheckNodeName(child, name, ns)) out.push_back(child);
    Collect(child->children, name, ns, out);
  }
}

// The signing time of a XAdES signature as a GeneralizedTime (YYYYMMDDhhmmssZ), or nothing.
std::string SigningTime(xmlNodePtr signature) {
  std::vector<xmlNodePtr> times;
  Collect(signature->children, reinterpret_cast<const xmlChar*>("SigningTime"), kXadesNs, times);
  if (times.empty()) return {};
  std::string digits;
  for (char ch : Content(times.front())) {
    if (ch >= '0' && ch <= '9') digits += ch;
    if (digits.size() == 14) break;
  }
  return digits.size() == 14 ? Tlv(0x18, digits + "Z") : std::string();
}

// The XAdES signature time stamps: one element per token, [0] the token, [1] the octets it
// stamps (the canonical ds:SignatureValue), so that the kernel can check the imprint.
std::string TimeStamps(xmlNodePtr signature) {
  std::vector<xmlNodePtr> stamps;
  Collect(signature->children, reinterpret_cast<const xmlChar*>("SignatureTimeStamp"), kXadesNs, stamps);
  if (stamps.empty()) return {};
  std::string stamped;
  xmlNodePtr value = xmlSecFindNode(signature, xmlSecNodeSignatureValue, xmlSecDSigNs);
  std::string elements;
  for (xmlNodePtr stamp : stamps) {
    std::vector<xmlNodePtr> tokens;
    Collect(stamp->children, reinterpret_cast<const xmlChar*>("EncapsulatedTimeStamp"), kXadesNs, tokens);
    xmlNodePtr method = xmlSecFindChild(stamp, xmlSecNodeCanonicalizationMethod, xmlSecDSigNs);
    if (value) static_cast<void>(xmlsig_component::Canonical(value, stamped, method ? Attribute(method, "Algorithm") : ""));
    for (xmlNodePtr token : tokens)
      elements += Tlv(0x30, Tlv(0xA0, xmlsig_component::Base64Decode(Content(token))) + Tlv(0xA1, stamped));
  }
  return elements;
}

// The OCSP answers of the XAdES revocation values, one OCTET STRING each.
std::string OcspAnswers(xmlNodePtr signature) {
  std::vector<xmlNodePtr> answers;
  Collect(signature->children, reinterpret_cast<const xmlChar*>("EncapsulatedOCSPValue"), kXadesNs, answers);
  std::string out;
  for (xmlNodePtr answer : answers) out += Tlv(0x04, xmlsig_component::Base64Decode(Content(answer)));
  return out;
}

// The record of one signature: [0] value, [1] method, [2] certificates of its X509Data, [3]
// canonical SignedInfo, [4] the references with their octets before the digest, [5] to [8] the
// XAdES signing time, time stamps and OCSP answers when there are any.
std::string Record(xmlNodePtr signature, xmlSecKeysMngrPtr keys) {
  xmlNodePtr value = xmlSecFindNode(signature, xmlSecNodeSignatureValue, xmlSecDSigNs);
  xmlNodePtr method = xmlSecFindNode(signature, xmlSecNodeSignatureMethod, xmlSecDSigNs);
  std::string record = Tlv(0xA0, value ? xmlsig_component::Base64Decode(Content(value)) : std::string());
  record += Tlv(0xA1, method ? Attribute(method, "Algorithm") : std::string());

  std::vector<xmlNodePtr> certificates;
  Collect(signature->children, xmlSecNodeX509Certificate, xmlSecDSigNs, certificates);
  std::string list;
  for (xmlNodePtr certificate : certificates) list += xmlsig_component::Base64Decode(Content(certificate));
  record += Tlv(0xA2, Tlv(0xA2, list));

  // libxmlsec1 runs the transforms and digests; the key of the first certificate lets it reach
  // the signature step, whose verdict is not used.
  xmlSecDSigCtxPtr context = xmlSecDSigCtxCreate(keys);
  if (!context) return Tlv(0x30, record);
  context->flags |= XMLSEC_DSIG_FLAGS_STORE_SIGNEDINFO_REFERENCES | XMLSEC_DSIG_FLAGS_STORE_SIGNATURE;
  context->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
  context->enabledReferenceUris = static_cast<xmlSecTransformUriType>(
      xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument | xmlSecTransformUriTypeLocal);
  static_cast<void>(xmlSecDSigCtxVerify(context, signature));
  xmlNodePtr signedInfo = xmlSecFindNode(signature, xmlSecNodeSignedInfo, xmlSecDSigNs);
  // libxmlsec1 stops at the first reference that fails, before it canonicalises SignedInfo:
  // the signature value is checked over SignedInfo whatever its references say, so the octets
  // are made here then.
  std::string canonicalInfo =
      context->preSignMemBufMethod ? Bytes(xmlSecTransformMemBufGetBuffer(context->preSignMemBufMethod)) : "";
  if (canonicalInfo.empty() && signedInfo) {
    xmlNodePtr c14n = xmlSecFindChild(signedInfo, xmlSecNodeCanonicalizationMethod, xmlSecDSigNs);
    static_cast<void>(xmlsig_component::Canonical(signedInfo, canonicalInfo, c14n ? Attribute(c14n, "Algorithm") : ""));
  }
  record += Tlv(0xA3, canonicalInfo);
  std::string references;
  std::vector<xmlNodePtr> referenceNodes;
  if (signedInfo) Collect(signedInfo->children, xmlSecNodeReference, xmlSecDSigNs, referenceNodes);
  // libxmlsec1 stops at the first reference that fails: each one after it is run through its
  // transforms here, so that every reference is judged by its own digest. The list owns them.
  // A signature whose references libxmlsec1 never began stays without them.
  const std::size_t reached = xmlSecPtrListGetSize(&context->signedInfoReferences);
  for (std::size_t i = reached; reached > 0 && i < referenceNodes.size(); ++i) {
    xmlSecDSigReferenceCtxPtr later = xmlSecDSigReferenceCtxCreate(context, xmlSecDSigReferenceOriginSignedInfo);
    if (!later) break;
    if (xmlSecPtrListAdd(&context->signedInfoReferences, later) < 0) {
      xmlSecDSigReferenceCtxDestroy(later);
      break;
    }
    // A reference whose data cannot be had keeps no octets and fails.
    static_cast<void>(xmlSecDSigReferenceCtxProcessNode(later, referenceNodes[i]));
  }
  // The signed properties' Ids: the reference to one of them carries the signing time.
  std::vector<xmlNodePtr> properties;
  Collect(signature->children, reinterpret_cast<const xmlChar*>("SignedProperties"), kXadesNs, properties);
  std::vector<std::string> propertyIds;
  for (xmlNodePtr node : properties)
    if (const std::string id = Attribute(node, "Id"); !id.empty()) propertyIds.push_back("#" + id);
  // Every reference element is listed, also one whose data could not be had: without octets
  // its digest cannot match.
  const xmlSecSize count = xmlSecPtrListGetSize(&context->signedInfoReferences);
  for (std::size_t i = 0; i < referenceNodes.size() || i < count; ++i) {
    auto* reference = i < count ? static_cast<xmlSecDSigReferenceCtxPtr>(
                                      xmlSecPtrListGetItem(&context->signedInfoReferences, static_cast<xmlSecSize>(i)))
                                : nullptr;
    // The DigestValue, DigestMethod and URI of the reference element, as written.
    std::string digestValue, digestMethod, uri;
    bool signedProperties = false;
    xmlNodePtr element = i < referenceNodes.size() ? referenceNodes[i] : nullptr;
    if (element) {
      if (xmlNodePtr node = xmlSecFindNode(element, xmlSecNodeDigestValue, xmlSecDSigNs))
        digestValue = xmlsig_component::Base64Decode(Content(node));
      if (xmlNodePtr node = xmlSecFindNode(element, xmlSecNodeDigestMethod, xmlSecDSigNs))
        digestMethod = Attribute(node, "Algorithm");
      uri = Attribute(element, "URI");
      signedProperties = Attribute(element, "Type") == "http://uri.etsi.org/01903#SignedProperties";
      for (const std::string& id : propertyIds) signedProperties = signedProperties || uri == id;
    }
    const std::string octets = reference && reference->preDigestMemBufMethod
                                   ? Bytes(xmlSecTransformMemBufGetBuffer(reference->preDigestMemBufMethod))
                                   : "";
    // [3] libxmlsec1's own reference result (1 matched, else 0), [4] unused, [5] flags: bit 0
    // clear (the octets are the transforms' output, not a document file), bit 1 the signed
    // properties; [6] the URI.
    const long matched = reference && reference->status == xmlSecDSigStatusSucceeded ? 1 : 0;
    references += Tlv(0x30, Tlv(0xA0, digestValue) + Tlv(0xA1, digestMethod) + Tlv(0xA2, octets) +
                                Tlv(0xA3, Integer(matched)) + Tlv(0xA4, Integer(0)) +
                                Tlv(0xA5, Integer(signedProperties ? 2 : 0)) +
                                Tlv(0xA6, uri));
  }
  xmlSecDSigCtxDestroy(context);
  record += Tlv(0xA4, Tlv(0x30, references));
  // [5] the signed properties, then, when the signature carries them, [6] its signature time
  // stamps, [7] none and [8] its OCSP answers.
  const std::string time = SigningTime(signature);
  const std::string stamps = TimeStamps(signature), answers = OcspAnswers(signature);
  if (!time.empty() || !stamps.empty() || !answers.empty())
    record += Tlv(0xA5, time.empty() ? std::string() : Tlv(0xA0, time));
  if (!stamps.empty() || !answers.empty()) record += Tlv(0xA6, Tlv(0x30, stamps));
  if (!answers.empty()) record += Tlv(0xA7, Tlv(0x30, std::string())) + Tlv(0xA8, answers);
  return Tlv(0x30, record);
}

// The records of every signature of the file; a file that is no XML: 0xE100FFFC.
DWORD Verify(Job& job) {
  // Signed documents may carry text nodes beyond libxml2's default 10 MB limit; nothing is
  // fetched from the network.
  xmlDocPtr document = xmlReadFile(job.file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
  if (!document) return QEM_E_INVALID_PARAMETER;
  // Id attributes the references point at.
  const xmlChar* ids[] = {reinterpret_cast<const xmlChar*>("Id"), nullptr};
  xmlSecAddIDs(document, xmlDocGetRootElement(document), ids);
  xmlSecKeysMngrPtr keys = xmlSecKeysMngrCreate();
  if (!keys || xmlSecCryptoAppDefaultKeysMngrInit(keys) < 0) {
    if (keys) xmlSecKeysMngrDestroy(keys);
    xmlFreeDoc(document);
    return QEM_E_EXCEPTION;
  }
  std::vector<xmlNodePtr> signatures;
  Collect(xmlDocGetRootElement(document), xmlSecNodeSignature, xmlSecDSigNs, signatures);
  std::string records;
  for (xmlNodePtr signature : signatures) records += Record(signature, keys);
  xmlSecKeysMngrDestroy(keys);
  xmlFreeDoc(document);
  job.records = Tlv(0x30, records);
  job.done = true;
  return QEM_S_OK;
}

bool Start() {
  if (g_users++ > 0) return true;
  xmlInitParser();
  if (xmlSecInit() < 0) return false;
  if (xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0) return false;
  return true;
}

void Stop() {
  if (--g_users > 0) return;
  xmlSecCryptoShutdown();
  xmlSecCryptoAppShutdown();
  xmlSecShutdown();
}

}  // namespace

extern "C" {

DWORD initialize(tagSqemModuleInfo* pInfo) {
  if (!pInfo) return QEM_E_NULL_POINTER;
  if (pInfo->cbSize < sizeof(tagSqemModuleInfo)) return QEM_E_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  return Start() ? QEM_S_OK : QEM_E_FAILURE;
}

DWORD finalize() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_users > 0) Stop();
  return QEM_S_OK;
}

DWORD SetJob(VARIANT vType, LONG, LONG* plJob, LONG* plResult) {
  LONG type = 0;
  if (vType.vt == VT_I4) type = vType.lVal;
  if (vType.vt == VT_I2) type = vType.iVal;
  if ((type != kVerifyJob && type != kSignJob) || !plJob) {
    Store(plResult, QEM_E_NOT_SUPPORTED);
    return QEM_E_NOT_SUPPORTED;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_users == 0 && !Start()) {
    Store(plResult, QEM_E_FAILURE);
    return QEM_E_FAILURE;
  }
  try {
    Job& job = g_jobs[g_next];
    if (type == kSignJob) job.sign = std::make_unique<xmlsig_component::SignJob>();
  } catch (...) {
    platform::NoteCaught(__func__);
    g_jobs.erase(g_next);
    Store(plResult, QEM_E_MEMORY);
    return QEM_E_MEMORY;
  }
  *plJob = g_next++;
  Store(plResult, QEM_S_OK);
  return QEM_S_OK;
}

// Job 0x5001: 0x80001030 the file (text); 0x80000500, 0x80000510, 0x80000520 are taken and
// not needed. Job 0x5002: xmlsig_sign.h.
DWORD SetData(LONG lJob, VARIANT vId, VARIANT vValue, LONG, LONG* plResult) {
  std::lock_guard<std::mutex> hold(g_lock);
  const auto found = g_jobs.find(lJob);
  if (found == g_jobs.end()) {
    Store(plResult, QEM_E_BAD_HANDLE);
    return QEM_E_BAD_HANDLE;
  }
  const DWORD id = static_cast<DWORD>(vId.vt == VT_I4 ? vId.lVal : 0);
  if (found->second.sign) {
    DWORD status = QEM_E_EXCEPTION;
    try {
      status = found->second.sign->Set(id, vValue);
    } catch (...) {
      platform::NoteCaught(__func__);
      status = QEM_E_EXCEPTION;
    }
    Store(plResult, status);
    return status;
  }
  if (id == QEMJOB_NP_INPUTFILENAME) {
    if (vValue.vt != VT_BSTR) {
      Store(plResult, QEM_E_INVALID_PARAMETER);
      return QEM_E_INVALID_PARAMETER;
    }
    const UINT units = SysStringLen(vValue.bstrVal);
    found->second.file = platform::Utf16ToUtf8(std::u16string_view(vValue.bstrVal, units));
  }
  Store(plResult, QEM_S_OK);
  return QEM_S_OK;
}

DWORD DoJob(LONG lJob, VARIANT, LONG, LONG* plResult) {
  std::lock_guard<std::mutex> hold(g_lock);
  const auto found = g_jobs.find(lJob);
  if (found == g_jobs.end()) {
    Store(plResult, QEM_E_BAD_HANDLE);
    return QEM_E_BAD_HANDLE;
  }
  DWORD status = QEM_E_EXCEPTION;
  try {
    if (found->second.sign)
      status = found->second.sign->Run();
    else
      status = found->second.file.empty() ? QEM_E_INVALID_PARAMETER : Verify(found->second);
  } catch (...) {
    platform::NoteCaught(__func__);
    status = QEM_E_EXCEPTION;
  }
  Store(plResult, status);
  return status;
}

// 0x80000610: the records (the DER bytes in a byte BSTR).
DWORD GetData(LONG lJob, VARIANT vId, LONG, VARIANT* pvValue, LONG* plResult) {
  std::lock_guard<std::mutex> hold(g_lock);
  const auto found = g_jobs.find(lJob);
  const DWORD id = static_cast<DWORD>(vId.vt == VT_I4 ? vId.lVal : 0);
  DWORD status = QEM_S_OK;
  if (found != g_jobs.end() && found->second.sign) {
    try {
      status = found->second.sign->Get(id, pvValue);
    } catch (...) {
      platform::NoteCaught(__func__);
      status = QEM_E_EXCEPTION;
    }
    Store(plResult, status);
    return status;
  }
  if (found == g_jobs.end())
    status = QEM_E_BAD_HANDLE;
  else if (id != QEMJOB_NP_XMLRECORDS || !found->second.done)
    status = QEM_E_NOT_SUPPORTED;
  else if (!pvValue)
    status = QEM_E_NULL_POINTER;
  if (status == QEM_S_OK) {
    VariantClear(pvValue);
    pvValue->vt = VT_BSTR;
    pvValue->bstrVal = SysAllocStringByteLen(found->second.records.data(), static_cast<UINT>(found->second.records.size()));
    if (!pvValue->bstrVal) {
      pvValue->vt = VT_EMPTY;
      status = QEM_E_MEMORY;
    }
  }
  Store(plResult, status);
  return status;
}

DWORD CloseJob(LONG lJob, LONG, LONG* plResult) {
  std::lock_guard<std::mutex> hold(g_lock);
  const DWORD status = g_jobs.erase(lJob) ? QEM_S_OK : QEM_E_BAD_HANDLE;
  Store(plResult, status);
  return status;
}

}  // extern "C"
