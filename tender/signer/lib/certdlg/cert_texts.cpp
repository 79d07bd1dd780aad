/*
 * Three independent converters turn raw certificate fields into display texts; none keeps state
 * between calls.
 */
#include "tender/signer/lib/certdlg/cert_texts.h"

#include <cryptopp/sha.h>

#include <QDateTime>
#include <QLocale>

#include "tender/libs/asn/asn_decoder.h"
#include "tender/signer/lib/util/date_texts.h"

namespace tenmark {

QString certFingerprintText(const unsigned char* data, unsigned length) {
  unsigned char digest[CryptoPP::SHA1::DIGESTSIZE];
  CryptoPP::SHA1().CalculateDigest(digest, data, length);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

QString dateTimeText(const DateTime& dateTime, bool fromUtc) {
  // An unset time stops here, before utcToLocal and QDate would get a month and day of zero.
  if (!dateTime.year && !dateTime.month && !dateTime.day && !dateTime.hour && !dateTime.minute && !dateTime.second)
    return QString();
  const DateTime local = utcToLocal(dateTime, fromUtc);
  const QDateTime value(QDate(local.year, local.month, local.day), QTime(local.hour, local.minute, local.second));
  // The default locale is the one TranslatorTable::setLanguage sets, so the format follows the
  // chosen language.
  return QLocale().toString(value, QLocale::ShortFormat);
}

QString asnStringText(const EncodedString& value) {
  const std::u16string text = pelmo::EncodedStringText::toWString(value);
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tenmark
