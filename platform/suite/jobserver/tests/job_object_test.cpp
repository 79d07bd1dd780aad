// Quillbox.Job and Quillbox.Job1 created by ProgID: their registration, the properties, the job
// id, the job's life, the caller check and the road to a kernel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "platform/contract/result_codes.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"
#include "platform/suite/jobserver/job_interface.h"
#include "platform/suite/jobserver/semx_interface.h"
#include "testing/variants.h"

namespace {

using platform::ComPtr;

constexpr LONG kNoKernel = static_cast<LONG>(0xE100FFF2u);
constexpr LONG kRefused = static_cast<LONG>(0xE100FFF1u);

// The default value of an HKCR key, or "<missing>".
std::string DefaultOf(const std::string& key) {
  char text[1024] = {};
  LONG size = sizeof text;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), text, &size) != ERROR_SUCCESS)
    return "<missing>";
  return text;
}

VARIANT Text(const char16_t* text) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

using qem::testing::I4;

class JobServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const HMODULE server = LoadLibraryA(QEM_JOBSERVER_PATH);
    ASSERT_TRUE(server);
    const auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllRegisterServer"));
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg(), S_OK);
  }
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }

  static ComPtr<IqemJob> Create(const char* progId) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(platform::Utf8ToUtf16(progId).c_str(), &clsid), S_OK) << progId;
    ComPtr<IqemJob> job;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IqemJob, job.PutVoid()),
              S_OK);
    return job;
  }
};

TEST_F(JobServer, BothProgIdsNameTheClassAndItsObjectsAnswerIqemJob) {
  for (const char* progId : {kQuillboxJob1ProgId, kQuillboxJob1VersionProgId}) {
    SCOPED_TRACE(progId);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(platform::Utf8ToUtf16(progId).c_str(), &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QuillboxJob1);
  }
  ComPtr<IqemJob> job = Create(kQuillboxJob1ProgId);
  ASSERT_TRUE(job);
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(job.As(&dispatch), S_OK);
  ComPtr<IqemJob> again;
  ASSERT_EQ(dispatch.As(&again), S_OK);
  EXPECT_EQ(again.Get(), job.Get());
}

// Both classes as the connector's registration check reads them: ProgID, CurVer, the version
// ProgID and the library, each naming its own class id.
TEST_F(JobServer, RegistrationWritesBothClassesWithTheirCurVer) {
  struct Class {
    const char* progId;
    const char* versionProgId;
    const char* classText;
    const CLSID& clsid;
  };
  const Class kClasses[] = {
      {"Quillbox.Job", "Quillbox.Job.1", "{452F36D4-4865-474E-9239-C4BB557A3230}",
       CLSID_QuillboxJob},
      {"Quillbox.Job1", "Quillbox.Job1.1", "{0E9387AF-480E-4680-8EC4-03249DE10266}",
       CLSID_QuillboxJob1},
  };
  const std::string path = platform::ModulePath(GetModuleHandleA(QEM_JOBSERVER_PATH));
  ASSERT_FALSE(path.empty());
  for (const Class& c : kClasses) {
    SCOPED_TRACE(c.progId);
    const std::string progId = c.progId;
    EXPECT_EQ(DefaultOf(progId + "\\CLSID"), c.classText);
    EXPECT_EQ(DefaultOf(progId + "\\CurVer"), c.versionProgId);
    EXPECT_EQ(DefaultOf(std::string(c.versionProgId) + "\\CLSID"), c.classText);
    EXPECT_EQ(DefaultOf(std::string("CLSID\\") + c.classText + "\\InprocServer32"), path);
    ComPtr<IqemJob> job = Create(c.progId);
    ASSERT_TRUE(job) << "an object of each class answers IqemJob";
    LONG result = 0;
    ASSERT_EQ(job->SetJob(I4(0x2100), 0, &result), S_OK);
    EXPECT_EQ(static_cast<DWORD>(result), QEM_S_OK);
  }
}

TEST_F(JobServer, KeepsNumberedPropertiesAndTheJobId) {
  ComPtr<IqemJob> job = Create(kQuillboxJob1ProgId);
  ASSERT_TRUE(job);
  LONG result = 0;
  VARIANT value;
  VariantInit(&value);

  ASSERT_EQ(job->GetData(I4(static_cast<LONG>(kJobIdProperty)), 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_E_INVALID_PARAMETER) << "no job id before SetJob";

  ASSERT_EQ(job->SetJob(I4(0x2000), 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_S_OK);
  ASSERT_EQ(job->GetData(I4(static_cast<LONG>(kJobIdProperty)), 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_S_OK);
  EXPECT_EQ(value.vt, VT_UI4);
  EXPECT_EQ(value.ulVal, 0x2000u);
  ASSERT_EQ(job->SetJob(I4(0x2100), 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_E_NOT_INITIALIZED) << "one job per object";

  VARIANT text;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"first");
  ASSERT_EQ(job->SetData(I4(static_cast<LONG>(0x80001030u)), text, 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_S_OK);
  VariantClear(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"second");
  ASSERT_EQ(job->SetData(I4(static_cast<LONG>(0x80001030u)), text, 0, &result), S_OK);
  VariantClear(&text);
  ASSERT_EQ(job->GetData(I4(static_cast<LONG>(0x80001030u)), 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_S_OK);
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(value.bstrVal), u"second") << "a property set again is replaced";

  VARIANT badId;
  badId.vt = VT_BSTR;
  badId.bstrVal = SysAllocString(u"0x80001030");
  ASSERT_EQ(job->GetData(badId, 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(value.vt, VT_EMPTY) << "the out value is cleared first";
  VariantClear(&badId);

  ASSERT_EQ(job->ClearData(I4(0), 0, &result), S_OK);
  ASSERT_EQ(job->GetData(I4(static_cast<LONG>(0x80001030u)), 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_E_INVALID_PARAMETER);
  ASSERT_EQ(job->GetData(I4(static_cast<LONG>(kJobIdProperty)), 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_S_OK) << "ClearData keeps the job id";

  ASSERT_EQ(job->CloseJob(0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_S_OK);
  ASSERT_EQ(job->GetData(I4(static_cast<LONG>(kJobIdProperty)), 0, &value, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_E_INVALID_PARAMETER);
  ASSERT_EQ(job->SetJob(I4(0x2100), 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_S_OK)
      << "a closed job makes room for the next";
  VariantClear(&value);
}

// A batch for kJobItemBatchProperty: the given elements in order (copied).
platform::OwnedVariant BatchOf(const std::vector<VARIANT>& elements) {
  platform::OwnedVariant batch;
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
  if (!array) return batch;
  for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i)
    SafeArrayPutElement(array, &i, const_cast<VARIANT*>(&elements[static_cast<std::size_t>(i)]));
  batch->vt = VT_ARRAY | VT_VARIANT;
  batch->parray = array;
  return batch;
}

// The property as text ("<absent>" when GetData does not find it, "#n" for a VT_I4).
std::string PropertyText(IqemJob& job, DWORD id) {
  platform::OwnedVariant value;
  LONG result = 0;
  if (job.GetData(I4(id), 0, value.Ptr(), &result) != S_OK || !CqemSucceeded(static_cast<DWORD>(result)))
    return "<absent>";
  if (value->vt == VT_I4) return "#" + std::to_string(value->lVal);
  if (value->vt == VT_BSTR) return platform::Utf16ToUtf8(value->bstrVal);
  return "<type " + std::to_string(value->vt) + ">";
}

TEST_F(JobServer, ABatchStoresEveryPairInOneCall) {
  ComPtr<IqemJob> job = Create(kQuillboxJob1ProgId);
  ASSERT_TRUE(job);
  LONG result = 0;
  ASSERT_EQ(job->SetJob(I4(0x2100), 0, &result), S_OK);
  EXPECT_EQ(PropertyText(*job, kJobItemBatchProperty), "#" + std::to_string(kJobItemBatchLimit))
      << "the probe answers the limit";

  platform::OwnedVariant first = platform::OwnedVariant::Adopt(Text(u"first"));
  platform::OwnedVariant second = platform::OwnedVariant::Adopt(Text(u"second"));
  platform::OwnedVariant batch = BatchOf({I4(0x80001030u), first.Get(), I4(0x80001031u), I4(7),
                                          I4(0x80001030u), second.Get()});
  ASSERT_EQ(job->SetData(I4(kJobItemBatchProperty), batch.Get(), 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_S_OK);
  EXPECT_EQ(PropertyText(*job, 0x80001030u), "second") << "a later pair replaces an earlier one";
  EXPECT_EQ(PropertyText(*job, 0x80001031u), "#7");
  EXPECT_EQ(PropertyText(*job, kJobItemBatchProperty), "#" + std::to_string(kJobItemBatchLimit))
      << "the batch itself is not kept as a property";

  platform::OwnedVariant empty = BatchOf({});
  ASSERT_EQ(job->SetData(I4(kJobItemBatchProperty), empty.Get(), 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_S_OK) << "an empty batch stores nothing, and fails nothing";
}

TEST_F(JobServer, ABadBatchStoresNone) {
  platform::OwnedVariant name = platform::OwnedVariant::Adopt(Text(u"0x80001041"));
  std::vector<VARIANT> tooMany;
  for (LONG i = 0; i <= kJobItemBatchLimit; ++i) {
    tooMany.push_back(I4(0x80002000u + static_cast<DWORD>(i)));
    tooMany.push_back(I4(i));
  }
  struct BadBatch {
    const char* what;
    platform::OwnedVariant value;
  };
  BadBatch cases[] = {
      {"odd count", BatchOf({I4(0x80001040u), I4(1), I4(0x80001041u)})},
      {"an id that is no number", BatchOf({I4(0x80001040u), I4(1), name.Get(), I4(2)})},
      {"a nested batch", BatchOf({I4(0x80001040u), I4(1), I4(kJobItemBatchProperty), I4(2)})},
      {"the copy property", BatchOf({I4(0x80001040u), I4(1), I4(kJobItemCopyProperty), I4(2)})},
      {"more pairs than the limit", BatchOf(tooMany)},
      {"no array", platform::OwnedVariant(5)},
  };
  for (BadBatch& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IqemJob> job = Create(kQuillboxJob1ProgId);
    ASSERT_TRUE(job);
    LONG result = 0;
    ASSERT_EQ(job->SetJob(I4(0x2100), 0, &result), S_OK);
    ASSERT_EQ(job->SetData(I4(kJobItemBatchProperty), c.value.Get(), 0, &result), S_OK);
    EXPECT_EQ(static_cast<DWORD>(result), QEM_E_INVALID_PARAMETER);
    EXPECT_EQ(PropertyText(*job, 0x80001040u), "<absent>") << "the good first pair is not stored either";
    EXPECT_EQ(PropertyText(*job, 0x80002000u), "<absent>");
  }
}

// The copy property's answer as "id=value" lines in the order given; "-" for a value left out.
std::vector<std::string> CopyLines(IqemJob& job) {
  platform::OwnedVariant copy;
  LONG result = 0;
  if (job.GetData(I4(kJobItemCopyProperty), 0, copy.Ptr(), &result) != S_OK ||
      !CqemSucceeded(static_cast<DWORD>(result)) || copy->vt != (VT_ARRAY | VT_VARIANT))
    return {"<no copy>"};
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(copy->parray, 1, &lower);
  SafeArrayGetUBound(copy->parray, 1, &upper);
  std::vector<std::string> lines;
  for (LONG i = lower; i + 1 <= upper; i += 2) {
    platform::OwnedVariant id, value;
    LONG at = i;
    SafeArrayGetElement(copy->parray, &at, id.Ptr());
    ++at;
    SafeArrayGetElement(copy->parray, &at, value.Ptr());
    std::string text = value->vt == VT_EMPTY  ? "-"
                       : value->vt == VT_I4   ? "#" + std::to_string(value->lVal)
                       : value->vt == VT_BSTR ? platform::Utf16ToUtf8(value->bstrVal)
                                              : "<type " + std::to_string(value->vt) + ">";
    char name[16];
    std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(id->lVal));
    lines.push_back(std::string(name) + "=" + text);
  }
  return lines;
}

TEST_F(JobServer, TheCopyPropertyAnswersEveryItemInOneCallLeavingOutObjectsAndLongTexts) {
  ComPtr<IqemJob> job = Create(kQuillboxJob1ProgId);
  ComPtr<IqemJob> other = Create(kQuillboxJob1ProgId);
  ASSERT_TRUE(job && other);
  LONG result = 0;
  ASSERT_EQ(job->SetJob(I4(0x2100), 0, &result), S_OK);
  EXPECT_EQ(CopyLines(*job), std::vector<std::string>{"F0030001=<type 19>"}) << "the job id alone";

  const std::u16string atLimit(kJobItemCopyValueLimit / sizeof(char16_t), u'a');
  const std::u16string overLimit = atLimit + u"a";
  platform::OwnedVariant shortText = platform::OwnedVariant::Adopt(Text(u"in.pdf"));
  platform::OwnedVariant limitText = platform::OwnedVariant::Adopt(Text(atLimit.c_str()));
  platform::OwnedVariant longText = platform::OwnedVariant::Adopt(Text(overLimit.c_str()));
  VARIANT object;
  object.vt = VT_DISPATCH;
  object.pdispVal = other.Get();
  for (const auto& [id, value] : std::vector<std::pair<DWORD, VARIANT>>{{0x80001030u, shortText.Get()},
                                                                        {0x80001031u, I4(7)},
                                                                        {0x80001032u, limitText.Get()},
                                                                        {0x80001033u, longText.Get()},
                                                                        {0x80001034u, object}}) {
    ASSERT_EQ(job->SetData(I4(id), value, 0, &result), S_OK);
    ASSERT_EQ(static_cast<DWORD>(result), QEM_S_OK);
  }
  const std::vector<std::string> lines = CopyLines(*job);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "80001030=in.pdf");
  EXPECT_EQ(lines[1], "80001031=#7");
  EXPECT_EQ(lines[2].size(), 9 + atLimit.size()) << "a text of the limit's size travels in the copy";
  EXPECT_EQ(lines[3], "80001033=-") << "a longer one is asked for by itself";
  EXPECT_EQ(lines[4], "80001034=-") << "an object is asked for by itself";
  EXPECT_EQ(PropertyText(*job, 0x80001033u), platform::Utf16ToUtf8(overLimit.c_str()));

  ASSERT_EQ(job->SetData(I4(kJobItemCopyProperty), I4(1), 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_E_INVALID_PARAMETER) << "the copy cannot be written";
  EXPECT_EQ(CopyLines(*job).size(), 6u);
}

TEST_F(JobServer, DoJobWithoutAKernelInTheProcessAnswersNotAvailable) {
  ComPtr<IqemJob> job = Create(kQuillboxJob1VersionProgId);
  ASSERT_TRUE(job);
  LONG result = 0;
  ASSERT_EQ(job->SetJob(I4(0x2000), 0, &result), S_OK);
  VARIANT empty;
  VariantInit(&empty);
  ASSERT_EQ(job->DoJob(empty, 0, &result), S_OK);
  EXPECT_EQ(result, kNoKernel);
}

// The caller check: a set challenge must come back through the caller module's GetData before the
// job reaches the kernel (here: none in the process, so a passed check answers kNoKernel).
TEST_F(JobServer, DoJobRefusesACallerWhoseModuleAnswersAnotherChallenge) {
  const HMODULE caller = LoadLibraryA(QEM_CALLER_FIXTURE_PATH);
  ASSERT_TRUE(caller);
  const auto setChallenge = reinterpret_cast<void (*)(const char16_t*)>(
      GetProcAddress(caller, "FixtureSetChallenge"));
  ASSERT_TRUE(setChallenge);
  const HMODULE noGetData = GetModuleHandleA(QEM_JOBSERVER_PATH);
  ASSERT_TRUE(noGetData);
  const auto handle = [](HMODULE m) {
    return static_cast<LONG>(reinterpret_cast<std::uintptr_t>(m));
  };
  struct Case {
    const char* name;
    const char16_t* sent;       // nullptr: item 0x90030009 not set
    HMODULE module;             // nullptr: item 0x9003000A not set
    const char16_t* answered;   // what the caller module's GetData gives back
    LONG expected;
    bool clearFirst = false;    // ClearData before DoJob
  };
  const Case kCases[] = {
      {"same text", u"q1Jc9vD0nEYl1G6yT0pY3k4rS2E=", caller, u"q1Jc9vD0nEYl1G6yT0pY3k4rS2E=",
       kNoKernel},
      {"another text", u"q1Jc9vD0nEYl1G6yT0pY3k4rS2E=", caller, u"Zm9vYmFyZm9vYmFyZm9vYmFyYmE=",
       kRefused},
      {"a prefix of it", u"q1Jc9vD0nEYl1G6yT0pY3k4rS2E=", caller, u"q1Jc9vD0nEYl1G6yT0pY3k4rS2",
       kRefused},
      {"empty answer", u"q1Jc9vD0nEYl1G6yT0pY3k4rS2E=", caller, u"", kRefused},
      {"challenge without module", u"q1Jc9vD0nEYl1G6yT0pY3k4rS2E=", nullptr, u"", kRefused},
      {"module without challenge", nullptr, caller, u"", kRefused},
      {"module without GetData", u"q1Jc9vD0nEYl1G6yT0pY3k4rS2E=", noGetData,
       u"q1Jc9vD0nEYl1G6yT0pY3k4rS2E=", kRefused},
      // ClearData keeps the challenge, so the caller stays checked.
      {"another text after ClearData", u"q1Jc9vD0nEYl1G6yT0pY3k4rS2E=", caller,
       u"Zm9vYmFyZm9vYmFyZm9vYmFyYmE=", kRefused, true},
      {"same text after ClearData", u"q1Jc9vD0nEYl1G6yT0pY3k4rS2E=", caller,
       u"q1Jc9vD0nEYl1G6yT0pY3k4rS2E=", kNoKernel, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ComPtr<IqemJob> job = Create(kQuillboxJobProgId);
    ASSERT_TRUE(job);
    LONG result = 0;
    ASSERT_EQ(job->SetJob(I4(0x2100), 0, &result), S_OK);
    if (c.sent) {
      VARIANT text = Text(c.sent);
      ASSERT_EQ(job->SetData(I4(static_cast<LONG>(QEMJOB_NP_CALLER_CHALLENGE)), text, 0, &result),
                S_OK);
      VariantClear(&text);
    }
    if (c.module) {
      ASSERT_EQ(job->SetData(I4(static_cast<LONG>(QEMJOB_NP_CALLER_MODULE)), I4(handle(c.module)), 0,
                             &result),
                S_OK);
    }
    setChallenge(c.answered);
    if (c.clearFirst) {
      ASSERT_EQ(job->ClearData(I4(0), 0, &result), S_OK);
      ASSERT_EQ(static_cast<DWORD>(result), QEM_S_OK);
    }
    VARIANT empty;
    VariantInit(&empty);
    ASSERT_EQ(job->DoJob(empty, 0, &result), S_OK);
    EXPECT_EQ(result, c.expected);
  }
  FreeLibrary(caller);
}

// The road from another process: the kernel reaches the job object through Invoke alone.
TEST_F(JobServer, InvokeAnswersTheSixMethodsByTheirSlotOrder) {
  ComPtr<IqemJob> job = Create(kQuillboxJob1ProgId);
  ASSERT_TRUE(job);
  LONG result = 0;
  VARIANT value;
  VariantInit(&value);
  auto call = [&](DISPID id, std::vector<VARIANT> args) {  // first argument first
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return job->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  };
  VARIANT resultRef;
  resultRef.vt = VT_BYREF | VT_I4;
  resultRef.plVal = &result;
  VARIANT valueRef;
  valueRef.vt = VT_BYREF | VT_VARIANT;
  valueRef.pvarVal = &value;
  using namespace platform::jobs;
  struct Step {
    const char* name;
    DISPID id;
    std::vector<VARIANT> args;
    DWORD expected;
  };
  const Step kSteps[] = {
      {"SetJob", kJobSetJob, {I4(0x3202), I4(0), resultRef}, QEM_S_OK},
      {"SetData", kJobSetData, {I4(0x80001110), I4(7), I4(0), resultRef}, QEM_S_OK},
      {"GetData", kJobGetData, {I4(0x80001110), I4(0), valueRef, resultRef}, QEM_S_OK},
      {"ClearData", kJobClearData, {I4(0), I4(0), resultRef}, QEM_S_OK},
      {"GetData after ClearData", kJobGetData, {I4(0x80001110), I4(0), valueRef, resultRef},
       QEM_E_INVALID_PARAMETER},
      {"CloseJob", kJobCloseJob, {I4(0), resultRef}, QEM_S_OK},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    result = 0;
    ASSERT_EQ(call(step.id, step.args), S_OK);
    EXPECT_EQ(static_cast<DWORD>(result), step.expected);
    if (step.id == kJobGetData && step.expected == QEM_S_OK) {
      EXPECT_EQ(value.vt, VT_I4);
      EXPECT_EQ(value.lVal, 7);
    }
  }
  EXPECT_EQ(call(kJobSetJob, {I4(1), resultRef}), DISP_E_BADPARAMCOUNT);
  VariantClear(&value);
}

TEST_F(JobServer, UnregisteringRemovesBothProgIds) {
  const HMODULE server = GetModuleHandleA(QEM_JOBSERVER_PATH);
  ASSERT_TRUE(server);
  const auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllUnregisterServer"));
  const auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllRegisterServer"));
  ASSERT_TRUE(unreg && reg);
  ASSERT_EQ(unreg(), S_OK);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Quillbox.Job1", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"Quillbox.Job1.1", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"Quillbox.Job", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"Quillbox.Job.1", &clsid), CO_E_CLASSSTRING);
  ASSERT_EQ(reg(), S_OK);
}

}  // namespace
