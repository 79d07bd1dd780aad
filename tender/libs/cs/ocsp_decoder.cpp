/*
 * Reads the DER octets of an OCSP answer front to back and turns them into an OcspResult. Each
 * parsed element knows where it ends, and that end is where its sibling is read, bounded by the
 * parent's end. The helpers throw on a structural error, and decodeOcspResponse catches it once
 * and returns false. The status for the asked certificate is picked first; the signature is
 * checked afterwards over the saved signed bytes, with the certificates the answer carries and
 * then with the issuer's own key. Values gather in a local result that is handed over whole at the
 * end.
 */
#include "tender/libs/cs/ocsp_decoder.h"

#include <ctime>

#include "tender/libs/asn/asn_decoder.h"
#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/asn/asn_tag.h"
#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/cs/cert_manager.h"
#include "tender/libs/cs/crl_check.h"
#include "tender/libs/cs/main_cert.h"
#include "tender/libs/util/caught.h"
#include "tender/libs/util/date_time.h"

namespace pelmo {
namespace {

constexpr int kSkewSeconds = 300;
constexpr int kMaxAgeWithoutNextUpdate = 24 * 3600;

// One DER element as pointers into the caller's buffer: begin at the tag, content after the
// length, end one past the last octet. It owns nothing, so the buffer must outlive it.
struct Element {
  ASNTag tag;
  const unsigned char* begin = nullptr;
  const unsigned char* content = nullptr;
  const unsigned char* end = nullptr;
  // With tag and length, as signatures and the certificate parser need it; value() is the content
  // alone. For 30 03 02 01 05, bytes() has five octets and value() three.
  std::string bytes() const { return std::string(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)); }
  std::string value() const {
    return std::string(reinterpret_cast<const char*>(content), static_cast<std::size_t>(end - content));
  }
};
// Reading at the parent's end throws, so a mandatory element that is absent fails here without a
// check at the call.
Element elementAt(const unsigned char* p, const unsigned char* end) {
  if (p >= end) throw ASNException("OCSP response : element missing");
  Element e;
  e.begin = p;
  int32_t n = 0;
  e.content = parseTag(e.tag, p, end, n);
  // The length is compared with the octets left in the parent, not added to the pointer first, so
  // an oversized length cannot carry the pointer out of the buffer.
  if (n < 0 || n > end - e.content) throw ASNException("OCSP response : bad length");
  e.end = e.content + n;
  return e;
}
// Compares the whole identifier octet, class and constructed bit included: 0x30 is a SEQUENCE,
// 0xA0 a constructed context tag 0.
Element expect(const unsigned char* p, const unsigned char* end, int identifier) {
  const Element e = elementAt(p, end);
  if (e.tag.identifier != identifier) throw ASNException("OCSP response : tag error");
  return e;
}
OIDVector oidOf(const Element& e) {
  OIDVector v;
  if (e.tag.number != 6 || !v.decode(e.content, static_cast<unsigned>(e.end - e.content)))
    throw ASNException("OCSP response : oid expected");
  return v;
}
// Accepts UTCTime (0x17) and GeneralizedTime (0x18); tag number 24 is 0x18 and tells decodeTime
// which form it reads.
DateTime timeOf(const Element& e) {
  if (e.tag.identifier != 0x17 && e.tag.identifier != 0x18) throw ASNException("OCSP response : time expected");
  DateTime t{};
  ASNUtil::decodeTime(t, e.content, e.end, e.tag.number == 24);
  return t;
}
// timegm reads the fields as UTC, so the comparisons do not depend on the machine's time zone.
std::time_t utcSeconds(const DateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return timegm(&tm);
}
// DER puts a zero octet before an INTEGER whose top bit is set, so 00 8F and 8F must compare
// equal. A zero serial becomes empty on both sides.
std::string withoutLeadingZeros(std::string s) {
  const std::size_t i = s.find_first_not_of('\0');
  return i == std::string::npos ? std::string() : s.substr(i);
}
std::string part(CertHandle c, int type) {
  if (!c.object || !c.functions || !c.functions->getBuffer) return {};
  const PelmoBuffer_C b = c.functions->getBuffer(c.object, type);
  return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : std::string();
}
// verifyData reports success as 0. An empty signature or a signer without verifyData counts as not
// verified.
bool verifies(CertHandle signer, const OIDVector& algorithm, const std::string& data, const std::string& signature) {
  if (!signer.object || !signer.functions->verifyData || signature.empty()) return false;
  return signer.functions->verifyData(signer.object, {algorithm.components(), algorithm.size()},
                                      reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned>(data.size()), 1,
                                      reinterpret_cast<const unsigned char*>(signature.data()),
                                      static_cast<unsigned>(signature.size())) == 0;
}

// Walks the OIDs of the extended key usage extension. A missing or malformed extension gives
// false, so the responder is then refused.
bool hasOcspSigning(const std::string& der) {
  std::string value;
  bool critical = false;
  if (!certificateExtension(reinterpret_cast<const unsigned char*>(der.data()), der.size(), "2.5.29.37", value, critical))
    return false;
  try {
    const auto* p = reinterpret_cast<const unsigned char*>(value.data());
    const Element list = elementAt(p, p + value.size());
    for (const unsigned char* q = list.content; q < list.end;) {
      const Element usage = elementAt(q, list.end);
      q = usage.end;
      if (oidOf(usage) == OIDVector::fromDotted("1.3.6.1.5.5.7.3.9")) return true;
    }
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
  return false;
}

}  // namespace

bool ocspResponderAccepted(CertHandle responder, CertHandle issuer) {
  if (!responder.object || !issuer.object) return false;
  const std::string responderKey = part(responder, 10), issuerKey = part(issuer, 10);
  // Key and name must both match. The empty test matters: two handles without a key would
  // otherwise compare equal.
  if (!responderKey.empty() && responderKey == issuerKey && namesEqualDer(part(responder, 14), part(issuer, 14))) return true;
  // RFC 6960 4.2.2.2: a delegated responder is issued by the CA itself and marked for OCSP.
  if (!namesEqualDer(part(responder, 13), part(issuer, 14))) return false;
  OIDVector algorithm;
  const std::string oid = part(responder, 2);
  if (!algorithm.decode(reinterpret_cast<const unsigned char*>(oid.data()), static_cast<unsigned>(oid.size()))) return false;
  // The issuer's key must verify the responder's signed part (11) against its signature (16)
  // before the usage is looked at, so the OCSP mark is one the issuer signed.
  if (!verifies(issuer, algorithm, part(responder, 11), part(responder, 16))) return false;
  return hasOcspSigning(part(responder, 12));
}

bool decodeOcspResponse(OcspResult& result, CertHandle& responder, const std::string& octets, const OcspCertId& expected,
                        CertHandle issuer, const DateTime& nowUtc) {
  result.decoded = 0;
  try {
    const auto* b = reinterpret_cast<const unsigned char*>(octets.data());
    const Element response = expect(b, b + octets.size(), 0x30);
    const Element status = expect(response.content, response.end, 0x0A);
    int32_t statusValue = 0;
    for (const unsigned char* p = status.content; p < status.end; ++p) statusValue = statusValue * 256 + *p;
    // Starts from the cautious answer, status unknown (2) and untrusted; it stands unless a
    // matching entry and a verified signature replace it.
    OcspResult out{};
    out.responseStatus = statusValue;
    out.certStatus = 2;
    out.untrusted = 1;
    std::string signedData, signature;
    OIDVector signatureAlgorithm;
    std::vector<std::string> certificates;
    // An error status comes without response bytes. 30 03 0A 01 03 decodes with true:
    // responseStatus 3, certStatus 2, untrusted 1.
    if (status.end < response.end) {
      const Element bytesWrapper = expect(status.end, response.end, 0xA0);
      const Element responseBytes = expect(bytesWrapper.content, bytesWrapper.end, 0x30);
      const Element type = elementAt(responseBytes.content, responseBytes.end);
      if (oidOf(type) != OIDVector::fromDotted("1.3.6.1.5.5.7.48.1.1")) throw ASNException("OCSP response : not basic");
      const Element basicOctets = expect(type.end, responseBytes.end, 0x04);
      const Element basic = expect(basicOctets.content, basicOctets.end, 0x30);
      const Element tbs = expect(basic.content, basic.end, 0x30);
      // Kept with tag and length because the signature covers the complete encoding.
      signedData = tbs.bytes();
      const Element algorithm = expect(tbs.end, basic.end, 0x30);
      signatureAlgorithm = oidOf(elementAt(algorithm.content, algorithm.end));
      const Element sig = expect(algorithm.end, basic.end, 0x03);
      // The first content octet of a BIT STRING counts its unused bits and is not signature: 00 AB
      // CD gives AB CD.
      if (sig.end > sig.content) signature.assign(reinterpret_cast<const char*>(sig.content) + 1, static_cast<std::size_t>(sig.end - sig.content - 1));
      if (sig.end < basic.end) {
        const Element certsWrapper = expect(sig.end, basic.end, 0xA0);
        const Element certs = expect(certsWrapper.content, certsWrapper.end, 0x30);
        for (const unsigned char* p = certs.content; p < certs.end;) {
          const Element cert = elementAt(p, certs.end);
          p = cert.end;
          certificates.push_back(cert.bytes());
        }
      }
      const unsigned char* p = tbs.content;
      Element e = elementAt(p, tbs.end);
      // The version is optional, so the first element may already be the responder ID. Its value
      // is not used to pick the signer; the carried certificates are tried in turn.
      if (e.tag.identifier == 0xA0) e = elementAt(e.end, tbs.end);                                // version
      if (e.tag.identifier != 0xA1 && e.tag.identifier != 0xA2) throw ASNException("responderID");  // responderID
      const Element producedAt = elementAt(e.end, tbs.end);
      // Called for its check alone: a producedAt that is not a time throws.
      timeOf(producedAt);
      const Element responses = expect(producedAt.end, tbs.end, 0x30);
      const std::time_t now = utcSeconds(nowUtc);
      bool chosen = false;
      for (const unsigned char* q = responses.content; q < responses.end;) {
        const Element single = expect(q, responses.end, 0x30);
        // Advanced before the continue statements below, which would otherwise repeat the same
        // entry for ever.
        q = single.end;
        const Element certId = expect(single.content, single.end, 0x30);
        const Element hashAlgorithm = expect(certId.content, certId.end, 0x30);
        const OIDVector hash = oidOf(elementAt(hashAlgorithm.content, hashAlgorithm.end));
        const Element nameHash = expect(hashAlgorithm.end, certId.end, 0x04);
        const Element keyHash = expect(nameHash.end, certId.end, 0x04);
        const Element serial = expect(keyHash.end, certId.end, 0x02);
        // The tags are implicit: 0x80 is good, 0xA1 revoked with the revocation time as first
        // element, 0x82 unknown.
        const Element certStatus = elementAt(certId.end, single.end);
        int statusOf = 2;
        DateTime revocationTime{};
        if (certStatus.tag.identifier == 0x80) statusOf = 0;
        else if (certStatus.tag.identifier == 0xA1) {
          statusOf = 1;
          revocationTime = timeOf(elementAt(certStatus.content, certStatus.end));
        } else if (certStatus.tag.identifier != 0x82) throw ASNException("CertStatus");
        const Element thisUpdateElement = elementAt(certStatus.end, single.end);
        const DateTime thisUpdate = timeOf(thisUpdateElement);
        bool hasNext = false;
        DateTime nextUpdate{};
        if (thisUpdateElement.end < single.end) {
          const Element next = elementAt(thisUpdateElement.end, single.end);
          // What follows thisUpdate may also be the extensions, so another tag here means that
          // there is no nextUpdate.
          if (next.tag.identifier == 0xA0) {
            hasNext = true;
            nextUpdate = timeOf(elementAt(next.content, next.end));
          }
        }
        // The first matching and current entry wins; later ones are still parsed, so a malformed
        // one fails the whole answer.
        if (chosen || hash != OIDVector::fromDotted("1.3.14.3.2.26") || nameHash.value() != expected.issuerNameHash ||
            keyHash.value() != expected.issuerKeyHash ||
            withoutLeadingZeros(serial.value()) != withoutLeadingZeros(expected.serialNumber))
          continue;
        const std::time_t produced = utcSeconds(thisUpdate);
        // Skipped, not thrown: a later entry for the same certificate may still be usable.
        if (produced > now + kSkewSeconds) continue;
        // An answer without nextUpdate is not current for ever.
        if (hasNext ? utcSeconds(nextUpdate) < now - kSkewSeconds : produced < now - kMaxAgeWithoutNextUpdate) continue;
        chosen = true;
        out.certStatus = statusOf;
        out.revocationTime = revocationTime;
      }
    }
    out.decoded = 1;
    DateTimeOps::setFromTime(out.checkTime, utcSeconds(nowUtc));
    for (const std::string& der : certificates) {
      RefPtr<MainCert> cert = createMainCert(reinterpret_cast<const unsigned char*>(der.data()),
                                             reinterpret_cast<const unsigned char*>(der.data()) + der.size());
      if (!cert) continue;
      const CertHandle handle = cert->getHandle();
      if (!verifies(handle, signatureAlgorithm, signedData, signature)) continue;
      if (!ocspResponderAccepted(handle, issuer)) continue;
      // A handle the caller passed in is released before it is replaced, so on entry responder
      // must be null or hold a reference.
      if (responder.object && responder.functions && responder.functions->release) responder.functions->release(responder.object);
      // The RefPtr drops its own reference when the loop is left; this one goes to the caller.
      cert->addRef();
      responder = handle;
      out.untrusted = 0;
      break;
    }
    // The issuer answering itself need not carry its certificate.
    if (out.untrusted && issuer.object && verifies(issuer, signatureAlgorithm, signedData, signature)) out.untrusted = 0;
    result = out;
    return true;
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return false;
  }
}

}  // namespace pelmo
