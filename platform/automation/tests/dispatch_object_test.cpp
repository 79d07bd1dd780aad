// DispatchObject: names, argument order, error codes, property puts, exceptions and lifetime.
#include "platform/automation/dispatch_object.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/automation/tests/test_objects.h"
#include "platform/automation/tests/test_values.h"

using automation_test::LiveProbes;
using automation_test::Probe;
using automation_test::Text;
using automation_test::Value;
using platform::ComPtr;
using platform::DispArgs;

namespace {

// These ids must differ from one another, because declaring an id twice makes DispatchObject throw
// from the constructor.
constexpr DISPID kSubtract = 1;
constexpr DISPID kJoin = 2;
constexpr DISPID kName = 3;
constexpr DISPID kCount = 4;
constexpr DISPID kItem = 5;
constexpr DISPID kFail = 6;
constexpr DISPID kBoom = 7;
constexpr DISPID kIncrement = 8;

// Allocates by explicit length, so embedded NULs survive. The new string belongs to result, and
// whoever receives that VARIANT has to free it.
HRESULT SetText(VARIANT* result, const std::u16string& text) {
  result->vt = VT_BSTR;
  result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return S_OK;
}

// A test object with one member for each behaviour under test. It shares the LiveProbes counter
// with Probe, so the fixture can detect leaked references. The handlers that capture this are
// stored in the object itself and so do not outlive it.
class Calculator final : public platform::DispatchObject {
 public:
  Calculator() : DispatchObject("Test.Calculator") {
    ++LiveProbes();
    AddMethod(
        "Subtract", kSubtract,
        [](DispArgs& args, VARIANT* result) {
          result->vt = VT_I4;
          // Index 0 is the caller's first argument, though rgvarg stores it last. The getters
          // convert as they read. A failed conversion makes Invoke answer with its error code and
          // the argument's position, so the handler needs no check. The trailing 2, 2 fixes the
          // argument count.
          result->lVal = args.Long(0) - args.Long(1);
          return S_OK;
        },
        2, 2);
    // No counts are given, so Join accepts any number of arguments and loops over Count().
    AddMethod("Join", kJoin, [](DispArgs& args, VARIANT* result) {
      std::u16string all;
      for (UINT i = 0; i < args.Count(); ++i) all += args.String(i);
      return SetText(result, all);
    });
    AddProperty(
        "Name", kName, [this](DispArgs&, VARIANT* result) { return SetText(result, m_name); },
        [this](DispArgs& args, VARIANT*) {
          m_name = args.String(0);
          return S_OK;
        });
    // Without a second handler the property is read-only, and a put answers DISP_E_MEMBERNOTFOUND.
    AddProperty("Count", kCount, [this](DispArgs&, VARIANT* result) {
      result->vt = VT_I4;
      result->lVal = static_cast<LONG>(m_items.size());
      return S_OK;
    });
    // The final 1 is the number of indexes. A get thus takes one argument and a put two: the index
    // at 0 and the new value at 1.
    AddProperty(
        "Item", kItem,
        [this](DispArgs& args, VARIANT* result) { return SetText(result, m_items[args.Long(0)]); },
        [this](DispArgs& args, VARIANT*) {
          m_items[args.Long(0)] = args.String(1);
          return S_OK;
        },
        1);
    AddMethod("Fail", kFail, [](DispArgs&, VARIANT* result) -> HRESULT {
      result->vt = VT_I4;  // a result set before the throw is cleared
      // The message is UTF-8: the bytes C3 BC are the single character U+00FC, which the exception
      // test expects in the description.
      throw platform::DispatchError(E_ACCESSDENIED, "denied \xC3\xBC");
    });
    // An ordinary C++ exception carries no HRESULT, so this exercises the fallback to E_FAIL.
    AddMethod("Boom", kBoom,
              [](DispArgs&, VARIANT*) -> HRESULT { throw std::runtime_error("boom"); });
    AddMethod(
        "Increment", kIncrement,
        [](DispArgs& args, VARIANT*) {
          // Raw gives the VARIANT as the caller passed it. A typed getter would read through the
          // reference and return a value, leaving nothing to write back to. The type must match
          // exactly, since the increment goes through a LONG pointer.
          VARIANT& target = args.Raw(0);
          if (target.vt != (VT_BYREF | VT_I4)) return DISP_E_TYPEMISMATCH;
          *target.plVal += 1;
          return S_OK;
        },
        1, 1);
  }
  ~Calculator() override { --LiveProbes(); }

 private:
  std::u16string m_name = u"calc";
  std::map<LONG, std::u16string> m_items;
};

// One Invoke with the arguments in the caller's order; builds rgvarg last-first as callers do.
struct Call {
  HRESULT hr = S_OK;
  Value result;
  // Zeroed so that the destructor frees null strings, which does nothing, when Invoke leaves the
  // structure alone.
  EXCEPINFO info{};
  // A marker that is no real argument position in these tests, so an untouched value can be told
  // from index 0.
  UINT argErr = 0xFFFF;

  // Invokes as part of construction, so a test reads hr, result, info and argErr straight
  // afterwards. For a property put, namedPut must be true and the new value must be last in args.
  Call(IDispatch* target, DISPID id, WORD flags, std::vector<Value> args = {},
       bool namedPut = false, bool withInfo = true) {
    std::vector<VARIANT> rgvarg;
    for (auto it = args.rbegin(); it != args.rend(); ++it) rgvarg.push_back(it->Get());
    // The named ids pair with the first entries of rgvarg. Naming one DISPID_PROPERTYPUT marks
    // rgvarg[0], the caller's last argument, as the value to store.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{rgvarg.data(), namedPut ? &named : nullptr, static_cast<UINT>(rgvarg.size()),
                      namedPut ? 1u : 0u};
    hr = target->Invoke(id, IID_NULL, 0, flags, &params, result.Ptr(), withInfo ? &info : nullptr,
                        &argErr);
  }
  // The strings that Invoke puts in EXCEPINFO belong to the caller, so they are freed here.
  ~Call() {
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  }
};

class DispatchObjectTest : public testing::Test {
 protected:
  void TearDown() override {
    // The fixture's members are destroyed after TearDown has run, so the calculator must be
    // released by hand before the count is checked.
    m_calc = nullptr;
    EXPECT_EQ(LiveProbes().load(), 0);
  }
  IDispatch* Calc() { return m_calc.Get(); }

  ComPtr<Calculator> m_calc = platform::MakeComObject<Calculator>();
};

}  // namespace

TEST_F(DispatchObjectTest, FindsNamesWithoutRegardToCase) {
  for (const char16_t* name : {u"Subtract", u"subtract", u"SUBTRACT"}) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    EXPECT_EQ(Calc()->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, kSubtract);
  }
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Divide")};
  DISPID id = 0;
  EXPECT_EQ(Calc()->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  // Named parameters are unknown, the member itself is still found.
  LPOLESTR withParameter[] = {const_cast<LPOLESTR>(u"Name"), const_cast<LPOLESTR>(u"value")};
  // Starting from 0 shows that the second entry is really set to DISPID_UNKNOWN. A caller can use
  // ids[0] even though the call as a whole fails.
  DISPID ids[2] = {0, 0};
  EXPECT_EQ(Calc()->GetIDsOfNames(IID_NULL, withParameter, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], kName);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  // The first parameter is reserved and must be IID_NULL. It is checked before the names;
  // otherwise "Divide" would give DISP_E_UNKNOWNNAME.
  EXPECT_EQ(Calc()->GetIDsOfNames(IID_IDispatch, unknown, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchObjectTest, ArgumentsArriveInTheCallersOrder) {
  // rgvarg holds {3, 10} here. Reading it in storage order would give -7.
  Call subtract(Calc(), kSubtract, DISPATCH_METHOD, {Value::I4(10), Value::I4(3)});
  ASSERT_EQ(subtract.hr, S_OK);
  EXPECT_EQ(subtract.result.Get().lVal, 7);  // not 3 - 10

  Call join(Calc(), kJoin, DISPATCH_METHOD, {Value::Str(u"a"), Value::I4(1), Value::Str(u"c")});
  ASSERT_EQ(join.hr, S_OK);
  EXPECT_EQ(Text(join.result.Get().bstrVal), u"a1c");

  // Arguments convert as VariantChangeType does; VB sends METHOD | PROPERTYGET.
  Call coerced(Calc(), kSubtract, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
               {Value::Str(u"10"), Value::R8(3.5)});
  ASSERT_EQ(coerced.hr, S_OK);
  // "10" becomes 10 and 3.5 is rounded to 4, so the result is 6; cutting off the fraction would
  // give 7.
  EXPECT_EQ(coerced.result.Get().lVal, 6);
}

TEST_F(DispatchObjectTest, AnswersAutomationErrorCodes) {
  struct Case {
    const char* name;
    DISPID id;
    WORD flags;
    std::vector<Value> args;
    HRESULT expected;
    UINT argErr;  // 0xFFFF: not set
  };
  // argErr is a position in rgvarg, so with two arguments the caller's first is 1 and the second
  // is 0. It stays unset when the member or the count is wrong. An omitted argument travels as an
  // error VARIANT holding DISP_E_PARAMNOTFOUND; it still counts as an argument, so that row gets
  // past the count check.
  const Case cases[] = {
      {"unknown member", 99, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 0xFFFF},
      {"too few", kSubtract, DISPATCH_METHOD, {Value::I4(1)}, DISP_E_BADPARAMCOUNT, 0xFFFF},
      {"too many",
       kSubtract,
       DISPATCH_METHOD,
       {Value::I4(1), Value::I4(2), Value::I4(3)},
       DISP_E_BADPARAMCOUNT,
       0xFFFF},
      {"first argument bad",
       kSubtract,
       DISPATCH_METHOD,
       {Value::Str(u"x"), Value::I4(1)},
       DISP_E_TYPEMISMATCH,
       1},
      {"second argument bad",
       kSubtract,
       DISPATCH_METHOD,
       {Value::I4(1), Value::Str(u"x")},
       DISP_E_TYPEMISMATCH,
       0},
      {"second argument too big",
       kSubtract,
       DISPATCH_METHOD,
       {Value::I4(1), Value::R8(1e12)},
       DISP_E_OVERFLOW,
       0},
      {"missing argument",
       kSubtract,
       DISPATCH_METHOD,
       {Value::Error(DISP_E_PARAMNOTFOUND), Value::I4(1)},
       DISP_E_PARAMNOTOPTIONAL,
       1},
      {"property get of a method",
       kSubtract,
       DISPATCH_PROPERTYGET,
       {Value::I4(1), Value::I4(2)},
       DISP_E_MEMBERNOTFOUND,
       0xFFFF},
      {"method call of a property", kCount, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 0xFFFF},
      {"get with an index it lacks",
       kCount,
       DISPATCH_PROPERTYGET,
       {Value::I4(1)},
       DISP_E_BADPARAMCOUNT,
       0xFFFF},
      {"get without its index", kItem, DISPATCH_PROPERTYGET, {}, DISP_E_BADPARAMCOUNT, 0xFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call(Calc(), c.id, c.flags, c.args);
    EXPECT_EQ(call.hr, c.expected) << std::hex << call.hr;
    EXPECT_EQ(call.argErr, c.argErr);
    // A failed call leaves the result empty, so callers have nothing to clear.
    EXPECT_EQ(call.result.Type(), VT_EMPTY);
  }
  // Without a put handler, a read-only property and a method give the same answer. The last of
  // these three calls passes a named argument to a method, which has its own error.
  EXPECT_EQ(Call(Calc(), kCount, DISPATCH_PROPERTYPUT, {Value::I4(1)}, true).hr,
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(Calc(), kSubtract, DISPATCH_PROPERTYPUT, {Value::I4(1)}, true).hr,
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(Calc(), kJoin, DISPATCH_METHOD, {Value::I4(1)}, true).hr, DISP_E_NONAMEDARGS);

  VARIANT result;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // Count could be read without arguments, so the wrong interface id alone causes the error.
  EXPECT_EQ(Calc()->Invoke(kCount, IID_IDispatch, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                           nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchObjectTest, PutsTakeTheValueNamedDispidPropertyPut) {
  ASSERT_EQ(Call(Calc(), kName, DISPATCH_PROPERTYPUT, {Value::Str(u"Quill")}, true).hr, S_OK);
  Call get(Calc(), kName, DISPATCH_PROPERTYGET);
  ASSERT_EQ(get.hr, S_OK);
  EXPECT_EQ(Text(get.result.Get().bstrVal), u"Quill");

  // An indexed put: index first, value last in the caller's order (rgvarg[0] is the value).
  ASSERT_EQ(Call(Calc(), kItem, DISPATCH_PROPERTYPUT, {Value::I4(2), Value::Str(u"two")}, true).hr,
            S_OK);
  // Reading back index 2 shows that the put kept index and value apart; swapped, "two" could not
  // have been converted to a LONG.
  Call item(Calc(), kItem, DISPATCH_PROPERTYGET, {Value::I4(2)});
  ASSERT_EQ(item.hr, S_OK);
  EXPECT_EQ(Text(item.result.Get().bstrVal), u"two");
  Call count(Calc(), kCount, DISPATCH_PROPERTYGET);
  EXPECT_EQ(count.result.Get().lVal, 1);

  // A single argument is taken as the value, so the index is the one missing: one argument where
  // two are needed.
  EXPECT_EQ(Call(Calc(), kItem, DISPATCH_PROPERTYPUT, {Value::Str(u"no index")}, true).hr,
            DISP_E_BADPARAMCOUNT);
  Call badValue(Calc(), kItem, DISPATCH_PROPERTYPUT, {Value::Str(u"x"), Value::Str(u"v")}, true);
  EXPECT_EQ(badValue.hr, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(badValue.argErr, 1u);  // the index, rgvarg[1]
}

TEST_F(DispatchObjectTest, HandlerExceptionsFillExcepInfoAndStayInside) {
  Call fail(Calc(), kFail, DISPATCH_METHOD);
  // Invoke itself returns DISP_E_EXCEPTION; the thrown code moves to scode, and the name given to
  // the DispatchObject constructor becomes the source.
  EXPECT_EQ(fail.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(fail.info.scode, E_ACCESSDENIED);
  EXPECT_EQ(Text(fail.info.bstrDescription), u"denied \u00FC");
  EXPECT_EQ(Text(fail.info.bstrSource), u"Test.Calculator");
  EXPECT_EQ(fail.result.Type(), VT_EMPTY);

  Call boom(Calc(), kBoom, DISPATCH_METHOD);
  EXPECT_EQ(boom.hr, DISP_E_EXCEPTION);
  // For other standard exceptions scode is E_FAIL and the description is the text of what().
  EXPECT_EQ(boom.info.scode, E_FAIL);
  EXPECT_EQ(Text(boom.info.bstrDescription), u"boom");

  // The caller may pass no EXCEPINFO. The exception must still be caught and reported through the
  // return value alone.
  EXPECT_EQ(Call(Calc(), kBoom, DISPATCH_METHOD, {}, false, false).hr, DISP_E_EXCEPTION);
}

TEST_F(DispatchObjectTest, ReferenceArgumentsCarryValuesBack) {
  // The VARIANT holds the address of this local, so copying the Value still refers to the same
  // LONG. That is why the handler's increment is visible here.
  LONG counter = 41;
  Value ref;
  ref.Ptr()->vt = VT_BYREF | VT_I4;
  ref.Ptr()->plVal = &counter;
  ASSERT_EQ(Call(Calc(), kIncrement, DISPATCH_METHOD, {ref}).hr, S_OK);
  EXPECT_EQ(counter, 42);
  // Typed getters read through references.
  Call subtract(Calc(), kSubtract, DISPATCH_METHOD, {ref, Value::I4(2)});
  // The counter is 42 after the increment, and 42 - 2 = 40.
  EXPECT_EQ(subtract.result.Get().lVal, 40);
}

TEST_F(DispatchObjectTest, ReferenceCountingAndInterfaces) {
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(m_calc.As(&dispatch), S_OK);
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(dispatch.As(&unknown), S_OK);
  // Both interfaces share one address in this object, so the comparison also confirms that
  // IUnknown belongs to the same object.
  EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(dispatch.Get()));
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(Calc()->QueryInterface(IID_IClassFactory, &factory), E_NOINTERFACE);
  EXPECT_EQ(factory, nullptr);
  UINT count = 9;
  // Zero type infos tells callers to use GetIDsOfNames and Invoke, which fits GetTypeInfo
  // answering E_NOTIMPL.
  EXPECT_EQ(Calc()->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(Calc()->GetTypeInfo(0, 0, &info), E_NOTIMPL);

  // Three references exist at this point. The object has to survive the loss of two and go with
  // the third; the second release in TearDown then finds m_calc already null.
  m_calc = nullptr;
  dispatch = nullptr;
  EXPECT_EQ(LiveProbes().load(), 1);  // unknown still holds it
  unknown = nullptr;
  EXPECT_EQ(LiveProbes().load(), 0);
}

TEST(DispatchObject, ConflictingDeclarationsThrow) {
  // Triggers one conflict at a time: "A" and "a" have different ids but are the same name without
  // regard to case, while "A" and "B" differ but share id 1. The handlers can be null because
  // nothing is invoked.
  struct Twice final : platform::DispatchObject {
    explicit Twice(bool sameName) : DispatchObject("Twice") {
      AddMethod("A", 1, nullptr);
      if (sameName)
        AddMethod("a", 2, nullptr);
      else
        AddMethod("B", 1, nullptr);
    }
  };
  EXPECT_THROW(Twice(true), std::invalid_argument);
  EXPECT_THROW(Twice(false), std::invalid_argument);
}

TEST(DispatchObject, ValuePropertyConvertsObjectsToValues) {
  {
    auto probe = platform::MakeComObject<Probe>(42);
    Value object;
    object.Ptr()->vt = VT_DISPATCH;
    object.Ptr()->pdispVal = probe.Get();
    // Storing the raw pointer takes no reference, so the VARIANT gets one of its own, separate
    // from the one probe holds.
    probe->AddRef();
    Value out;
    // The conversion reads the object's value property, 42, and then turns that number into text.
    ASSERT_EQ(VariantChangeType(out.Ptr(), object.Ptr(), 0, VT_BSTR), S_OK);
    EXPECT_EQ(Text(out.Get().bstrVal), u"42");
    // VARIANT_NOVALUEPROP forbids reading the value property, which leaves no way to get a number
    // from an object.
    EXPECT_EQ(VariantChangeType(out.Ptr(), object.Ptr(), VARIANT_NOVALUEPROP, VT_I4),
              DISP_E_TYPEMISMATCH);
    // Going from one object type to another keeps the object and does not read its value.
    ASSERT_EQ(VariantChangeType(out.Ptr(), object.Ptr(), 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(static_cast<void*>(out.Get().punkVal), static_cast<void*>(probe.Get()));
    Value back;
    ASSERT_EQ(VariantChangeType(back.Ptr(), out.Ptr(), 0, VT_I4), S_OK);  // UNKNOWN via IDispatch
    EXPECT_EQ(back.Get().lVal, 42);

    Value empty;
    // An empty VARIANT converts to a null object pointer, but the reverse has no value: the null
    // object below cannot be asked for one.
    ASSERT_EQ(VariantChangeType(out.Ptr(), empty.Ptr(), 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(out.Get().pdispVal, nullptr);
    Value nullObject;
    nullObject.Ptr()->vt = VT_DISPATCH;
    nullObject.Ptr()->pdispVal = nullptr;
    EXPECT_EQ(VariantChangeType(out.Ptr(), nullObject.Ptr(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  }
  {
    // An object without a value property has no value.
    auto calc = platform::MakeComObject<Calculator>();
    // Calculator declares no member with id DISPID_VALUE, so asking for its value fails, and that
    // surfaces as a type mismatch.
    Value object;
    object.Ptr()->vt = VT_DISPATCH;
    object.Ptr()->pdispVal = calc.Get();
    calc->AddRef();
    Value out;
    EXPECT_EQ(VariantChangeType(out.Ptr(), object.Ptr(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  }
  // The inner blocks have ended, so the objects and VARIANTs in them are gone. No fixture makes
  // this check for a plain TEST.
  EXPECT_EQ(LiveProbes().load(), 0);
}
