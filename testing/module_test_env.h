// What the tests of the staged network modules (OCSP, time stamps) share: private installations
// with copies of the staged modules, their settings file and options script, and the VARIANT
// helpers their jobs take.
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
#include "platform/os/text.h"
#include "testing/bytes.h"
#include "testing/files.h"

namespace qem::testing::module_test {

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

// The options script of a private installation in file mode: number options (id, value) and
// text options (id, text), everything registered (0x80000000).
inline std::string OptionsScript(const std::vector<std::pair<DWORD, DWORD>>& numbers,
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

// A private installation in the test's temporary folder: copies of staged modules, the
// modules' settings file and qemOptions.reg; the bound module is unloaded at the end.
class Installation {
 public:
  Installation(const std::string& folder, const std::vector<std::string>& modules,
               const std::string& iniName, const std::string& ini,
               const std::vector<std::pair<DWORD, DWORD>>& options,
               const std::vector<std::pair<DWORD, std::string>>& texts) {
    namespace fs = std::filesystem;
    m_root = qem::testing::TestTempDir() / folder;
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    for (const std::string& module : modules)
      fs::copy_file(fs::path(std::getenv("QEM_STAGE_DIR")) / module, m_root / module);
    qem::testing::WriteWholeFile(m_root / iniName, ini);
    qem::testing::WriteWholeFile(m_root / "qemOptions.reg", OptionsScript(options, texts));
  }
  ~Installation() {
    if (module.m_bLoaded) module.Unload();
  }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  std::filesystem::path Root() const { return m_root; }
  std::string Folder() const { return m_root.string() + "/"; }
  void Bind(const std::string& file) {
    ASSERT_EQ(module.Load((m_root / file).string().c_str()), QEM_S_OK);
  }

  CqemModule module;

 private:
  std::filesystem::path m_root;
};

}  // namespace qem::testing::module_test
