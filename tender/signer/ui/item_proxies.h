// The proxy classes of the type numbers: entries edited by an outside program whose result is
// taken back (bills of quantities, spreadsheet price lists), question catalogues, and the
// classes whose behaviour the signature, service-entry and bid-summary items add.
#pragma once

#include <QDomDocument>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include "tender/signer/ui/doku_item_proxy.h"
#include "tender/signer/ui/sign_item_proxy.h"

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

 public slots:
  // The program ended: its exchange and result files go back into the package.
  void import();

 protected:
  ALock m_operation{"AbstractLvItemProxy"};
  QString m_exchangeFileName;
  QProcess* m_process;  // a child of the proxy
  bool m_resultsPending = true;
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
  explicit GaebLvItemProxy(const ContentEntry& entry) : AbstractLvItemProxy(entry) {}
  QPixmap icon() const override;
  QString resultFilePath() const override { return workDir() + entry().name_infoxml; }
  QString applicationName() const override { return QStringLiteral("tendrix"); }
  QString mustEditText() const override;
  void afterImport() override {}

 public slots:
  // The bidding application's exchange and the print tool come with the bill-of-quantities items.
  void import() { AbstractLvItemProxy::import(); }
  void print() override {}
};

// The bid summary: the entry named like the form description's destination.
class QuotationItemProxy : public FileItemProxy {
  Q_OBJECT

 public:
  using FileItemProxy::FileItemProxy;
};

}  // namespace tenmark

class QAItemProxy : public FileItemProxy {
  Q_OBJECT

 public:
  using FileItemProxy::FileItemProxy;
  QPixmap icon() const override;
  void fillInfo(ALock& operation, ItemInfo& info) override;
  // Starts rulecheck on a copy unless it still runs for this item.
  void open(ALock& operation) override;
  // Reads the catalogue's answered state into the completion state; stillOpen true while
  // questions are open. False when the entry cannot be read.
  bool checkCatalogue(ALock& operation, bool& stillOpen);

 private slots:
  // Printing catalogues comes with the print run; nothing is left to clean up yet.
  void printCleanup() {}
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

class SiaItemProxy : public FileItemProxy {
 public:
  using FileItemProxy::FileItemProxy;
  QPixmap icon() const override;
  bool acceptsFiles() const override { return editMode(); }
};

// The certificate of an authorised opener (type 102).
class RecipientProxy : public FileItemProxy {
 public:
  using FileItemProxy::FileItemProxy;
  // Whom the certificate is issued to and from, and its validity.
  void fillInfo(ALock& operation, ItemInfo& info) override;
};
