// CqemPluginApp: the application object of qem4CRL0 and its initialize steps.
#include "modules/crl_module/plugin_app.h"

#include <string>

#include "core/cert/ca_list_file.h"
#include "core/cert/certificate.h"
#include "core/revocation/crl.h"
#include "core/trust/trust_anchors.h"
#include "platform/os/file.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/path.h"

namespace {

HMODULE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&CqemGetPluginApp), &module);
  return module;
}

void EndWithSlash(CqemString& path) {
  const DWORD n = path.GetLength();
  if (n == 0) return;
  const char last = path.GetText()[n - 1];
  if (last != '\\' && last != '/') path.AppendChar('/');
}

}  // namespace

CqemCrlCacheEntry::CqemCrlCacheEntry() = default;
CqemCrlCacheEntry::~CqemCrlCacheEntry() = default;

CqemPluginApp& CqemGetPluginApp() {
  static CqemPluginApp app;
  return app;
}

CqemPluginApp::CqemPluginApp() {
  m_moduleFolder.SetModuleDirectory(OwnModule());
  // The options come from the module's own folder (its qemOptions.reg in file mode).
  CqemOptionsPlaces places;
  places.libraryFolder = m_moduleFolder;
  places.programFile.SetModuleFileName(nullptr);
  m_options = std::make_unique<CqemOptionsClient>(places);
  m_settings.SetOptionsClient(m_options.get());
}

DWORD CqemPluginApp::Initialize() {
  DWORD result = QEM_S_OK;

  // 1. Language modules beside the module file, the one of option 2 selected.
  m_languages.LoadAll(OwnModule());
  CqemString language;
  if (CqemSucceeded(m_options->GetString(2, language)) && !language.IsEmpty())
    m_languages.SelectLanguage(language.GetText());

  // 2. The CRL folder (option 48, created).
  m_crlFolder.Free();
  m_options->GetCrlFolder(m_crlFolder);

  // 3. The certificate folder (option 52), by default Data/CERs/ below the module folder.
  m_certificateFolder.Free();
  m_options->GetString(52, m_certificateFolder);
  if (m_certificateFolder.IsEmpty()) {
    m_certificateFolder = m_moduleFolder;
    m_certificateFolder.Append("Data/CERs/");
  } else {
    EndWithSlash(m_certificateFolder);
  }
  CreateDirectoryA(m_certificateFolder.GetText(), nullptr);

  // 4. The CRL request folder below option 62 or the temporary folder.
  CqemString requestBase;
  m_options->GetString(62, requestBase);
  if (requestBase.IsEmpty()) {
    char temp[260] = {};
    if (GetTempPathA(sizeof(temp), temp) == 0) {
      const DWORD error = GetLastError();
      result = error == 0 ? QEM_E_EXCEPTION : (error | QEM_E_WIN32_BASE);
    }
    requestBase.SetText(temp);
  }
  EndWithSlash(requestBase);
  requestBase.Append("qemCRLRequest");
  CreateDirectoryA(requestBase.GetText(), nullptr);
  m_crlRequestFolder = requestBase;
  m_crlRequestFolder.AppendChar('/');

  // 5. The download configuration.
  CqemString ini = m_moduleFolder;
  ini.Append("Data/qemSOL.ini");
  m_settings.Load(ini.GetText());

  // 6. The certificate pool from the local sources, then the trust-list certificates.
  // No certificate-supply module is known yet, so the anchors come from the local sources; the
  // module's own certificate folder joins them. The folders are the module's own options: the
  // process's options client may read another installation, or none.
  CqemTrustAnchorFolders folders;
  if (!CqemSucceeded(m_options->GetPkdFolder(folders.keyDataFolder))) folders.keyDataFolder.Free();
  if (!CqemSucceeded(m_options->GetTrustListFolder(folders.trustListFolder))) folders.trustListFolder.Free();
  m_certificatePool.DeleteAll();
  CqemLoadLocalTrustAnchors(m_certificatePool, folders, nullptr);
  m_certificatePool.LoadFolder(m_certificateFolder.GetText(), 0, 0);
  m_trustAnchors.DeleteAll();
  CqemLoadLocalTrustAnchors(m_trustAnchors, folders, nullptr);
  m_trustListCertificates.DeleteAll();
  CqemLoadTrustLists(m_trustListCertificates, 6);
  return result;
}

CqemCrlCacheEntry* CqemPluginApp::FindCrlCacheEntry(const CqemString& issuerName) {
  for (auto it = m_crlCache.rbegin(); it != m_crlCache.rend(); ++it)
    if ((*it)->issuerName.IsEqual(issuerName)) return it->get();
  return nullptr;
}
