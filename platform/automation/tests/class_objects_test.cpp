// Apartments and activation through class objects the process registers itself.
#include "platform/automation/class_registry.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/automation/apartment.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/guid.h"
#include "platform/automation/tests/test_objects.h"

using automation_test::LiveProbes;
using automation_test::Probe;
using platform::ComPtr;

namespace {

constexpr CLSID kProbeClass = {
    0x6B1E0F52, 0x1D0A, 0x4C1E, {0x9A, 0x51, 0x2F, 0x3C, 0x44, 0x10, 0x7E, 0x01}};

// The lambda runs once per instance requested, so one factory yields separate Probe objects, all
// holding 5. Building the factory creates no Probe, so LiveProbes counts instances and not
// factories.
ComPtr<platform::ClassFactory> ProbeFactory() {
  return platform::MakeComObject<platform::ClassFactory>(
      [] { return ComPtr<IUnknown>(platform::MakeComObject<Probe>(5)); });
}

// Runs body on a fresh thread, so it starts outside any apartment.
template <class F>
void OnNewThread(F&& body) {
  // Joining before returning keeps the locals that a body captures by reference alive while it
  // runs, and means the thread's apartment work is over when the caller goes on.
  std::thread thread(std::forward<F>(body));
  thread.join();
}

// Puts the test's thread in a single-threaded apartment, which registration and activation need.
// Smart pointers local to a test body are gone before TearDown, so a count other than zero there
// means that an instance was leaked by the activation path or by a reference the test forgot.
class ClassObjectsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  void TearDown() override {
    CoUninitialize();
    EXPECT_EQ(LiveProbes().load(), 0);
  }
};

}  // namespace

TEST(Apartment, CountsInitialisationsPerThread) {
  OnNewThread([] {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE is a success and adds to the thread's count, while RPC_E_CHANGED_MODE adds nothing.
    // Three calls therefore need two CoUninitialize calls before the thread is out of its
    // apartment.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
    // Out of the apartment again: now the other kind is fine.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
    CoUninitialize();  // unmatched: ignored
    // The first parameter is reserved and must be null. The flag value 0x100 is refused as well,
    // though the thread is outside any apartment and a valid call would succeed.
    int reserved = 0;
    EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
    EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
  });
}

TEST(Apartment, ActivationNeedsAnApartmentOrTheProcessMultithreadedOne) {
  OnNewThread([] {
    // A non-null start value shows that a failed activation writes null to the out parameter
    // instead of leaving it alone.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    DWORD cookie = 0;
    auto factory = ProbeFactory();
    EXPECT_EQ(CoRegisterClassObject(kProbeClass, factory.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              CO_E_NOTINITIALIZED);
  });
  // While one thread is in the multithreaded apartment, the others belong to it implicitly.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  // This thread never initialises COM itself. Getting REGDB_E_CLASSNOTREG instead of
  // CO_E_NOTINITIALIZED proves that the call passed the apartment check and went on to look for
  // the class.
  OnNewThread([] {
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &object),
              REGDB_E_CLASSNOTREG);
  });
  CoUninitialize();
}

TEST_F(ClassObjectsTest, CreatesInstancesThroughARegisteredFactory) {
  auto factory = ProbeFactory();
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kProbeClass, factory.Get(), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  EXPECT_NE(cookie, 0u);

  ComPtr<IDispatch> first;
  ASSERT_EQ(
      CoCreateInstance(kProbeClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, first.PutVoid()),
      S_OK);
  ComPtr<IDispatch> second;
  ASSERT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_ALL, IID_IDispatch, second.PutVoid()),
            S_OK);
  // CLSCTX_ALL includes the in-process context, so both calls reach the same factory, and it makes
  // a new object for each.
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_EQ(LiveProbes().load(), 2);

  ComPtr<IClassFactory> same;
  ASSERT_EQ(CoGetClassObject(kProbeClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             same.PutVoid()),
            S_OK);
  // Within the registering apartment the lookup returns the registered object itself, not a
  // wrapper. The cast picks the IClassFactory address, so that like pointers are compared.
  EXPECT_EQ(same.Get(), static_cast<IClassFactory*>(factory.Get()));

  // The class is found and a Probe can be made, but it has no IClassFactory interface. The out
  // parameter must be reset, and the half-finished instance must be released or the count in
  // TearDown would not reach zero.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(
      CoCreateInstance(kProbeClass, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, &object),
      E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // A non-null second argument asks for aggregation, which the factory refuses whatever object is
  // passed as the outer one.
  EXPECT_EQ(CoCreateInstance(kProbeClass, first.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
            E_POINTER);

  // Revoking stops new activations but leaves first and second usable. A cookie is good for one
  // revocation; the second attempt finds no registration.
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
}

TEST_F(ClassObjectsTest, ContextsAndFlagsDecideWhoIsServed) {
  struct Case {
    const char* name;
    DWORD context;
    DWORD flags;
    DWORD requested;
    HRESULT expected;
  };
  // The context and flags describe the registration, requested describes the activation.
  // REGCLS_MULTIPLEUSE makes a local-server registration answer in-process requests from its own
  // process too, and REGCLS_MULTI_SEPARATE keeps the two contexts apart.
  const Case cases[] = {
      {"in-process for in-process", CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, CLSCTX_INPROC_SERVER,
       S_OK},
      {"in-process for local", CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, CLSCTX_LOCAL_SERVER,
       REGDB_E_CLASSNOTREG},
      {"local multiple-use serves its process", CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
       CLSCTX_INPROC_SERVER, S_OK},
      {"local multi-separate does not", CLSCTX_LOCAL_SERVER, REGCLS_MULTI_SEPARATE,
       CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {"local for local", CLSCTX_LOCAL_SERVER, REGCLS_MULTI_SEPARATE, CLSCTX_LOCAL_SERVER, S_OK},
      {"local single-use", CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, CLSCTX_LOCAL_SERVER, S_OK},
  };
  // Every pass registers its own factory and revokes it at the end. A registration left behind
  // could serve a later row that expects REGDB_E_CLASSNOTREG.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto factory = ProbeFactory();
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kProbeClass, factory.Get(), c.context, c.flags, &cookie), S_OK);
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, c.requested, IID_IUnknown, object.PutVoid()),
              c.expected);
    // The first activation uses up a single-use registration, so the second finds no class.
    if (c.flags == REGCLS_SINGLEUSE) {
      ComPtr<IUnknown> again;
      EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, c.requested, IID_IUnknown, again.PutVoid()),
                REGDB_E_CLASSNOTREG);
    }
    // Revoking must succeed for the single-use row too: its cookie stays valid after the
    // registration has served its one request.
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  }
  auto factory = ProbeFactory();
  DWORD cookie = 0;
  // Three refusals with E_INVALIDARG: a flag value that is not supported, a context that names no
  // server, and a null class object.
  EXPECT_EQ(CoRegisterClassObject(kProbeClass, factory.Get(), CLSCTX_INPROC_SERVER, 0x10, &cookie),
            E_INVALIDARG);
  EXPECT_EQ(CoRegisterClassObject(kProbeClass, factory.Get(), CLSCTX_INPROC_HANDLER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            E_INVALIDARG);
  EXPECT_EQ(CoRegisterClassObject(kProbeClass, nullptr, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie),
            E_INVALIDARG);
}

TEST_F(ClassObjectsTest, TheNewestRegistrationWinsAndTheEndOfItsApartmentRevokesIt) {
  auto older = ProbeFactory();
  DWORD olderCookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kProbeClass, older.Get(), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &olderCookie),
            S_OK);
  // The factory is held outside the thread, so it outlives the thread's apartment. What ends with
  // the apartment is its registration, not the object.
  ComPtr<platform::ClassFactory> newer = ProbeFactory();
  OnNewThread([&] {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kProbeClass, newer.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    ComPtr<IClassFactory> found;
    ASSERT_EQ(CoGetClassObject(kProbeClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               found.PutVoid()),
              S_OK);
    EXPECT_EQ(found.Get(), static_cast<IClassFactory*>(newer.Get()));
    CoUninitialize();  // the thread's apartment ends: its registration goes
  });
  // With the newer registration gone the older one answers again: it had been hidden, not
  // replaced.
  ComPtr<IClassFactory> found;
  ASSERT_EQ(CoGetClassObject(kProbeClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             found.PutVoid()),
            S_OK);
  EXPECT_EQ(found.Get(), static_cast<IClassFactory*>(older.Get()));
  found = nullptr;
  EXPECT_EQ(CoRevokeClassObject(olderCookie), S_OK);
}

TEST_F(ClassObjectsTest, UnknownClassesAndProgIdsAreNotRegistered) {
  const CLSID unknown = {0x0BADC0DE, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  // A context of 0 names no place to look, and that is reported before the class is searched for;
  // otherwise the unknown class would give REGDB_E_CLASSNOTREG.
  EXPECT_EQ(CoGetClassObject(unknown, 0, nullptr, IID_IClassFactory, &object), E_INVALIDARG);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Test.Nothing", &clsid), CO_E_CLASSSTRING);
  // A backslash separates registry keys, so this text is a path and not a ProgID. It gets the same
  // answer as a name that is not registered.
  EXPECT_EQ(CLSIDFromProgID(u"Test\\..\\CLSID", &clsid), CO_E_CLASSSTRING);
  // CLSIDFromString also takes ProgIDs, so plain text fails here because it is neither a braced
  // GUID nor a registered name.
  EXPECT_EQ(CLSIDFromString(u"Test.Nothing", &clsid), CO_E_CLASSSTRING);
  LPOLESTR progId = nullptr;
  EXPECT_EQ(ProgIDFromCLSID(unknown, &progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progId, nullptr);
}
