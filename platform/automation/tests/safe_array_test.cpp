// SAFEARRAY: bounds, element layout, locks, element types, copies and resizing.
#include "platform/automation/safe_array.h"

#include <gtest/gtest.h>

#include "platform/automation/tests/test_objects.h"
#include "platform/automation/tests/test_values.h"

using automation_test::LiveProbes;
using automation_test::Probe;
using automation_test::Text;
using automation_test::Value;

namespace {

// Destroys the array at the end of a test, whatever happens.
struct ArrayOwner {
  SAFEARRAY* psa;
  // The check also catches a lock left behind by a test, since a locked array refuses to be
  // destroyed. A null psa passes, because destroying null returns S_OK.
  ~ArrayOwner() { EXPECT_EQ(SafeArrayDestroy(psa), S_OK); }
};

}  // namespace

TEST(SafeArray, ReportsBoundsPerDimension) {
  SAFEARRAYBOUND bounds[] = {{2, 1}, {3, -1}};  // dimension 1: 1..2, dimension 2: -1..1
  ArrayOwner a{SafeArrayCreate(VT_I4, 2, bounds)};
  ASSERT_NE(a.psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(a.psa), 2u);
  EXPECT_EQ(SafeArrayGetElemsize(a.psa), 4u);
  LONG low = 0;
  LONG high = 0;
  ASSERT_EQ(SafeArrayGetLBound(a.psa, 1, &low), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(a.psa, 1, &high), S_OK);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 2);
  ASSERT_EQ(SafeArrayGetLBound(a.psa, 2, &low), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(a.psa, 2, &high), S_OK);
  EXPECT_EQ(low, -1);
  EXPECT_EQ(high, 1);
  // Dimensions are numbered from 1, so 0 and 3 are the nearest invalid numbers for a
  // two-dimensional array.
  EXPECT_EQ(SafeArrayGetLBound(a.psa, 0, &low), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(a.psa, 3, &high), DISP_E_BADINDEX);
  // Stored right-most dimension first, as automation lays it out.
  EXPECT_EQ(a.psa->rgsabound[0].lLbound, -1);
  // The storage order is the reverse of the bounds given to SafeArrayCreate: dimension 1 sits in
  // the last entry. Code that reads rgsabound directly has to allow for this.
  EXPECT_EQ(a.psa->rgsabound[1].lLbound, 1);

  // Dimension 1 varies fastest in memory.
  LONG value = 0;
  // Each value encodes its own index, so a cell read from raw memory tells where it came from: (2,
  // -1) holds 2 * 10 - 1 = 19.
  for (LONG j = -1; j <= 1; ++j) {
    for (LONG i = 1; i <= 2; ++i) {
      LONG index[] = {i, j};
      value = i * 10 + j;
      ASSERT_EQ(SafeArrayPutElement(a.psa, index, &value), S_OK);
    }
  }
  void* data = nullptr;
  // Accessing the data takes a lock. It has to be given back before the test ends, or the owner's
  // destroy would fail.
  ASSERT_EQ(SafeArrayAccessData(a.psa, &data), S_OK);
  const LONG* cells = static_cast<const LONG*>(data);
  EXPECT_EQ(cells[0], 9);   // (1, -1)
  EXPECT_EQ(cells[1], 19);  // (2, -1)
  EXPECT_EQ(cells[2], 10);  // (1, 0)
  ASSERT_EQ(SafeArrayUnaccessData(a.psa), S_OK);

  // Dimension 1 ends at 2 and dimension 2 starts at -1, so each index misses by one in a single
  // dimension, once above and once below.
  LONG outside[] = {3, 0};
  EXPECT_EQ(SafeArrayGetElement(a.psa, outside, &value), DISP_E_BADINDEX);
  LONG below[] = {1, -2};
  EXPECT_EQ(SafeArrayPutElement(a.psa, below, &value), DISP_E_BADINDEX);
}

TEST(SafeArray, BytesAreFirstClass) {
  ArrayOwner a{SafeArrayCreateVector(VT_UI1, 0, 3)};
  ASSERT_NE(a.psa, nullptr);
  VARTYPE vt = 0;
  ASSERT_EQ(SafeArrayGetVartype(a.psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_UI1);
  EXPECT_EQ(SafeArrayGetElemsize(a.psa), 1u);
  BYTE b = 0xAB;
  LONG index = 2;
  ASSERT_EQ(SafeArrayPutElement(a.psa, &index, &b), S_OK);
  BYTE got = 0;
  ASSERT_EQ(SafeArrayGetElement(a.psa, &index, &got), S_OK);
  EXPECT_EQ(got, 0xAB);
  EXPECT_EQ(static_cast<BYTE*>(a.psa->pvData)[0], 0);  // created zero-filled

  // A vector without elements is still a real array. Its upper bound is lower bound + count - 1 =
  // 0 + 0 - 1 = -1, so a loop from lower to upper bound runs zero times.
  ArrayOwner empty{SafeArrayCreateVector(VT_UI1, 0, 0)};
  ASSERT_NE(empty.psa, nullptr);
  LONG high = 0;
  ASSERT_EQ(SafeArrayGetUBound(empty.psa, 1, &high), S_OK);
  EXPECT_EQ(high, -1);
}

TEST(SafeArray, RejectsUnsupportedShapes) {
  // The bound itself is valid, so the refusals that use it come from the dimension count or the
  // element type.
  SAFEARRAYBOUND bound{1, 0};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_NULL, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_DECIMAL, 1, &bound), nullptr);
  // A VARIANT takes at least 16 bytes, so this count asks for about 32 GiB. The size has to be
  // computed without wrapping at 32 bits, or a far too small block would be allocated.
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0x7FFFFFFF), nullptr);  // beyond 32 bits of data
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
}

TEST(SafeArray, LocksProtectTheData) {
  // Held as a raw pointer because the test destroys the array itself; an ArrayOwner would destroy
  // it a second time.
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(psa, nullptr);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  ASSERT_EQ(SafeArrayLock(psa), S_OK);
  // SafeArrayAccessData counts as a lock too, so one access and one explicit lock make 2. Both
  // have to be undone before the array can be resized or destroyed.
  EXPECT_EQ(psa->cLocks, 2u);
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  SAFEARRAYBOUND bigger{4, 0};
  EXPECT_EQ(SafeArrayRedim(psa, &bigger), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnlock(psa), S_OK);
  ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
  // An unlock without a matching lock is refused, which keeps the unsigned count from wrapping
  // below zero.
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

// For VT_BSTR the string pointer is passed as the element, not its address, while VT_VARIANT takes
// the address of the VARIANT. Reading returns a new copy that the caller must free.
TEST(SafeArray, StringAndVariantElementsAreCopiedInAndOut) {
  ArrayOwner strings{SafeArrayCreateVector(VT_BSTR, 1, 2)};
  BSTR text = SysAllocString(u"bid");
  LONG index = 1;
  ASSERT_EQ(SafeArrayPutElement(strings.psa, &index, text), S_OK);  // the BSTR itself
  SysFreeString(text);                                              // the array keeps its own copy
  BSTR out = nullptr;
  ASSERT_EQ(SafeArrayGetElement(strings.psa, &index, &out), S_OK);
  EXPECT_EQ(Text(out), u"bid");
  // The vector's lower bound is 1, so index 1 is cell 0 in memory. Different pointers show that
  // the caller's string is not the array's own.
  EXPECT_NE(out, static_cast<BSTR*>(strings.psa->pvData)[0]);
  SysFreeString(out);
  ASSERT_EQ(SafeArrayPutElement(strings.psa, &index, nullptr), S_OK);  // null BSTR replaces it
  EXPECT_EQ(static_cast<BSTR*>(strings.psa->pvData)[0], nullptr);

  ArrayOwner variants{SafeArrayCreateVector(VT_VARIANT, 0, 1)};
  index = 0;
  Value v = Value::Str(u"tender");
  ASSERT_EQ(SafeArrayPutElement(variants.psa, &index, v.Ptr()), S_OK);
  Value back;
  ASSERT_EQ(SafeArrayGetElement(variants.psa, &index, back.Ptr()), S_OK);
  EXPECT_EQ(Text(back.Get().bstrVal), u"tender");
  EXPECT_NE(back.Get().bstrVal, v.Get().bstrVal);
}

TEST(SafeArray, InterfaceElementsHoldReferences) {
  {
    auto probe = platform::MakeComObject<Probe>();
    SAFEARRAY* psa = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
    LONG index = 0;
    ASSERT_EQ(SafeArrayPutElement(psa, &index, probe.Get()), S_OK);
    // One reference is the test's own and one belongs to the array. The copy adds a third, and the
    // element read from it a fourth until got is released.
    EXPECT_EQ(probe->Refs(), 2u);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    EXPECT_EQ(probe->Refs(), 3u);
    IDispatch* got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(copy, &index, &got), S_OK);
    EXPECT_EQ(got, probe.Get());
    got->Release();
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(probe->Refs(), 1u);
  }
  // Checked after the block, once the test's own reference is gone as well; a leaked reference
  // would keep the probe alive and the count above 0.
  EXPECT_EQ(LiveProbes().load(), 0);
}

TEST(SafeArray, CopyIsDeepAndIndependent) {
  // The dimensions run 0..1 and 5..6, so {1, 6} is the last cell. The nonzero lower bound shows
  // that the copy takes over the bounds as well as the data.
  SAFEARRAYBOUND bounds[] = {{2, 0}, {2, 5}};
  ArrayOwner source{SafeArrayCreate(VT_VARIANT, 2, bounds)};
  LONG index[] = {1, 6};
  Value v = Value::Str(u"deep");
  ASSERT_EQ(SafeArrayPutElement(source.psa, index, v.Ptr()), S_OK);
  SAFEARRAY* raw = nullptr;
  ASSERT_EQ(SafeArrayCopy(source.psa, &raw), S_OK);
  ArrayOwner copy{raw};
  LONG low = 0;
  ASSERT_EQ(SafeArrayGetLBound(copy.psa, 2, &low), S_OK);
  EXPECT_EQ(low, 5);
  // Overwriting the source element replaces its string. If the copy shared that string, the read
  // below would no longer find "deep".
  ASSERT_EQ(SafeArrayPutElement(source.psa, index, Value::I4(1).Ptr()), S_OK);
  Value fromCopy;
  ASSERT_EQ(SafeArrayGetElement(copy.psa, index, fromCopy.Ptr()), S_OK);
  EXPECT_EQ(Text(fromCopy.Get().bstrVal), u"deep");

  // Starts as a non-null dummy, so the test can tell that copying a null array really writes null
  // to the output.
  SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(1);
  ASSERT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
  EXPECT_EQ(none, nullptr);
}

TEST(SafeArray, RedimKeepsTheKeptAndFreesTheCut) {
  {
    auto probe = platform::MakeComObject<Probe>();
    ArrayOwner a{SafeArrayCreateVector(VT_UNKNOWN, 0, 3)};
    for (LONG i = 0; i < 3; ++i) ASSERT_EQ(SafeArrayPutElement(a.psa, &i, probe.Get()), S_OK);
    // One reference for the test plus one for each of the three elements. Cutting the vector to
    // one element must bring this to 2.
    EXPECT_EQ(probe->Refs(), 4u);
    SAFEARRAYBOUND smaller{1, 0};
    ASSERT_EQ(SafeArrayRedim(a.psa, &smaller), S_OK);
    EXPECT_EQ(probe->Refs(), 2u);  // the two cut elements were released
    // Elements keep their place in memory, not their index: the one kept from index 0 is now at
    // index 10. The upper bound is 10 + 4 - 1 = 13.
    SAFEARRAYBOUND larger{4, 10};
    ASSERT_EQ(SafeArrayRedim(a.psa, &larger), S_OK);
    LONG high = 0;
    ASSERT_EQ(SafeArrayGetUBound(a.psa, 1, &high), S_OK);
    EXPECT_EQ(high, 13);
    // Fetched after the resize, because resizing may move the data and leave an earlier pointer
    // dangling.
    IUnknown** cells = static_cast<IUnknown**>(a.psa->pvData);
    EXPECT_EQ(cells[0], static_cast<IUnknown*>(probe.Get()));
    EXPECT_EQ(cells[3], nullptr);  // new elements are empty
  }
  EXPECT_EQ(LiveProbes().load(), 0);
}
