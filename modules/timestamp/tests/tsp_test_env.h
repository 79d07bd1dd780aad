// The time-stamp module tests' world: private installations with copies of the staged modules,
// their qem4TSP0.ini and options script, VARIANT helpers and one job run through the binder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "platform/automation/variant.h"
#include "platform/os/registry.h"
#include "testing/module_test_env.h"

namespace tsp_test {

namespace fs = std::filesystem;

using qem::testing::module_test::ByteArray;
using qem::testing::module_test::BytesOf;
using qem::testing::module_test::I4;
using qem::testing::module_test::Text;
using qem::testing::module_test::TextOf;

inline constexpr DWORD kTransportOption = 0x00011010u;
inline constexpr DWORD kOverInet = 2u;

// A private installation: copies of staged modules, qem4TSP0.ini and qemOptions.reg.
class Installation : public qem::testing::module_test::Installation {
 public:
  Installation(const std::string& name, const std::vector<std::string>& modules,
               const std::string& ini, const std::vector<std::pair<DWORD, DWORD>>& options = {},
               const std::vector<std::pair<DWORD, std::string>>& texts = {})
      : qem::testing::module_test::Installation("tsp_" + name, modules, "qem4TSP0.ini", ini,
                                                options, texts) {}
};

// One job on a bound module: SetJob, the items in order, DoJob, the token; CloseJob.
struct JobRun {
  DWORD setJob = 0;
  LONG doJob = 0;
  DWORD doJobReturn = 0;
  std::vector<LONG> setData;
  LONG tokenStatus = 0;
  std::string token;
  LONG httpStatus = 0;
};

using Item = std::pair<DWORD, VARIANT>;

inline JobRun RunJob(CqemModule& module, LONG jobId, std::vector<Item> items) {
  JobRun run;
  LONG job = 0, status = 0;
  run.setJob = module.SetJob(I4(jobId), 0, &job, &status);
  for (auto& [id, value] : items) {
    LONG r = 0;
    module.SetData(job, I4(static_cast<LONG>(id)), value, 0, &r);
    run.setData.push_back(r);
    VariantClear(&value);
  }
  VARIANT none;
  VariantInit(&none);
  run.doJobReturn = module.DoJob(job, none, 0, &run.doJob);
  VARIANT out;
  VariantInit(&out);
  module.GetData(job, I4(static_cast<LONG>(0x80000130u)), 0, &out, &run.tokenStatus);
  run.token = BytesOf(out);
  VariantClear(&out);
  LONG r = 0;
  module.GetData(job, I4(1), 0, &out, &r);
  if (out.vt == VT_I4) run.httpStatus = out.lVal;
  VariantClear(&out);
  module.CloseJob(job, 0, &status);
  return run;
}

// The user's proxy setting (HKCU Internet Settings) that both transports read; empty: none.
inline void SetUserProxy(const std::string& proxy) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD enable = proxy.empty() ? 0 : 1;
  RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                 sizeof enable);
  RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(proxy.c_str()),
                 static_cast<DWORD>(proxy.size() + 1));
  RegCloseKey(key);
}

}  // namespace tsp_test
