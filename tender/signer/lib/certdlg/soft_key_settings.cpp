/*
 * Fetches the two settings, decodes the hexadecimal text into bytes and hands them to
 * SoftKey::read, which decides the result once both are usable.
 */
#include "tender/signer/lib/certdlg/soft_key_settings.h"

#include "tender/libs/asn/asn_decoder.h"

namespace tenmark {

bool readSoftKeyFromSettings(SoftKey& key, const VSettings& settings, int* error) {
  const QByteArray hex = settings.readEntry(kSoftKeySetting).toLatin1();
  const QByteArray password = settings.readEntry(kSoftKeyPasswordSetting).toUtf8();
  pelmo::ByteString image;
  const auto append = [](void* target, const unsigned char* data, std::size_t length) {
    static_cast<pelmo::ByteString*>(target)->appendBytes(data, length);
  };
  // image is looked at last, after decodeHex has filled it; text that decodes to no bytes counts
  // as missing.
  if (hex.isEmpty() || password.isEmpty() || !pelmo::ASNUtil::decodeHex(&image, append, hex.constData()) ||
      image.empty()) {
    key.read(pelmo::ByteString(), "", nullptr);  // lets a certificate held so far go
    if (error) *error = SoftKey::kNoPfx;
    return false;
  }
  return key.read(image, password.constData(), error);
}

}  // namespace tenmark
