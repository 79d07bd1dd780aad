/*
 * Turns a certificate into its subject text, either from a parsed handle or from DER bytes, which
 * are parsed, read through the handle overload and released again.
 */
#include "tender/signer/bid/certificate_subject.h"

#include "tender/signer/lib/certdlg/cert_texts.h"

extern "C" CertHandle pelmoParseCert(PelmoBuffer_C buffer);

namespace tenmark {

namespace {
constexpr int kSubjectName = 2;
}

QString certificateSubjectText(const CertHandle& handle) {
  if (!handle.object || !handle.functions || !handle.functions->encodedString) return asnStringText(EncodedString{});
  return asnStringText(handle.functions->encodedString(handle.object, kSubjectName));
}

QString certificateSubjectText(const std::vector<unsigned char>& der) {
  if (der.empty()) return {};
  const CertHandle handle = pelmoParseCert({der.data(), static_cast<uint32_t>(der.size())});
  const QString subject = certificateSubjectText(handle);
  // Released only after the text has been built, since reading the subject needs the object.
  if (handle.object && handle.functions && handle.functions->release) handle.functions->release(handle.object);
  return subject;
}

}  // namespace tenmark
