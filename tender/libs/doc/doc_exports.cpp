// The exports of pelmodoc2: createPelmoP7 and its table of 22 slots. No slot lets an exception
// out; every slot answers its default for a null object.
#include "tender/libs/doc/p7.h"
#include "tender/libs/doc/ts.h"
#include "tender/libs/util/caught.h"
#include "tender/libs/util/export.h"

using namespace pelmo;

namespace {

// The object travels as void*, and this cast holds only because createPelmoP7 put a P7 there. A
// TSDocument passed to a P7 slot would be read as the wrong type without any error.
P7* of(void* o) { return static_cast<P7*>(o); }
// A view, not a copy: the components pointer comes from the document's own OID field. Use it while
// the document lives and before a call such as load or prepareSigner assigns that field again.
PelmoOid_C oidView(const OIDVector& o) { return {o.components(), o.size()}; }

// Runs f and turns whatever it throws into fallback after noting it, so nothing crosses the
// exported table. The fallback has the type f returns, which is why slots that wrap a void method
// end their lambda with return 0 and pass 0.
template <class F>
auto guarded(F f, decltype(f()) fallback) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return fallback;
  }
}

void p7Dump(void* o, const char* title) {
  if (o) guarded([&] { of(o)->dump(title); return 0; }, 0);
}
PelmoOid_C p7GetContentType(void* o) { return o ? oidView(of(o)->contentType) : PelmoOid_C{nullptr, 0}; }
PelmoOid_C p7GetInnerContentType(void* o) { return o ? oidView(of(o)->innerContentType) : PelmoOid_C{nullptr, 0}; }
PelmoOid_C p7GetDigestAlgorithm(void* o) { return o ? oidView(of(o)->digestAlgorithm) : PelmoOid_C{nullptr, 0}; }
int p7GetContentLength(void* o) { return o ? of(o)->contentLength() : 0; }
void p7WriteContent(void* o, PelmoOutput_C sink, ProgressHandle progress) {
  if (o) guarded([&] { of(o)->writeContent(sink, progress); return 0; }, 0);
}
void p7AddRecipient(void* o, CertHandle cert) {
  if (o) guarded([&] { of(o)->addRecipient(cert); return 0; }, 0);
}
// The time is only stored; prepareSigner reads it later. A DateTime with year, month, day, hour,
// minute and second all zero counts there as unset and is replaced by the current UTC time.
void* p7SetSigningTime(void* o, DateTime time) {
  if (!o) return nullptr;
  of(o)->signingTime = time;
  return o;
}
unsigned char p7Decrypt(void* o, PelmoOutput_C sink, const unsigned char* keyBegin, const unsigned char* keyEnd,
                        ProgressHandle progress) {
  return o && guarded([&] { return of(o)->decrypt(sink, keyBegin, keyEnd, progress); }, false);
}
unsigned char p7Encrypt(void* o, PelmoOutput_C sink, PelmoInput_C input, PelmoOid_C inner, ProgressHandle progress) {
  return o && guarded([&] { return of(o)->encrypt(sink, input, inner, progress); }, false);
}
unsigned char p7AddCertificate(void* o, CertHandle cert) {
  if (!o) return 0;
  // Holds one reference across the call, so the certificate stays alive while its bytes are read.
  // guarded catches inside, so the release below is reached even when addCertificate throws. The
  // document takes the certificate's bytes and keeps no handle.
  if (cert.object && cert.functions && cert.functions->addRef) cert.functions->addRef(cert.object);
  const bool ok = guarded([&] { return of(o)->addCertificate(cert); }, false);
  if (cert.object && cert.functions && cert.functions->release) cert.functions->release(cert.object);
  return ok;
}
// First half of signing: the document writes an unsigned SignerInfo to one sink and the block to
// sign to the other. The caller signs that block and hands the SignerInfo, unchanged, with the
// signature to p7AddSignerInfo.
unsigned char p7PrepareSigner(void* o, PelmoOutput_C signerInfoSink, PelmoOutput_C toBeSigned, CertHandle signer,
                              const unsigned char* digest, int digestLength, PelmoOid_C algorithm) {
  return o && guarded([&] { return of(o)->prepareSigner(signerInfoSink, toBeSigned, signer, digest, digestLength, algorithm); },
                      false);
}
unsigned char p7AddSignerInfo(void* o, const unsigned char* si, int siLength, const unsigned char* sig, int sigLength) {
  return o && guarded([&] { return of(o)->addSignerInfo(si, siLength, sig, sigLength); }, false);
}
void p7Verify(void* o, void* context, const P7SignerVisitorFunctions* visitor, const unsigned char* digest,
              int digestLength) {
  if (o) guarded([&] { of(o)->verify(context, visitor, digest, digestLength); return 0; }, 0);
}
void p7QueryRecipients(void* o, void* context, RecipientVisitorFn visitor) {
  if (o) guarded([&] { of(o)->queryRecipients(context, visitor); return 0; }, 0);
}
unsigned char p7NewSignedData(void* o) { return o && guarded([&] { return of(o)->newSignedData(); }, false); }
void p7WriteDetached(void* o, PelmoOutput_C sink, const unsigned char* digest, int digestLength) {
  if (o) guarded([&] { of(o)->writeDetached(sink, digest, digestLength); return 0; }, 0);
}
void p7WriteWithContent(void* o, PelmoOutput_C sink, PelmoInput_C content) {
  if (o) guarded([&] { of(o)->writeWithContent(sink, content); return 0; }, 0);
}
unsigned char p7Load(void* o, PelmoInput_C input) { return o && guarded([&] { return of(o)->load(input); }, false); }
// P7::writeCertificates has no try block of its own, so an exception from it is stopped here;
// certificates already written to the sink stay written.
void p7WriteCertificates(void* o, PelmoOutput_C sink) {
  if (o) guarded([&] { of(o)->writeCertificates(sink); return 0; }, 0);
}
void* p7AddRef(void* o) {
  if (!o) return nullptr;
  of(o)->addRef();
  return o;
}
void p7Release(void* o) {
  if (o) of(o)->release();
}

// Initialized by position, so the order here must be that of the P7Functions fields. Some slots
// share a signature, p7GetContentType and p7GetInnerContentType for example, and swapping those
// would compile and silently answer with the wrong field.
const P7Functions kP7Functions = {
    p7Dump,          p7GetContentType, p7GetInnerContentType, p7GetDigestAlgorithm, p7GetContentLength, p7WriteContent,
    p7AddRecipient,  p7SetSigningTime, p7Decrypt,             p7Encrypt,            p7AddCertificate,   p7PrepareSigner,
    p7AddSignerInfo, p7Verify,         p7QueryRecipients,     p7NewSignedData,      p7WriteDetached,    p7WriteWithContent,
    p7Load,          p7WriteCertificates, p7AddRef,           p7Release};

TSDocument* ts(void* o) { return static_cast<TSDocument*>(o); }
PelmoOid_C tsGetDigestAlgorithm(void* o) { return o ? oidView(ts(o)->digestAlgorithm) : PelmoOid_C{nullptr, 0}; }
DateTime tsGetTime(void* o) { return o ? ts(o)->genTime : DateTime{}; }
// An empty string becomes a null pointer with length 0. Otherwise the buffer points into the
// document's own string and lasts no longer than that string does.
PelmoBuffer_C bufferOf(const ByteString& s) {
  return s.empty() ? PelmoBuffer_C{nullptr, 0} : PelmoBuffer_C{s.data(), static_cast<uint32_t>(s.size())};
}
PelmoBuffer_C tsGetSerialNumber(void* o) { return o ? bufferOf(ts(o)->serialNumber) : PelmoBuffer_C{nullptr, 0}; }
PelmoOid_C tsGetPolicy(void* o) { return o ? oidView(ts(o)->policy) : PelmoOid_C{nullptr, 0}; }
void tsDump(void* o, const char* title) {
  if (o) guarded([&] { ts(o)->dump(title); return 0; }, 0);
}
void tsVerify(void* o, void* context, const P7SignerVisitorFunctions* visitor, const unsigned char* hash, int length) {
  if (o) guarded([&] { ts(o)->verify(context, visitor, hash, length); return 0; }, 0);
}
void tsWrite(void* o, PelmoOutput_C sink) {
  if (o) guarded([&] { ts(o)->write(sink); return 0; }, 0);
}
PelmoBuffer_C tsGetMessageImprint(void* o) { return o ? bufferOf(ts(o)->hashedMessage) : PelmoBuffer_C{nullptr, 0}; }
unsigned char tsLoad(void* o, PelmoInput_C input) { return o && guarded([&] { return ts(o)->load(input); }, false); }
void tsWriteCertificates(void* o, PelmoOutput_C sink) {
  if (o) guarded([&] { ts(o)->writeCertificates(sink); return 0; }, 0);
}
void* tsAddRef(void* o) {
  if (!o) return nullptr;
  ts(o)->addRef();
  return o;
}
void tsRelease(void* o) {
  if (o) ts(o)->release();
}

const TSFunctions kTSFunctions = {tsGetDigestAlgorithm, tsGetTime, tsGetSerialNumber, tsGetPolicy,
                                  tsDump,               tsVerify,  tsWrite,           tsGetMessageImprint,
                                  tsLoad,               tsWriteCertificates, tsAddRef, tsRelease};

}  // namespace

PELMO_EXPORT TSHandle createPelmoTS() {
  try {
    return {&kTSFunctions, PELMO_NEW TSDocument};
  } catch (...) {
    pelmo::NoteCaught(__func__);
    // The function table is static, so it is given even when construction fails. A caller tells
    // failure by the null object, and a slot called with it still gives its default answer.
    return {&kTSFunctions, nullptr};
  }
}

PELMO_EXPORT P7Handle createPelmoP7() {
  try {
    return {&kP7Functions, PELMO_NEW P7};
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return {&kP7Functions, nullptr};
  }
}
