// The launchers that hand a package entry to an outside program: the document launcher (the
// desktop's handler or the configured PDF viewer) and the question-catalogue launcher (rulecheck).
#pragma once

#include <QProcess>
#include <QString>

#include <memory>

#include "tender/signer/ui/doku_item_proxy.h"
#include "tender/signer/ui/temp_document.h"

class MainWindow;
class QAItemProxy;

namespace tenmark {

class TempDocumentLauncher : public DocumentLauncher {
 public:
  // window: the one whose command opens the document (null: none, as in a program without one).
  explicit TempDocumentLauncher(FileItemProxy* owner, MainWindow* window = nullptr)
      : m_owner(owner), m_window(window) {}
  virtual bool launch() = 0;
  // The signed-entry warning; the copy is then never taken back.
  void markReadOnly();
  bool readOnly() const override { return m_readOnly; }
  TempDocument& document() { return m_document; }

 protected:
  FileItemProxy* m_owner;
  MainWindow* m_window;
  TempDocument m_document;
  bool m_readOnly = false;
};

class DocumentFileLauncher : public TempDocumentLauncher {
 public:
  using TempDocumentLauncher::TempDocumentLauncher;
  // A PDF goes to the "pdf_app" viewer when the shell is switched off for PDFs; anything else to
  // the desktop's handler. A program among the entries runs only after the user confirmed it.
  bool launch() override;
  bool update(ALock& operation) override;
  // Running while some process holds the copy open; once free, the copy is deleted.
  bool running() const override;
};

class QuestionCatalogueLauncher : public TempDocumentLauncher {
 public:
  explicit QuestionCatalogueLauncher(QAItemProxy* owner, MainWindow* window = nullptr);
  bool prepare(ALock& operation);
  // Starts rulecheck beside the program with the copy's path.
  bool launch() override;
  bool update(ALock& operation) override;
  bool running() const override { return m_process->state() != QProcess::NotRunning; }
  QProcess& process() { return *m_process; }

 private:
  QAItemProxy* m_catalogue;
  std::unique_ptr<QProcess> m_process;
};

// True when the file is a program or starts one when opened: the execute bit, an executable or
// script MIME type (by name or content), or a desktop entry.
bool isExecutableFile(const QString& path);

}  // namespace tenmark
