// The time-stamp module tests' world: private installations with copies of the staged modules,
// their qem4TSP0.ini and options script, VARIANT helpers and one job run through the binder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"
#include "testing/bytes.h"
#include "testing/files.h"

namespace tsp_test {

namespace fs = std::filesystem;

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

inline std::string TextOf(const VARIANT& v) {
  if (v.vt != VT_BSTR || !v.bstrVal) return {};
  return platform::Utf16ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)));
}

// The options script of a private installation in file mode: number options (id, value).
inline std::string OptionsScript(const std::vector<std::pair<DWORD, DWORD>>& numbers,
                                 const std::vector<std::pair<DWORD, std::string>>& texts = {}) {
  std::string reg = "Windows Registry Editor Version 5.00\n\n";
  char line[160];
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

inline constexpr DWORD kTransportOption = 0x00011010u;
inline constexpr DWORD kOverInet = 2u;

// A private installation: copies of staged modules, qem4TSP0.ini and qemOptions.reg.
class Installation {
 public:
  Installation(const std::string& name, const std::vector<std::string>& modules,
               const std::string& ini, const std::vector<std::pair<DWORD, DWORD>>& options = {},
               const std::vector<std::pair<DWORD, std::string>>& texts = {}) {
    m_root = qem::testing::TestTempDir() / ("tsp_" + name);
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    for (const std::string& module : modules)
      fs::copy_file(fs::path(std::getenv("QEM_STAGE_DIR")) / module, m_root / module);
    qem::testing::WriteWholeFile(m_root / "qem4TSP0.ini", ini);
    qem::testing::WriteWholeFile(m_root / "qemOptions.reg", OptionsScript(options, texts));
  }
  ~Installation() {
    if (module.m_bLoaded) module.Unload();
  }
  fs::path Root() const { return m_root; }
  std::string Folder() const { return m_root.string() + "/"; }
  void Bind(const std::string& file) {
    ASSERT_EQ(module.Load((m_root / file).string().c_str()), QEM_S_OK);
  }

  CqemModule module;

 private:
  fs::path m_root;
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
