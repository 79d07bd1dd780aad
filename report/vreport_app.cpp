// The application object: start-up of the language modules, the language option and the data
// files; the report location.
#include "report/vreport_app.h"

#include <string>

#include "core/base/language_texts.h"
#include "core/base/result_codes.h"
#include "core/config/signed_data_files.h"
#include "core/ident/data_files.h"
#include "platform/os/file.h"
#include "platform/os/library.h"
#include "platform/os/sysinfo.h"
#include "report/report_ids.h"

namespace {

HMODULE OwnModule() noexcept {
  HMODULE module = nullptr;
  static_cast<void>(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                       reinterpret_cast<LPCSTR>(&OwnModule), &module));
  return module;
}

// The module's language modules as the core library's texts: the verification texts the
// module builds then carry the headings its parser looks for.
class ModuleTexts final : public CqemLanguageTexts {
 public:
  explicit ModuleTexts(CqemVReportApp& app) : m_app(app) {}
  DWORD FindText(DWORD number, CqemString& out) const noexcept override {
    CqemString text;
    const DWORD found = m_app.Texts().FindText(number, text);
    if (CqemSucceeded(found)) out.MoveFrom(text);
    return found;
  }
  DWORD GetLanguageCode(CqemString& out) const noexcept override {
    return m_app.Options().GetString(kQemOptionLanguage, out);
  }

 private:
  CqemVReportApp& m_app;
};

}  // namespace

CqemVReportApp& CqemVReportApp::Instance() {
  static CqemVReportApp app;
  return app;
}

// The PDF writer numbers its named objects from 32 on.
CqemVReportApp::CqemVReportApp() : m_options(std::make_unique<CqemOptionsClient>()) {
  m_names.SetNextNumber(32);
  m_data.SetLanguageTexts(&m_texts);
  m_parts.Load();
}

CqemVReportApp::~CqemVReportApp() {
  CqemSetLanguageTexts(nullptr);
  CqemSetDataFiles(nullptr);
  m_texts.Unload();
}

void CqemVReportApp::SetOptions(std::unique_ptr<CqemOptionsClient> options) {
  m_options = options ? std::move(options) : std::make_unique<CqemOptionsClient>();
}

CqemString CqemVReportApp::GetModuleFolder() const {
  const std::string file = platform::ModulePathOfAddress(reinterpret_cast<const void*>(&OwnModule));
  const size_t slash = file.find_last_of('/');
  return CqemString(slash == std::string::npos ? "" : file.substr(0, slash + 1).c_str());
}

void CqemVReportApp::BeginPdfReport(const CqemString& path) {
  m_lastReportPath.SetText("");
  m_pdf.Begin(std::string(path.GetText(), path.GetLength()));
}

void CqemVReportApp::BuildPdfReport(const CqemString& protocolXml) {
  std::string author;
  char name[128] = {};
  DWORD size = sizeof name;
  if (GetUserNameA(name, &size)) author = name;
  m_pdf.Build(std::string(protocolXml.GetText(), protocolXml.GetLength()), m_data.GetLanguage() == 0, m_parts, author);
}

bool CqemVReportApp::WritePdfReport(const CqemString& path) {
  return m_pdf.Write(std::string(path.GetText(), path.GetLength()));
}

DWORD CqemVReportApp::Initialize() {
  // A second start-up (after finalize) loads the modules again.
  m_texts.Unload();
  static_cast<void>(m_texts.LoadAll(OwnModule()));
  CqemString language;
  if (CqemSucceeded(m_options->GetString(kQemOptionLanguage, language)) && !language.IsEmpty())
    static_cast<void>(m_texts.SelectLanguage(language.GetText()));
  // The OID names and the algorithm catalogue come from the folder's signed data files; this
  // module's copy of the core reads none without being told where they are.
  const CqemString folder = GetModuleFolder();
  if (!m_dataFiles && !folder.IsEmpty()) {
    m_dataFiles = std::make_unique<CqemSignedDataFiles>(folder.GetText());
    CqemSetDataFiles(m_dataFiles.get());
  }
  if (!m_coreTexts) {
    m_coreTexts = std::make_unique<ModuleTexts>(*this);
    CqemSetLanguageTexts(m_coreTexts.get());
  }
  m_bInitialized = true;
  return QEM_S_OK;
}

bool CqemVReportApp::FileExists(const char* path) noexcept {
  return path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}
