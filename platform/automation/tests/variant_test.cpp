// VariantClear, VariantCopy and VariantCopyInd: ownership, deep copies and reference counts.
#include "platform/automation/variant.h"

#include <gtest/gtest.h>

#include "platform/automation/safe_array.h"
#include "platform/automation/tests/test_objects.h"
#include "platform/automation/tests/test_values.h"

using automation_test::LiveProbes;
using automation_test::Probe;
using automation_test::Text;
using automation_test::Value;

// These tests run VariantClear, VariantCopy and VariantCopyInd on real BSTRs, SAFEARRAYs and a
// reference-counted probe, and judge ownership by pointer identity, byte lengths and counts. A
// deep copy must differ in address but match in content, while a by-reference copy must keep the
// same address. Payloads are written straight into the VARIANT, so each test must itself provide
// the reference or allocation that the variant then owns. The last two tests cover refusals:
// unsupported types and a locked array.
TEST(Variant, CopyIsDeepForStringsAndArrays) {
  const char bytes[] = {'a', 'b', 'c'};
  Value source;
  source.Ptr()->vt = VT_BSTR;
  source.Ptr()->bstrVal = SysAllocStringByteLen(bytes, 3);  // odd byte length survives the copy
  Value copy;
  ASSERT_EQ(VariantCopy(copy.Ptr(), source.Ptr()), S_OK);
  EXPECT_NE(copy.Get().bstrVal, source.Get().bstrVal);
  // A copy sized in whole UTF-16 units would hold only one unit here, two bytes, and lose the
  // third.
  EXPECT_EQ(SysStringByteLen(copy.Get().bstrVal), 3u);

  Value array;
  array.Ptr()->parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
  array.Ptr()->vt = VT_ARRAY | VT_BSTR;
  LONG index = 0;
  // SafeArrayPutElement stores its own copy of the string, so source and the array each own one.
  ASSERT_EQ(SafeArrayPutElement(array.Get().parray, &index, source.Get().bstrVal), S_OK);
  Value arrayCopy;
  ASSERT_EQ(VariantCopy(arrayCopy.Ptr(), array.Ptr()), S_OK);
  ASSERT_NE(arrayCopy.Get().parray, array.Get().parray);
  BSTR first = static_cast<BSTR*>(array.Get().parray->pvData)[0];
  BSTR second = static_cast<BSTR*>(arrayCopy.Get().parray->pvData)[0];
  // The array copy must be deep on both levels: a new descriptor and a new BSTR in each slot.
  EXPECT_NE(first, second);
  EXPECT_EQ(Text(first), Text(second));
}

TEST(Variant, CopyAndClearBalanceInterfaceReferences) {
  {
    auto probe = platform::MakeComObject<Probe>();
    ASSERT_EQ(probe->Refs(), 1u);
    Value a;
    a.Ptr()->vt = VT_DISPATCH;
    // Storing the raw pointer counts nothing, so without the AddRef below a would later release
    // the reference that probe holds.
    a.Ptr()->pdispVal = probe.Get();
    probe->AddRef();  // now owned by a
    Value b;
    ASSERT_EQ(VariantCopy(b.Ptr(), a.Ptr()), S_OK);
    EXPECT_EQ(b.Get().pdispVal, probe.Get());
    // The three references belong to probe, a and b.
    EXPECT_EQ(probe->Refs(), 3u);
    ASSERT_EQ(VariantClear(b.Ptr()), S_OK);
    EXPECT_EQ(b.Type(), VT_EMPTY);
    EXPECT_EQ(probe->Refs(), 2u);
    // Copying over a variant that holds an object releases the old one first.
    ASSERT_EQ(VariantCopy(a.Ptr(), Value::I4(1).Ptr()), S_OK);
    EXPECT_EQ(probe->Refs(), 1u);
  }
  // Read outside the inner block, once probe has given up its reference.
  EXPECT_EQ(LiveProbes().load(), 0);
}

TEST(Variant, ReferencesAreNeitherFreedNorDeepCopied) {
  BSTR text = SysAllocString(u"kept");
  VARIANT ref;
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  Value copy;
  ASSERT_EQ(VariantCopy(copy.Ptr(), &ref), S_OK);
  EXPECT_EQ(copy.Get().pbstrVal, &text);
  ASSERT_EQ(VariantClear(copy.Ptr()), S_OK);
  // Clearing resets ref to VT_EMPTY but does not touch text, which the test still owns and frees
  // below.
  ASSERT_EQ(VariantClear(&ref), S_OK);
  EXPECT_EQ(Text(text), u"kept");  // still alive
  SysFreeString(text);
}

TEST(Variant, CopyIndDereferences) {
  LONG number = 42;
  VARIANT ref;
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &number;
  Value out;
  ASSERT_EQ(VariantCopyInd(out.Ptr(), &ref), S_OK);
  EXPECT_EQ(out.Type(), VT_I4);
  EXPECT_EQ(out.Get().lVal, 42);

  Value inner = Value::Str(u"inner");
  VARIANT refVariant;
  refVariant.vt = VT_BYREF | VT_VARIANT;
  refVariant.pvarVal = inner.Ptr();
  // out still holds the VT_I4 from above, so this also covers replacing an earlier value.
  ASSERT_EQ(VariantCopyInd(out.Ptr(), &refVariant), S_OK);
  EXPECT_EQ(out.Type(), VT_BSTR);
  EXPECT_NE(out.Get().bstrVal, inner.Get().bstrVal);
  EXPECT_EQ(Text(out.Get().bstrVal), u"inner");

  // In place: the variant becomes the value it referred to.
  ASSERT_EQ(VariantCopyInd(&refVariant, &refVariant), S_OK);
  EXPECT_EQ(refVariant.vt, VT_BSTR);
  EXPECT_EQ(Text(refVariant.bstrVal), u"inner");
  // After the in-place call refVariant owns a string of its own, separate from inner's, and has to
  // free it.
  EXPECT_EQ(VariantClear(&refVariant), S_OK);
}

TEST(Variant, RejectsTypesAVariantCannotHold) {
  const VARTYPE invalid[] = {VT_VARIANT,          VT_DECIMAL,         VT_RECORD, VT_VECTOR | VT_I4,
                             VT_BYREF | VT_EMPTY, VT_ARRAY | VT_NULL, 0x0FFF};
  for (VARTYPE vt : invalid) {
    SCOPED_TRACE(vt);
    VARIANT v;
    v.vt = vt;
    v.llVal = 0;
    Value out;
    // The refusal comes before vt is reset, so the copy below meets the same bad type.
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(out.Ptr(), &v), DISP_E_BADVARTYPE);
  }
}

TEST(Variant, ClearOfALockedArrayFailsAndKeepsIt) {
  Value v;
  v.Ptr()->parray = SafeArrayCreateVector(VT_UI1, 0, 4);
  v.Ptr()->vt = VT_ARRAY | VT_UI1;
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(v.Get().parray, &data), S_OK);
  // SafeArrayDestroy refuses while the access lock is held, and VariantClear returns before it
  // resets vt.
  EXPECT_EQ(VariantClear(v.Ptr()), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(v.Type(), VT_ARRAY | VT_UI1);
  ASSERT_EQ(SafeArrayUnaccessData(v.Get().parray), S_OK);
}
