// The validation module tests' world: private installations with copies of the staged modules
// and their qem4OCSP0.ini and options script, VARIANT helpers and one OCSP job through a binder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "platform/automation/variant.h"
#include "testing/module_test_env.h"

namespace ocsp_test {

namespace fs = std::filesystem;

inline constexpr DWORD kTransportOption = 0x00011010u;
inline constexpr DWORD kOcspOverInet = 1u;
inline constexpr DWORD kItemCertificate = 0x80000010u, kItemIssuer = 0x80000040u,
                       kItemUrl = 0x80000080u, kItemResponse = 0x80000110u,
                       kItemTimeout = 0x80000400u;

using qem::testing::module_test::ByteArray;
using qem::testing::module_test::BytesOf;
using qem::testing::module_test::I4;
using qem::testing::module_test::Text;
using qem::testing::module_test::TextOf;

// A private installation: copies of staged modules, qem4OCSP0.ini and qemOptions.reg.
class OcspInstallation : public qem::testing::module_test::Installation {
 public:
  OcspInstallation(const std::string& name, const std::vector<std::string>& modules,
                   const std::string& ini, const std::vector<std::pair<DWORD, DWORD>>& options = {},
                   const std::vector<std::pair<DWORD, std::string>>& texts = {})
      : qem::testing::module_test::Installation("ocsp_" + name, modules, "qem4OCSP0.ini", ini,
                                                options, texts) {}
};

// One OCSP job on a bound module: SetJob, the items in order, DoJob, the response; CloseJob.
struct OcspRun {
  DWORD setJob = 0;
  LONG doJob = 0;
  std::vector<LONG> setData;
  LONG responseStatus = 0;
  std::string response;
  LONG basicStatus = 0;
  std::string basic;
  LONG askedStatus = 0;
  std::string asked;  // the responder the job named after DoJob
};

using OcspItem = std::pair<DWORD, VARIANT>;

inline OcspRun RunOcspJob(CqemModule& module, LONG jobId, std::vector<OcspItem> items,
                          LONG doJobFlags = 0) {
  OcspRun run;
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
  module.DoJob(job, none, doJobFlags, &run.doJob);
  VARIANT out;
  VariantInit(&out);
  module.GetData(job, I4(static_cast<LONG>(kItemResponse)), 0, &out, &run.responseStatus);
  run.response = BytesOf(out);
  VariantClear(&out);
  module.GetData(job, I4(static_cast<LONG>(kItemResponse)), 1, &out, &run.basicStatus);
  run.basic = BytesOf(out);
  VariantClear(&out);
  module.GetData(job, I4(static_cast<LONG>(kItemUrl)), 0, &out, &run.askedStatus);
  run.asked = TextOf(out);
  VariantClear(&out);
  module.CloseJob(job, 0, &status);
  return run;
}

}  // namespace ocsp_test
