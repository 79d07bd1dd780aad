// Byte strings and texts as VARIANTs and back.
#include "core/base/bytes_variant.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "platform/os/win_errors.h"

namespace {

// Sends byte strings through a VARIANT with a byte array and back, and turns texts into VARIANTs
// with a BSTR. The conversion back accepts the byte array and refuses a BSTR without touching its
// output. The test owns each VARIANT it fills and clears it before reuse or at the end.
TEST(BytesVariant, BytesRoundTripAndOtherTypesAreRefused) {
  // The literal is split because "a" is a hex digit and would otherwise be read as part of \xFF.
  // The length 4 keeps the leading zero byte.
  for (const std::string& bytes : {std::string(), std::string("\x00\x80\xFF"
                                                              "a",
                                                              4)}) {
    SCOPED_TRACE(bytes.size());
    CqemString in;
    ASSERT_EQ(in.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
    VARIANT v;
    ASSERT_EQ(CqemBytesToVariant(&v, in), QEM_S_OK);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
    CqemString out("old");
    EXPECT_EQ(CqemVariantToBytes(v, out), QEM_S_OK);
    EXPECT_EQ(std::string(out.GetText(), out.GetLength()), bytes);
    VariantClear(&v);
  }
  EXPECT_EQ(CqemBytesToVariant(nullptr, CqemString()), QEM_E_NULL_POINTER);

  // A lower bound other than 0 counts the same bytes.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 5, 2);
  // Indexes start at the lower bound, so 5 is the first of the two elements. The second is never
  // set and stays zero, hence "A\0".
  LONG index = 5;
  BYTE value = 0x41;
  SafeArrayPutElement(array, &index, &value);
  VARIANT shifted;
  VariantInit(&shifted);
  shifted.vt = VT_ARRAY | VT_UI1;
  shifted.parray = array;
  CqemString out;
  EXPECT_EQ(CqemVariantToBytes(shifted, out), QEM_S_OK);
  EXPECT_EQ(std::string(out.GetText(), out.GetLength()), std::string("A\0", 2));
  VariantClear(&shifted);

  VARIANT text;
  CqemTextToVariant("abc", 3, &text);
  out.SetText("kept");
  EXPECT_EQ(CqemVariantToBytes(text, out), QEM_E_INVALID_PARAMETER);
  EXPECT_STREQ(out.GetText(), "kept");
  VariantClear(&text);
}

TEST(BytesVariant, TextsBecomeWideBstrs) {
  VARIANT v;
  // Six UTF-8 bytes become three characters, of one, two and three bytes.
  CqemTextToVariant("a\xC3\xA4\xE2\x82\xAC", 6, &v);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)), u"a\u00E4\u20AC");
  VariantClear(&v);

  CqemTextToVariant("", 0, &v);
  ASSERT_EQ(v.vt, VT_BSTR);
  ASSERT_NE(v.bstrVal, nullptr);
  EXPECT_EQ(SysStringLen(v.bstrVal), 0u);
  VariantClear(&v);

  // A null text gives a null BSTR, while the empty text above gives an allocated one of length 0.
  CqemTextToVariant(nullptr, 0, &v);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(v.bstrVal, nullptr);
}

}  // namespace
