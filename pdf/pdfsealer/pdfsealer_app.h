// CpdfsealerApp: the module-wide state of pdfsealer, one per process: the last token choice,
// the documents opened by the batch preparation, the one batch signer of the plain exports and
// the module jobs, and the library's own folder. Unsynchronised: one caller thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/os/types.h"

class CPDFDoc;
class CqemPdfBatchSign;
class CqemTempFilePool;

class CpdfsealerApp {
 public:
  static CpdfsealerApp& Instance();
  CpdfsealerApp(const CpdfsealerApp&) = delete;
  CpdfsealerApp& operator=(const CpdfsealerApp&) = delete;
  // Closes the documents still open, last first.
  ~CpdfsealerApp();

  // The token choice through the job server (the kernel's certificate choice): true when a
  // token was chosen; its container and its holder's name stay here.
  bool SelectToken();

  // Documents of the batch preparation, found by their document number.
  // Opens the PDF (with the password through the kit when one is given): its id, 0 on failure.
  int OpenDocument(const char* fileName, const char* password, int flags);
  // -1 for a null document or an id already listed, else its id.
  int AddDocument(std::unique_ptr<CPDFDoc> document);
  CPDFDoc* FindDocument(int id) const;
  // Takes the document out without closing it: it is the caller's then; null when unknown.
  std::unique_ptr<CPDFDoc> RemoveDocument(int id);
  // Closes and deletes it: 0; -1 for 0, -1 and unknown ids.
  int CloseDocument(int id);

  // The process-wide batch signer: null until made.
  CqemPdfBatchSign* BatchSigner() const { return m_batchSigner.get(); }
  // Made with its settings cleared when there is none; an existing one is returned as it is.
  CqemPdfBatchSign& EnsureBatchSigner();
  void DestroyBatchSigner();

  // The module's temporary-file pool, shared by the documents of the batch operations.
  const std::shared_ptr<CqemTempFilePool>& TempFilePool();

  // The folder of the library's file, with a trailing '/'.
  const std::string& ModuleFolder();

  std::string tokenContainer;
  std::string tokenName;

 private:
  CpdfsealerApp() = default;

  std::vector<std::unique_ptr<CPDFDoc>> m_documents;
  std::unique_ptr<CqemPdfBatchSign> m_batchSigner;
  std::string m_moduleFolder;
  std::shared_ptr<CqemTempFilePool> m_tempFilePool;
};

// The hash (data, length bytes) signed by the kernel's job 0x2008 through the job server with
// that token container (none: the kernel asks), its dialogs shown when asked: the job's
// result, 0 when the job server cannot be made.
DWORD RunSignHashJob(const std::string& fileName, const std::string& tokenContainer, const char* data, DWORD length,
                     bool dialogs, LONG format);
