// Number entry and display.
#include "tender/bidding/calc/number_entry.h"

#include <charconv>
#include <cmath>
#include <string>

#include <QCoreApplication>

#include "platform/os/number_text.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/rounding.h"

namespace tendrix {

// The characters are checked by hand because std::from_chars alone would also take exponents,
// "inf" and "nan", and would stop quietly at trailing letters. value is meaningful only when the
// result is true.
bool TX_Numbers::readNumber(const QString& text, double& value) {
  const QString t = text.trimmed();
  std::string ascii;
  ascii.reserve(static_cast<std::size_t>(t.size()));
  int digits = 0, points = 0;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c >= u'0' && c <= u'9') {
      ++digits;
    } else if (c == u'.') {
      if (++points > 1) return false;
    } else if ((c == u'-' || c == u'+') && i == 0) {
      // A leading plus is accepted but not copied, since std::from_chars does not read one. A sign
      // at any other position ends in the false below.
      if (c == u'+') continue;
    } else {
      return false;
    }
    // Only digits, the point and the minus get here, so the narrowing to char loses nothing.
    ascii.push_back(static_cast<char>(c.unicode()));
  }
  // Turns away "", "-" and "." and thereby ensures that ascii is not empty when its first
  // character is read below.
  if (digits == 0) return false;
  // std::from_chars ignores the locale and leaves value untouched when it fails, which is why the
  // out-of-range case has to assign it.
  const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  // Out of range (hundreds of digits) is still a number, just a large one.
  if (error == std::errc::result_out_of_range) value = ascii.front() == '-' ? -1e308 : 1e308;
  return error == std::errc() || error == std::errc::result_out_of_range;
}

double TX_Numbers::valueOf(const QString& canonical) {
  // The temporary byte array lives until the end of the full expression, so the pointer stays
  // valid during the call.
  return platform::ParseNumberPrefix(canonical.toLatin1().constData());
}

namespace {

// The shown form of a value in one pass over its canonical text: three decimals lose one
// trailing 0, the decimal comma, and points between groups of thousands (at most three, a
// minus sign staying in front). One string is made, with room for one character more (a
// table's padding blank): rows show thousands of these.
QString shownNumber(double value, int digits) {
  const double scale = digits == 2 ? 100.0 : 1000.0;
  // Rounding comes before the conversion to text, so the digits follow the rule of roundTo.
  const std::string plain = numberText(roundTo(value, scale), digits);
  std::size_t size = plain.size();
  // 12.340 is shown as 12,34 while 12.345 keeps its third decimal. Only size shrinks and plain
  // stays as it is, so the code below must count to size and not to plain.size().
  if (digits == 3 && size > 0 && plain[size - 1] == '0') --size;
  const std::size_t start = size > 0 && plain[0] == '-' ? 1 : 0;
  std::size_t point = plain.find('.');
  if (point == std::string::npos || point > size) point = size;
  std::size_t groups = 0;
  // Counts the separators: for 1234567.89 the point is at 7, the loop runs at 7 and 4 and stops at
  // 1, which gives two groups. Subtracting start keeps the minus sign from counting as a digit.
  for (std::size_t at = point; groups < 3 && at - start > 3; at -= 3) ++groups;
  QString shown;
  shown.reserve(static_cast<qsizetype>(size + groups + 1));
  shown.resize(static_cast<qsizetype>(size + groups));
  QChar* out = shown.data();
  for (std::size_t i = 0; i < size; ++i) {
    // For 1234567.89 separators go in before index 1 and index 4, giving 1.234.567,89. The
    // comparison with groups also keeps "-123" from becoming "-.123", and it keeps the writing
    // within the size reserved above.
    if (i < point && (point - i) % 3 == 0 && (point - i) / 3 <= groups) *out++ = TX_Numbers::kThousandsSeparator;
    *out++ = plain[i] == '.' ? TX_Numbers::kDecimalSeparator : QChar(QLatin1Char(plain[i]));
  }
  return shown;
}

}  // namespace

QString TX_Numbers::format(const QString& text, bool zeroShowsEmpty, int digits) const {
  double value = 0;
  const bool ok = readNumber(text, value);
  // The value is tested before rounding, so 0.001 is not hidden here but shown as 0,00.
  if (zeroShowsEmpty && ok && value == 0) return {};
  if (text.isEmpty()) return {};
  return shownNumber(ok ? value : 0, digits);
}

QString TX_Numbers::formatAmount(double value) const { return shownNumber(std::isfinite(value) ? value : 0, 2); }

QString TX_Numbers::formatAmount(const QString& text, bool zeroShowsEmpty) const {
  return format(text, zeroShowsEmpty, 2);
}

QString TX_Numbers::formatUnitPrice(const QString& text, bool zeroShowsEmpty) const {
  return format(text, zeroShowsEmpty, m_settings.unitPriceDigits == 2 ? 2 : 3);
}

QString TX_Numbers::parseNumberInput(const QString& typed, bool smallLimit) const {
  QString normal;
  for (const QChar c : typed) {
    // The first character beyond Latin-1 ends the input, so "12 €" is read as 12.
    if (c.unicode() > 0xFF) break;
    // Points count as grouping and are dropped: "1.234,5" becomes "1234.5", and a typed "1.5"
    // becomes 15.
    if (c == u'.') continue;
    normal.append(c == u',' ? QChar(u'.') : c);
  }
  normal = normal.trimmed();
  if (normal.isEmpty()) return {};
  double value = 0;
  if (!readNumber(normal, value)) {
    if (m_notice)
      m_notice(
          TX_NoticeKind::NotANumber,
          QCoreApplication::translate(
              "TX_Numbers", "Die Ziffern \"%1\" sind keine Zahl.\nDie Buchstaben wurden verworfen.")
              .arg(normal));
    return {};
  }
  const double limit = smallLimit ? kSmallLimit : kLargeLimit;
  // The limit itself is still accepted. Beyond it the sign is kept, so -20000 with smallLimit
  // becomes -10000.
  if (value > limit || value < -limit) {
    const QString limitText = QString::fromStdString(numberText(value < 0 ? -limit : limit, 0));
    if (m_notice)
      m_notice(TX_NoticeKind::NumberTooLarge,
               QCoreApplication::translate(
                   "TX_Numbers", "Die Zahl \"%1\" ist zu groß.\nSie wurde auf \"%2\" gesetzt.")
                   .arg(normal, formatAmount(limitText, false)));
    return limitText;
  }
  QString stored = formatUnitPrice(normal, false).trimmed();
  // The display form is turned back into a canonical text, which applies the unit price rounding:
  // "1234.5" goes over "1.234,50" to "1234.50". The thousands points must be removed before the
  // comma becomes a point, or the decimal point would be removed with them.
  stored.remove(kThousandsSeparator);
  stored.replace(kDecimalSeparator, u'.');
  return stored.isEmpty() ? QStringLiteral("0.00") : stored;
}

TX_FieldLook TX_Numbers::computedLook(bool rightAlign) {
  return {true, false, TX_FieldLook::kReadOnlyGrey, rightAlign ? Qt::AlignRight : Qt::AlignLeft};
}

TX_FieldLook TX_Numbers::editableLook(bool rightAlign, bool force) const {
  // In a framework contract a field looks computed unless the caller forces it to be editable.
  if (m_settings.framework && !force) return computedLook(rightAlign);
  return {false, true, TX_FieldLook::kEditableWhite, rightAlign ? Qt::AlignRight : Qt::AlignLeft};
}

}  // namespace tendrix
