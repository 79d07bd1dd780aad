// CqemMonetaryValue: reading and text of a currency amount.
#include "core/cert/monetary_value.h"

#include "core/cert/internal/cert_text.h"
#include "core/base/der_cursor.h"

#include <initializer_list>
#include <new>
#include <string>

namespace {

// The amount × 10^exponent in decimal.
std::string AmountText(LONG amount, LONG exponent) {
  std::string digits = std::to_string(amount);
  if (exponent > 32 || exponent < -32) return digits + " * 10^" + std::to_string(exponent);
  if (exponent >= 0) return digits + std::string(static_cast<std::size_t>(exponent), '0');
  // A negative exponent places a decimal comma (German texts): 5000 and -2 read 50,00.
  std::string sign;
  if (digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  const auto places = static_cast<std::size_t>(-exponent);
  if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
  digits.insert(digits.size() - places, 1, ',');
  return sign + digits;
}

}  // namespace

DWORD CqemMonetaryValue::ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept {
  *this = CqemMonetaryValue();
  CqemDerCursor c;
  if (cursor) c.SetToElement(*cursor);
  if (c.ReadNext(source) != 0x30) return QEM_E_EXCEPTION;
  CqemDerCursor field;
  field.SetToElement(c);
  const BYTE* data = source.GetData();
  const LONG currencyTag = field.ReadNext(source);
  if (currencyTag == 0x13) {
    try {
      std::string code;
      qem::cert::AppendTextBytes(code, data + field.m_dwContentOffset, field.m_dwContentLength);
      if (qem::cert::Store(code, m_currencyText) != QEM_S_OK) return QEM_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
      return QEM_E_EXCEPTION;
    }
  } else if (currencyTag != 0x02 ||
             !qem::cert::SmallIntegerValue(data + field.m_dwContentOffset, field.m_dwContentLength,
                                           m_lCurrencyCode)) {
    return QEM_E_EXCEPTION;
  }
  for (LONG* target : {&m_lAmount, &m_lExponent}) {
    if (field.ReadNext(source) != 0x02 ||
        !qem::cert::SmallIntegerValue(data + field.m_dwContentOffset, field.m_dwContentLength,
                                      *target))
      return QEM_E_EXCEPTION;
  }
  return QEM_S_OK;
}

DWORD CqemMonetaryValue::GetText(CqemString& out) const noexcept {
  try {
    CqemString label;
    std::string text;
    qem::cert::LanguageText(5220, label);
    text.append(qem::cert::View(label)).append(": ");
    if (m_currencyText.GetLength())
      text.append(qem::cert::View(m_currencyText));
    else
      text.append(std::to_string(m_lCurrencyCode));
    text.append(" (Iso4217CurrencyCode)").append(qem::cert::kCrLf);
    qem::cert::LanguageText(5221, label);
    text.append(qem::cert::View(label)).append(": ").append(AmountText(m_lAmount, m_lExponent));
    return qem::cert::Store(text, out);
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}
