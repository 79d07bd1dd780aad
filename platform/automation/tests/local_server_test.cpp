// Local servers: a real server program started through LocalServer32, calls both ways across
// processes, modal loops, interfaces through proxies, and the ends of servers and clients.
#include "platform/automation/local_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/guid.h"
#include "platform/automation/internal/wire.h"
#include "platform/automation/posted_call.h"
#include "platform/automation/proxy_interfaces.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/tests/fixture/local_test_server.h"
#include "platform/automation/tests/test_values.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/ui/message.h"
#include "testing/files.h"
#include "testing/scope_exit.h"

// Handed to posix_spawn, so the client process inherits this environment and looks for the class
// socket in the same runtime folder.
extern char** environ;

using namespace automation_test;
using platform::ComPtr;
using platform::DispArgs;

namespace {

// An upper bound, not a delay: a wait returns as soon as its condition holds, and a condition that
// never comes true costs 20 seconds before the test fails.
constexpr auto kPatience = std::chrono::seconds(20);

// Dispatches the thread's messages until done() holds or the patience runs out.
bool PumpUntil(const std::function<bool()>& done) {
  // The condition is tested before the clock, so one that already holds returns true without
  // dispatching anything. Each round then empties the message queue and sleeps 2 ms. Dispatching
  // matters because callbacks and releases meant for a single-threaded apartment run on its own
  // thread.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  MSG message{};
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Server processes are children of this one, reaped by the automation layer.
bool Ended(pid_t pid) {
  // Signal 0 only probes whether the process exists. A child that has exited but is not yet reaped
  // still exists for kill, so ESRCH means both ended and reaped.
  return PumpUntil([&] { return kill(pid, 0) != 0 && errno == ESRCH; });
}

// Counts names of the form com-*.sock directly in the folder RuntimeDir() names at the time of the
// call. A test that changes XDG_RUNTIME_DIR therefore counts in a different folder than TearDown
// does after the variable is restored.
int ClassSockets() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(platform::RuntimeDir())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("com-", 0) == 0 && name.ends_with(".sock")) ++count;
  }
  return count;
}

// Release returns the count left after undoing the AddRef, so the result leaves out this probe: an
// object held by a single ComPtr gives 1.
ULONG Refs(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// The AddRef gives the variant a reference of its own, so the caller's pointer stays valid
// whatever becomes of the variant.
Value Object(IDispatch* object) {
  Value value;
  value.Ptr()->vt = VT_DISPATCH;
  value.Ptr()->pdispVal = object;
  object->AddRef();
  return value;
}

// The array pointer is stored, not copied. Callers hand the array over and must not destroy it
// themselves afterwards.
Value Array(SAFEARRAY* array, VARTYPE element) {
  Value value;
  value.Ptr()->vt = static_cast<VARTYPE>(VT_ARRAY | element);
  value.Ptr()->parray = array;
  return value;
}

// An empty vector still makes a real array with no elements, not a null one. The copy is skipped
// then because data() of an empty vector may be null, which memcpy does not allow even for zero
// bytes.
Value Bytes(std::vector<BYTE> bytes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  void* data = nullptr;
  SafeArrayAccessData(array, &data);
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(array);
  return Array(array, VT_UI1);
}

// Calls with the arguments in call order.
HRESULT Call(IDispatch* object, DISPID id, WORD flags, std::vector<Value> args,
             Value* result = nullptr, EXCEPINFO* info = nullptr) {
  std::vector<VARIANT> rgvarg;
  // IDispatch wants the last argument first, so Add(2, 3) is passed as {3, 2}. The VARIANTs are
  // shallow copies that own nothing; args, taken by value, keeps the strings, arrays and objects
  // alive until Invoke returns.
  for (auto it = args.rbegin(); it != args.rend(); ++it) rgvarg.push_back(it->Get());
  DISPID put = DISPID_PROPERTYPUT;
  const bool isPut = flags == DISPATCH_PROPERTYPUT;
  // A property put has to name its new value with DISPID_PROPERTYPUT as the one named argument;
  // other calls pass no named arguments.
  DISPPARAMS params{rgvarg.data(), isPut ? &put : nullptr, static_cast<UINT>(rgvarg.size()),
                    isPut ? 1u : 0u};
  return object->Invoke(id, IID_NULL, 0, flags, &params, result ? result->Ptr() : nullptr, info,
                        nullptr);
}

// Reads a property by default; methods need DISPATCH_METHOD passed in. A failed call is recorded
// but does not stop the test, and any result that is not VT_I4 comes back as -1, so callers that
// need a real value must cope with -1.
LONG Long(IDispatch* object, DISPID id, std::vector<Value> args = {},
          WORD flags = DISPATCH_PROPERTYGET) {
  Value result;
  EXPECT_EQ(Call(object, id, flags, std::move(args), &result), S_OK);
  return result.Type() == VT_I4 ? result.Get().lVal : -1;
}

// Same type, bounds and values, arrays element by element.
bool SameDeep(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  // The types are already known to be equal, so one test of VT_ARRAY settles it for both sides.
  if (!(a.vt & VT_ARRAY)) return SameValue(a, b);
  SAFEARRAY* x = a.parray;
  SAFEARRAY* y = b.parray;
  // Two null arrays count as the same; a null one and a real one, even an empty one, do not.
  if (!x || !y) return x == y;
  const UINT dims = SafeArrayGetDim(x);
  if (dims != SafeArrayGetDim(y) || SafeArrayGetElemsize(x) != SafeArrayGetElemsize(y))
    return false;
  std::size_t total = 1;
  for (UINT d = 1; d <= dims; ++d) {
    LONG xl = 0, xu = 0, yl = 0, yu = 0;
    SafeArrayGetLBound(x, d, &xl);
    SafeArrayGetUBound(x, d, &xu);
    SafeArrayGetLBound(y, d, &yl);
    SafeArrayGetUBound(y, d, &yu);
    if (xl != yl || xu != yu) return false;
    // Elements over all dimensions: bounds 1..2 and -1..1 give 2 * 3 = 6. An empty vector has
    // bounds 0..-1, which gives 0, and the loop below then compares nothing.
    total *= static_cast<std::size_t>(xu - xl + 1);
  }
  const VARTYPE element = a.vt & VT_TYPEMASK;
  void* xd = nullptr;
  void* yd = nullptr;
  SafeArrayAccessData(x, &xd);
  SafeArrayAccessData(y, &yd);
  bool same = true;
  for (std::size_t i = 0; i < total && same; ++i) {
    // Elements that hold pointers cannot be compared as bytes, since a copy has other addresses.
    // Variants therefore recurse, which covers arrays inside arrays, and strings are compared by
    // their text; the rest is compared byte by byte.
    if (element == VT_VARIANT) {
      same = SameDeep(static_cast<VARIANT*>(xd)[i], static_cast<VARIANT*>(yd)[i]);
    } else if (element == VT_BSTR) {
      same = Text(static_cast<BSTR*>(xd)[i]) == Text(static_cast<BSTR*>(yd)[i]);
    } else {
      const std::size_t size = SafeArrayGetElemsize(x);
      same = std::memcmp(static_cast<BYTE*>(xd) + i * size, static_cast<BYTE*>(yd) + i * size,
                         size) == 0;
    }
  }
  SafeArrayUnaccessData(x);
  SafeArrayUnaccessData(y);
  return same;
}

// The typed proxy of ITestCounter: its slot goes to the remote Invoke.
class CounterProxy final : public platform::TypedProxy<ITestCounter> {
 public:
  using TypedProxy::TypedProxy;

  // Turns the typed slot into a late-bound call: the argument travels as a VT_I4 variant and the
  // total comes back as the member's result. total may be null and is written only on success,
  // with -1 standing for a result of another type.
  HRESULT Increment(LONG by, LONG* total) override {
    VARIANT arg;
    arg.vt = VT_I4;
    arg.lVal = by;
    Value result;
    const HRESULT hr = CallMember(kIncrementId, DISPATCH_METHOD, {arg}, result.Ptr());
    if (SUCCEEDED(hr) && total) *total = result.Type() == VT_I4 ? result.Get().lVal : -1;
    return hr;
  }

  static HRESULT Make(IDispatch* remote, void** ppvTyped) {
    // The temporary pointer holds the new proxy until the expression ends; the reference that
    // QueryInterface adds is what keeps the proxy alive for the caller. If the interface is
    // refused, the proxy goes away with the temporary.
    return platform::MakeComObject<CounterProxy>(remote)->QueryInterface(IID_ITestCounter,
                                                                         ppvTyped);
  }
};

// The caller's object that the server reads during a call.
class Person final : public platform::DispatchObject {
 public:
  // Name has a getter alone, while Seen can also be put. A server that reads the first and sets
  // the second thus leaves two traces here: the thread the getter ran on and the seen flag.
  Person() : DispatchObject("Test.Person") {
    AddProperty("Name", 1, [this](DispArgs&, VARIANT* result) {
      readOn = std::this_thread::get_id();
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(u"Ada");
      return S_OK;
    });
    AddProperty(
        "Seen", 2,
        [this](DispArgs&, VARIANT* result) {
          result->vt = VT_BOOL;
          result->boolVal = seen ? VARIANT_TRUE : VARIANT_FALSE;
          return S_OK;
        },
        [this](DispArgs& args, VARIANT*) {
          seen = args.Bool(0);
          return S_OK;
        });
  }
  std::thread::id readOn;
  bool seen = false;
};

// Its value method runs a function: the server calls it back in the middle of a call.
class Hook final : public platform::DispatchObject {
 public:
  // The function is copied into the method, so the hook does not depend on the caller's own
  // function object. Registering it under DISPID_VALUE lets the server call it without looking up
  // a name.
  explicit Hook(std::function<void()> run) : DispatchObject("Test.Hook") {
    AddMethod("Run", DISPID_VALUE, [run](DispArgs&, VARIANT*) {
      run();
      return S_OK;
    });
  }
};

// Each test gets its own registration, and servers met through Create or Remember are noted by
// process id. TearDown can then demand that each of them has ended.
class LocalServerTest : public testing::Test {
 protected:
  void SetUp() override {
    // S_OK and not S_FALSE: S_FALSE would mean this thread was already initialized, for instance
    // because an earlier test did not balance its CoInitialize.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // The program path is quoted so that a space in it does not split the command line.
    ASSERT_EQ(platform::RegisterLocalServer(kLocalClass, "Test.LocalServer",
                                            std::string("\"") + QEM_LOCAL_SERVER_PATH + "\"",
                                            "Test local server"),
              S_OK);
    // Without this registration a remote object could not be asked for ITestCounter: an interface
    // that has no proxy maker is answered with E_NOINTERFACE.
    ASSERT_EQ(platform::RegisterProxyInterface(IID_ITestCounter, &CounterProxy::Make), S_OK);
  }
  // The test body has returned by now, so its local ComPtrs have let go. A proxy that leaked would
  // keep its server running and fail here after the patience runs out. Sockets are counted after
  // the wait, because a server still on its way out may still have its own.
  void TearDown() override {
    // Every server started has ended once its clients let go, and took its socket with it.
    for (const pid_t pid : m_servers) EXPECT_TRUE(Ended(pid)) << "server " << pid << " still runs";
    EXPECT_EQ(ClassSockets(), 0);
    EXPECT_EQ(platform::UnregisterServer(kLocalClass, "Test.LocalServer"), S_OK);
    CoUninitialize();
  }

  // Goes the way a client would, from ProgID to CLSID to object, then asks the new object for its
  // server's process id. On failure the result is null, so callers assert on it before use.
  ComPtr<IDispatch> Create(DWORD context = CLSCTX_LOCAL_SERVER) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Test.LocalServer", &clsid), S_OK);
    ComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, context, IID_IDispatch, object.PutVoid()), S_OK);
    if (object) Remember(Long(object.Get(), kPidId));
    return object;
  }
  // Several objects can share one server, so a known id is not added twice. The test for a
  // positive id also keeps out the -1 that Long gives on failure: kill(-1, 0) would address every
  // process this one may signal instead of one server.
  void Remember(pid_t pid) {
    if (pid > 0 && std::find(m_servers.begin(), m_servers.end(), pid) == m_servers.end())
      m_servers.push_back(pid);
  }

  std::vector<pid_t> m_servers;
};

}  // namespace

TEST_F(LocalServerTest, StartsTheServerByProgIdAndEndsItWithTheLastRelease) {
  ComPtr<IDispatch> first = Create();
  ASSERT_TRUE(first);
  const pid_t server = Long(first.Get(), kPidId);
  // A different process id proves that the object does not live in this process.
  EXPECT_NE(server, getpid());
  EXPECT_EQ(Long(first.Get(), kAddId, {Value::I4(2), Value::I4(3)}, DISPATCH_METHOD), 5);

  // CLSCTX_ALL falls back to the local server (there is no InprocServer32), the running one.
  ComPtr<IDispatch> second = Create(CLSCTX_ALL);
  ASSERT_TRUE(second);
  EXPECT_EQ(Long(second.Get(), kPidId), server);
  // Both objects are counted by the one server process, which shows that the second activation
  // reached it and did not start another.
  EXPECT_EQ(Long(second.Get(), kLiveId), 2);

  // Names are matched without regard to case, so "aDD" finds the id of Add. An unknown name fails
  // and also sets the id to DISPID_UNKNOWN, replacing the value found before.
  OLECHAR name[] = u"aDD";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  EXPECT_EQ(first->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, kAddId);
  OLECHAR missing[] = u"Missing";
  names[0] = missing;
  EXPECT_EQ(first->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);

  EXCEPINFO info{};
  EXPECT_EQ(Call(first.Get(), kFailId, DISPATCH_METHOD, {}, nullptr, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(Text(info.bstrDescription), u"broken on purpose");
  EXPECT_EQ(Text(info.bstrSource), u"Test.LocalServer");
  EXPECT_EQ(info.scode, E_FAIL);
  // The strings of an EXCEPINFO belong to the caller, also when they came from another process.
  // SysFreeString accepts null, so a field that was not filled needs no check.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  EXPECT_EQ(Call(first.Get(), kAddId, DISPATCH_METHOD, {Value::I4(1)}), DISP_E_BADPARAMCOUNT);

  // Releases go one at a time: the server has to outlive the first, shown by the live count of 1
  // and the probe with signal 0, and end after the second.
  first = nullptr;
  EXPECT_EQ(Long(second.Get(), kLiveId), 1);
  EXPECT_EQ(kill(server, 0), 0);
  second = nullptr;
  EXPECT_TRUE(Ended(server));
}

TEST_F(LocalServerTest, ValuesCrossUnchanged) {
  // The vector starts at index 1 and only its first element is set. The second stays a null BSTR,
  // so a lower bound other than 0 and a missing string are both carried.
  SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 1, 2);
  LONG at = 1;
  BSTR one = SysAllocString(u"one");
  SafeArrayPutElement(strings, &at, one);
  // SafeArrayPutElement stores a copy of the string, so the original is still ours to free.
  SysFreeString(one);
  // Each bound is the element count, then the lower bound: {2, 1} means 1..2 and {3, -1} means
  // -1..1. The elements hold i * 10 + j, so [2, -1] is 19 and no two are equal; swapped dimensions
  // or shuffled elements would show.
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, -1}};
  SAFEARRAY* matrix = SafeArrayCreate(VT_I4, 2, bounds);
  for (LONG i = 1; i <= 2; ++i)
    for (LONG j = -1; j <= 1; ++j) {
      LONG index[2] = {i, j};
      LONG value = i * 10 + j;
      SafeArrayPutElement(matrix, index, &value);
    }
  // Arrays inside an array: two of the four variants hold arrays themselves, so writing and
  // reading values has to recurse. SafeArrayPutElement copies each variant, and parts keeps its
  // own.
  SAFEARRAY* mixed = SafeArrayCreateVector(VT_VARIANT, 0, 4);
  const Value parts[] = {Value::Str(u"x"), Bytes({9, 8}), Value::Date(45000.5),
                         Array(strings, VT_BSTR)};
  for (LONG i = 0; i < 4; ++i)
    SafeArrayPutElement(mixed, &i, const_cast<VARIANT*>(&parts[i].Get()));

  // Frames past the writer's own room (512 bytes) and past one read (64 KiB).
  std::vector<BYTE> many(70000);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<BYTE>(i * 7);
  const std::u16string longText(300, u'\u00e9');

  struct Case {
    const char* name;
    Value value;
  };
  const Case cases[] = {
      {"text past a frame's own room", Value::Str(longText)},
      {"bytes past one read", Bytes(many)},
      {"empty", Value::Empty()},
      {"null", Value::Null()},
      {"I1", Value::I1(-100)},
      {"I2", Value::I2(-30000)},
      {"I4", Value::I4(-2000000000)},
      {"I8", Value::I8(-9000000000000000000LL)},
      {"UI1", Value::UI1(250)},
      {"UI2", Value::UI2(65000)},
      {"UI4", Value::UI4(4000000000u)},
      {"UI8", Value::UI8(18000000000000000000ULL)},
      {"INT", Value::Int(-7)},
      {"UINT", Value::UInt(7)},
      {"R4", Value::R4(1.5f)},
      {"R8", Value::R8(-0.1)},
      {"CY", Value::Cy(123456789)},
      {"DATE", Value::Date(36526.75)},
      {"BOOL", Value::Bool(true)},
      {"ERROR", Value::Error(DISP_E_PARAMNOTFOUND)},
      {"BSTR with NUL", Value::Str(std::u16string(u"a\0b\u00e9", 4))},
      {"empty BSTR", Value::Str(u"")},
      {"null BSTR", Value::NullStr()},
      {"bytes", Bytes({0, 1, 127, 255})},
      {"no bytes", Bytes({})},
      {"2-D I4 with bounds", Array(matrix, VT_I4)},
      {"VARIANT array", Array(mixed, VT_VARIANT)},
  };
  // One server and one connection carry every case, so a value that left unread bytes behind would
  // also upset the cases after it.
  ComPtr<IDispatch> server = Create();
  ASSERT_TRUE(server);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value back;
    ASSERT_EQ(Call(server.Get(), kEchoId, DISPATCH_METHOD, {c.value}, &back), S_OK);
    EXPECT_TRUE(SameDeep(back.Get(), c.value.Get())) << Describe(back.Get());
  }
  // What cannot travel fails the call, not the connection.
  VARIANT decimal{};
  decimal.vt = VT_DECIMAL;
  DISPPARAMS params{&decimal, nullptr, 1, 0};
  EXPECT_EQ(
      server->Invoke(kEchoId, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
      DISP_E_BADVARTYPE);
  EXPECT_EQ(Long(server.Get(), kAddId, {Value::I4(1), Value::I4(1)}, DISPATCH_METHOD), 2);
}

TEST_F(LocalServerTest, ByReferenceArgumentsComeBack) {
  ComPtr<IDispatch> server = Create();
  ASSERT_TRUE(server);
  VARIANT out;
  VariantInit(&out);
  BSTR text = SysAllocString(u"hi");
  LONG number = 21;
  // Stored backwards, as Invoke expects: the member sees the variant first, then the string, then
  // the number.
  VARIANT args[3];  // last argument first
  args[0].vt = VT_BYREF | VT_I4;
  args[0].plVal = &number;
  args[1].vt = VT_BYREF | VT_BSTR;
  args[1].pbstrVal = &text;
  args[2].vt = VT_BYREF | VT_VARIANT;
  args[2].pvarVal = &out;
  DISPPARAMS params{args, nullptr, 3, 0};
  ASSERT_EQ(
      server->Invoke(kFillId, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
      S_OK);
  // The server doubles the 21 it was given and appends to the string, so both values must have
  // travelled there and back and not merely been overwritten.
  EXPECT_EQ(number, 42);
  EXPECT_EQ(Text(text), u"hi!");
  // An empty variant went out and an array of three variants came back: the number 7, a string and
  // a byte array.
  ASSERT_EQ(out.vt, VT_ARRAY | VT_VARIANT);
  LONG index = 0;
  Value item;
  ASSERT_EQ(SafeArrayGetElement(out.parray, &index, item.Ptr()), S_OK);
  EXPECT_TRUE(SameValue(item.Get(), Value::I4(7).Get()));
  index = 1;
  ASSERT_EQ(SafeArrayGetElement(out.parray, &index, item.Ptr()), S_OK);
  EXPECT_EQ(Text(item.Get().bstrVal), u"seven");
  index = 2;
  Value bytes;
  ASSERT_EQ(SafeArrayGetElement(out.parray, &index, bytes.Ptr()), S_OK);
  EXPECT_TRUE(SameDeep(bytes.Get(), Bytes({1, 2, 3}).Get()));
  // The call may have put a new string in place of "hi", so the variable is freed as it stands
  // now, after the last look at it.
  SysFreeString(text);
  VariantClear(&out);
}

TEST_F(LocalServerTest, TheServerReadsTheCallersObjectDuringTheCall) {
  ComPtr<IDispatch> server = Create();
  ASSERT_TRUE(server);
  const ComPtr<Person> person = platform::MakeComObject<Person>();
  Value name;
  // While this call waits for its answer, the server calls back twice: it gets Name, which becomes
  // the result, and puts Seen.
  ASSERT_EQ(Call(server.Get(), kReadNameId, DISPATCH_METHOD, {Object(person.Get())}, &name), S_OK);
  EXPECT_EQ(Text(name.Get().bstrVal), u"Ada");
  EXPECT_TRUE(person->seen);
  // The single-threaded apartment's object ran on its own thread, inside the call's wait.
  EXPECT_EQ(person->readOn, std::this_thread::get_id());
  // The server let go of the callback when the call ended.
  EXPECT_TRUE(PumpUntil([&] { return Refs(person.Get()) == 1; }));

  // From the multithreaded apartment the callback runs on a worker thread.
  std::thread mta([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      // The inner block makes the pointers release their objects before CoUninitialize closes the
      // apartment they belong to.
      ComPtr<IDispatch> other = Create();
      const ComPtr<Person> caller = platform::MakeComObject<Person>();
      Value read;
      EXPECT_EQ(Call(other.Get(), kReadNameId, DISPATCH_METHOD, {Object(caller.Get())}, &read),
                S_OK);
      EXPECT_EQ(Text(read.Get().bstrVal), u"Ada");
      EXPECT_TRUE(caller->seen);
      EXPECT_NE(caller->readOn, std::this_thread::get_id());
    }
    CoUninitialize();
  });
  // This thread just waits here and dispatches no messages, so the worker's calls have to finish
  // without its help. The join also comes before TearDown reads the server list that Create
  // extended on the other thread.
  mta.join();
}

TEST_F(LocalServerTest, ANestedLoopInTheServerKeepsAnswering) {
  ComPtr<IDispatch> server = Create();
  ASSERT_TRUE(server);
  EXPECT_EQ(Long(server.Get(), kLoopDepthId), 0);
  // Starting the loop must not hold up the caller: this call returns while the loop goes on, which
  // the depth of 1 then shows.
  ASSERT_EQ(Call(server.Get(), kStartModalId, DISPATCH_METHOD, {}), S_OK);
  // Answered from inside the server's nested loop, which runs until EndModal.
  EXPECT_EQ(Long(server.Get(), kLoopDepthId), 1);
  EXPECT_EQ(Long(server.Get(), kAddId, {Value::I4(20), Value::I4(22)}, DISPATCH_METHOD), 42);
  // A call that itself calls back is harder than a plain one: the server has to wait for this
  // process while inside its nested loop, and must still be at depth 1 afterwards.
  const ComPtr<Person> person = platform::MakeComObject<Person>();
  Value name;
  EXPECT_EQ(Call(server.Get(), kReadNameId, DISPATCH_METHOD, {Object(person.Get())}, &name), S_OK);
  EXPECT_EQ(Long(server.Get(), kLoopDepthId), 1);
  ASSERT_EQ(Call(server.Get(), kEndModalId, DISPATCH_METHOD, {}), S_OK);
  EXPECT_EQ(Long(server.Get(), kLoopDepthId), 0);
}

TEST_F(LocalServerTest, QueryInterfaceReachesTheRemoteObject) {
  ComPtr<IDispatch> server = Create();
  ASSERT_TRUE(server);
  ComPtr<IUnknown> identity, again;
  ASSERT_EQ(server->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
  // COM identity: every request for IUnknown on one object must give the same pointer, as that is
  // how clients tell whether two interfaces belong to the same object.
  ASSERT_EQ(server.As(&again), S_OK);
  EXPECT_EQ(identity, again);

  // The typed interface: answered by the remote object, its slot reached through Invoke.
  ComPtr<ITestCounter> counter;
  ASSERT_EQ(server.As(&counter), S_OK);
  LONG total = 0;
  // The total is kept by the remote object, so the second call starts from 5 and -2 brings it to
  // 3.
  EXPECT_EQ(counter->Increment(5, &total), S_OK);
  EXPECT_EQ(total, 5);
  EXPECT_EQ(counter->Increment(-2, &total), S_OK);
  EXPECT_EQ(total, 3);
  ComPtr<IUnknown> counterIdentity;
  ASSERT_EQ(counter->QueryInterface(IID_IUnknown, counterIdentity.PutVoid()), S_OK);
  // The typed proxy is a separate C++ object, yet it answers with the identity of the object it
  // was obtained from.
  EXPECT_EQ(counterIdentity, identity);

  // Interfaces without a marshaller, and a class object that is no factory of dispatch objects.
  ComPtr<IClassFactory> notFactory;
  EXPECT_EQ(server->QueryInterface(IID_IClassFactory, notFactory.PutVoid()), E_NOINTERFACE);
  const IID unknown = {0x1234, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  ComPtr<IUnknown> none;
  EXPECT_EQ(server->QueryInterface(unknown, none.PutVoid()), E_NOINTERFACE);

  // A returned object is a proxy of its own; sent back, the server finds the object itself.
  Value child;
  ASSERT_EQ(Call(server.Get(), kMakeChildId, DISPATCH_METHOD, {}, &child), S_OK);
  ASSERT_EQ(child.Type(), VT_DISPATCH);
  // The child counts as a live object beside its parent, hence 2, and answers calls through its
  // own proxy.
  EXPECT_EQ(Long(child.Get().pdispVal, kLiveId), 2);
  Value same;
  ASSERT_EQ(Call(server.Get(), kIsChildId, DISPATCH_METHOD, {child}, &same), S_OK);
  EXPECT_EQ(same.Get().boolVal, VARIANT_TRUE);
  // The counter-check: passing the parent must give false, so the true above cannot be an answer
  // given to any object.
  ASSERT_EQ(Call(server.Get(), kIsChildId, DISPATCH_METHOD, {Object(server.Get())}, &same), S_OK);
  EXPECT_EQ(same.Get().boolVal, VARIANT_FALSE);

  // The class object through CoGetClassObject: a factory proxy.
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kLocalClass, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                             factory.PutVoid()),
            S_OK);
  // The lock is paired with the unlock at the end; a lock left over would keep the server running
  // past its last object.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  ComPtr<IDispatch> made;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, made.PutVoid()), S_OK);
  EXPECT_EQ(Long(made.Get(), kPidId), Long(server.Get(), kPidId));
  // An outer object cannot aggregate one that lives in another process, so any outer pointer is
  // refused.
  EXPECT_EQ(factory->CreateInstance(server.Get(), IID_IDispatch, made.PutVoid()),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
}

// Posted calls: the server runs them in the order they were sent, before a later call on the
// same connection, and answers nothing (not even a failure); what cannot be posted is refused.
TEST_F(LocalServerTest, PostedCallsRunInOrderAndAnswerNothing) {
  ComPtr<IDispatch> server = Create();
  ASSERT_TRUE(server);
  ComPtr<ITestCounter> counter;
  ASSERT_EQ(server.As(&counter), S_OK);
  // Posted calls return before the member has run, so S_OK says no more than that the call was
  // sent. The posts add 1 + 2 + 3 and then 10; Increment(0) changes nothing but waits for its
  // answer, and so reads 16 after all of them.
  for (LONG by : {1, 2, 3})
    EXPECT_EQ(platform::PostMember(counter.Get(), IID_ITestCounter, kIncrementId, {Value::I4(by).Get()}), S_OK);
  // A failing member has nobody to tell: the connection goes on.
  EXPECT_EQ(platform::PostMember(server.Get(), IID_IDispatch, kFailId, {}), S_OK);
  EXPECT_EQ(platform::PostMember(counter.Get(), IID_ITestCounter, kIncrementId, {Value::I4(10).Get()}), S_OK);
  LONG total = 0;
  EXPECT_EQ(counter->Increment(0, &total), S_OK);
  EXPECT_EQ(total, 16) << "every posted call ran before the call after them";

  LONG number = 1;
  VARIANT byReference{};
  byReference.vt = VT_I4 | VT_BYREF;
  byReference.plVal = &number;
  // Nothing comes back from a posted call, so there would be no way to return a value by
  // reference.
  EXPECT_EQ(platform::PostMember(counter.Get(), IID_ITestCounter, kIncrementId, {byReference}), E_INVALIDARG);
  const auto local = platform::MakeComObject<Person>();
  EXPECT_EQ(platform::PostMember(local.Get(), IID_IDispatch, 1, {}), E_NOINTERFACE)
      << "an object of this process is called directly by the caller";
  EXPECT_EQ(platform::PostMember(nullptr, IID_IDispatch, 1, {}), E_POINTER);
  EXPECT_EQ(counter->Increment(0, &total), S_OK);
  EXPECT_EQ(total, 16) << "nothing refused was sent";
}

TEST_F(LocalServerTest, AKilledServerGivesDisconnectedAndANewOneStarts) {
  ComPtr<IDispatch> server = Create();
  ASSERT_TRUE(server);
  // Asked for now, because a dead server can no longer tell its id.
  const pid_t pid = Long(server.Get(), kPidId);
  // The server calls back, the callback kills the server: the call in flight must end.
  const auto hook = platform::MakeComObject<Hook>([pid] { kill(pid, SIGKILL); });
  EXPECT_EQ(Call(server.Get(), kHangId, DISPATCH_METHOD, {Object(hook.Get())}), RPC_E_DISCONNECTED);
  EXPECT_EQ(Call(server.Get(), kAddId, DISPATCH_METHOD, {Value::I4(1), Value::I4(2)}),
            RPC_E_DISCONNECTED);
  ComPtr<IUnknown> anything;
  EXPECT_EQ(server->QueryInterface(IID_ITestCounter, anything.PutVoid()), RPC_E_DISCONNECTED);
  EXPECT_TRUE(Ended(pid));
  // The dead server cannot release the hook, so the reference held for it has to be dropped on
  // this side.
  EXPECT_TRUE(PumpUntil([&] { return Refs(hook.Get()) == 1; }));
  server = nullptr;

  // The socket the killed server left is replaced by a new server's.
  ComPtr<IDispatch> fresh = Create();
  ASSERT_TRUE(fresh);
  EXPECT_NE(Long(fresh.Get(), kPidId), pid);
  EXPECT_EQ(Long(fresh.Get(), kAddId, {Value::I4(1), Value::I4(2)}, DISPATCH_METHOD), 3);
}

TEST_F(LocalServerTest, ACreateRightAfterTheLastReleaseAlwaysSucceeds) {
  // Each last release ends the server; the create that follows at once meets it ending (its
  // class object handed out or not) and must be served, by a new server where needed.
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"Test.LocalServer", &clsid), S_OK);
  // Many cycles, because each one meets the ending server at a slightly different moment. The
  // assertion stops at the first failure and names its cycle.
  for (int cycle = 0; cycle < 300; ++cycle) {
    ComPtr<IDispatch> object;
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object.PutVoid()),
        S_OK)
        << "cycle " << cycle;
    ASSERT_TRUE(object);
    // The id may differ from cycle to cycle, so each server is noted and TearDown checks that all
    // of them ended.
    Remember(Long(object.Get(), kPidId));
    object = nullptr;  // the last release
  }
}

TEST_F(LocalServerTest, ASingleUseServerServesOneActivation) {
  // Replaces the command line that SetUp registered for the same class, so servers started from
  // here on get the extra flag.
  ASSERT_EQ(platform::RegisterLocalServer(
                kLocalClass, "Test.LocalServer",
                std::string("\"") + QEM_LOCAL_SERVER_PATH + "\" --single-use", "Test local server"),
            S_OK);
  ComPtr<IDispatch> first = Create();
  ComPtr<IDispatch> second = Create();
  ASSERT_TRUE(first && second);
  // Both objects are held at once: the first server is still running when the second is created,
  // so a different id means that it took no further activation.
  EXPECT_NE(Long(first.Get(), kPidId), Long(second.Get(), kPidId));
}

TEST_F(LocalServerTest, AMalformedFrameBreaksOnlyItsOwnConnection) {
  using platform::automation::FrameHeader;
  using platform::automation::FrameKind;
  ComPtr<IDispatch> server = Create();
  ASSERT_TRUE(server);
  struct Case {
    const char* name;
    FrameHeader head;
    std::vector<BYTE> payload;
  };
  // The other headers are copies of this one with single fields changed, so each case fails for
  // its own reason and not for a missing class or call id.
  FrameHeader badType;
  badType.kind = static_cast<WORD>(FrameKind::GetClassObject);
  badType.iid = kLocalClass;
  badType.callId = 1;
  badType.count = 1;
  FrameHeader tooLarge = badType;
  tooLarge.count = 0;
  // Announces nearly 4 GiB and sends the bare header. The server has to refuse on the announced
  // size; waiting for the rest would run into the poll's limit.
  tooLarge.size = 0xFFFFFFF0u;
  FrameHeader unknownKind = badType;
  unknownKind.kind = 99;
  unknownKind.count = 0;
  FrameHeader deepArray = badType;
  const Case cases[] = {
      {"unknown value type", badType, {0xFF, 0x7F}},
      {"frame beyond the limit", tooLarge, {}},
      {"unknown frame kind", unknownKind, {}},
      // VT_ARRAY | VT_VARIANT holding itself, deeper than any caller goes.
      {"arrays nested without end", deepArray, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> payload = c.payload;
    if (payload.empty() && std::string(c.name) == "arrays nested without end") {
      // The single element of each level is the next level. 64 levels of 13 bytes make a payload
      // of 832 bytes, so the frame is small and its depth is what must be refused.
      for (int depth = 0; depth < 64; ++depth) {
        const BYTE level[] = {0x0C, 0x20, 1, 1, 0, 1, 0,
                              0,    0,    0, 0, 0, 0};  // vt, present, 1 dim of 1 at 0
        payload.insert(payload.end(), std::begin(level), std::end(level));
      }
    }
    FrameHeader head = c.head;
    // A case that set its own size keeps it; for the others the size covers header and payload, so
    // the framing is right and the contents are what is wrong.
    if (head.size == 0) head.size = static_cast<DWORD>(sizeof head + payload.size());
    std::vector<BYTE> frame(sizeof head);
    std::memcpy(frame.data(), &head, sizeof head);
    frame.insert(frame.end(), payload.begin(), payload.end());

    // A plain socket is used because the frames have to be written by hand, and a connection of
    // its own leaves the one of the server proxy untouched.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    OLECHAR guid[40];
    StringFromGUID2(kLocalClass, guid, 40);
    const std::string path = platform::RuntimeDir() + "com-" + Narrow(guid) + ".sock";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // MSG_NOSIGNAL turns a hang-up by the server into an error return; without it SIGPIPE would
    // end the whole test program.
    ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(frame.size()));
    // The server hangs up without an answer.
    pollfd p{fd, POLLIN, 0};
    // A closed connection counts as readable, so poll returns 1 in time and recv then gives 0. A
    // single byte of answer would fail the check.
    ASSERT_EQ(poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())), 1);
    BYTE answer[64];
    EXPECT_EQ(recv(fd, answer, sizeof answer, 0), 0);
    close(fd);
    // Other connections go on.
    EXPECT_EQ(Long(server.Get(), kAddId, {Value::I4(4), Value::I4(5)}, DISPATCH_METHOD), 9);
  }
}

TEST_F(LocalServerTest, ServersThatCannotStartFail) {
  struct Case {
    const char* name;
    CLSID clsid;
    const char* commandLine;  // null: no LocalServer32
    HRESULT expected;
  };
  const Case cases[] = {
      {"no registration", {0x5A0E7C30, 0, 0, {1}}, nullptr, REGDB_E_CLASSNOTREG},
      {"no such program",
       {0x5A0E7C31, 0, 0, {1}},
       "/nonexistent/server -x",
       CO_E_SERVER_EXEC_FAILURE},
      {"ends without registering", {0x5A0E7C32, 0, 0, {1}}, "/bin/false", CO_E_SERVER_EXEC_FAILURE},
      {"empty command line", {0x5A0E7C33, 0, 0, {1}}, "  ", CO_E_SERVER_EXEC_FAILURE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row without a command line stays unregistered and gets REGDB_E_CLASSNOTREG. The others
    // are registered but yield no running server, which is CO_E_SERVER_EXEC_FAILURE whether the
    // program is missing, ends early or is not named at all.
    if (c.commandLine) {
      ASSERT_EQ(platform::RegisterLocalServer(c.clsid, "", c.commandLine, "broken"), S_OK);
    }
    ComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, IID_IDispatch, object.PutVoid()),
              c.expected);
    EXPECT_FALSE(object);
    // Also S_OK for the class that was never registered, so the loop needs no second case here.
    EXPECT_EQ(platform::UnregisterServer(c.clsid, ""), S_OK);
  }
}

namespace {

// The object this process serves to the client process of the next test.
class Registry final : public platform::DispatchObject {
 public:
  Registry() : DispatchObject("Test.Registry") {
    AddMethod(
        "Register", kRegisterId,
        [this](DispArgs& args, VARIANT*) {
          // Keeps the client's object beyond the call that brought it, so the test can call it
          // later, and again after the client is dead.
          callback = args.Dispatch(0);
          return S_OK;
        },
        1, 1);
  }
  ComPtr<IDispatch> callback;
};

}  // namespace

TEST_F(LocalServerTest, AClientThatEndsReleasesWhatItHeld) {
  const ComPtr<Registry> registry = platform::MakeComObject<Registry>();
  // The roles are turned round: this process is the server. The factory hands out the same object
  // each time, so the test can look at what the client stored in it. The lambda refers to registry
  // without holding a reference, so registry has to outlive the factory.
  const auto factory =
      platform::MakeComObject<platform::ClassFactory>([&] { return ComPtr<IUnknown>(registry); });
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kClientTestClass, factory.Get(), CLSCTX_LOCAL_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  // Starting from 0 gives the later wait for 0 its meaning: what the client held has been
  // released.
  EXPECT_EQ(platform::LocalServerLockCount(), 0u);

  // A client process finds the class through its socket and hands over a callback.
  std::string program = QEM_LOCAL_SERVER_PATH;
  std::string flag = "--client";
  char* argv[] = {program.data(), flag.data(), nullptr};
  pid_t client = -1;
  // The client is ended also when an assertion ends the test before the kill below.
  const qem::testing::ScopeExit reap([&] {
    // Does nothing before the spawn or after the test's own kill, which sets client back to -1.
    // Signalling the old number again could hit another process that has been given it since.
    if (client <= 0) return;
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
  });
  ASSERT_EQ(posix_spawn(&client, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // The client's calls are served on this thread, so it has to keep dispatching messages until the
  // callback arrives.
  EXPECT_TRUE(PumpUntil([&] { return registry->callback != nullptr; }));
  ASSERT_TRUE(registry->callback);
  EXPECT_GE(platform::LocalServerLockCount(), 1u);
  // The answer is the client's own process id, which shows that the call ran over there.
  EXPECT_EQ(Long(registry->callback.Get(), kPingId, {}, DISPATCH_METHOD), client);

  kill(client, SIGKILL);
  waitpid(client, nullptr, 0);
  client = -1;
  EXPECT_EQ(Call(registry->callback.Get(), kPingId, DISPATCH_METHOD, {}), RPC_E_DISCONNECTED);
  // What the client held of this process is released here, in this apartment.
  EXPECT_TRUE(PumpUntil([&] { return platform::LocalServerLockCount() == 0; }));
  // The dead client's proxy is dropped first. The count of 1 then stands for the test's own
  // pointer, with nothing left over from the client.
  registry->callback = nullptr;
  EXPECT_EQ(Refs(registry.Get()), 1u);
  // Revoked before TearDown, which expects no class socket in the folder.
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

// A runtime folder deeper than a socket's path holds (a long XDG_RUNTIME_DIR): the server binds
// its class socket and the client reaches it through a descriptor of the folder, so calls go on.
TEST_F(LocalServerTest, AFolderDeeperThanASocketPathHoldsStillCarriesCalls) {
  const char* own = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(own, nullptr) << "the test's session names its runtime folder";
  // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
  // variable.
  const std::string saved = own;
  // The added name alone is 110 characters, more than the 108 bytes that sun_path has on Linux, so
  // the path is too long wherever the session's folder lies.
  const std::string deep = saved + "/" + std::string(110, 'd');
  const qem::testing::ScopeExit restore([&] {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(deep, ignored);
  });
  std::filesystem::create_directories(deep);
  setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  OLECHAR guid[40];
  StringFromGUID2(kLocalClass, guid, 40);
  const std::string socketPath = platform::RuntimeDir() + "com-" + Narrow(guid) + ".sock";
  // Makes sure the case is really met. Equal length is already too long, since the terminator
  // needs a byte as well.
  ASSERT_GE(socketPath.size(), sizeof(sockaddr_un::sun_path));

  ComPtr<IDispatch> object = Create();
  ASSERT_TRUE(object);
  const pid_t server = Long(object.Get(), kPidId);
  EXPECT_EQ(Long(object.Get(), kAddId, {Value::I4(2), Value::I4(3)}, DISPATCH_METHOD), 5);
  EXPECT_TRUE(std::filesystem::is_socket(socketPath));
  // The server has to be gone, and its socket with it, before restore removes the folder. Sockets
  // are counted here because TearDown looks in the session's own folder again.
  object = nullptr;
  EXPECT_TRUE(Ended(server));
  EXPECT_EQ(ClassSockets(), 0);
}

// A client that refused what lies in the runtime folder starts no server: its log, a link in
// place (to a file of ours, or dangling), is never written through or made, and a link
// elsewhere in the folder refuses the folder for every call, said once.
TEST_F(LocalServerTest, AClientThatRefusedARuntimeFileStartsNothing) {
  const char* own = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(own, nullptr) << "the test's session names its runtime folder";
  const std::string saved = own;
  const std::string base = saved + "/refusals";
  // Runs when the body ends, on a failed assertion too, so later tests see the session's folder
  // and no links are left behind.
  const qem::testing::ScopeExit restore([&] {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  });
  // A server's log is named after its program file, so the link is laid exactly where starting the
  // server would write.
  const std::string log =
      std::filesystem::path(QEM_LOCAL_SERVER_PATH).filename().string() + ".log";
  struct Case {
    const char* name;
    std::string entry;   // made a link in the folder
    bool targetExists;   // the link leads to a file of ours, or nowhere
    bool beforeFirstUse; // laid before the process first used the folder
  };
  const Case cases[] = {
      {"the server's log linked to a file of ours", log, true, false},
      {"the server's log a dangling link", log, false, false},
      {"the window table linked, found at the folder's first use", "windows-v1.tab", true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a runtime folder of its own (r1, r2, r3), so neither the links nor a refusal
    // already reported in one case can decide the next.
    const std::string runtime = base + "/r" + std::to_string(++n);
    const std::string folder = runtime + "/quillbox/";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(runtime + "/quillbox", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Asking for the folder here makes its first use come before the link is laid. In the
    // remaining case the link is already there when the create below uses the folder for the first
    // time.
    if (!c.beforeFirstUse) {
      ASSERT_EQ(platform::RuntimeDir(), folder);
    }
    const std::string target = base + "/target" + std::to_string(n);
    if (c.targetExists) qem::testing::WriteWholeFile(target, "kept");
    // A link may be made to a target that does not exist; that is the dangling case.
    std::filesystem::create_symlink(target, folder + c.entry);

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Test.LocalServer", &clsid), S_OK);
    ::testing::internal::CaptureStderr();
    // Two calls, because both must be refused while the message is printed once. Standard error is
    // captured around the pair and compared as a whole, so a second line would fail.
    for (int call = 0; call < 2; ++call) {
      ComPtr<IDispatch> object;
      EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object.PutVoid()),
                E_ACCESSDENIED);
      EXPECT_FALSE(object);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "quillbox: " + folder + c.entry + " is a link: refused\n")
        << "said once, for both calls";
    if (c.targetExists) {
      EXPECT_EQ(qem::testing::ReadWholeFile(target), "kept") << "the link is not written through";
    } else {
      EXPECT_FALSE(std::filesystem::exists(target)) << "the link's target is not made";
    }
    // E_ACCESSDENIED alone would not show that nothing ran, so the session's processes are
    // searched for the server's program name as well.
    EXPECT_EQ(platform::FindSessionProcesses(
                  std::filesystem::path(QEM_LOCAL_SERVER_PATH).filename().string()),
              std::vector<DWORD>{})
        << "no server was started";
  }
}
