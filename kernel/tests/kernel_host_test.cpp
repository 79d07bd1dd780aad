// The staged kernel library as a host drives it: loaded by name, started, five job calls, stopped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/files.h"
#include "testing/sanitizer_runtime.h"

namespace {

using namespace kernel_test;

// Drives the kernel library through its exports and through Quillbox.Job1 objects. The fixture
// loads and starts it before each test and stops and unloads it afterwards; a test may do so
// itself in between. An export answers in two ways, by its return value and by the result it
// stores, and the tests check which of the two carries a refusal. Results are preset to kUntouched
// where it matters that something was stored. The last test repeats the whole life of the kernel
// and compares the handle count.
constexpr const char* kWindowClass = "qemSEMk_wclassVarentek Quillbox 2.8";
constexpr const char* kWindowTitle = "Varentek Quillbox Manager";

class KernelHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RegisterJobServer();
    AnswerPcscSocket();
    UseRecordingTray(std::string(std::getenv("QEM_TEST_TMP")) + "/tray.log");
    Start();
  }
  void TearDown() override {
    // The kernel is stopped while COM is still up, since it works with COM objects.
    Stop();
    CoUninitialize();
  }
  void Start() {
    m_kernel = std::make_unique<KernelLibrary>(QEM_KERNEL_PATH);
    ASSERT_TRUE(m_kernel->IsBound()) << QEM_KERNEL_PATH;
    LONG result = kUntouched;
    ASSERT_EQ((*m_kernel)->Initialize(0, &result), 0u);
    ASSERT_EQ(result, kOk);
  }
  void Stop() {
    // Makes a second call harmless: a test that stopped the kernel itself is followed by TearDown,
    // which then finds nothing to do.
    if (!m_kernel) return;
    (*m_kernel)->Uninitialize(0, 0);
    m_kernel.reset();
    EXPECT_FALSE(IsMapped(QEM_KERNEL_PATH)) << "the kernel library unloads";
  }
  // Valid only between Start and Stop; after Stop there is no kernel to refer to.
  const KernelExports& K() const { return *m_kernel->operator->(); }

  // Gives 0 when SetJob stored no handle. The caller closes the handle, or leaves it to the
  // kernel's shutdown.
  LONG Open(LONG jobId) {
    LONG handle = 0;
    LONG result = kUntouched;
    EXPECT_EQ(K().SetJob(I4(jobId), 0, &handle, &result), 0u);
    EXPECT_EQ(result, kOk);
    return handle;
  }

  std::unique_ptr<KernelLibrary> m_kernel;
};

TEST_F(KernelHost, FiveJobCallsOnAKernelJob) {
  const LONG job = Open(0x1101);
  ASSERT_NE(job, 0);
  LONG result = kUntouched;
  VARIANT text = Text(u"Hallo");
  EXPECT_EQ(K().SetData(job, I4(1), text, 0, &result), 0u);
  EXPECT_EQ(result, kOk);
  // The same text goes in under two ids on purpose: below, 0x80001030 gives it back, while id 1
  // reads something else and comes back empty.
  EXPECT_EQ(K().SetData(job, I4(static_cast<LONG>(0x80001030u)), text, 0, &result), 0u);
  EXPECT_EQ(result, kOk);
  VariantClear(&text);

  auto carrier = NewJob1();  // a job object without a job of its own: the handle's job runs
  ASSERT_TRUE(carrier);
  result = kUntouched;
  EXPECT_EQ(K().DoJob(job, AsJobVariant(carrier.Get()), 0, &result), 0u);
  EXPECT_EQ(result, kBadParameter) << "the digest worker ran: the job holds no data (0x800010C0)";

  VARIANT value = Empty();
  EXPECT_EQ(K().GetData(job, I4(static_cast<LONG>(0x80001030u)), 0, &value, &result), 0u);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(TextOf(value), u"Hallo");
  // The id comes as a VT_I2 here, so a short integer is accepted as well as a long one.
  EXPECT_EQ(K().GetData(job, I2(1), 0, &value, &result), 0u);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(TextOf(value), u"") << "id 1 reads the output text";
  VariantClear(&value);

  result = kUntouched;
  EXPECT_EQ(K().CloseJob(job, 0, &result), 0u);
  EXPECT_EQ(result, 1) << "CloseJob stores its result through the last out-parameter";
  // The second close finds the handle gone and says so in the stored result; the return value
  // stays 0.
  EXPECT_EQ(K().CloseJob(job, 0, &result), 0u);
  EXPECT_EQ(result, kBadHandle);
  EXPECT_EQ(K().GetData(job, I4(1), 0, &value, &result), 0u);
  EXPECT_EQ(result, kBadHandle) << "a closed handle is never dereferenced";
}

TEST_F(KernelHost, TheEntranceRefusesWhatThePartNames) {
  const LONG job = Open(0x2000);
  VARIANT textId = Text(u"1");
  VARIANT realId;
  // A VT_R8 holds a number but is no integer type, so it must be refused even though its value
  // would be a usable id.
  realId.vt = VT_R8;
  realId.dblVal = 1;
  VARIANT value = Empty();
  struct Case {
    const char* name;
    bool setData;
    VARIANT id;
    DWORD returned;  // 0: accepted, the status stored
  };
  // The two flag bits mirror each other: SetData refuses 0x20000000 and accepts 0x10000000,
  // GetData the other way round. 0xA0000001 is 0x80000000 + 0x20000000 + 1, and 0x90000005 is
  // 0x80000000 + 0x10000000 + 5.
  const Case kCases[] = {
      {"SetData with a VT_BSTR data id", true, textId, static_cast<DWORD>(kNotAllowed)},
      {"SetData with bit 0x20000000", true, I4(static_cast<LONG>(0xA0000001u)),
       static_cast<DWORD>(kNotAllowed)},
      {"GetData with bit 0x10000000", false, I4(static_cast<LONG>(0x90000005u)),
       static_cast<DWORD>(kNotAllowed)},
      {"GetData with a VT_R8 data id", false, realId, static_cast<DWORD>(kNotAllowed)},
      {"SetData accepts bit 0x10000000", true, I4(static_cast<LONG>(0x90000005u)), 0},
      {"GetData accepts bit 0x20000000", false, I4(static_cast<LONG>(0xA0000001u)), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LONG result = kUntouched;
    const DWORD returned = c.setData ? K().SetData(job, c.id, I4(1), 0, &result)
                                     : K().GetData(job, c.id, 0, &value, &result);
    EXPECT_EQ(returned, c.returned);
    if (c.returned) {
      EXPECT_EQ(result, kUntouched) << "a refusal leaves the result alone";
    } else {
      // Accepted means only that the call got past the entrance; which status it then stores is
      // left open.
      EXPECT_NE(result, kUntouched);
    }
  }
  VariantClear(&textId);
  VariantClear(&value);

  LONG result = kUntouched;
  // Unlike the refusals in the table, this failure is both returned and stored.
  EXPECT_EQ(K().DoJob(job, I4(0x2000), 0, &result), static_cast<DWORD>(kFailure))
      << "no job object";
  EXPECT_EQ(result, kFailure) << "stored and returned";
  EXPECT_EQ(K().SetJob(I4(0x2000), 0, nullptr, &result), 0u);
  EXPECT_EQ(result, kBadParameter);
  // Starts at 99 so that the 0 checked below must have been written by the failing SetJob.
  LONG handle = 99;
  EXPECT_EQ(K().SetJob(I4(0x9000), 0, &handle, &result), 0u);
  EXPECT_EQ(result, kNotSupported) << "no extension module qem99000";
  EXPECT_EQ(handle, 0);
  // Handle 0 is a bad parameter, whereas a handle already closed gives kBadHandle.
  EXPECT_EQ(K().CloseJob(0, 0, &result), 0u);
  EXPECT_EQ(result, kBadParameter);
  EXPECT_EQ(K().CloseJob(job, 0, &result), 0u);
}

TEST_F(KernelHost, Job1ObjectsReachTheDispatcherByTheirJobId) {
  struct Case {
    const char* name;
    LONG jobId;  // 0: no SetJob
    LONG expected;
  };
  const Case kCases[] = {
      {"exit", 0x100F, kOk},
      {"signing without an input file", 0x2000, kBadParameter},
      {"the reserved card job", 0x4211, kNotSupported},
      {"unknown job id", 0x7777, kNotSupported},
      {"absent job id", 0, kBadParameter},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto job = NewJob1(c.jobId);
    ASSERT_TRUE(job);
    LONG result = kUntouched;
    // The object's own call succeeds in every case; the kernel's verdict is in the stored result.
    ASSERT_EQ(job->DoJob(Empty(), 0, &result), S_OK);
    EXPECT_EQ(result, c.expected);
  }
  auto job = NewJob1(0x2000);
  LONG result = kUntouched;
  // With kHostCall the first argument is the job id 0x1200 and not a handle from SetJob.
  EXPECT_EQ(K().DoJob(0x1200, AsJobVariant(job.Get()), kHostCall, &result), 0u);
  EXPECT_EQ(result, 0) << "job 0x1200 without the document module";
}

TEST_F(KernelHost, AnExceptionInsideAnExportIsStoredNotThrown) {
  auto broken = platform::MakeComObject<ScriptedJob>();
  // The throw happens inside the kernel's own call to the job object. It must be caught there, as
  // the host calls through a plain export and expects a status.
  broken->m_bThrowOnGetData = true;
  LONG result = kUntouched;
  EXPECT_EQ(K().DoJob(0, AsJobVariant(broken.Get()), kHostCall, &result), 0u);
  EXPECT_EQ(result, kException);
}

TEST_F(KernelHost, AnObjectWithoutIqemJobStopsTheKernelUntilItIsUnloaded) {
  const LONG job = Open(0x2000);
  auto plain = platform::MakeComObject<PlainObject>();
  VARIANT object;
  object.vt = VT_DISPATCH;
  // The variant borrows the pointer that plain owns. It must not be cleared, which would release a
  // reference it never took.
  object.pdispVal = plain.Get();
  LONG result = kUntouched;
  EXPECT_EQ(K().DoJob(job, object, 0, &result), static_cast<DWORD>(kFailure));
  // The failure comes back only as the return value here; the calls below do the reverse,
  // returning 0 and storing kFailure.
  EXPECT_EQ(result, kUntouched);

  LONG handle = 0;
  VARIANT value = Empty();
  EXPECT_EQ(K().SetJob(I4(0x2000), 0, &handle, &result), 0u);
  EXPECT_EQ(result, kFailure);
  EXPECT_EQ(K().SetData(job, I4(1), I4(1), 0, &result), 0u);
  EXPECT_EQ(result, kFailure);
  EXPECT_EQ(K().GetData(job, I4(1), 0, &value, &result), 0u);
  EXPECT_EQ(result, kFailure);
  auto job1 = NewJob1(0x100F);
  EXPECT_EQ(job1->DoJob(Empty(), 0, &result), S_OK);
  EXPECT_EQ(result, kFailure);
  EXPECT_EQ(K().Initialize(0, &result), 0u);
  EXPECT_EQ(result, kFailure) << "a new start-up does not end the stopping state";
  EXPECT_EQ(K().CloseJob(job, 0, &result), 0u);
  EXPECT_EQ(result, 1) << "CloseJob still works";

  // The stopping state lives in the loaded library, so it takes a real unload to end it; Stop also
  // checks that the library is no longer mapped.
  Stop();
  Start();
  EXPECT_NE(Open(0x2000), 0) << "a reloaded kernel starts afresh";
}

// A window procedure is a plain function without a context argument, so the replaced procedure and
// the recorded events have to be globals.
LRESULT (*g_kernelProc)(HWND, UINT, WPARAM, LPARAM) = nullptr;
std::vector<MSG> g_readerEvents;

// The installation's own card modules post reader events too (with wParam 0, as the soft
// token does on its first watch pass); the test's event is the one with wParam 3.
LRESULT RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 0x8000 && message <= 0x8020 && wParam == 3)
    g_readerEvents.push_back(MSG{hWnd, message, wParam, lParam, 0, {}});
  // Every message is passed on, recorded or not; without that the kernel's timer would no longer
  // be handled and no event would arrive.
  return CallWindowProcA(g_kernelProc, hWnd, message, wParam, lParam);
}

TEST_F(KernelHost, TheKernelWindowLivesFromStartToShutdownAndItsTimerTakesEvents) {
  const HWND window = FindWindowA(kWindowClass, kWindowTitle);
  ASSERT_TRUE(window);
  DWORD process = 0;
  // The window belongs to the calling thread, so its timer runs only while this thread pumps
  // messages, as the loop below does.
  EXPECT_EQ(GetWindowThreadProcessId(window, &process), GetCurrentThreadId());
  g_kernelProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingProc)));
  ASSERT_TRUE(g_kernelProc);
  g_readerEvents.clear();

  LONG result = kUntouched;
  // Under kHostCall the three values become a window message: 0x8002 the message, 3 its wParam and
  // 4 its lParam, as checked below.
  EXPECT_EQ(K().SetData(0x8002, I4(3), I4(4), kHostCall, &result), 0u);
  EXPECT_EQ(result, kOk);
  // The event waits for the kernel window's own one-second timer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Ends at the first recorded event, normally after about a second; the limit of ten keeps a lost
  // event from hanging the test.
  while (g_readerEvents.empty() && std::chrono::steady_clock::now() < deadline) {
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(g_readerEvents.size(), 1u);
  EXPECT_EQ(g_readerEvents[0].message, 0x8002u);
  EXPECT_EQ(g_readerEvents[0].wParam, 3u);
  EXPECT_EQ(g_readerEvents[0].lParam, 4);

  Stop();
  EXPECT_FALSE(FindWindowA(kWindowClass, nullptr)) << "shutdown destroys the window";
}

TEST(KernelHostCycle, TheWholeSequenceAThousandTimesLeavesNothingBehind) {
  // The kernel alone in an installation of its own: what is cycled is the kernel's life, not
  // the stage's token modules (whose watch threads take their time to stop, every cycle).
  const std::filesystem::path installation = qem::testing::TestTempDir() / "cycle-installation";
  std::filesystem::create_directories(installation);
  for (const char* file : {"qemSEMk.so", "deuSEMk.so"})
    std::filesystem::copy_file(std::filesystem::path(QEM_KERNEL_PATH).parent_path() / file,
                               installation / file,
                               std::filesystem::copy_options::overwrite_existing);
  const std::string kernelPath = (installation / "qemSEMk.so").string();
  // The libraries the kernel links stay loaded, as in the kernel host, which links them itself:
  // each cycle loads, relocates and unloads the kernel, not Qt and the platform beside it.
  const std::filesystem::path stage = std::filesystem::path(QEM_KERNEL_PATH).parent_path();
  std::vector<HMODULE> linked;
  for (const std::string& library :
       {(stage / "qem_platform_ui_qt.so").string(), (stage / "qemCtl.so").string(),
        (stage / "qem_platform_certstore.so").string(), (stage / "qem_platform_lang.so").string(),
        (stage / "qem_platform_automation.so").string(), std::string("libQt6PrintSupport.so.6"),
        std::string("libcrypto++.so.8")}) {
    // The handles are kept so that these libraries can be released after the last cycle.
    linked.push_back(LoadLibraryA(library.c_str()));
    ASSERT_NE(linked.back(), nullptr) << library;
  }
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  RegisterJobServer();
  AnswerPcscSocket();
  UseRecordingTray(std::string(std::getenv("QEM_TEST_TMP")) + "/cycle-tray.log");
  // An ASSERT in here leaves only the lambda, so the loop below asks HasFatalFailure before it
  // starts another cycle.
  auto cycle = [&] {
    // A local object, so the library is unloaded at the end of each cycle, after Uninitialize.
    KernelLibrary kernel(kernelPath);
    ASSERT_TRUE(kernel.IsBound());
    LONG result = 0;
    LONG handle = 0;
    kernel->Initialize(0, &result);
    ASSERT_EQ(result, kOk);
    kernel->SetJob(I4(0x2101), 0, &handle, &result);
    VARIANT text = Text(u"/tmp/signed.p7s");
    kernel->SetData(handle, I4(static_cast<LONG>(0x80001050u)), text, 0, &result);
    kernel->SetData(handle, I4(2), text, 0, &result);
    VariantClear(&text);
    auto object = NewJob1(0x100F);
    kernel->DoJob(handle, AsJobVariant(object.Get()), 0, &result);
    ASSERT_EQ(result, 0) << "the handle's job, 0x2101, runs on the dispatcher's road only";
    object->DoJob(Empty(), 0, &result);
    ASSERT_EQ(result, kOk);
    VARIANT value = Empty();
    kernel->GetData(handle, I4(static_cast<LONG>(0x80001050u)), 0, &value, &result);
    VariantClear(&value);
    kernel->SetJob(I4(0x2000), 0, &handle, &result);  // left open: shutdown closes it
    kernel->SetData(0x8001, I4(1), I4(2), kHostCall, &result);
    kernel->SetData(0x8001, I4(1), I4(3), kHostCall, &result);  // left waiting: shutdown drops it
    const HWND window = FindWindowA(kWindowClass, nullptr);
    ASSERT_TRUE(window);
    // Sent directly instead of waiting a second for the timer, which a thousand cycles could not
    // afford. SendMessageA returns when the window has handled it.
    SendMessageA(window, WM_TIMER, 0x8000, 0);
    kernel->Uninitialize(0, 0);
  };
  // One cycle runs before the handles are counted, so that what the process opens once and keeps
  // is part of the baseline.
  cycle();
  const std::size_t handles = platform::HandleCount();
  // a sanitized kernel takes about 100 ms to load and relocate
  const int kCycles = qem::testing::SanitizedBuild() ? 100 : 1000;
  for (int i = 0; i < kCycles && !testing::Test::HasFatalFailure(); ++i) cycle();
  // Compared for equality: even one handle left behind per cycle would show as 1000 more, or 100
  // in a sanitized build.
  EXPECT_EQ(platform::HandleCount(), handles);
  EXPECT_FALSE(IsMapped(kernelPath.c_str()));
  EXPECT_FALSE(FindWindowA(kWindowClass, nullptr));
  CoUninitialize();
  for (HMODULE library : linked) FreeLibrary(library);
}

}  // namespace
