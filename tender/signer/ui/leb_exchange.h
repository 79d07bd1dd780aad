// The exchange of service-entry sheets with Ledgerly: the package-wide sheet number and running
// flag, the control file lerf.xml, and the launcher that starts the tool and takes its result back.
#pragma once

#include <QDateTime>
#include <QDomDocument>
#include <QObject>
#include <QProcess>
#include <QString>

#include "tender/signer/model/operation_record.h"
#include "tender/signer/ui/doku_item_proxy.h"

class LebItemProxy;

namespace tenmark {

// The highest number among the sheets' names ("7.leb" counts 7, a name that is no number 0).
unsigned& highestLebNumber();
// True from Ledgerly's start until its process ends; one flag for every sheet.
bool& ledgerlyRunning();

// The sheet's name up to its first "." as a decimal number; 0 when it is none.
unsigned lebNumberOfName(const QString& name);
// The control file's path in the package: the folder above the sheet's folder + "lerf.xml",
// kept inside the working folder (a sheet at the top has it at the top).
QString lerfControlPath(const QString& sheetFolderPath);
// The control document of an edit run: lerf with leb, one catalog per catalogue and state.
// False when a catalogue cannot be written to the working folder.
bool buildLerfControlDocument(ALock& operation, LebItemProxy& sheet, QDomDocument& document);
// Appends a catalog element per catalogue proxy before `before` (or at the end when null),
// writing each catalogue to the working folder; false at the first that cannot be written.
bool appendCatalogues(ALock& operation, QDomDocument& document, QDomElement parent, QDomNode before);

// A file written to disk for the tool, with the time and size it had then.
struct WrittenFile {
  QString diskPath;
  QDateTime time;
  qint64 size = -1;
  bool write(const QByteArray& bytes);
  // Newer or of another size than when written.
  bool changed() const;
};

class LebLauncher;

// The QObject side of the launcher: its process and the slot of its end.
class ProcessLauncher final : public QObject {
  Q_OBJECT

 public:
  explicit ProcessLauncher(LebLauncher& owner) : m_owner(owner) {}
  QProcess& process() { return m_process; }
  const QProcess& process() const { return m_process; }

 public slots:
  void ProcReturned();

 private:
  LebLauncher& m_owner;
  QProcess m_process;
};

class LebLauncher final : public DocumentLauncher {
 public:
  explicit LebLauncher(LebItemProxy* owner);
  // Writes the control file and extracts the sheet; false when either fails.
  bool prepare(const QDomDocument& document, ALock& operation);
  // Starts Ledgerly unless it runs already (then the status bar says so and false).
  bool launch();
  bool isRunning() const { return ledgerlyRunning(); }
  bool running() const override { return m_process.process().state() != QProcess::NotRunning; }
  // The tool has ended: the sheet's status from the control file and the changed sheet go back
  // into the package, unless the sheet is committed; the control file is removed.
  void procReturned();
  const WrittenFile& controlFile() const { return m_control; }
  const WrittenFile& sheetFile() const { return m_sheet; }
  QProcess& process() { return m_process.process(); }

 private:
  void takeBack(ALock& operation);

  LebItemProxy* m_owner;
  ProcessLauncher m_process;
  WrittenFile m_control;
  WrittenFile m_sheet;
};

// The program that runs Ledgerly.jar ("java", as the platform names it).
QString javaProgram();

}  // namespace tenmark
