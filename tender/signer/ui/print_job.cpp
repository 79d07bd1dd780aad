// The print run, the default-printer bookkeeping and the entries' own print files.
#include "tender/signer/ui/print_job.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>

#include <memory>

#include "platform/os/registry.h"
#include "platform/ui/qt/registry_settings.h"
#include "tender/libs/util/file_util.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/lib/util/registry_key.h"
#include "tender/signer/ui/application_texts.h"
#include "tender/signer/ui/default_printer.h"
#include "tender/signer/ui/doku_item_proxy.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

namespace {

// The command keeps this many characters from the extension's dot: ".exe" and its quote.
constexpr qsizetype kCommandTail = 5;
// How long one submission may take before it is given up.
constexpr int kSubmitTimeoutMs = 60000;


// Runs one command and blocks until it ends, so PrintJob::print submits its files one after
// another. True needs a start, an end within kSubmitTimeoutMs, a normal exit and exit code 0;
// anything else is logged here. The program gets its arguments as a list without a shell in
// between, so spaces or quotes in a path need no escaping.
bool runToEnd(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted() || !process.waitForFinished(kSubmitTimeoutMs)) {
    LOG4CXX_WARN(mainLogger(), "print: " << program.toStdString() << " did not run");
    // After a timeout the program still runs: kill() only asks for its end, and the second wait
    // collects it before the local QProcess goes out of scope.
    process.kill();
    process.waitForFinished();
    return false;
  }
  // The exit code means something only after a normal exit, so a crash is tested for first.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    LOG4CXX_WARN(mainLogger(), "print: " << program.toStdString() << " ended with "
                                        << process.exitCode() << ": "
                                        << process.readAllStandardError().toStdString());
    return false;
  }
  return true;
}

// Each reader opens its own settings object, which lives until the end of the reading expression;
// a changed setting therefore counts from the next read.
std::unique_ptr<QSettings> settings() {
  return platform::ui::OpenRegistrySettings(QSettings::UserScope, kSettingsOrganisation,
                                            kSettingsProduct);
}

// The entry's path as a file name of the print folder: German letters spelled out, other
// letters beyond ASCII as "_".
QString printFileName(const QString& path) {
  // Slashes pass unchanged, so the entry keeps its subfolders: "Maße/Lös€.pdf" becomes
  // "Masse/Loes_.pdf". The loop goes by UTF-16 units, so a character outside the basic plane gives
  // two "_".
  QString out;
  for (const QChar c : path) {
    switch (c.unicode()) {
      case 0xC4: out += QLatin1String("Ae"); break;
      case 0xD6: out += QLatin1String("Oe"); break;
      case 0xDC: out += QLatin1String("Ue"); break;
      case 0xE4: out += QLatin1String("ae"); break;
      case 0xF6: out += QLatin1String("oe"); break;
      case 0xFC: out += QLatin1String("ue"); break;
      case 0xDF: out += QLatin1String("ss"); break;
      default: out += c.unicode() > 127 ? QChar('_') : c;
    }
  }
  return out;
}

}  // namespace

// Handed out by reference to one static value: the same call reads the name and sets it. Empty
// means that no change has been noted, and askReselectDefaultPrinter then asks nothing.
QByteArray& initialDefaultPrinter() {
  static QByteArray name;
  return name;
}

// Held in UTF-8, since askReselectDefaultPrinter compares it with the UTF-8 form of the present
// default printer.
QByteArray& changedDefaultPrinter() {
  static QByteArray name;
  return name;
}

bool pdfShellExec() { return settings()->value(QStringLiteral("pdf_shellExec"), true).toBool(); }

QString pdfApp() {
  return settings()->value(QStringLiteral("pdf_app"), QStringLiteral("Foxit Reader.exe")).toString();
}

// Goes in two steps through the registry: the default value of ".pdf" names a file type, and that
// type's open command holds the program. A missing key or value at either step gives an empty
// string.
QString pdfReaderCommand() {
  RegistryKey type(HKEY_CLASSES_ROOT, ".pdf");
  if (!type.open()) return {};
  const std::string typeName = type.readString("");
  if (typeName.empty()) return {};
  RegistryKey command(HKEY_CLASSES_ROOT, typeName + "\\shell\\Open\\command");
  if (!command.open()) return {};
  const QString text = QString::fromLocal8Bit(command.readString(""));
  // The last dot is taken as the one of ".exe". With "C:\R\v.exe" "%1" (quotes included) the dot
  // stands at index 7, and left(7 + 5) keeps the 12 characters up to the closing quote. A text
  // that ends sooner is returned whole.
  const qsizetype dot = text.lastIndexOf('.');
  if (dot < 0) return {};
  return text.left(dot + kCommandTail);
}

void PrintJob::print(const QString& printer) {
  // Both settings are read once before the loop, so all PDF files of one run take the same way.
  const bool throughCups = pdfShellExec();
  const QString viewer = QDir(MainWindow::appDirFromArgv()).filePath(pdfApp());
  for (const QString& pdf : pdfFiles) {
    // A tool that wrote nothing (the print tool did not start) leaves its file out of the run.
    if (!QFileInfo::exists(pdf)) {
      LOG4CXX_WARN(mainLogger(), "print: " << pdf.toStdString() << " does not exist");
      continue;
    }
    // The result is not looked at: runToEnd has logged a failure, and the next file still gets its
    // turn. The "--" ends the options of lp, so whatever follows counts as a file name.
    if (throughCups)
      runToEnd(QStringLiteral("lp"), {QStringLiteral("-d"), printer, QStringLiteral("--"), pdf});
    else
      runToEnd(viewer, {QStringLiteral("/t"), pdf, printer});
  }
  // No printer is passed here, so the caller has to make the chosen printer the default one before
  // the run.
  for (const QString& other : otherFiles) pelmo::FileUtil::shellPrint(QFile::encodeName(other).constData());
}

void askReselectDefaultPrinter(QWidget* parent) {
  const QByteArray& initial = initialDefaultPrinter();
  if (initial.isEmpty()) return;
  // A default printer other than the one the program set last was chosen elsewhere, and that
  // choice is left alone.
  if (defaultPrinter().toUtf8() != changedDefaultPrinter()) return;
  if (changedDefaultPrinter() == initial) return;
  QMessageBox box(QMessageBox::Question,
                  QCoreApplication::translate("PrintListView", "Select default printer"),
                  QCoreApplication::translate("PrintListView",
                                              "You have changed the default printer, do you want "
                                              "to reselect %1 as the default printer?")
                      .arg(QString::fromUtf8(initial)),
                  QMessageBox::NoButton, parent);
  QAbstractButton* yes = box.addButton(tmrk::tr("Yes"), QMessageBox::YesRole);
  box.addButton(tmrk::tr("No"), QMessageBox::NoRole);
  box.setDefaultButton(static_cast<QPushButton*>(yes));
  box.exec();
  // Closing the box without an answer counts like "No", as only the "Yes" button leads to the
  // change.
  if (box.clickedButton() == yes) setDefaultPrinter(initial.constData());
}

}  // namespace tenmark

// Writes the entry's bytes into the print folder and adds the path to one of the two lists. Each
// path returns true; a file that could not be read or written shows only by its absence from the
// lists.
bool FileItemProxy::collectForPrint(ALock& operation, QStringList& pdfFiles, QStringList& otherFiles) {
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  // An empty target means that the path would lead out of the print folder; nothing has been read
  // or written by then.
  const QString target = pathInsideFolder(file.tempDir(), tenmark::printFileName(path()));
  if (target.isEmpty()) {
    LOG4CXX_WARN(tenmark::fileLogger(),
                 "collectForPrint: " << path().toStdString() << " leaves the print folder");
    return true;
  }
  QByteArray bytes;
  if (!file.readFile(&operation, path().toUtf8().constData(), bytes, false)) return true;
  // The entry's path may have subfolders, and QFile::open creates none.
  QDir().mkpath(QFileInfo(target).absolutePath());
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
    LOG4CXX_WARN(tenmark::fileLogger(), "collectForPrint: cannot write " << target.toStdString());
    return true;
  }
  // Closing flushes the buffered bytes before another program opens the file by its path.
  out.close();
  const QString native = QDir::toNativeSeparators(target);
  (target.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? pdfFiles : otherFiles).append(native);
  return true;
}
