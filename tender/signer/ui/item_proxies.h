// The proxy classes of the type numbers: entries edited by an outside program whose result is
// taken back (bills of quantities, spreadsheet price lists), question catalogues, and the
// classes whose behaviour the signature, service-entry and bid-summary items add.
#pragma once

#include <QDomDocument>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QVariant>

#include <memory>

#include "tender/signer/ui/doku_item_proxy.h"
#include "tender/signer/ui/sign_item_proxy.h"
#include "tender/signer/ui/gaeb_result_summary.h"
#include "tender/signer/ui/sia_verify.h"

namespace tenmark {

// The name without its last extension, plus ".gaeb".
QString exchangeFileName(const QString& entryName);

class AbstractLvItemProxy : public FileItemProxy {
  Q_OBJECT

 public:
  explicit AbstractLvItemProxy(const ContentEntry& entry);

  QStringList packagePaths() const override;
  bool refresh(ALock& operation) override;
  void fillInfo(ALock& operation, ItemInfo& info) override;
  bool isDocumentOpen() const override { return m_process->state() != QProcess::NotRunning; }

  // The working folder plus folderPath().
  QString workDir() const;
  QString exchangeFilePath() const { return workDir() + m_exchangeFileName; }
  virtual QString resultFilePath() const = 0;
  virtual QString applicationName() const = 0;
  virtual QString mustEditText() const = 0;
  virtual void afterImport() = 0;
  // Reads folderPath() plus the file name of filePath (errors shown) and writes it there.
  bool extract(ALock& operation, const QString& filePath);
  QProcess& process() { return *m_process; }
  bool resultsPending() const { return m_resultsPending; }
  const GaebResultSummary& gaebResults() const { return *m_results; }
  QMap<QString, QString> values(ALock& operation) override;
  // The stored exchange file's results; the entry counts as complete when nothing is open.
  void loadResults(ALock& operation);
  // The package file that keeps the entry's results: the info file it names, or for a request
  // and an entry without one the exchange file's name.
  QString infoFileName() const;

 public slots:
  // The program ended: its exchange and result files go back into the package.
  virtual void import();

 protected:
  ALock m_operation{"AbstractLvItemProxy"};
  QString m_exchangeFileName;
  QProcess* m_process;  // a child of the proxy
  bool m_resultsPending = true;
  std::unique_ptr<GaebResultSummary> m_results;
};

class ExcelLVItemProxy : public AbstractLvItemProxy {
  Q_OBJECT

 public:
  explicit ExcelLVItemProxy(const ContentEntry& entry)
      : AbstractLvItemProxy(entry), m_sheetName(entry.name) {}
  void open(ALock& operation) override;
  QString resultFilePath() const override { return workDir() + m_sheetName; }
  QString applicationName() const override { return QStringLiteral("Excel"); }
  QString mustEditText() const override;
  void afterImport() override { entry().name_infoxml = exchangeFileName(entry().name); }

 private:
  QString m_sheetName;
};

class GaebLvItemProxy : public AbstractLvItemProxy {
  Q_OBJECT

 public:
  explicit GaebLvItemProxy(const ContentEntry& entry);
  ~GaebLvItemProxy() override;
  QPixmap icon() const override;
  QString resultFilePath() const override { return workDir() + m_bidName; }
  QString applicationName() const override { return QStringLiteral("Tendrix"); }
  QString mustEditText() const override;
  void afterImport() override;
  // Extracts the files, writes the exchange file and starts the bidding application.
  void open(ALock& operation) override;
  // Writes the print tool's PDF (without its window) and adds it to the job's PDF list.
  bool collectForPrint(ALock& operation, QStringList& pdfFiles, QStringList& otherFiles) override;
  // Runs the print tool and waits for it; the PDF's absolute path, also when none was written.
  QString printToPdf(bool interactive);
  bool writeExchangeFile(const QString& requestPath, const QString& bidPath);
  bool isRequest() const;
  const QString& requestName() const { return m_requestName; }
  const QString& bidName() const { return m_bidName; }
  // The exit status as the bidding application means it (a byte, 255 is -1).
  static int signedExitStatus(int exitCode) { return static_cast<signed char>(exitCode & 0xff); }

 public slots:
  void import() override;
  void print() override;

 private:
  void startFailed(QProcess::ProcessError error);

  QString m_requestName;
  QString m_bidName;
};

// The bid summary: the entry named like the form description's destination. Printing it
// can hand its key figures to the QR-code script first (quotation_item_proxy.cpp).
class QuotationItemProxy : public FileItemProxy {
  Q_OBJECT

 public:
  explicit QuotationItemProxy(const ContentEntry& entry);
  ~QuotationItemProxy() override;
  bool collectForPrint(ALock& operation, QStringList& pdfFiles, QStringList& otherFiles) override;
  // The JSON text of the form's key figures; empty without field definitions.
  static QString summaryData(const class PdfFormReader& pdf);
  void createQrCode(const QString& dataFile, const QString& pdf);
  static QVariant textValue(const QString& text);
  static QVariant amountValue(const QString& text);
  static QVariant countValue(const QString& text);

 private:
  std::unique_ptr<QProcess> m_process;
};

}  // namespace tenmark

class QAItemProxy : public FileItemProxy {
  Q_OBJECT

 public:
  explicit QAItemProxy(const tenmark::ContentEntry& entry);
  QPixmap icon() const override;
  // Prints through the question-catalogue tool on the default printer; nothing goes into the
  // lists (qa_item_print.cpp).
  bool collectForPrint(ALock& operation, QStringList& pdfFiles, QStringList& otherFiles) override;
  QProcess& printProcess() { return *m_printProcess; }
  void fillInfo(ALock& operation, ItemInfo& info) override;
  // Starts rulecheck on a copy unless it still runs for this item.
  void open(ALock& operation) override;
  // Reads the catalogue's answered state into the completion state; stillOpen true while
  // questions are open. False when the entry cannot be read.
  bool checkCatalogue(ALock& operation, bool& stillOpen);

 private slots:
  // The tool ended: its print file goes, with the folders it leaves empty.
  void printCleanup();

 private:
  QProcess* m_printProcess;  // a child of the proxy
  QFileInfo m_printFile;
};

// A service-entry sheet (type 32), edited in Ledgerly (leb_exchange.cpp).
class LebItemProxy : public FileItemProxy {
 public:
  // Raises the package-wide highest sheet number to the entry's base name.
  explicit LebItemProxy(const tenmark::ContentEntry& entry);
  bool isLeb() const override { return true; }
  // Writes the control file and the catalogues and starts Ledgerly on the sheet.
  void open(ALock& operation) override;
  // An empty sheet: the XML declaration and the root element leb.
  virtual QDomDocument createLerfDocument();
  virtual QString status() const { return entry().status; }
};

// The SIA 451 file: exported, and imported only after the outside verifier checked it against
// the tender's own copy and the bidder accepted (sia_item_proxy.cpp).
class SiaItemProxy : public FileItemProxy {
  Q_OBJECT

 public:
  explicit SiaItemProxy(const tenmark::ContentEntry& entry);
  QPixmap icon() const override;
  bool acceptsFiles() const override { return editMode(); }
  void fillInfo(ALock& operation, ItemInfo& info) override;
  void exportEntry(ALock& operation) override;
  void importEntry(ALock& operation) override;
  bool dropFiles(ALock& operation, const FileHierarchy& files) override;
  QMap<QString, QString> values(ALock&) override { return m_info; }

  // The tender's copy: the same path with "heftung1" for "heftung2"; false when it is missing.
  bool readOriginal(QByteArray& out);
  // Runs the verification dialog on the changed file; true when the bidder accepted it.
  bool verifyImport(const QString& path, SIAInfo& info);
  void storeResults(const SIAInfo& info);
  const SIAInfo& information() const { return m_info; }

 private:
  bool importChecked(ALock& operation, const QString& path);

  SIAInfo m_info;
};

// The certificate of an authorised opener (type 102).
class RecipientProxy : public FileItemProxy {
 public:
  using FileItemProxy::FileItemProxy;
  // Whom the certificate is issued to and from, and its validity.
  void fillInfo(ALock& operation, ItemInfo& info) override;
};
