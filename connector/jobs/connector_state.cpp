// The connector's state, its one-time initialisation, the installation folder and the kernel
// version.
#include "connector/jobs/connector_state.h"

#include <cstdio>
#include <string>

#include "connector/connection/job_connection.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/options_client.h"
#include "core/config/options_interface.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "platform/os/file.h"
#include "platform/os/library.h"
#include "platform/os/path.h"
#include "platform/os/registry.h"
#include "platform/os/version_record.h"

namespace {

// The connector's own handle, from any address inside it.
HMODULE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&CqemConnector), &module);
  return module;
}

// InstallDir of the product key, without a trailing separator; false when missing or longer
// than 258 bytes.
bool ReadInstallDir(std::string& folder) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  char buffer[260] = {};
  DWORD size = sizeof buffer;
  const LONG read = RegQueryValueExA(key, "InstallDir", nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || size > 258) return false;
  buffer[size < sizeof buffer ? size : sizeof buffer - 1] = 0;
  folder = buffer;
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return !folder.empty();
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// "a.b.c.d" of the file's version record; empty when it has none.
std::string FileVersion(const std::string& path) {
  const auto record = platform::ReadVersionRecord(path);
  if (!record) return {};
  const auto found = record->values.find("FileVersion");
  if (found == record->values.end()) return {};
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (std::sscanf(found->second.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return {};
  return std::to_string(a & 0xFFFF) + "." + std::to_string(b & 0xFFFF) + "." +
         std::to_string(c & 0xFFFF) + "." + std::to_string(d & 0xFFFF);
}

// The time-stamp front and the language modules: loaded once, from the installation folder
// only, and kept for the life of the process.
void LoadFrontModules(CqemConnectorState& state) {
  if (state.m_bFrontModulesLoaded) return;
  state.m_bFrontModulesLoaded = true;
  std::string folder;
  if (!ReadInstallDir(folder)) return;
  const std::string front = folder + "/" + platform::ModuleFile("qem4TSP0.dll");
  if (!FileExists(front)) return;
  const HMODULE module = LoadLibraryA(front.c_str());
  if (module) (void)state.m_languages.LoadAll(module);
}

}  // namespace

CqemConnectorState::CqemConnectorState() = default;

// At process end a card session's options go back to what they were.
CqemConnectorState::~CqemConnectorState() {
  CqemRestoreSessionOptions(*this);
  VariantClear(&m_cardSession);
  VariantClear(&m_jobSession);
  VariantClear(&m_secondCommand);
  VariantClear(&m_secondSignature);
}

void CqemConnectorState::ClearXml() noexcept {
  VariantClear(&m_xmlInput);
  VariantClear(&m_xmlData);
  VariantClear(&m_xmlSelection);
  VariantClear(&m_xmlResult);
}

void CqemConnectorState::ResetDigest() noexcept {
  m_lHashId = 0;
  m_bDigestInfo = true;
}

void CqemConnectorState::ForgetMixedJobValues() noexcept {
  m_verifyModule.SetText(nullptr);
  m_dataToSign.SetText(nullptr);
  m_bDataToSign = false;
  m_detachInput.SetText(nullptr);
  m_detachFolder.SetText(nullptr);
  m_signInput.SetText(nullptr);
  m_signShownName.SetText(nullptr);
  m_dwFileKind = 0;
  m_dwSignFormat = 0;
  m_expectedDigest.SetText(nullptr);
  m_token.reader.SetText(nullptr);
  m_token.container.SetText(nullptr);
  VariantClear(&m_cardSession);
  VariantClear(&m_jobSession);
}

CqemConnectorState& CqemConnector() {
  static CqemConnectorState state;
  return state;
}

DWORD CqemConnectorInitialize() {
  CqemConnectorState& state = CqemConnector();
  if (state.m_dwStatus != 0) return state.m_dwStatus;
  (void)CoInitialize(nullptr);
  state.m_ownModule = OwnModule();
  CqemSetCallerModule(state.m_ownModule);
  LoadFrontModules(state);
  state.m_dwStatus = QEM_S_OK;
  return state.m_dwStatus;
}

CqemString CqemConnectorText(UINT number, const char* german) {
  CqemConnectorState& state = CqemConnector();
  CqemString language;
  CqemOptionsClient options;
  if (CqemSucceeded(options.GetString(qem::options::kLanguage, language)) && !language.IsEmpty())
    (void)state.m_languages.SelectLanguage(language.GetText());
  CqemString text;
  if (!CqemSucceeded(state.m_languages.FindText(number, text)) || text.IsEmpty()) text.SetText(german);
  return text;
}

DWORD CqemReadKernelVersion() {
  CqemConnectorState& state = CqemConnector();
  std::string folder;
  if (ReadInstallDir(folder)) {
    state.m_installDir.SetText((folder + "/").c_str());
    // The kernel is looked up by its file name as the suite stages it (names are
    // case-sensitive), in the short form of the folder.
    char shortForm[260] = {};
    const DWORD n = GetShortPathNameA(folder.c_str(), shortForm, sizeof shortForm);
    std::string base = (n > 0 && n < sizeof shortForm) ? std::string(shortForm) : folder;
    if (base.back() != '/' && base.back() != '\\') base += '/';
    const std::string kernel = base + platform::ModuleFile("qemSEMk.dll");
    if (FileExists(kernel)) {
      const std::string version = FileVersion(kernel);
      if (!version.empty()) {
        state.m_kernelVersion.SetText(version.c_str());
        return QEM_S_OK;
      }
    }
  }
  state.m_kernelVersion.SetText(nullptr);
  return 0;
}

const CqemString& CqemInstallFolder() {
  CqemConnectorState& state = CqemConnector();
  std::string folder;
  if (state.m_installDir.IsEmpty() && ReadInstallDir(folder))
    state.m_installDir.SetText((folder + "/").c_str());
  return state.m_installDir;
}

LONG CqemHashIdOfName(const CqemString& name) noexcept {
  static const struct {
    const char* name;
    LONG id;
  } kNames[] = {{"SHA1", 1212},   {"SHA256", 1216},    {"SHA384", 1217},
                {"SHA512", 1218}, {"RIPEMD160", 1211}, {"MD5", 1215}};
  for (const auto& entry : kNames)
    if (CqemSucceeded(name.IsEqualText(entry.name))) return entry.id;
  return 0;
}
