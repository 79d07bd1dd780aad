// VariantChangeType: the conversions among automation value types, in the invariant locale.
#include "platform/automation/variant.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/interfaces.h"
#include "platform/automation/internal/date_text.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/internal/text_helpers.h"
#include "platform/automation/internal/variant_kind.h"
#include "platform/automation/safe_array.h"
#include "platform/os/ascii_case.h"

namespace {

using platform::OwnedVariant;
using platform::automation::BstrView;
using platform::EqualsNoCase;
using platform::automation::IsValidVariantType;
using platform::automation::IsValueType;

// A conversion works on an owned, dereferenced copy of the source and builds its result in a
// second variant; the destination is cleared and overwritten only once that has succeeded. Convert
// picks the route by source and target type, and the order of its tests matters. Numeric sources
// and parsed text meet in Number, which keeps 64-bit integers and currency exact until StoreNumber
// checks them against the target. Objects are first replaced by their default property and then go
// through Convert again.
constexpr LONGLONG kCurrencyScale = 10000;
// The DATE range automation accepts: 0100-01-01 to 9999-12-31 (see variant_time.cpp).
constexpr double kDateLow = -657435.0;
// Both bounds are exclusive: -657434.75, the first day at 18:00, passes, while -657435.0 and
// 2958466.0 do not.
constexpr double kDateHigh = 2958466.0;

// A numeric value on its way between two types.
struct Number {
  // The kind tells which of the fields below holds the value; Currency shares s with Signed but is
  // scaled by 10000.
  enum class Kind { Signed, Unsigned, Real, Currency } kind = Kind::Signed;
  LONGLONG s = 0;        // Signed, Currency (scaled)
  ULONGLONG u = 0;       // Unsigned
  double r = 0;          // Real
  bool boolean = false;  // came from VT_BOOL: -1 fills every bit of an unsigned target

  // The factories fill the members by position, so changing the member order means changing all
  // four.
  static Number Signed(LONGLONG v) { return {Kind::Signed, v, 0, 0, false}; }
  static Number Unsigned(ULONGLONG v) { return {Kind::Unsigned, 0, v, 0, false}; }
  static Number Real(double v) { return {Kind::Real, 0, 0, v, false}; }
  static Number Currency(LONGLONG v) { return {Kind::Currency, v, 0, 0, false}; }

  // Lossy for integers beyond 2^53, so integer targets do not go through here.
  double AsDouble() const {
    switch (kind) {
      case Kind::Signed:
        return static_cast<double>(s);
      case Kind::Unsigned:
        return static_cast<double>(u);
      case Kind::Real:
        return r;
      case Kind::Currency:
        return static_cast<double>(s) / kCurrencyScale;
    }
    return 0;
  }
  // Currency is tested unrounded: 0.0001 is stored as 1 and so counts as non-zero. NaN is non-zero
  // too.
  bool IsZero() const {
    switch (kind) {
      case Kind::Signed:
      case Kind::Currency:
        return s == 0;
      case Kind::Unsigned:
        return u == 0;
      case Kind::Real:
        return r == 0;
    }
    return true;
  }
};

// Automation rounds half to even ("banker's rounding") whatever the FPU mode is.
double RoundHalfEven(double x) {
  // The floor goes down for negative values as well, so diff stays at or above 0: -2.5 gives floor
  // -3 and diff 0.5, and as -3 is odd the result is -2.
  const double floor = std::floor(x);
  const double diff = x - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// Rounds half to even in integers, with no detour through double: 25000 gives 2, 35000 gives 4 and
// -15000 gives -2. Division truncates toward zero, so sign moves the result away from zero when
// needed.
LONGLONG RoundCurrency(LONGLONG scaled) {
  LONGLONG whole = scaled / kCurrencyScale;
  const LONGLONG rest = scaled % kCurrencyScale;
  const LONGLONG sign = scaled < 0 ? -1 : 1;
  const LONGLONG half = kCurrencyScale / 2;
  if (rest * sign > half || (rest * sign == half && whole % 2 != 0)) whole += sign;
  return whole;
}

// The maximum is unsigned so that it can also hold the VT_UI8 limit.
struct IntegerRange {
  bool isSigned;
  LONGLONG min;
  ULONGLONG max;
  std::size_t size;
};

// An empty result means the type is not an integer, which sends StoreNumber on to its other
// targets.
std::optional<IntegerRange> RangeOf(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
      return IntegerRange{true, -128, 127, 1};
    case VT_I2:
      return IntegerRange{true, -32768, 32767, 2};
    case VT_I4:
    case VT_INT:
      return IntegerRange{true, std::numeric_limits<LONG>::min(), 0x7FFFFFFF, 4};
    case VT_I8:
      return IntegerRange{true, std::numeric_limits<LONGLONG>::min(), 0x7FFFFFFFFFFFFFFFull, 8};
    case VT_UI1:
      return IntegerRange{false, 0, 0xFF, 1};
    case VT_UI2:
      return IntegerRange{false, 0, 0xFFFF, 2};
    case VT_UI4:
    case VT_UINT:
      return IntegerRange{false, 0, 0xFFFFFFFFull, 4};
    case VT_UI8:
      return IntegerRange{false, 0, 0xFFFFFFFFFFFFFFFFull, 8};
    default:
      return std::nullopt;
  }
}

// The integer's bit pattern in 64 bits, range-checked against the target.
HRESULT ToInteger(Number n, const IntegerRange& range, ULONGLONG* bits) {
  // VARIANT_TRUE is held as -1, which the range test below would refuse for unsigned targets;
  // VT_UI1 gets 255 instead. Signed targets take the normal path and get -1.
  if (n.boolean && !range.isSigned) {
    *bits = n.s ? range.max : 0;
    return S_OK;
  }
  // Currency is rounded to a whole number here and then checked as a signed integer.
  if (n.kind == Number::Kind::Currency) n = Number::Signed(RoundCurrency(n.s));
  switch (n.kind) {
    case Number::Kind::Signed:
      // For unsigned targets the sign is tested before the cast, as -1 would otherwise turn into a
      // huge positive number.
      if (range.isSigned ? n.s < range.min || n.s > static_cast<LONGLONG>(range.max)
                         : n.s < 0 || static_cast<ULONGLONG>(n.s) > range.max)
        return DISP_E_OVERFLOW;
      *bits = static_cast<ULONGLONG>(n.s);
      return S_OK;
    case Number::Kind::Unsigned:
      if (n.u > range.max) return DISP_E_OVERFLOW;
      *bits = n.u;
      return S_OK;
    case Number::Kind::Real: {
      // NaN makes both range comparisons below false, so it has to be stopped before the cast to
      // an integer, which is undefined for it.
      if (!std::isfinite(n.r)) return DISP_E_OVERFLOW;
      // Rounding comes before the range test: for VT_UI1, 255.4 becomes 255 and fits, while 255.5
      // becomes 256 and overflows.
      const double rounded = RoundHalfEven(n.r);
      // max + 1 is a power of two, exact in a double even where max itself is not.
      const double limit = static_cast<double>(range.max / 2 + 1) * 2.0;
      // The upper limit is exclusive: for VT_UI1 it is (127 + 1) * 2 = 256.
      if (rounded < static_cast<double>(range.min) || rounded >= limit) return DISP_E_OVERFLOW;
      *bits = range.isSigned ? static_cast<ULONGLONG>(static_cast<LONGLONG>(rounded))
                             : static_cast<ULONGLONG>(rounded);
      return S_OK;
    }
    case Number::Kind::Currency:
      break;
  }
  return E_UNEXPECTED;
}

// Expects bits that ToInteger has already checked, or a 32-bit error code; the casts just keep the
// low bits, so a 64-bit -1 becomes -1 in a CHAR.
void StoreInteger(VARIANT* out, VARTYPE vt, ULONGLONG bits) {
  // Zeroes the whole eight-byte payload, so a narrow value leaves no old bytes above it.
  out->llVal = 0;
  switch (vt) {
    case VT_I1:
      out->cVal = static_cast<CHAR>(bits);
      break;
    case VT_UI1:
      out->bVal = static_cast<BYTE>(bits);
      break;
    case VT_I2:
      out->iVal = static_cast<SHORT>(bits);
      break;
    case VT_UI2:
      out->uiVal = static_cast<USHORT>(bits);
      break;
    case VT_I4:
      out->lVal = static_cast<LONG>(bits);
      break;
    case VT_INT:
      out->intVal = static_cast<INT>(bits);
      break;
    case VT_UI4:
      out->ulVal = static_cast<ULONG>(bits);
      break;
    case VT_UINT:
      out->uintVal = static_cast<UINT>(bits);
      break;
    default:
      out->ullVal = bits;
      break;
  }
  out->vt = vt;
}

HRESULT ToCurrency(const Number& n, LONGLONG* scaled) {
  // The largest whole number that can be multiplied by the scale without overflow,
  // 922337203685477.
  constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max() / kCurrencyScale;
  switch (n.kind) {
    case Number::Kind::Signed:
      if (n.s > kMax || n.s < -kMax) return DISP_E_OVERFLOW;
      *scaled = n.s * kCurrencyScale;
      return S_OK;
    case Number::Kind::Unsigned:
      if (n.u > static_cast<ULONGLONG>(kMax)) return DISP_E_OVERFLOW;
      *scaled = static_cast<LONGLONG>(n.u) * kCurrencyScale;
      return S_OK;
    case Number::Kind::Real: {
      if (!std::isfinite(n.r)) return DISP_E_OVERFLOW;
      // Scaling comes first, so the rounding acts on the fourth decimal: 0.03125 becomes 312.5 and
      // is stored as 312, which is 0.0312.
      const double value = RoundHalfEven(n.r * kCurrencyScale);
      // Both limits are 2^63 in size and exact as doubles; the upper one is refused because the
      // largest LONGLONG is one less.
      if (value >= 9223372036854775808.0 || value < -9223372036854775808.0) return DISP_E_OVERFLOW;
      *scaled = static_cast<LONGLONG>(value);
      return S_OK;
    }
    case Number::Kind::Currency:
      *scaled = n.s;
      return S_OK;
  }
  return E_UNEXPECTED;
}

// Numbers to numeric, DATE and BOOL targets.
HRESULT StoreNumber(const Number& n, VARTYPE vt, VARIANT* out) {
  // Integer targets are finished here; the switch below sees only the other types.
  if (const auto range = RangeOf(vt)) {
    ULONGLONG bits = 0;
    const HRESULT hr = ToInteger(n, *range, &bits);
    if (SUCCEEDED(hr)) StoreInteger(out, vt, bits);
    return hr;
  }
  switch (vt) {
    case VT_R4: {
      const double value = n.AsDouble();
      // Only finite values can overflow; infinity and NaN pass through as their float forms.
      if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return DISP_E_OVERFLOW;
      out->fltVal = static_cast<float>(value);
      break;
    }
    case VT_R8:
      out->dblVal = n.AsDouble();
      break;
    case VT_DATE: {
      const double value = n.AsDouble();
      // Written as a negated range test so that NaN, which fails every comparison, is refused too.
      if (!(value > kDateLow && value < kDateHigh)) return DISP_E_OVERFLOW;
      out->date = value;
      break;
    }
    case VT_CY: {
      const HRESULT hr = ToCurrency(n, &out->cyVal.int64);
      if (FAILED(hr)) return hr;
      break;
    }
    case VT_BOOL:
      out->boolVal = n.IsZero() ? VARIANT_FALSE : VARIANT_TRUE;
      break;
    default:
      return DISP_E_TYPEMISMATCH;
  }
  // The type is set last, so after a failure out keeps its earlier type and nobody reads a
  // half-made value.
  out->vt = vt;
  return S_OK;
}

// An empty result means the type has no direct numeric value, as with strings, arrays and
// interfaces; callers turn it into DISP_E_TYPEMISMATCH.
std::optional<Number> NumberOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
      return Number::Signed(0);
    case VT_I1:
      return Number::Signed(v.cVal);
    case VT_I2:
      return Number::Signed(v.iVal);
    case VT_I4:
      return Number::Signed(v.lVal);
    case VT_INT:
      return Number::Signed(v.intVal);
    case VT_I8:
      return Number::Signed(v.llVal);
    case VT_UI1:
      return Number::Unsigned(v.bVal);
    case VT_UI2:
      return Number::Unsigned(v.uiVal);
    case VT_UI4:
      return Number::Unsigned(v.ulVal);
    case VT_UINT:
      return Number::Unsigned(v.uintVal);
    case VT_UI8:
      return Number::Unsigned(v.ullVal);
    case VT_R4:
      return Number::Real(v.fltVal);
    case VT_R8:
      return Number::Real(v.dblVal);
    case VT_DATE:
      return Number::Real(v.date);
    case VT_CY:
      return Number::Currency(v.cyVal.int64);
    case VT_BOOL: {
      // Any non-zero boolVal is normalized to -1, and the flag lets ToInteger tell it from a plain
      // -1.
      Number n = Number::Signed(v.boolVal ? -1 : 0);
      n.boolean = true;
      return n;
    }
    default:
      return std::nullopt;
  }
}

// Strips spaces and tabs only, and returns a view into the caller's text.
std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// [sign]digits[.digits][(e|E)[sign]digits]; integers stay exact, everything else is a double.
HRESULT ParseNumber(std::u16string_view text, Number* out) {
  text = Trim(text);
  // Collects just the characters already checked, as from_chars needs narrow text. The leading
  // sign stays out because from_chars takes no "+" and the integer is read as an unsigned
  // magnitude.
  std::string ascii;
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) negative = text[pos++] == u'-';
  // Counts digits on both sides of the point, so "5." and ".5" are accepted and "." alone is not.
  std::size_t digits = 0;
  bool integerPartZero = true;
  bool isInteger = true;
  bool hasExponent = false;
  bool negativeExponent = false;
  while (pos < text.size() && IsDigit(text[pos])) {
    integerPartZero = integerPartZero && text[pos] == u'0';
    ascii.push_back(static_cast<char>(text[pos++]));
    ++digits;
  }
  if (pos < text.size() && text[pos] == u'.') {
    isInteger = false;
    ascii.push_back('.');
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) {
      ascii.push_back(static_cast<char>(text[pos++]));
      ++digits;
    }
  }
  if (digits == 0) return DISP_E_TYPEMISMATCH;
  if (pos < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
    isInteger = false;
    hasExponent = true;
    ascii.push_back('e');
    ++pos;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
      negativeExponent = text[pos] == u'-';
      ascii.push_back(static_cast<char>(text[pos++]));
    }
    std::size_t exponentDigits = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
      ascii.push_back(static_cast<char>(text[pos++]));
      ++exponentDigits;
    }
    if (exponentDigits == 0) return DISP_E_TYPEMISMATCH;
  }
  // Anything left over refuses the whole text, as in "12abc" or "1 000".
  if (pos != text.size()) return DISP_E_TYPEMISMATCH;

  const char* first = ascii.data();
  const char* last = ascii.data() + ascii.size();
  // Whole numbers are tried as 64-bit integers first: 9007199254740993 would lose its last digit
  // as a double.
  if (isInteger) {
    ULONGLONG magnitude = 0;
    const auto [end, ec] = std::from_chars(first, last, magnitude);
    if (ec == std::errc() && end == last) {
      if (!negative) {
        *out = magnitude <= 0x7FFFFFFFFFFFFFFFull ? Number::Signed(static_cast<LONGLONG>(magnitude))
                                                  : Number::Unsigned(magnitude);
        return S_OK;
      }
      // A negative number may reach 2^63, one more than a positive LONGLONG can. Subtracting from
      // 0 in unsigned arithmetic gives the right bits even for that value.
      if (magnitude <= 0x8000000000000000ull) {
        *out = Number::Signed(static_cast<LONGLONG>(0 - magnitude));
        return S_OK;
      }
    }
  }
  // Integers too large for 64 bits also land here and go on as doubles.
  double value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  // from_chars reports both extremes with the same error, so the text decides: a negative
  // exponent, or a zero integer part without an exponent, counts as too small. Thus "1e-400" gives
  // 0 and "1e400" overflows.
  if (ec == std::errc::result_out_of_range) {
    // Too small to represent is zero; too large overflows every target.
    if (!negativeExponent && !(integerPartZero && !hasExponent)) return DISP_E_OVERFLOW;
    value = 0;
  } else if (ec != std::errc() || end != last) {
    return DISP_E_TYPEMISMATCH;
  }
  *out = Number::Real(negative ? -value : value);
  return S_OK;
}

// Correct only for ASCII, as each byte becomes one UTF-16 unit.
std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

template <class T>
std::u16string FormatInteger(T value) {
  // The longest 64-bit integers take 20 characters, sign included, so to_chars has room to spare.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Widen(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

// printf's %.<digits>G in the C locale: automation shows R8 with 15 and R4 with 7 digits.
std::u16string FormatReal(double value, int digits) {
  if (value == 0) return u"0";  // no "-0"
  char buffer[64];
  // The digit limit hides binary noise: a float 0.1 arrives as 0.10000000149 and is shown with 7
  // digits as "0.1".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  std::u16string out =
      Widen(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
  for (auto& c : out)
    if (c == u'e') c = u'E';
  return out;
}

std::u16string FormatCurrency(LONGLONG scaled) {
  // Negating in unsigned arithmetic also works for the lowest LONGLONG, which has no positive
  // counterpart.
  const ULONGLONG magnitude =
      scaled < 0 ? 0 - static_cast<ULONGLONG>(scaled) : static_cast<ULONGLONG>(scaled);
  // The sign is written separately, since the whole part of -0.5 is 0 and could not carry it.
  std::u16string out = scaled < 0 ? u"-" : u"";
  out += FormatInteger(magnitude / kCurrencyScale);
  ULONGLONG fraction = magnitude % kCurrencyScale;
  if (fraction) {
    // Adding 10000 keeps the leading zeros: 5 becomes 10005 and then "0005". A non-zero fraction
    // has a non-zero digit, so the trimming loop below always stops.
    std::u16string digits = FormatInteger(fraction + kCurrencyScale).substr(1);  // four digits
    while (digits.back() == u'0') digits.pop_back();
    out += u'.';
    out += digits;
  }
  return out;
}

// On success out owns the new BSTR; when the allocation fails it is left untouched.
HRESULT StoreText(const std::u16string& text, VARIANT* out) {
  BSTR bstr = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!bstr) return E_OUTOFMEMORY;
  out->bstrVal = bstr;
  out->vt = VT_BSTR;
  return S_OK;
}

HRESULT ToText(const VARIANT& v, USHORT flags, VARIANT* out) {
  switch (v.vt) {
    case VT_EMPTY:
      return StoreText(u"", out);
    case VT_BOOL:
      if (flags & VARIANT_ALPHABOOL) return StoreText(v.boolVal ? u"True" : u"False", out);
      return StoreText(v.boolVal ? u"-1" : u"0", out);
    case VT_R4:
      return StoreText(FormatReal(v.fltVal, 7), out);
    case VT_R8:
      return StoreText(FormatReal(v.dblVal, 15), out);
    case VT_CY:
      return StoreText(FormatCurrency(v.cyVal.int64), out);
    case VT_DATE: {
      const auto text = platform::automation::FormatDate(v.date);
      if (!text) return E_INVALIDARG;
      return StoreText(*text, out);
    }
    default:
      break;
  }
  // The non-integer numbers were handled above, so only signed and unsigned integers are formatted
  // here.
  const auto n = NumberOf(v);
  if (!n) return DISP_E_TYPEMISMATCH;
  return StoreText(n->kind == Number::Kind::Unsigned ? FormatInteger(n->u) : FormatInteger(n->s),
                   out);
}

HRESULT FromText(BSTR bstr, VARTYPE vt, VARIANT* out) {
  const std::u16string_view text = BstrView(bstr);
  // Dates go to ParseDate alone; text it does not accept is refused and not retried as a number.
  if (vt == VT_DATE) {
    const auto date = platform::automation::ParseDate(text);
    if (!date) return DISP_E_TYPEMISMATCH;
    out->date = *date;
    out->vt = VT_DATE;
    return S_OK;
  }
  // Other words fall through to the number parser, so "2" gives VARIANT_TRUE, while "yes" and an
  // empty string are type mismatches.
  if (vt == VT_BOOL) {
    const auto word = Trim(text);
    if (EqualsNoCase(word, u"true") || EqualsNoCase(word, u"false")) {
      out->boolVal = EqualsNoCase(word, u"true") ? VARIANT_TRUE : VARIANT_FALSE;
      out->vt = VT_BOOL;
      return S_OK;
    }
  }
  Number n;
  const HRESULT hr = ParseNumber(text, &n);
  if (FAILED(hr)) return hr;
  return StoreNumber(n, vt, out);
}

HRESULT BytesToText(SAFEARRAY* psa, VARIANT* out) {
  // Convert has already checked that the elements are bytes, so with one dimension the element
  // count is also the byte count.
  if (!psa || SafeArrayGetDim(psa) != 1) return DISP_E_TYPEMISMATCH;
  const ULONG count = psa->rgsabound[0].cElements;
  // The bytes are copied as they are, not decoded, and an odd count is kept.
  BSTR bstr = SysAllocStringByteLen(static_cast<LPCSTR>(psa->pvData), count);
  if (!bstr) return E_OUTOFMEMORY;
  out->bstrVal = bstr;
  out->vt = VT_BSTR;
  return S_OK;
}

HRESULT TextToBytes(BSTR bstr, VARIANT* out) {
  const UINT count = SysStringByteLen(bstr);
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, count);
  if (!psa) return E_OUTOFMEMORY;
  // A null BSTR has length 0 and gives an empty array; the test keeps memcpy away from the null
  // pointer.
  if (count) std::memcpy(psa->pvData, bstr, count);
  out->parray = psa;
  out->vt = VT_ARRAY | VT_UI1;
  return S_OK;
}

// Declared ahead because ValueProperty and Convert call each other.
HRESULT Convert(VARIANT& value, USHORT flags, VARTYPE vt, VARIANT* out);

// The value of an object is its DISPID_VALUE property.
HRESULT ValueProperty(IUnknown* unknown, USHORT flags, VARTYPE vt, VARIANT* out) {
  if (!unknown || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
  IDispatch* dispatch = nullptr;
  if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) ||
      !dispatch)
    return DISP_E_TYPEMISMATCH;
  OwnedVariant result;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXCEPINFO info{};
  UINT argErr = 0;
  HRESULT hr = dispatch->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                                result.Ptr(), &info, &argErr);
  // Gives back the reference from QueryInterface before any of the returns below.
  dispatch->Release();
  // The caller owns the strings in EXCEPINFO, so they are freed whatever Invoke returned; info
  // starts zeroed, and SysFreeString ignores null.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  // An object without a default property counts as not convertible, while other Invoke errors
  // reach the caller unchanged.
  if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME) return DISP_E_TYPEMISMATCH;
  if (FAILED(hr)) return hr;
  // An object whose value is an object again does not recurse further.
  return Convert(result.Get(), flags | VARIANT_NOVALUEPROP, vt, out);
}

// An empty source or a null pointer gives a null interface of the target type, not an error.
HRESULT ToInterface(VARIANT& value, VARTYPE vt, VARIANT* out) {
  if (value.vt == VT_EMPTY) {
    out->punkVal = nullptr;
    out->vt = vt;
    return S_OK;
  }
  if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  if (!value.punkVal) {
    out->punkVal = nullptr;
    out->vt = vt;
    return S_OK;
  }
  // QueryInterface adds a reference for out, so value keeps its own and both are released
  // separately.
  void* pointer = nullptr;
  const HRESULT hr =
      value.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &pointer);
  if (FAILED(hr)) return vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : hr;
  out->punkVal = static_cast<IUnknown*>(pointer);
  out->vt = vt;
  return S_OK;
}

// These are the 32-bit integer types, so an error code moves to and from them bit for bit, without
// a range check.
bool IsErrorCompatible(VARTYPE vt) {
  return vt == VT_I4 || vt == VT_UI4 || vt == VT_INT || vt == VT_UINT;
}

// value is an owned, non-reference copy of the source; it may be moved from.
HRESULT Convert(VARIANT& value, USHORT flags, VARTYPE vt, VARIANT* out) {
  const VARTYPE from = value.vt;
  if (vt == from || vt == VT_VARIANT) {
    *out = value;
    // The payload now belongs to out. VariantInit makes value forget it without freeing; otherwise
    // both variants would free the same string, array or interface.
    VariantInit(&value);
    return S_OK;
  }
  // Comes before the VT_NULL test, so VT_NULL still converts to VT_EMPTY.
  if (vt == VT_EMPTY || vt == VT_NULL) {
    out->vt = vt;
    return S_OK;
  }
  if (from == VT_NULL) return DISP_E_TYPEMISMATCH;
  // An array wanted as its own type was already moved above, so only bytes to text remains.
  if (from & VT_ARRAY) {
    if (from == (VT_ARRAY | VT_UI1) && vt == VT_BSTR) return BytesToText(value.parray, out);
    return DISP_E_TYPEMISMATCH;
  }
  if (vt & VT_ARRAY) {
    if (vt == (VT_ARRAY | VT_UI1) && from == VT_BSTR) return TextToBytes(value.bstrVal, out);
    return DISP_E_TYPEMISMATCH;
  }
  // Must precede the next test: an object wanted as an interface is queried for it, and its
  // default property is not read.
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return ToInterface(value, vt, out);
  if (from == VT_UNKNOWN || from == VT_DISPATCH)
    return ValueProperty(value.punkVal, flags, vt, out);
  // Handled before the text and number routes, so an error code is never formatted as text or
  // parsed from it.
  if (vt == VT_ERROR || from == VT_ERROR) {
    if (vt == VT_ERROR && IsErrorCompatible(from)) {
      out->scode = value.lVal;
      out->vt = VT_ERROR;
      return S_OK;
    }
    if (from == VT_ERROR && IsErrorCompatible(vt)) {
      // For example, the code 0x80004005 becomes -2147467259 as VT_I4 and 2147500037 as VT_UI4.
      StoreInteger(out, vt, static_cast<ULONG>(value.scode));
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  if (vt == VT_BSTR) return ToText(value, flags, out);
  if (from == VT_BSTR) return FromText(value.bstrVal, vt, out);
  const auto n = NumberOf(value);
  if (!n) return DISP_E_TYPEMISMATCH;
  return StoreNumber(*n, vt, out);
}

bool IsValidTarget(VARTYPE vt) {
  if (vt == VT_EMPTY || vt == VT_NULL || vt == VT_VARIANT || IsValueType(vt)) return true;
  // Array types pass here even though Convert can make few of them; by-reference arrays are
  // refused.
  return (vt & VT_ARRAY) && !(vt & VT_BYREF) && IsValidVariantType(vt);
}

HRESULT ChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if (!IsValidVariantType(src->vt) || !IsValidTarget(vt)) return DISP_E_BADVARTYPE;
  OwnedVariant value;
  // Copying first gives Convert a value it may move from, and lets src and dest be the same
  // variant, since src is not read again.
  HRESULT hr = VariantCopyInd(value.Ptr(), src);
  if (FAILED(hr)) return hr;
  OwnedVariant result;
  hr = Convert(value.Get(), flags, vt, result.Ptr());
  if (FAILED(hr)) return hr;
  // Comes after the conversion so that a failed one leaves dest unchanged. A locked array in dest
  // makes this fail, and the new result is then dropped.
  hr = VariantClear(dest);
  if (FAILED(hr)) return hr;
  *dest = result.Release();
  return S_OK;
}

}  // namespace

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                          VARTYPE vt) noexcept {
  // The string work inside can throw, and an exception leaving a noexcept function would end the
  // program, so the call runs through Guard.
  return platform::automation::Guard([&] { return ChangeType(pvargDest, pvarSrc, wFlags, vt); });
}

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid,
                            USHORT wFlags, VARTYPE vt) noexcept {
  // The locale is not passed on, so both entry points give the same result for every lcid.
  return platform::automation::Guard([&] { return ChangeType(pvargDest, pvarSrc, wFlags, vt); });
}
