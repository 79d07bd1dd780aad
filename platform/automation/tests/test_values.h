// Test helpers: owned VARIANT values built in one line, and their text for messages.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"

namespace automation_test {

// Takes the length stored with the BSTR, so zero characters inside the text are kept. A null BSTR
// reads as empty text, the same as a BSTR of length 0.
inline std::u16string Text(BSTR bstr) {
  return bstr ? std::u16string(bstr, SysStringLen(bstr)) : u"";
}

inline std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// An owned VARIANT; copies are deep (VariantCopy).
class Value {
 public:
  Value() { VariantInit(&m_v); }
  // Runs the default constructor first, because VariantCopy clears its destination and would
  // otherwise try to free whatever the uninitialised bytes look like.
  Value(const Value& other) : Value() { EXPECT_EQ(VariantCopy(&m_v, &other.m_v), S_OK); }
  Value& operator=(const Value& other) {
    EXPECT_EQ(VariantCopy(&m_v, &other.m_v), S_OK);
    return *this;
  }
  ~Value() { (void)VariantClear(&m_v); }

  static Value Empty() { return Value(); }
  static Value Null() {
    return Make(VT_NULL, [](VARIANT&) {});
  }
  static Value I1(int v) {
    return Make(VT_I1, [&](VARIANT& x) { x.cVal = static_cast<CHAR>(v); });
  }
  static Value I2(int v) {
    return Make(VT_I2, [&](VARIANT& x) { x.iVal = static_cast<SHORT>(v); });
  }
  static Value I4(LONG v) {
    return Make(VT_I4, [&](VARIANT& x) { x.lVal = v; });
  }
  static Value Int(INT v) {
    return Make(VT_INT, [&](VARIANT& x) { x.intVal = v; });
  }
  static Value I8(LONGLONG v) {
    return Make(VT_I8, [&](VARIANT& x) { x.llVal = v; });
  }
  static Value UI1(unsigned v) {
    return Make(VT_UI1, [&](VARIANT& x) { x.bVal = static_cast<BYTE>(v); });
  }
  static Value UI2(unsigned v) {
    return Make(VT_UI2, [&](VARIANT& x) { x.uiVal = static_cast<USHORT>(v); });
  }
  static Value UI4(ULONG v) {
    return Make(VT_UI4, [&](VARIANT& x) { x.ulVal = v; });
  }
  static Value UInt(UINT v) {
    return Make(VT_UINT, [&](VARIANT& x) { x.uintVal = v; });
  }
  static Value UI8(ULONGLONG v) {
    return Make(VT_UI8, [&](VARIANT& x) { x.ullVal = v; });
  }
  static Value R4(float v) {
    return Make(VT_R4, [&](VARIANT& x) { x.fltVal = v; });
  }
  static Value R8(double v) {
    return Make(VT_R8, [&](VARIANT& x) { x.dblVal = v; });
  }
  static Value Date(double v) {
    return Make(VT_DATE, [&](VARIANT& x) { x.date = v; });
  }
  // Takes the raw currency integer, which counts ten-thousandths: Cy(25000) is 2.5.
  static Value Cy(LONGLONG scaled) {
    return Make(VT_CY, [&](VARIANT& x) { x.cyVal.int64 = scaled; });
  }
  static Value Bool(bool v) {
    // VARIANT_TRUE is -1, not 1, so a C++ bool can't be stored directly.
    return Make(VT_BOOL, [&](VARIANT& x) { x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  static Value Error(SCODE v) {
    return Make(VT_ERROR, [&](VARIANT& x) { x.scode = v; });
  }
  static Value Str(std::u16string_view text) {
    return Make(VT_BSTR, [&](VARIANT& x) {
      x.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    });
  }

  // A VT_BSTR with a null pointer, unlike Str(u""), which allocates a string of length 0. Text and
  // SameValue treat the two as equal.
  static Value NullStr() {
    return Make(VT_BSTR, [](VARIANT& x) { x.bstrVal = nullptr; });
  }

  // Lets API calls write into the value. Whatever they store is owned from then on and freed by
  // the destructor.
  VARIANT* Ptr() { return &m_v; }
  const VARIANT& Get() const { return m_v; }
  VARTYPE Type() const { return m_v.vt; }

 private:
  // Clears the eight payload bytes before fill runs, so narrow types leave no stray bytes beside
  // their value. The type is set last, after fill has stored a payload that the Value can own.
  template <class F>
  static Value Make(VARTYPE vt, F&& fill) {
    Value value;
    value.m_v.llVal = 0;
    fill(value.m_v);
    value.m_v.vt = vt;
    return value;
  }

  VARIANT m_v;
};

// A readable form for failure messages: "VT_I4 42", "VT_BSTR \"x\"".
inline std::string Describe(const VARIANT& v) {
  VARIANT text;
  VariantInit(&text);
  std::string out = "vt=" + std::to_string(v.vt);
  // Returns before text has received anything, so there is nothing to clear on this path.
  if (v.vt == VT_BSTR) return out + " \"" + Narrow(Text(v.bstrVal)) + "\"";
  // The flag keeps the conversion from reading an object's default property. If the conversion
  // fails, the message holds just the type number; an I4 of 42 gives "vt=3 42".
  if (VariantChangeType(&text, &v, VARIANT_NOVALUEPROP, VT_BSTR) == S_OK)
    out += " " + Narrow(Text(text.bstrVal));
  (void)VariantClear(&text);
  return out;
}

// Same type and same value (strings by text, floating point exactly).
inline bool SameValue(const VARIANT& a, const VARIANT& b) {
  // Types must match exactly: an I4 of 5 and an INT of 5 differ, although both are 32 bits wide.
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR:
      return Text(a.bstrVal) == Text(b.bstrVal);
    case VT_R4:
      // Compared with ==, so NaN doesn't equal itself, while 0.0 and -0.0 are equal.
      return a.fltVal == b.fltVal;
    case VT_R8:
      return a.dblVal == b.dblVal;
    case VT_DATE:
      return a.date == b.date;
    // Signed and unsigned types of one width share their bytes in the union, so one unsigned
    // member serves both. Comparing just that width ignores the rest of the payload.
    case VT_I1:
    case VT_UI1:
      return a.bVal == b.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return a.uiVal == b.uiVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return a.ulVal == b.ulVal;
    default:
      // Compares all eight bytes, which suits I8, UI8 and CY. Arrays and interfaces would be
      // compared by pointer, not by content.
      return a.ullVal == b.ullVal;
  }
}

}  // namespace automation_test
