/*
 * Searches a list of certificate stores, builds the chain from a certificate up to its root and
 * judges each link. Stores are called through function tables and report finds to a callback, so
 * searches carry a local struct as context. checkChain() drives the work: findIssuer() supplies
 * the next link, checkCrl() and the OCSP cache fill in its result, and a second pass tests
 * validity. The functions at the end offer the single manager through a table. The store factory
 * and added stores must be set before instance() first runs, because the constructor reads them
 * once.
 */
#include "tender/libs/cs/cert_manager.h"

#include <cstring>
#include <ctime>
#include <set>

#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/asn/asn_tag.h"
#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/cs/attr_cert.h"
#include "tender/libs/cs/cert_parser.h"
#include "tender/libs/cs/crl_check.h"
#include "tender/libs/cs/fixed_store.h"
#include "tender/libs/cs/ocsp_decoder.h"
#include "tender/libs/util/caught.h"
#include "tender/libs/util/date_time.h"
#include "tender/libs/ver/hash_factory.h"

namespace pelmo {
namespace {

// Returns a copy, empty when the table, the function or the part is missing. As used here, type 2
// is the signature algorithm's identifier, 9 the serial number, 10 the public key, 11 the signed
// part, 12 the whole DER, 13 the issuer DN, 14 the subject DN, 16 the signature and 19 the
// validity model.
std::string part(CertHandle c, int type) {
  if (!c.object || !c.functions || !c.functions->getBuffer) return {};
  const PelmoBuffer_C b = c.functions->getBuffer(c.object, type);
  return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : std::string();
}
// Like part(), but for name text: type 1 is the issuer's, type 2 the certificate's own.
std::string text(CertHandle c, int type) {
  if (!c.object || !c.functions || !c.functions->encodedString) return {};
  const EncodedString s = c.functions->encodedString(c.object, type);
  return s.text ? std::string(reinterpret_cast<const char*>(s.text), static_cast<std::size_t>(s.length)) : std::string();
}
// DER puts a zero byte before a serial whose top bit is set, and a caller may leave it out; 00 8F
// 12 and 8F 12 both become 8F 12. A serial of zeros only becomes empty.
std::string withoutLeadingZeros(std::string s) {
  const std::size_t i = s.find_first_not_of('\0');
  return i == std::string::npos ? std::string() : s.substr(i);
}
void addRef(CertHandle c) {
  if (c.object && c.functions && c.functions->addRef) c.functions->addRef(c.object);
}
void release(CertHandle c) {
  if (c.object && c.functions && c.functions->release) c.functions->release(c.object);
}
// Compares the parsed names, not their bytes. A name that does not parse equals nothing, not even
// itself.
bool namesEqual(const std::string& a, const std::string& b) {
  NameArray x, y;
  return CertParser::parseName(x, reinterpret_cast<const unsigned char*>(a.data()), a.size()) &&
         CertParser::parseName(y, reinterpret_cast<const unsigned char*>(b.data()), b.size()) && x.equals(y);
}

// Signature of child checked with issuer's key.
bool signs(CertHandle issuer, CertHandle child) {
  // False also covers a missing part and an algorithm that does not decode; callers cannot tell
  // these from a wrong signature.
  if (!issuer.object || !issuer.functions || !issuer.functions->verifyData) return false;
  OIDVector algorithm;
  const std::string oid = part(child, 2), tbs = part(child, 11), signature = part(child, 16);
  if (oid.empty() || tbs.empty() || signature.empty() ||
      !algorithm.decode(reinterpret_cast<const unsigned char*>(oid.data()), static_cast<unsigned>(oid.size())))
    return false;
  return issuer.functions->verifyData(issuer.object, {algorithm.components(), algorithm.size()},
                                      reinterpret_cast<const unsigned char*>(tbs.data()), static_cast<unsigned>(tbs.size()), 1,
                                      reinterpret_cast<const unsigned char*>(signature.data()),
                                      static_cast<unsigned>(signature.size())) == 0;
}

// In doubt the answer is weak: an undecodable algorithm or one without a known hash gives true.
bool weakHash(CertHandle child) {
  OIDVector algorithm;
  const std::string oid = part(child, 2);
  if (!algorithm.decode(reinterpret_cast<const unsigned char*>(oid.data()), static_cast<unsigned>(oid.size()))) return true;
  HashHandle h = createHash(signatureDigestOid(algorithm));
  if (!h.functions) return true;
  const bool strong = h.functions->isStrong(h.holder) != 0;
  h.functions->release(h.holder);
  return !strong;
}

struct Element {
  ASNTag tag;
  const unsigned char* content = nullptr;
  const unsigned char* end = nullptr;
};
// Reads one tag and length and checks that the content fits before end, else throws. For 30 03 01
// 01 FF, content points at byte 2 and end at byte 5. Passing the parent's end keeps a nested
// element inside its parent.
Element elementAt(const unsigned char* p, const unsigned char* end) {
  Element e;
  int32_t n = 0;
  e.content = parseTag(e.tag, p, end, n);
  if (n < 0 || n > end - e.content) throw ASNException("bad length");
  e.end = e.content + n;
  return e;
}

// RFC 5280 4.2.1.9 and 4.2.1.3: may this certificate issue with caBelow CA certificates under it?
bool mayIssue(CertHandle candidate, int caBelow) {
  const std::string der = part(candidate, 12);
  std::string value;
  bool critical = false;
  // A certificate without basicConstraints, such as a version 1 root, is not accepted as an
  // issuer.
  if (!certificateExtension(reinterpret_cast<const unsigned char*>(der.data()), der.size(), "2.5.29.19", value, critical))
    return false;
  try {
    const auto* p = reinterpret_cast<const unsigned char*>(value.data());
    const Element seq = elementAt(p, p + value.size());
    if (seq.content == seq.end) return false;  // cA DEFAULT FALSE
    const Element ca = elementAt(seq.content, seq.end);
    if (ca.tag.number != 1 || ca.end == ca.content || ca.content[0] == 0) return false;
    if (ca.end < seq.end) {
      const Element len = elementAt(ca.end, seq.end);
      if (len.tag.number == 2) {
        long pathLen = 0;
        // Read as a big-endian number: 01 00 gives 256. Stopping once the value reaches 1000 keeps
        // a long INTEGER from overflowing. With a path length of 0, a caBelow of 1 is refused and
        // 0 passes.
        for (const unsigned char* q = len.content; q < len.end && pathLen < 1000; ++q) pathLen = pathLen * 256 + *q;
        if (caBelow > pathLen) return false;
      }
    }
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return false;
  }
  // Without a usage function, or with the answer -1, key usage sets no limit and basicConstraints
  // alone decides.
  const int usage = candidate.functions->getUsageBits ? candidate.functions->getUsageBits(candidate.object) : -1;
  return usage == -1 || (usage & 0x04) != 0;  // keyCertSign
}

// Takes the fields as UTC, so the result does not depend on the machine's time zone. std::tm
// counts years from 1900 and months from 0.
std::time_t timegm_(const DateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return timegm(&tm);
}

// A DateTime of zeros stands for no time given.
bool timeSet(const DateTime& t) { return t.second || t.minute || t.hour || t.day || t.month || t.year; }

// The reference to cert belongs to the link too; checkChain() releases all three handles at its
// end.
struct ChainLink {
  CertHandle cert{nullptr, nullptr};
  CertCheckResult result{};
  CertHandle ocspResponder{nullptr, nullptr};  // with a reference of its own
  CertHandle crlSigner{nullptr, nullptr};      // with a reference of its own
};

bool verifiesList(CertHandle signer, const RevocationList& l) {
  if (!signer.object || !signer.functions->verifyData) return false;
  return signer.functions->verifyData(signer.object, {l.signatureAlgorithm.components(), l.signatureAlgorithm.size()},
                                      reinterpret_cast<const unsigned char*>(l.signedPart.data()),
                                      static_cast<unsigned>(l.signedPart.size()), 1,
                                      reinterpret_cast<const unsigned char*>(l.signature.data()),
                                      static_cast<unsigned>(l.signature.size())) == 0;
}

// RFC 5280 3.3 (a list without nextUpdate is no conforming list): it counts for a day after
// its thisUpdate, as an OCSP answer without nextUpdate does.
constexpr int kListAgeWithoutNextUpdate = 24 * 3600;

}  // namespace

StoreFactoryFn& storeFactory() {
  static StoreFactoryFn factory = nullptr;
  return factory;
}
void setStoreFactory(StoreFactoryFn factory) { storeFactory() = factory; }

// A function-local static exists from the first call on, so even another file's static initialiser
// can add a store.
std::vector<AddedStore>& addedStores() {
  static std::vector<AddedStore> added;
  return added;
}
std::string& crlPath() {
  static std::string path;
  return path;
}

// Descends from the certificate through its signed part to the extension list and copies the
// content of the matching extension's OCTET STRING. False means absent or malformed alike, and
// value is written only on success.
bool certificateExtension(const unsigned char* der, std::size_t length, const char* dottedOid, std::string& value,
                          bool& critical) {
  try {
    const OIDVector wanted = OIDVector::fromDotted(dottedOid);
    const Element cert = elementAt(der, der + length);
    const Element tbs = elementAt(cert.content, cert.end);
    for (const unsigned char* p = tbs.content; p < tbs.end;) {
      const Element e = elementAt(p, tbs.end);
      p = e.end;
      // 0xA3 is the explicit context tag 3 that wraps the extensions; the other fields of the
      // signed part are stepped over.
      if (e.tag.identifier != 0xA3) continue;
      const Element list = elementAt(e.content, e.end);
      for (const unsigned char* q = list.content; q < list.end;) {
        const Element ext = elementAt(q, list.end);
        q = ext.end;
        const Element oid = elementAt(ext.content, ext.end);
        OIDVector id;
        if (oid.tag.number != 6 || !id.decode(oid.content, static_cast<unsigned>(oid.end - oid.content)) || id != wanted)
          continue;
        Element next = elementAt(oid.end, ext.end);
        critical = false;
        // critical is left out of the DER when false, so the BOOLEAN may be missing and the OCTET
        // STRING follow at once.
        if (next.tag.number == 1) {
          critical = next.end > next.content && next.content[0] != 0;
          next = elementAt(next.end, ext.end);
        }
        if (next.tag.number != 4) return false;
        value.assign(reinterpret_cast<const char*>(next.content), static_cast<std::size_t>(next.end - next.content));
        return true;
      }
    }
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
  return false;
}

CertManager::CertManager() {
  // Added stores from the last one named to the first, then the built-in store: searches run from
  // the back, so the built-in store comes first and the added ones in the order of their calls.
  if (const StoreFactoryFn factory = storeFactory()) {
    const std::vector<AddedStore>& added = addedStores();
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
      const CertStoreHandle store = factory(*it);
      if (!store.store) continue;
      // This is the reference that the destructor gives back.
      store.functions->addRef(store.store);
      stores.push_back(store);
    }
  }
  CertStoreHandle fixed = createFixedStore();
  if (fixed.store) {
    fixed.functions->addRef(fixed.store);
    stores.push_back(fixed);
  }
  refreshStores();
}

CertManager::~CertManager() {
  ocspCache.clear();
  for (CertStoreHandle& s : stores)
    if (s.store) s.functions->release(s.store);
  stores.clear();
}

CertManager& CertManager::instance() {
  static CertManager manager;
  return manager;
}

void CertManager::refreshStores() {
  for (const CertStoreHandle& s : stores)
    if (s.store && s.functions->refresh) s.functions->refresh(s.store);
}

// The callback has no way to end the search. One that wants a single find must ignore later ones
// itself.
void CertManager::searchStores(void* context, FoundCertFn callback, const CertSearchCriteria& criteria) const {
  for (auto it = stores.rbegin(); it != stores.rend(); ++it)
    if (it->store && it->functions->findCertificates) it->functions->findCertificates(it->store, context, callback, criteria);
}

// The stores are asked by serial alone, which is unique only within one issuer; the callback then
// compares the issuer DN as well. The answer carries no reference of its own.
CertHandle CertManager::findByIssuerAndSerial(const unsigned char* issuer, unsigned issuerLength,
                                              const unsigned char* serial, unsigned serialLength) const {
  const std::string wanted = withoutLeadingZeros(std::string(reinterpret_cast<const char*>(serial), serial ? serialLength : 0));
  const std::string issuerDer(reinterpret_cast<const char*>(issuer), issuer ? issuerLength : 0);
  struct State {
    const std::string& serial;
    const std::string& issuer;
    CertHandle answer;
  } state{wanted, issuerDer, {nullptr, nullptr}};
  const CertSearchCriteria criteria{nullptr, 0, reinterpret_cast<const unsigned char*>(wanted.data()),
                                    static_cast<unsigned>(wanted.size()), 1, 15};
  searchStores(&state, [](void* c, const FoundCertInfo* f) {
    auto* s = static_cast<State*>(c);
    // With several matches the last one reported wins.
    if (withoutLeadingZeros(part(f->cert, 9)) == s->serial && namesEqual(part(f->cert, 13), s->issuer)) s->answer = f->cert;
  }, criteria);
  return state.answer;
}

// Gives the highest trust value that a store holds for exactly these bytes, or 0 when none knows
// them. Values are compared, not combined: 3 in one store and 4 in another give 4.
int CertManager::trustOf(CertHandle cert) const {
  const std::string der = part(cert, 12), serial = withoutLeadingZeros(part(cert, 9));
  if (der.empty()) return 0;
  struct State {
    const std::string& der;
    int trust;
  } state{der, 0};
  const CertSearchCriteria criteria{nullptr, 0, reinterpret_cast<const unsigned char*>(serial.data()),
                                    static_cast<unsigned>(serial.size()), 1, 15};
  searchStores(&state, [](void* c, const FoundCertInfo* f) {
    auto* s = static_cast<State*>(c);
    if (part(f->cert, 12) == s->der && f->trust > s->trust) s->trust = f->trust;
  }, criteria);
  return state.trust;
}

// The certificate returned carries a reference that the caller must release. A self-signed issuer
// ends the search at once; otherwise the last acceptable candidate is kept. So when a CA has both
// a cross certificate and a self-signed one for the same key, the self-signed one is taken. The
// child itself is passed over, or a root would be found as its own issuer.
CertHandle CertManager::findIssuer(CertHandle cert, CertCheckResult* result, int caBelow) const {
  const std::string issuerText = text(cert, 1);
  const std::string issuerDn = part(cert, 13), childDer = part(cert, 12);
  if (issuerDn.empty()) return {nullptr, nullptr};
  struct State {
    CertHandle child;
    const std::string& issuerDn;
    const std::string& childDer;
    int caBelow;
    CertHandle candidate{nullptr, nullptr};
    bool selfSigned = false;
    bool weak = false;
  } state{cert, issuerDn, childDer, caBelow};
  const CertSearchCriteria criteria{reinterpret_cast<const unsigned char*>(issuerText.data()),
                                    static_cast<unsigned>(issuerText.size()), nullptr, 0, 0, 15};
  for (auto it = stores.rbegin(); it != stores.rend() && !state.selfSigned; ++it) {
    if (!it->store || !it->functions->findCertificates) continue;
    it->functions->findCertificates(it->store, &state, [](void* c, const FoundCertInfo* f) {
      auto* s = static_cast<State*>(c);
      // The store goes on reporting after a self-signed issuer was taken; those finds are dropped
      // here.
      if (s->selfSigned) return;
      // The store's index is by name text only; the issuer is the certificate whose whole
      // subject DN is the child's issuer DN and that may issue certificates.
      if (part(f->cert, 12) == s->childDer) return;
      if (!namesEqual(part(f->cert, 14), s->issuerDn)) return;
      if (!mayIssue(f->cert, s->caBelow)) return;
      // Two CA certificates may share a name and have different keys. Both get this far, and only
      // the one whose key verifies the child is kept.
      if (!signs(f->cert, s->child)) return;
      s->weak = weakHash(s->child);
      // The earlier candidate holds a reference, which has to go before the handle is overwritten.
      if (s->candidate.object) release(s->candidate);
      s->candidate = f->cert;
      addRef(s->candidate);
      s->selfSigned = namesEqual(part(f->cert, 14), part(f->cert, 13)) && signs(f->cert, f->cert);
    }, criteria);
  }
  // The flag speaks of the child's signature and is only reported; the issuer is returned all the
  // same.
  if (result && state.candidate.object && state.weak) result->weakHash = 1;
  return state.candidate;
}

// Reports each link to element, from the certificate upwards, and returns the validity model used:
// 1 for the chain model, 2 for the shell model.
int CertManager::checkChain(void* context, ChainElementFn element, CertHandle cert, const DateTime& checkTime) const {
  std::vector<ChainLink> chain(1);
  chain[0].cert = cert;
  // The first link takes its own reference, so the loop at the end can release all links alike.
  addRef(cert);
  std::set<std::string> visited{part(cert, 12)};
  int model = 0;
  CertHandle current = cert;
  int caBelow = 0;
  bool loop = false;
  // One time base: certificate and list times are UTC as written, the caller's time is local.
  const DateTime utcCheckTime = timeSet(checkTime) ? DateTimeOps::toUTC(checkTime) : checkTime;
  DateTime revocationTime = utcCheckTime;
  while (current.object) {
    std::string modelOid = part(current, 19);
    // The identifier may arrive with its tag and length, 06 0A for the ten bytes compared below;
    // they are cut off so that both forms match. A match in a certificate further up replaces the
    // model found lower down.
    if (modelOid.size() > 2 && modelOid[0] == 0x06) modelOid.erase(0, 2);
    if (modelOid == std::string("\x2b\x06\x01\x04\x01\xc0\x6d\x03\x05\x01", 10)) model = 1;
    else if (modelOid == std::string("\x2b\x06\x01\x04\x01\xc0\x6d\x03\x05\x02", 10)) model = 2;
    // Above the end entity every issuer is a CA with caBelow CA certificates under it.
    const CertHandle issuer = findIssuer(current, &chain.back().result, chain.size() == 1 ? 0 : caBelow++);
    // The chain ends at a certificate without a known issuer, be it a root or one whose issuer is
    // missing. It counts as trusted only with both low trust bits set: 3 and 7 pass, 1 and 4 do
    // not. This last link gets no revocation check, since that needs the issuer.
    if (!issuer.object) {
      if ((trustOf(current) & 3) != 3) chain.back().result.rootNotTrusted = 1;
      break;
    }
    const std::string der = part(issuer, 12);
    // A fresh OCSP answer for the certificate is reported beside its list.
    if (ocspCache.lookup(current, &chain.back().result.ocsp, &chain.back().ocspResponder)) addRef(chain.back().ocspResponder);
    checkCrl(current, issuer, &chain.back().result, revocationTime, &chain.back().crlSigner);
    // An issuer's own status counts at the time it issued the certificate below it.
    if (current.functions->getValidity) {
      // Writes this certificate's notBefore into revocationTime, which the next round uses for its
      // issuer. notAfter is not needed here.
      DateTime notAfter{};
      current.functions->getValidity(current.object, &revocationTime, &notAfter);
    }
    // Two CAs that certified each other would otherwise keep the loop going for ever. The repeated
    // certificate is not pushed, so the reference from findIssuer() goes back here.
    if (!visited.insert(der).second) {
      release(issuer);
      loop = true;
      break;
    }
    ChainLink link;
    link.cert = issuer;  // the reference findIssuer gave
    chain.push_back(link);
    current = issuer;
  }
  (void)loop;
  // No certificate named a model, so the trust of the topmost one decides: all three low bits set,
  // as in 7, gives the chain model, anything else the shell model.
  if (model == 0) model = (trustOf(chain.back().cert) & 7) == 7 ? 1 : 2;

  // Validity: in the shell model every certificate at the check time; in the chain model the
  // end entity at the check time and each CA certificate at the time it issued the one below
  // (the subordinate's notBefore). notBefore and notAfter both count as inside.
  DateTime t = utcCheckTime;
  for (ChainLink& link : chain) {
    // Without a check time validity is not judged and the flag stays clear.
    if (timeSet(t)) {
      DateTime notBefore{}, notAfter{};
      if (link.cert.object && link.cert.functions->getValidity)
        link.cert.functions->getValidity(link.cert.object, &notBefore, &notAfter);
      // A certificate that gives no validity leaves notBefore at zero and counts as outside.
      const bool inside = timeSet(notBefore) && DateTimeOps::compare(&notBefore, &t) <= 0 &&
                          DateTimeOps::compare(&t, &notAfter) <= 0;
      if (!inside) link.result.notValidAtTime = 1;
      // Example: a CA valid from year 1 to 5 issued a certificate that begins in year 4, and the
      // check is in year 7. The chain model tests the CA at year 4 and it passes; the shell model
      // tests it at year 7 and marks it.
      if (model == 1) t = notBefore;
    }
  }
  // Reporting waits until the whole chain is judged. The references are dropped right after this
  // loop, so a receiver that wants to keep a handle must take its own.
  for (const ChainLink& link : chain)
    if (element)
      element(context, link.cert.object, link.cert.functions, &link.result, link.crlSigner.object, link.crlSigner.functions,
              link.ocspResponder.object, link.ocspResponder.functions);
  for (ChainLink& link : chain) {
    release(link.cert);
    release(link.crlSigner);
    release(link.ocspResponder);
  }
  return model;
}

// The revocation-list check of one link: the issuer's newest list in the directory, accepted
// only when its issuer DN is the certificate's issuer DN and it is signed by the issuer's own key
// or by a certificate the issuer gave the same name and cRLSign (a delegated list signer).
void CertManager::checkCrl(CertHandle cert, CertHandle issuer, CertCheckResult* result, const DateTime& time,
                           CertHandle* crlSigner) const {
  if (!cert.object || !issuer.object || !result) return;
  const std::string issuerDn = part(issuer, 14);
  // Lists are looked up by the issuer's DN, so an issuer whose name is not the one in the
  // certificate could bring in another CA's list.
  if (issuerDn.empty() || !namesEqual(issuerDn, part(cert, 13))) {
    result->noUsableCrl = 1;
    return;
  }
  // The delegated signers the stores hold: the issuer's name, another key, accepted for lists.
  std::vector<CertHandle> delegates;
  const std::string issuerText = text(issuer, 2), issuerKey = part(issuer, 10);
  struct State {
    const CertManager& manager;
    CertHandle issuer;
    const std::string& dn;
    const std::string& key;
    std::vector<CertHandle>& out;
  } state{*this, issuer, issuerDn, issuerKey, delegates};
  const CertSearchCriteria criteria{reinterpret_cast<const unsigned char*>(issuerText.data()),
                                    static_cast<unsigned>(issuerText.size()), nullptr, 0, 0, 15};
  searchStores(&state, [](void* c, const FoundCertInfo* f) {
    auto* s = static_cast<State*>(c);
    // Certificates with the issuer's own key are left out, because the issuer is tried first
    // anyway.
    if (part(f->cert, 10) == s->key || !namesEqual(part(f->cert, 14), s->dn)) return;
    if (!s->manager.isSignerAccepted(f->cert, s->issuer, SignerUse::kCrl)) return;
    // The delegate is used after the search has ended, so it is kept with a reference, released
    // once the list is chosen.
    addRef(f->cert);
    s->out.push_back(f->cert);
  }, criteria);
  CertHandle signer{nullptr, nullptr};
  // The lambda decides whether a list may be used and leaves in signer the certificate whose key
  // verified it: the issuer first, then the delegates.
  const auto list = CrlCache::instance().listFor(issuerDn, [&](const RevocationList& l) {
    if (verifiesList(issuer, l)) {
      signer = issuer;
      return true;
    }
    for (const CertHandle d : delegates)
      if (verifiesList(d, l)) {
        signer = d;
        return true;
      }
    return false;
  });
  if (list && crlSigner) {
    // signer may be one of the delegates released just below, so the caller's reference must be
    // taken before that.
    addRef(signer);
    *crlSigner = signer;
  }
  for (const CertHandle d : delegates) release(d);
  if (!list) {
    result->noUsableCrl = 1;
    return;
  }
  result->thisUpdate = list->thisUpdate;
  result->nextUpdate = list->nextUpdate;
  DateTime date{};
  // The list's age is judged only for a certificate not found revoked.
  if (isRevoked(*list, part(cert, 9), issuerDn, time, date)) {
    result->revocationDate = date;
  } else if (list->nextUpdate.year != 0) {
    // At exactly nextUpdate the list still counts as current.
    if (DateTimeOps::compare(&time, &list->nextUpdate) > 0) result->crlOutdated = 1;
  } else {
    // A list issued at noon is current up to and including noon of the next day.
    if (timegm_(time) > timegm_(list->thisUpdate) + kListAgeWithoutNextUpdate) result->crlOutdated = 1;
  }
}

bool CertManager::isSignerAccepted(CertHandle signer, CertHandle issuer, SignerUse use) const {
  if (!signer.object || !issuer.object) return false;
  // OCSP responders follow rules of their own; what comes after is for list signers.
  if (use == SignerUse::kOcsp) return ocspResponderAccepted(signer, issuer);
  const std::string signerKey = part(signer, 10);
  // The same key under the same name is the CA itself, also when it holds another certificate for
  // that key.
  if (!signerKey.empty() && signerKey == part(issuer, 10) && namesEqual(part(signer, 14), part(issuer, 14))) return true;
  // RFC 5280 6.3.3 (f): a list signer other than the CA's key is certified by the CA itself and
  // allowed to sign lists.
  if (!namesEqual(part(signer, 13), part(issuer, 14)) || !signs(issuer, signer)) return false;
  // Stricter than mayIssue(): a delegate without key usage is refused, since nothing then says
  // that it may sign lists.
  const int usage = signer.functions->getUsageBits ? signer.functions->getUsageBits(signer.object) : -1;
  return usage != -1 && (usage & 0x02) != 0;  // cRLSign
}

// Returns the ASN.1 type of the limitation text, or 0 when no attribute certificate passes the
// checks. The whole certificate goes to certOutput and the limitation to valueOutput; an empty
// limitation is written as null with length 0.
int CertManager::findAttributeCertificate(CertHandle cert, void* valueContext, const void* const* valueOutput,
                                          void* certContext, const void* const* certOutput) const {
  const std::string serial = withoutLeadingZeros(part(cert, 9));
  struct Visitor {
    const CertManager& manager;
    CertHandle cert;
    const std::string& serial;
    RefPtr<AttrCert> found;
  } visitor{*this, cert, serial, {}};
  // Must capture nothing, because only such a lambda converts to the plain function pointer that
  // output needs; what it works on comes through Visitor. After the first verified find later ones
  // are ignored.
  auto take = [](void* context, const char* data, int length) {
    auto* v = static_cast<Visitor*>(context);
    if (v->found || !data || length <= 0) return;
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    RefPtr<AttrCert> attr = createAttrCert(b, b + length);
    if (!attr) return;
    const std::string holder(reinterpret_cast<const char*>(attr->holderSerialNumber.data()), attr->holderSerialNumber.size());
    // The holder's serial is compared again here with leading zeros stripped on both sides. An
    // empty serial matches nothing.
    if (withoutLeadingZeros(holder) != v->serial || v->serial.empty()) return;
    CertCheckResult scratch{};
    // The signature is checked with the key of the CA that issued the certificate itself, so an
    // attribute certificate signed by another authority is not taken.
    const CertHandle issuer = v->manager.findIssuer(v->cert, &scratch, 0);
    if (!issuer.object) return;
    OIDVector algorithm;
    const bool valid = algorithm.decode(attr->signatureAlgorithm.data(), attr->signatureAlgorithm.size()) &&
                       issuer.functions->verifyData &&
                       issuer.functions->verifyData(issuer.object, {algorithm.components(), algorithm.size()},
                                                    attr->attributeInfo.data(), attr->attributeInfo.size(), 1,
                                                    attr->signatureValue.data(), attr->signatureValue.size()) == 0;
    // Released whatever the check gave; found needs only the attribute certificate's own bytes.
    release(issuer);
    if (valid) v->found = attr;
  };
  // Slot 0 is the write function. Function pointers travel as const void* in these arrays and are
  // cast back to PelmoWriteFn before the call.
  const void* const output[] = {reinterpret_cast<const void*>(+take), nullptr, nullptr, nullptr};
  for (auto it = stores.rbegin(); it != stores.rend() && !visitor.found; ++it)
    if (it->store && it->functions->findAttributeCertificates)
      it->functions->findAttributeCertificates(it->store, &visitor, output, reinterpret_cast<const unsigned char*>(serial.data()),
                                               static_cast<unsigned>(serial.size()));
  if (!visitor.found) return 0;
  const AttrCert& attr = *visitor.found;
  if (certOutput && certOutput[0]) {
    const auto& bytes = attr.sharedData->bytes;
    reinterpret_cast<PelmoWriteFn>(const_cast<void*>(certOutput[0]))(
        certContext, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
  }
  if (valueOutput && valueOutput[0])
    reinterpret_cast<PelmoWriteFn>(const_cast<void*>(valueOutput[0]))(
        valueContext, attr.limitation.empty() ? nullptr : reinterpret_cast<const char*>(attr.limitation.data()),
        static_cast<int>(attr.limitation.size()));
  return attr.limitation.asnType;
}

// Counts users, not ownership: at zero or below the stores are closed but stay in the list, and
// only the destructor releases them.
void CertManager::changeRef(int delta) {
  useCount += delta;
  if (useCount <= 0)
    for (auto it = stores.rbegin(); it != stores.rend(); ++it)
      if (it->store && it->functions->close) it->functions->close(it->store);
}

namespace {

CertManager* mgr(void* o) { return static_cast<CertManager*>(o); }

CertHandle mFindByIssuerSerial(void* o, const unsigned char* issuer, unsigned issuerLength, const unsigned char* serial,
                               unsigned serialLength) {
  // An exception must not pass through the function table, so it is noted and answered like a
  // certificate not found.
  try {
    return o ? mgr(o)->findByIssuerAndSerial(issuer, issuerLength, serial, serialLength) : CertHandle{nullptr, nullptr};
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return {nullptr, nullptr};
  }
}
void mSearch(void* o, void* context, FoundCertFn callback, CertSearchCriteria criteria) {
  try {
    if (o) mgr(o)->searchStores(context, callback, criteria);
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
}
int mCheckOcsp(void* o, void* certObject, const CertFunctions* certTable, OcspResult* result, CertHandle* responder) {
  if (!o) return 0;
  const CertHandle cert{certObject, certTable};
  // Holds the certificate for the whole call. The matching release stands after the catch, so it
  // runs after an exception too.
  addRef(cert);
  bool answered = false;
  try {
    answered = mgr(o)->checkOcsp(cert, result, responder);
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
  release(cert);
  return answered ? 1 : 0;
}
int mFindAttributeCert(void* o, void* certObject, const CertFunctions* certTable, void* valueContext,
                       const void* const* valueOutput, void* certContext, const void* const* certOutput) {
  if (!o) return 0;
  const CertHandle cert{certObject, certTable};
  addRef(cert);
  int type = 0;
  try {
    type = mgr(o)->findAttributeCertificate(cert, valueContext, valueOutput, certContext, certOutput);
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
  release(cert);
  return type;
}
int mStoreIsWritable(void* o, unsigned index) {
  if (!o || index >= mgr(o)->stores.size()) return 0;
  const CertStoreHandle& s = mgr(o)->stores[index];
  return s.store && s.functions->isWritable && s.functions->isWritable(s.store);
}
unsigned mStoreCount(void* o) { return o ? static_cast<unsigned>(mgr(o)->stores.size()) : 0; }
// The handle is lent without a reference. Index 0 is the store searched last; the built-in store,
// searched first, has the highest index.
CertStoreHandle mGetStore(void* o, unsigned index) {
  if (!o || index >= mgr(o)->stores.size()) return {nullptr, nullptr};
  return mgr(o)->stores[index];
}
int mCheckChain(void* o, void* context, ChainElementFn element, void* certObject, const CertFunctions* certTable,
                DateTime checkTime) {
  if (!o) return 0;
  const CertHandle cert{certObject, certTable};
  addRef(cert);
  // Stays 0 when checkChain() throws, which sets a failure apart from the models 1 and 2.
  int model = 0;
  try {
    model = mgr(o)->checkChain(context, element, cert, checkTime);
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
  release(cert);
  return model;
}
int mTrustOf(void* o, void* certObject, const CertFunctions* certTable) {
  try {
    return o ? mgr(o)->trustOf({certObject, certTable}) : 0;
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return 0;
  }
}
void mChangeRef(void* o, int delta) {
  if (o) mgr(o)->changeRef(delta);
}

// Filled by position, so a function added or moved here must match the order of fields in
// CertManagerFunctions.
const CertManagerFunctions kManagerFunctions = {mFindByIssuerSerial, mSearch,     mCheckOcsp, mFindAttributeCert,
                                                mStoreIsWritable,    mStoreCount, mGetStore,  mCheckChain,
                                                mTrustOf,            mChangeRef};

}  // namespace

CertManagerHandle certManagerHandle() {
  CertManager& m = CertManager::instance();
  // Each request for the handle refreshes the stores, the first one a second time after the
  // constructor.
  m.refreshStores();
  return {&m, &kManagerFunctions};
}

}  // namespace pelmo
