// CpdfsealerApp: the module-wide state and the batch preparation's document list.
#include "pdf/pdfsealer/pdfsealer_app.h"

#include <algorithm>
#include <filesystem>

#include "pdf/document/document.h"
#include "pdf/kit/secure_api.h"
#include "pdf/pdfsealer/batch_sign.h"
#include "pdf/services/temp_file_pool.h"
#include "platform/os/library.h"

CpdfsealerApp& CpdfsealerApp::Instance() {
  static CpdfsealerApp app;
  return app;
}

CpdfsealerApp::~CpdfsealerApp() {
  while (!m_documents.empty()) {
    m_documents.back()->Close();
    m_documents.pop_back();
  }
}

int CpdfsealerApp::OpenDocument(const char* fileName, const char* password, int flags) {
  if (!fileName) return 0;
  auto document = std::make_unique<CPDFDoc>();
  bool opened = password && *password ? document->OpenEncrypted(fileName, password, flags) : document->Load(fileName);
  // An encrypted file without a password given is opened with the empty user password, as
  // the other signing roads open it.
  // A handler without RC4 object keys (AES) is refused, as the connector's driver refuses it.
  if (opened && !(password && *password) && document->IsEncrypted())
    opened = CqemSecureApi::Instance().Load() && document->OpenEncrypted(fileName, "", flags) && document->CanCipher();
  if (!opened) return 0;
  const int id = AddDocument(std::move(document));
  return id < 0 ? 0 : id;
}

int CpdfsealerApp::AddDocument(std::unique_ptr<CPDFDoc> document) {
  if (!document || FindDocument(document->GetDocumentNumber())) return -1;
  const int id = document->GetDocumentNumber();
  m_documents.push_back(std::move(document));
  return id;
}

CPDFDoc* CpdfsealerApp::FindDocument(int id) const {
  for (const auto& document : m_documents)
    if (document->GetDocumentNumber() == id) return document.get();
  return nullptr;
}

std::unique_ptr<CPDFDoc> CpdfsealerApp::RemoveDocument(int id) {
  const auto it = std::find_if(m_documents.begin(), m_documents.end(),
                               [id](const auto& document) { return document->GetDocumentNumber() == id; });
  if (it == m_documents.end()) return nullptr;
  std::unique_ptr<CPDFDoc> taken = std::move(*it);
  m_documents.erase(it);
  return taken;
}

int CpdfsealerApp::CloseDocument(int id) {
  if (id == 0 || id == -1) return -1;
  std::unique_ptr<CPDFDoc> document = RemoveDocument(id);
  if (!document) return -1;
  document->Close();
  return 0;
}

CqemPdfBatchSign& CpdfsealerApp::EnsureBatchSigner() {
  if (!m_batchSigner) {
    m_batchSigner = std::make_unique<CqemPdfBatchSign>();
    m_batchSigner->Reset();
  }
  return *m_batchSigner;
}

void CpdfsealerApp::DestroyBatchSigner() {
  if (m_batchSigner) m_batchSigner->Reset();
  m_batchSigner.reset();
}

const std::shared_ptr<CqemTempFilePool>& CpdfsealerApp::TempFilePool() {
  if (!m_tempFilePool) m_tempFilePool = std::make_shared<CqemTempFilePool>();
  return m_tempFilePool;
}

const std::string& CpdfsealerApp::ModuleFolder() {
  if (m_moduleFolder.empty()) {
    const std::string library = platform::LoadedNameOfAddress(reinterpret_cast<const void*>(&CpdfsealerApp::Instance));
    if (!library.empty()) m_moduleFolder = std::filesystem::absolute(library).parent_path().string() + "/";
  }
  return m_moduleFolder;
}
