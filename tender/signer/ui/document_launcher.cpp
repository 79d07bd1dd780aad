// Opening a package entry in an outside program and taking its edits back.
#include "tender/signer/ui/document_launcher.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QStatusBar>

#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/shell_execute.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

namespace {

constexpr int kStatusMilliseconds = 2000;

bool confirmProgram(QWidget* parent, const QString& path) {
  QMessageBox box(QMessageBox::Warning, tmrk::tr("Open a File"),
                  tmrk::tr("\"%1\" is a program or starts one.\nDo you really want to run it?")
                      .arg(QFileInfo(path).fileName()),
                  QMessageBox::NoButton, parent);
  box.setObjectName("confirmProgram");
  QPushButton* yes = box.addButton(tmrk::tr("Yes"), QMessageBox::YesRole);
  yes->setObjectName("IDYES");
  QPushButton* no = box.addButton(tmrk::tr("No"), QMessageBox::NoRole);
  no->setObjectName("IDNO");
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

}  // namespace

bool isExecutableFile(const QString& path) {
  const QFileInfo info(path);
  if (info.isExecutable()) return true;
  if (info.suffix().compare("desktop", Qt::CaseInsensitive) == 0) return true;
  static const char* const kProgramTypes[] = {"application/x-executable",
                                              "application/x-sharedlib",
                                              "application/x-pie-executable",
                                              "application/x-shellscript",
                                              "application/x-desktop",
                                              "application/x-ms-dos-executable",
                                              "application/x-msdownload",
                                              "application/x-perl",
                                              "application/x-python",
                                              "application/x-executable-script",
                                              "text/x-python",
                                              "application/vnd.microsoft.portable-executable"};
  const QMimeDatabase database;
  for (const QMimeType& type : {database.mimeTypeForFile(path, QMimeDatabase::MatchContent),
                                database.mimeTypeForFile(path, QMimeDatabase::MatchExtension)})
    for (const char* name : kProgramTypes)
      if (type.inherits(QString::fromLatin1(name))) return true;
  return false;
}

void TempDocumentLauncher::markReadOnly() {
  QMessageBox box(QMessageBox::Warning, tmrk::tr("Open a File"),
                  tmrk::tr("This File is signed, it will be opened with write protection!"),
                  QMessageBox::NoButton, m_window);
  box.setObjectName("signedReadOnly");
  box.addButton(tmrk::tr("OK"), QMessageBox::AcceptRole)->setObjectName("IDOK");
  box.exec();
  m_readOnly = true;
}

bool DocumentFileLauncher::launch() {
  const QString disk = m_document.diskPath();
  const QString absolute = QFileInfo(disk).absoluteFilePath();
  MainWindow* window = m_window;
  const bool pdf = QFileInfo(disk).suffix().toLower() == "pdf";
  if (!pdf || !window || window->pdfShellExec()) {
    if (isExecutableFile(absolute) && !confirmProgram(window, absolute)) return false;
    const QByteArray file = QFile::encodeName(absolute);
    return reinterpret_cast<std::intptr_t>(
               ShellExecuteA(nullptr, nullptr, file.constData(), nullptr, ".", SW_SHOW)) > 32;
  }
  const QString program = window->pdfApp();
  DWORD pid = 0;
  HANDLE process = platform::SpawnProcess(
      {program.toStdString(), "-NoRegister", QFile::encodeName(absolute).toStdString()}, {}, &pid);
  if (process) {
    CloseHandle(process);
    return true;
  }
  QMessageBox box(QMessageBox::Warning, window->windowCaption(),
                  MainWindow::tr("Couldn't launch '%1'\nto open the selected PDF file.\n\nPlease "
                                 "make sure that the executable is found in\n'%2'\nor in a "
                                 "directory contained in your\nPATH environment variable.")
                      .arg(program, MainWindow::appDirFromArgv()),
                  QMessageBox::NoButton, window);
  box.setObjectName("pdfAppMissing");
  box.addButton(tmrk::tr("OK"), QMessageBox::AcceptRole)->setObjectName("IDOK");
  box.exec();
  return false;
}

bool DocumentFileLauncher::update(ALock& operation) {
  return m_document.reimport(operation, &TempDocument::acceptAll);
}

bool DocumentFileLauncher::running() const { return !m_document.release(); }

QuestionCatalogueLauncher::QuestionCatalogueLauncher(QAItemProxy* owner, MainWindow* window)
    : TempDocumentLauncher(owner, window), m_catalogue(owner), m_process(std::make_unique<QProcess>()) {
  m_document.init(owner->path(), true, owner);
}

bool QuestionCatalogueLauncher::prepare(ALock& operation) {
  MainWindow* window = MainWindow::of(operation);
  return m_document.extract(operation, window && window->checkSignatureOf(operation, m_owner));
}

bool QuestionCatalogueLauncher::launch() {
  // Only beside the program: never a file of the current folder.
  const QString folder = MainWindow::appDirFromArgv();
  const QString program =
      folder + "/" + QString::fromStdString(platform::ProgramFile("rulecheck.exe"));
  if (!folder.isEmpty() && QFileInfo(program).isFile()) {
    m_process->setProgram(program);
    m_process->setArguments({m_document.diskPath()});
    m_process->start();
    return m_process->waitForStarted();
  }
  if (m_window)
    m_window->statusBar()->showMessage(tmrk::tr("Cannot find the RuleCheck"), kStatusMilliseconds);
  return false;
}

bool QuestionCatalogueLauncher::update(ALock& operation) {
  if (!m_document.reimport(operation, &TempDocument::acceptAll)) return false;
  bool stillOpen = true;
  m_catalogue->checkCatalogue(operation, stillOpen);
  return true;
}

}  // namespace tenmark
