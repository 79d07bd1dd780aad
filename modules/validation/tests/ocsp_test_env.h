// The validation module tests' world: private installations with copies of the staged modules
// and their qem4OCSP0.ini and options script, VARIANT helpers and one OCSP job through a binder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "testing/bytes.h"
#include "testing/files.h"

namespace ocsp_test {

namespace fs = std::filesystem;

inline constexpr DWORD kTransportOption = 0x00011010u;
inline constexpr DWORD kOcspOverInet = 1u;
inline constexpr DWORD kItemCertificate = 0x80000010u, kItemIssuer = 0x80000040u,
                       kItemUrl = 0x80000080u, kItemResponse = 0x80000110u,
                       kItemTimeout = 0x80000400u;

inline VARIANT I4(LONG value, VARTYPE type = VT_I4) {
  VARIANT v;
  VariantInit(&v);
  v.vt = type;
  v.lVal = value;
  return v;
}

inline VARIANT Text(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  CqemTextToVariant(text.data(), static_cast<DWORD>(text.size()), &v);
  return v;
}

inline VARIANT ByteArray(const std::string& bytes) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(CqemBytesToVariant(&v, qem::testing::Bytes(bytes)), QEM_S_OK);
  return v;
}

inline std::string BytesOf(const VARIANT& v) {
  CqemString bytes;
  if (CqemVariantToBytes(v, bytes) != QEM_S_OK) return {};
  return qem::testing::ToStd(bytes);
}

// The options script of a private installation in file mode: number options (id, value).
inline std::string OcspOptionsScript(const std::vector<std::pair<DWORD, DWORD>>& numbers,
                                     const std::vector<std::pair<DWORD, std::string>>& texts = {}) {
  std::string reg = "Windows Registry Editor Version 5.00\n\n";
  char line[512];
  for (const auto& [id, text] : texts) {
    std::snprintf(line, sizeof line,
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x%08X]\n\"Type\"=dword:"
                  "00000008\n\"Value\"=\"%s\"\n\n",
                  static_cast<unsigned>(id), text.c_str());
    reg += line;
  }
  for (const auto& [id, value] : numbers) {
    std::snprintf(line, sizeof line,
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x%08X]\n\"Type\"=dword:"
                  "00000003\n\"Value\"=dword:%08x\n\n",
                  static_cast<unsigned>(id), static_cast<unsigned>(value));
    reg += line;
  }
  reg += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x80000000]\n\"Value\"=dword:00000001\n\n";
  return reg;
}

// A private installation: copies of staged modules, qem4OCSP0.ini and qemOptions.reg.
class OcspInstallation {
 public:
  OcspInstallation(const std::string& name, const std::vector<std::string>& modules,
                   const std::string& ini, const std::vector<std::pair<DWORD, DWORD>>& options = {},
                   const std::vector<std::pair<DWORD, std::string>>& texts = {}) {
    m_root = qem::testing::TestTempDir() / ("ocsp_" + name);
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    for (const std::string& module : modules)
      fs::copy_file(fs::path(std::getenv("QEM_STAGE_DIR")) / module, m_root / module);
    qem::testing::WriteWholeFile(m_root / "qem4OCSP0.ini", ini);
    qem::testing::WriteWholeFile(m_root / "qemOptions.reg", OcspOptionsScript(options, texts));
  }
  ~OcspInstallation() {
    if (module.m_bLoaded) module.Unload();
  }
  fs::path Root() const { return m_root; }
  void Bind(const std::string& file) {
    ASSERT_EQ(module.Load((m_root / file).string().c_str()), QEM_S_OK);
  }

  CqemModule module;

 private:
  fs::path m_root;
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
  module.CloseJob(job, 0, &status);
  return run;
}

}  // namespace ocsp_test
