// CqemMonetaryValue: a currency amount (ISIS-MTT monetaryLimit, ETSI QcLimitValue).
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemDerCursor;

class CqemMonetaryValue final {
 public:
  // Reads MonetaryValue ::= SEQUENCE { currency (PrintableString or INTEGER), amount INTEGER,
  // exponent INTEGER }: the first element of source, or the first element inside the
  // cursor's element. 0x21000001; 0xE100FFFF for another element, a missing field, or an
  // integer that does not fit 32 bits.
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;

  // "Währung: EUR (Iso4217CurrencyCode)" CR LF "Betrag: 5000" (texts 5220 and 5221; the
  // numeric code when there is no alphabetic one). The amount is amount × 10^exponent:
  // zeros appended, or a decimal comma for a negative exponent; an exponent beyond ±32 is
  // written as " * 10^n". 0x21000001, or 0xE100FFFA.
  DWORD GetText(CqemString& out) const noexcept;

  CqemString m_currencyText;  // the alphabetic ISO 4217 code
  LONG m_lCurrencyCode = 0;   // the numeric ISO 4217 code
  LONG m_lAmount = 0;
  LONG m_lExponent = 0;
};
