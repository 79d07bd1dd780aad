// CqemModule on real plug-in modules: binding, job calls, refusals, reloads and destruction.
#include "core/config/module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/result_codes.h"
#include "core/config/module_token.h"
#include "platform/os/handles.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "testing/files.h"
#include "testing/variants.h"

namespace {

namespace fs = std::filesystem;

std::string ModuleFixture(const std::string& file) {
  return std::string(QEM_CONFIG_FIXTURES) + "/" + file;
}

// Whether the file is mapped into this process, by /proc/self/maps.
bool IsMapped(const std::string& path) {
  const std::string canonical = fs::weakly_canonical(path).string();
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() >= canonical.size() &&
        line.compare(line.size() - canonical.size(), std::string::npos, canonical) == 0) {
      return true;
    }
  }
  return false;
}

using qem::testing::I4;

// The fixture modules note their calls in this file.
class ModuleBinder : public testing::Test {
 protected:
  void SetUp() override {
    m_log = qem::testing::TestTempDir() / "module_calls.log";
    fs::remove(m_log);
    setenv("QEM_FIXTURE_LOG", m_log.c_str(), 1);
  }
  void TearDown() override { unsetenv("QEM_FIXTURE_LOG"); }

  // The calls noted since the last look, one "<module> <call>" per line.
  std::string Calls() {
    std::string text = qem::testing::ReadFileOrEmpty(m_log);  // no file: nothing was called
    fs::remove(m_log);
    return text;
  }

  static void ExpectUnbound(const CqemModule& module) {
    EXPECT_FALSE(module.m_bLoaded);
    EXPECT_EQ(module.m_hInstance, nullptr);
    EXPECT_FALSE(module.initialize || module.finalize || module.SetJob || module.DoJob ||
                 module.CloseJob || module.SetData || module.GetData)
        << "no entry point left pointing into a freed library";
  }

  fs::path m_log;
};

TEST_F(ModuleBinder, CompleteModuleBindsAndRunsAJob) {
  const std::string path = ModuleFixture("qemtestfull.so");
  CqemModule module;
  ASSERT_EQ(module.Load(ModuleFixture("qemtestfull.dll").c_str()), QEM_S_OK)
      << "the Windows name maps to .so";
  EXPECT_TRUE(module.m_bLoaded);
  EXPECT_EQ(module.m_info.cbSize, 20u);
  EXPECT_EQ(module.m_info.dwOrder, 0x8000u) << "the order key the module wrote";
  EXPECT_TRUE(IsMapped(path));
  EXPECT_EQ(Calls(), "qemtestfull initialize\n");

  // One job through the entry points, then the same handle once closed, and one never issued.
  LONG job = 0;
  LONG result = 0;
  ASSERT_EQ(module.SetJob(I4(1), 0, &job, &result), QEM_S_OK);
  EXPECT_NE(job, 0);
  EXPECT_EQ(module.SetData(job, I4(1), I4(2), 0, &result), QEM_S_OK);
  EXPECT_EQ(module.SetData(job, I4(1), I4(40), 0, &result), QEM_S_OK);
  EXPECT_EQ(module.DoJob(job, I4(0), 0, &result), QEM_S_OK);
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(module.GetData(job, I4(1), 0, &value, &result), QEM_S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 42);
  EXPECT_EQ(module.CloseJob(job, 0, &result), QEM_S_OK);
  for (const LONG stale : {job, job + 4, 0x7FFFFFFC}) {
    SCOPED_TRACE(stale);
    result = 0;
    EXPECT_EQ(module.GetData(stale, I4(1), 0, &value, &result), QEM_E_BAD_HANDLE);
    EXPECT_EQ(static_cast<DWORD>(result), QEM_E_BAD_HANDLE) << "stored through plResult too";
    EXPECT_EQ(module.CloseJob(stale, 0, &result), QEM_E_BAD_HANDLE);
  }

  tagSqemModuleInfo shortRecord{19, 0, 0, 0, 0};
  EXPECT_EQ(module.Initialize(&shortRecord), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(module.Initialize(nullptr), QEM_E_NULL_POINTER);
  Calls();

  EXPECT_EQ(module.Unload(), QEM_S_OK);
  ExpectUnbound(module);
  EXPECT_EQ(module.m_info.cbSize, 0u);
  EXPECT_EQ(module.m_info.dwOrder, 0u);
  EXPECT_FALSE(IsMapped(path));
  EXPECT_EQ(Calls(), "qemtestfull finalize\n");
}

TEST_F(ModuleBinder, RefusedModulesAreFreedWithoutFinalize) {
  const fs::path text = qem::testing::TestTempDir() / "qemtesttext.so";
  std::ofstream(text) << "not a shared object\n";
  struct Case {
    const char* name;
    std::string path;
    DWORD status;
    std::string calls;
  };
  const Case kCases[] = {
      {"six of seven exports", ModuleFixture("qemtestsix.so"), QEM_E_MODULE_INCOMPLETE, ""},
      {"initialize refuses", ModuleFixture("qemtestrefuse.so"), QEM_E_INVALID_PARAMETER,
       "qemtestrefuse initialize\n"},
      {"initialize answers 0", ModuleFixture("qemtestzero.so"), 0, "qemtestzero initialize\n"},
      {"no such file", ModuleFixture("qemtestabsent.so"), QEM_E_WIN32_BASE | 126, ""},
      {"not a shared object", text.string(), QEM_E_WIN32_BASE | 193, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemModule module;
    EXPECT_EQ(module.Load(c.path.c_str()), c.status);
    ExpectUnbound(module);
    EXPECT_FALSE(IsMapped(c.path));
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(module.Unload(), QEM_E_NOT_SUPPORTED);
  }
}

TEST_F(ModuleBinder, LoadingAgainFinalizesTheBoundModuleOnce) {
  CqemModule module;
  ASSERT_EQ(module.Load(ModuleFixture("qemtestfull.so").c_str()), QEM_S_OK);
  ASSERT_EQ(module.Load(ModuleFixture("qemtestfull.so").c_str()), QEM_S_OK);
  EXPECT_EQ(Calls(), "qemtestfull initialize\nqemtestfull finalize\nqemtestfull initialize\n");

  ASSERT_EQ(module.Load(ModuleFixture("qemtestother.so").c_str()), QEM_S_OK);
  EXPECT_EQ(module.m_info.dwOrder, 0xFFFAu) << "the record starts from zero for the next module";
  EXPECT_FALSE(IsMapped(ModuleFixture("qemtestfull.so")));
  EXPECT_EQ(Calls(), "qemtestfull finalize\nqemtestother initialize\n");

  // A refused load after a bound one still finalises the bound module first.
  EXPECT_EQ(module.Load(ModuleFixture("qemtestsix.so").c_str()), QEM_E_MODULE_INCOMPLETE);
  ExpectUnbound(module);
  EXPECT_EQ(Calls(), "qemtestother finalize\n");
}

TEST_F(ModuleBinder, UnboundBinderAnswersNotSupported) {
  CqemModule module;
  ExpectUnbound(module);
  tagSqemModuleInfo record{20, 0, 0, 0, 0};
  EXPECT_EQ(module.Initialize(&record), QEM_E_NOT_SUPPORTED);
  module.m_info.dwOrder = 7;
  EXPECT_EQ(module.Unload(), QEM_E_NOT_SUPPORTED);
  EXPECT_EQ(module.m_info.dwOrder, 0u) << "the record is zeroed all the same";
}

TEST_F(ModuleBinder, DestroyingABoundBinder) {
  const std::string path = ModuleFixture("qemtestfull.so");
  HMODULE library = nullptr;
  {
    CqemModule module;
    ASSERT_EQ(module.Load(path.c_str()), QEM_S_OK);
    library = module.m_hInstance;
    Calls();
  }
#ifndef QEM_CONNECTOR_BUILD
  EXPECT_EQ(Calls(), "qemtestfull finalize\n") << "kernel build: finalize once";
  EXPECT_TRUE(IsMapped(path)) << "kernel build: the library stays loaded";
  EXPECT_TRUE(FreeLibrary(library));
#else
  EXPECT_EQ(Calls(), "") << "connector build: no finalize";
  EXPECT_FALSE(FreeLibrary(library)) << "connector build: already freed";
#endif
  EXPECT_FALSE(IsMapped(path));
}

}  // namespace

namespace {

TEST(ModuleToken, MapsBackToTheBinderOnlyWhileHeld) {
  CqemModule binder;
  DWORD number = 0;
  {
    CqemModuleToken token(binder);
    number = token.Get();
    ASSERT_NE(number, 0u);
    EXPECT_EQ(CqemFindModule(number), &binder);
  }
  EXPECT_EQ(CqemFindModule(number), nullptr) << "a released token finds nothing";
  EXPECT_EQ(CqemFindModule(0), nullptr);
  const DWORD foreign = platform::HandleInsert(std::make_shared<platform::HandleObject>());
  EXPECT_EQ(CqemFindModule(foreign), nullptr) << "another kind of record is no binder";
  platform::HandleErase(foreign);
}

}  // namespace
