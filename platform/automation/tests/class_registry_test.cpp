// Activation through HKEY_CLASSES_ROOT: ProgIDs, InprocServer32 loading of a real server, errors.
#include "platform/automation/class_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/automation/apartment.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/guid.h"
#include "platform/automation/task_memory.h"
#include "platform/automation/tests/fixture/test_server.h"
#include "platform/automation/tests/test_objects.h"
#include "platform/automation/tests/test_values.h"
#include "platform/os/registry.h"
#include "testing/files.h"

using automation_test::kAccumulatorClass;
using automation_test::kUnservedClass;
using automation_test::Value;
using platform::ComPtr;

namespace {

constexpr CLSID kBrokenClass = {
    0x3F6C2A12, 0x5B7D, 0x4E21, {0x8C, 0x3A, 0x61, 0x0D, 0x9E, 0x42, 0x17, 0xB5}};

// Turns an unset variable into an empty string, because a std::string must not be built from a
// null pointer.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The default (or named) text value of HKCR\key, read with the registry's own functions.
std::string ReadValue(const std::string& key, const char* name = nullptr) {
  // The buffer bounds what can be read: a value that is missing, is not REG_SZ or does not fit in
  // 512 bytes comes back as "<missing>". An empty value still comes back as "", so the two can be
  // told apart.
  char data[512] = {};
  DWORD size = sizeof data;
  if (RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) !=
      ERROR_SUCCESS)
    return "<missing>";
  return data;
}

// Writes the text under the header line that .reg files start with. The stream is a temporary, so
// it is flushed and closed at the end of its statement, before RegImportFile opens the same path.
bool ImportReg(const std::string& text) {
  const std::string path = qem::testing::TempPath("import.reg");
  std::ofstream(path) << "Windows Registry Editor Version 5.00\n\n" << text;
  return platform::RegImportFile(path);
}

// Calls Invoke with the arguments in reading order and returns the VT_I4 result, or -1 if the
// result has another type. A failed call can also end in -1, so hr carries the real outcome.
LONG InvokeLong(IDispatch* object, DISPID id, WORD flags, std::vector<Value> args, HRESULT* hr) {
  std::vector<VARIANT> rgvarg;
  // DISPPARAMS wants the last argument first, hence the reverse walk: {2, 3} is stored as {3, 2}.
  // These are plain struct copies, so args must stay alive until Invoke returns.
  for (auto it = args.rbegin(); it != args.rend(); ++it) rgvarg.push_back(it->Get());
  DISPPARAMS params{rgvarg.data(), nullptr, static_cast<UINT>(rgvarg.size()), 0};
  Value result;
  *hr = object->Invoke(id, IID_NULL, 0, flags, &params, result.Ptr(), nullptr, nullptr);
  return result.Type() == VT_I4 ? result.Get().lVal : -1;
}

// Registers the accumulator library afresh for each test and removes whatever a test may have
// written to HKEY_CLASSES_ROOT. Those keys are shared by all the tests, so one that adds a new
// ProgID or class must have it removed here.
class ClassRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(platform::RegisterInprocServer(kAccumulatorClass, "Test.Accumulator.1",
                                             QEM_TEST_SERVER_PATH, "Test accumulator"),
              S_OK);
  }
  void TearDown() override {
    // All three classes are unregistered whether or not the test used them. This relies on
    // UnregisterServer answering S_OK for a class that is not there.
    EXPECT_EQ(platform::UnregisterServer(kAccumulatorClass, "Test.Accumulator.1"), S_OK);
    EXPECT_EQ(platform::UnregisterServer(kUnservedClass, "Test.Unserved"), S_OK);
    EXPECT_EQ(platform::UnregisterServer(kBrokenClass, "Test.Broken"), S_OK);
    // The results are ignored because these keys exist only after the tests that import them.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "Test.Accumulator");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "Test.Loop.A");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "Test.Loop.B");
    CoUninitialize();
  }
};

}  // namespace

TEST_F(ClassRegistryTest, RegistrationWritesTheClassAndProgIdKeys) {
  // The class id is spelled out as text, so the test also pins the form written to the registry:
  // upper-case hexadecimal in braces.
  const std::string key = "CLSID\\{3F6C2A10-5B7D-4E21-8C3A-610D9E4217B5}";
  EXPECT_EQ(ReadValue(key), "Test accumulator");
  EXPECT_EQ(ReadValue(key + "\\InprocServer32"), QEM_TEST_SERVER_PATH);
  EXPECT_EQ(ReadValue(key + "\\ProgID"), "Test.Accumulator.1");
  EXPECT_EQ(ReadValue("Test.Accumulator.1\\CLSID"), "{3F6C2A10-5B7D-4E21-8C3A-610D9E4217B5}");

  CLSID found{};
  ASSERT_EQ(CLSIDFromProgID(u"test.accumulator.1", &found), S_OK);  // keys ignore case
  EXPECT_EQ(found, kAccumulatorClass);
  // CLSIDFromString resolves a registered ProgID as well as a braced GUID.
  ASSERT_EQ(CLSIDFromString(u"Test.Accumulator.1", &found), S_OK);
  EXPECT_EQ(found, kAccumulatorClass);
  // The returned string is allocated for the caller, who must release it with CoTaskMemFree.
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kAccumulatorClass, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"Test.Accumulator.1");
  CoTaskMemFree(progId);

  // The empty library path is what is refused here; an empty ProgID alone is accepted, as the
  // broken registrations below rely on. In the next call the backslash would turn the ProgID into
  // a path of nested keys.
  EXPECT_EQ(platform::RegisterInprocServer(kAccumulatorClass, "", "", "x"), E_INVALIDARG);
  EXPECT_EQ(platform::RegisterInprocServer(kAccumulatorClass, "Bad\\ProgID", "x.so", "x"),
            E_INVALIDARG);
}

TEST_F(ClassRegistryTest, CreatesObjectsFromTheRegisteredLibrary) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"Test.Accumulator.1", &clsid), S_OK);
  ComPtr<IDispatch> first;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, first.PutVoid()),
            S_OK);
  ComPtr<IDispatch> second;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, second.PutVoid()), S_OK);

  HRESULT hr = E_FAIL;
  // The sum is kept per object: first holds 2 + 3 = 5 while second still reads 0. The live count
  // is shared by the library's objects, so second reports 2, and then 1 once first is released.
  EXPECT_EQ(InvokeLong(first.Get(), automation_test::kAccumulatorAddId, DISPATCH_METHOD,
                       {Value::I4(2), Value::I4(3)}, &hr),
            5);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(InvokeLong(first.Get(), automation_test::kTotalId, DISPATCH_PROPERTYGET, {}, &hr), 5);
  EXPECT_EQ(InvokeLong(second.Get(), automation_test::kTotalId, DISPATCH_PROPERTYGET, {}, &hr), 0);
  EXPECT_EQ(
      InvokeLong(second.Get(), automation_test::kAccumulatorLiveId, DISPATCH_PROPERTYGET, {}, &hr),
      2);
  first = nullptr;
  EXPECT_EQ(
      InvokeLong(second.Get(), automation_test::kAccumulatorLiveId, DISPATCH_PROPERTYGET, {}, &hr),
      1);

  // Names resolve through the server's own table.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"total")};
  DISPID id = 0;
  EXPECT_EQ(second->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, automation_test::kTotalId);

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(
      CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.PutVoid()),
      S_OK);
  EXPECT_EQ(
      CoGetClassObject(clsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, factory.PutVoid()),
      REGDB_E_CLASSNOTREG);  // no local server registered
}

TEST_F(ClassRegistryTest, WindowsLibraryNamesAndCurrentVersionsResolve) {
  // A registrar script names the library the Windows way, without a folder.
  ASSERT_EQ(platform::RegisterInprocServer(kAccumulatorClass, "Test.Accumulator.1",
                                           "automation_test_server.dll", "Test accumulator"),
            S_OK);
  // Test.Accumulator gets no CLSID key of its own, so it resolves in two steps: CurVer leads to
  // Test.Accumulator.1, and the CLSID under that name gives the class.
  ASSERT_TRUE(
      ImportReg("[HKEY_CLASSES_ROOT\\Test.Accumulator]\n@=\"Test accumulator\"\n\n"
                "[HKEY_CLASSES_ROOT\\Test.Accumulator\\CurVer]\n@=\"Test.Accumulator.1\"\n"));
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"Test.Accumulator", &clsid), S_OK);
  EXPECT_EQ(clsid, kAccumulatorClass);
  ComPtr<IUnknown> object;
  // Creating an object proves that the bare .dll name, which replaced the full path from SetUp,
  // was resolved to a library that loads.
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()),
            S_OK);
}

TEST_F(ClassRegistryTest, RegisteredClassObjectsComeBeforeTheRegistry) {
  // Registers a Probe factory under the library's own class id, so two servers now compete for it.
  // The value 77 tells which one answered, as DISPID_VALUE reads the Probe's value.
  auto factory = platform::MakeComObject<platform::ClassFactory>(
      [] { return ComPtr<IUnknown>(platform::MakeComObject<automation_test::Probe>(77)); });
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kAccumulatorClass, factory.Get(), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  ComPtr<IDispatch> object;
  ASSERT_EQ(CoCreateInstance(kAccumulatorClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             object.PutVoid()),
            S_OK);
  HRESULT hr = E_FAIL;
  EXPECT_EQ(InvokeLong(object.Get(), DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &hr), 77);
  object = nullptr;
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  // The same class id now falls through to the library in the registry. Its live count of 1 is
  // this one object.
  ASSERT_EQ(CoCreateInstance(kAccumulatorClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             object.PutVoid()),
            S_OK);
  EXPECT_EQ(
      InvokeLong(object.Get(), automation_test::kAccumulatorLiveId, DISPATCH_PROPERTYGET, {}, &hr),
      1);
}

TEST_F(ClassRegistryTest, BrokenRegistrationsAnswerTheirErrors) {
  const std::string notALibrary = qem::testing::TempPath("not_a_library.so");
  std::ofstream(notALibrary) << "just text\n";
  struct Case {
    const char* name;
    CLSID clsid;
    std::string library;
    HRESULT expected;
  };
  // The rows fail at successive stages: finding the file, loading it, finding its entry point, and
  // asking it for the class. The first three share kBrokenClass, so each registration overwrites
  // the library path of the one before.
  const Case cases[] = {
      {"library missing", kBrokenClass, qem::testing::TempPath("absent.so"), CO_E_DLLNOTFOUND},
      {"not a library", kBrokenClass, notALibrary, CO_E_ERRORINDLL},
      {"no DllGetClassObject", kBrokenClass, Env("QEM_STAGE_DIR") + "/qem_platform_os.so",
       CO_E_ERRORINDLL},
      {"class the library does not serve", kUnservedClass, QEM_TEST_SERVER_PATH,
       CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With an empty ProgID just the class key is written, so the rows leave no ProgID to clean up.
    ASSERT_EQ(platform::RegisterInprocServer(c.clsid, "", c.library, c.name), S_OK);
    // Starts non-null to show that each kind of failure resets the out parameter.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              c.expected);
    EXPECT_EQ(object, nullptr);
  }

  // A class key without InprocServer32 is not registered for in-process use.
  RegDeleteTreeA(HKEY_CLASSES_ROOT,
                 "CLSID\\{3F6C2A12-5B7D-4E21-8C3A-610D9E4217B5}\\InprocServer32");
  // The loop left kBrokenClass registered, so its class key is still present. The missing
  // InprocServer32 subkey alone gives "not registered" instead of a load error.
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kBrokenClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);

  // A ProgID with a malformed CLSID, and CurVer values that name each other.
  ASSERT_TRUE(
      ImportReg("[HKEY_CLASSES_ROOT\\Test.Broken\\CLSID]\n@=\"not a guid\"\n\n"
                "[HKEY_CLASSES_ROOT\\Test.Loop.A\\CurVer]\n@=\"Test.Loop.B\"\n\n"
                "[HKEY_CLASSES_ROOT\\Test.Loop.B\\CurVer]\n@=\"Test.Loop.A\"\n"));
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Test.Broken", &clsid), CO_E_CLASSSTRING);
  // Test.Loop.A leads to Test.Loop.B and back again without ever reaching a CLSID. The lookup has
  // to give up with an error, not follow CurVer forever.
  EXPECT_EQ(CLSIDFromProgID(u"Test.Loop.A", &clsid), CO_E_CLASSSTRING);
}

TEST_F(ClassRegistryTest, UnregisteringRemovesOnlyWhatIsOurs) {
  // Another class took over the ProgID: unregistering ours must not take it away.
  ASSERT_EQ(platform::RegisterInprocServer(kUnservedClass, "Test.Accumulator.1",
                                           QEM_TEST_SERVER_PATH, "other"),
            S_OK);
  // The class key of the accumulator goes, but the ProgID stays, because its CLSID value now names
  // kUnservedClass. Removal therefore depends on what the ProgID points to, not on the name passed
  // in.
  ASSERT_EQ(platform::UnregisterServer(kAccumulatorClass, "Test.Accumulator.1"), S_OK);
  EXPECT_EQ(ReadValue("CLSID\\{3F6C2A10-5B7D-4E21-8C3A-610D9E4217B5}"), "<missing>");
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"Test.Accumulator.1", &clsid), S_OK);
  EXPECT_EQ(clsid, kUnservedClass);
  void* object = nullptr;
  EXPECT_EQ(
      CoCreateInstance(kAccumulatorClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
      REGDB_E_CLASSNOTREG);

  // This time the ProgID does point to the class being removed, so both go.
  ASSERT_EQ(platform::UnregisterServer(kUnservedClass, "Test.Accumulator.1"), S_OK);
  EXPECT_EQ(CLSIDFromProgID(u"Test.Accumulator.1", &clsid), CO_E_CLASSSTRING);
  // Unregistering is repeatable: absent keys count as success, which TearDown depends on.
  EXPECT_EQ(platform::UnregisterServer(kUnservedClass, "Test.Accumulator.1"),
            S_OK);  // already gone
}
