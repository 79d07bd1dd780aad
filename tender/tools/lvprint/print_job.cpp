/*
 * Turns command line arguments into a print job and carries the job out with two child processes.
 * parseArguments fills the fields, which a caller may still change before print. print first runs
 * the converter, which leaves an XML file beside the PDF, and then the print script, which reads
 * that XML. Both go through runProcess, and success is judged by whether the expected file exists,
 * not by an exit code. Old result files are therefore removed before the processes start.
 */
#include "tender/tools/lvprint/print_job.h"

#include <iostream>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

#include "tender/libs/util/console.h"
#include "tender/libs/util/file_util.h"
#include "tender/tools/lvprint/log_dialog.h"

namespace lvprint {

QString replaceExtension(const QString& path, const QString& extension) {
  // Only the part after the last slash is searched for a dot, so "/x.y/t" keeps its folder and
  // becomes "/x.y/t.d84". For "/t.x83" the folder is empty and the slash added below restores the
  // root.
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash < 0 ? QStringLiteral(".") : path.left(slash);
  QString base = path.mid(slash + 1);
  const int dot = base.indexOf(QLatin1Char('.'));
  if (dot >= 0) base.truncate(dot);
  const QString ending = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
  return folder + QLatin1Char('/') + base + ending;
}

// A process that fails to start is left in the state NotRunning, so the loop ends and nothing is
// reported; callers have to check for the file they expect. Handlers of the application can run
// during the loop, so the caller must guard against being entered again.
void runProcess(QProcess& process, QString& output, QString& errors) {
  process.start();
  while (process.state() != QProcess::NotRunning) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    process.waitForReadyRead(20);
    // canReadLine and readLine work on the current read channel, so it is switched before each of
    // the two loops. Decoding whole lines avoids splitting a multibyte character between two
    // reads.
    process.setReadChannel(QProcess::StandardOutput);
    while (process.canReadLine()) output += QString::fromLocal8Bit(process.readLine());
    process.setReadChannel(QProcess::StandardError);
    while (process.canReadLine()) errors += QString::fromLocal8Bit(process.readLine());
  }
  // Takes what is left after the end, such as a last line without a newline, and cuts it at the
  // first zero byte: "ab", a zero byte and "cd" give "ab".
  auto rest = [](QByteArray bytes) {
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) bytes.truncate(zero);
    return QString::fromLocal8Bit(bytes);
  };
  output += rest(process.readAllStandardOutput());
  errors += rest(process.readAllStandardError());
}

void PrintJob::clear() { *this = PrintJob(); }

// Fields that no argument names keep their values, and unknown switches are skipped without a
// message. Switch names are compared with their case.
void PrintJob::parseArguments(int argc, char** argv) {
  if (argc > 0 && argv[0]) {
    const QString self = QString::fromLocal8Bit(argv[0]);
    const int slash = self.lastIndexOf(QLatin1Char('/'));
    // The slash is kept so that names can be appended directly: "/opt/q/lvprint" gives "/opt/q/",
    // and a bare "lvprint" gives an empty folder and so the relative "php/" for the scripts.
    programFolder = slash < 0 ? QString() : self.left(slash + 1);
  }
  scriptFolder = programFolder + QStringLiteral("php/");
  bool tenderGiven = false;
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    // "/x" is a switch as Windows writes them, unless it is an absolute path.
    const bool isSwitch = argument.startsWith(QLatin1Char('-')) ||
                          (argument.startsWith(QLatin1Char('/')) && !argument.mid(1).contains(QLatin1Char('/')) &&
                           !QFileInfo::exists(argument));
    if (!isSwitch) {
      // A later name replaces an earlier one, whether it came bare or after -d83.
      tenderFile = argument;
      tenderGiven = true;
      continue;
    }
    const QString name = argument.mid(1);
    // Takes the next argument whatever it looks like, even one starting with "-". As the last
    // argument a switch gets an empty string, which also clears a value set earlier.
    auto value = [&] { return i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : (++i, QString()); };
    if (name == QLatin1String("blankett")) blankett = true;
    else if (name == QLatin1String("breakvtext")) breakvtext = true;
    else if (name == QLatin1String("deckblatt")) deckblatt = true;
    else if (name == QLatin1String("nogui")) nogui = true;
    else if (name == QLatin1String("noqrcode")) noqrcode = true;
    else if (name == QLatin1String("term")) term = true;
    else if (name == QLatin1String("outpdf")) pdfFile = value();
    else if (name == QLatin1String("d83")) {
      tenderFile = value();
      tenderGiven = true;
    } else if (name == QLatin1String("d84")) bidFile = value();
  }
  // Runs after the loop so that the order of -outpdf and the tender does not matter. "t.D83" loses
  // its last three characters and becomes "t.pdf"; other endings are kept, so "t.x83" becomes
  // "t.x83.pdf".
  if (pdfFile.isEmpty() && tenderGiven && !tenderFile.isEmpty()) {
    pdfFile = tenderFile.toLower().endsWith(QLatin1String(".d83")) ? tenderFile.left(tenderFile.size() - 3) + "pdf"
                                                                    : tenderFile + ".pdf";
  }
}

QStringList PrintJob::scriptArguments(const QString& xmlFile) const {
  // The script runs in the program folder: names relative to the caller's folder are made
  // absolute, or the script would write the PDF somewhere else.
  QStringList arguments{QStringLiteral("-c"), scriptFolder + "php.ini", scriptFolder + "readxml.php",
                        QStringLiteral("-outpdf"), QFileInfo(pdfFile).absoluteFilePath(), QStringLiteral("-xml"),
                        QFileInfo(xmlFile).absoluteFilePath()};
  if (bavz) arguments << QStringLiteral("-bavz");
  if (blankett) arguments << QStringLiteral("-blankett");
  if (breakvtext) arguments << QStringLiteral("-breakvtext");
  if (deckblatt) arguments << QStringLiteral("-deckblatt");
  // The sense is reversed here: the job stores the wish to leave the code out, while the script is
  // told to put it in.
  if (!noqrcode) arguments << QStringLiteral("-qrcode");
  if (kurztextlv) arguments << QStringLiteral("-kurztextlv");
  return arguments;
}

// The steps depend on their order: remove the old PDF, convert, check for the XML, check for the
// interpreter, run the script, check for the PDF. Each failed check ends the print with false.
bool PrintJob::print(QWidget* owner) {
  // With the old PDF gone, a PDF found at the end must have been written during this run. If it
  // cannot be removed, no process is started.
  if (QFile::exists(pdfFile) && !QFile::remove(pdfFile)) {
    if (owner)
      QMessageBox::warning(owner, QStringLiteral("Pdf-Datei überschreiben"),
                           "Die Datei " + pdfFile +
                               " kann nicht gelöscht werden.\n Eventuell ist sie noch im Acrobat-Reader geöffnet.");
    return false;
  }
  const QString xmlFile = replaceExtension(pdfFile, QStringLiteral(".xml"));
  // A file left from an earlier run would be printed when the converter writes none.
  if (QFile::exists(xmlFile)) QFile::remove(xmlFile);

  QString output, errors;
  QProcess converter;
  converter.setProgram(scriptFolder + "gaebconv");
  QStringList converterArguments;
  // With a bid the converter gets both files; a tender alone goes through -convert.
  if (!bidFile.isEmpty()) converterArguments << "-d83" << tenderFile << "-d84" << bidFile;
  else converterArguments << "-convert" << tenderFile;
  converterArguments << "-outxml" << xmlFile;
  converter.setArguments(converterArguments);
  runProcess(converter, output, errors);
  if (!QFile::exists(xmlFile)) {
    if (owner) QMessageBox::warning(owner, QStringLiteral("gaebconv"), QStringLiteral("xml-Datei nicht erzeugt"));
    return false;
  }

  // The print script and its interpreter come with a full installation only: without them no
  // PDF can ever come out, and the user is told so instead of getting nothing.
  const QFileInfo interpreter(scriptFolder + "php");
  // Checked before the start because runProcess gives no sign of a program that could not be
  // started.
  if (!interpreter.isFile() || !interpreter.isExecutable()) {
    const QString text = QStringLiteral("Das Druckskript ist nicht installiert (") + interpreter.filePath() +
                         QStringLiteral(" fehlt): ohne es kann kein PDF erzeugt werden.");
    if (owner) {
      QMessageBox::warning(owner, QStringLiteral("lvprint"), text);
    } else {
      const QByteArray line = text.toLocal8Bit() + "\n";
      pelmo::writeChars(std::cerr, line.constData(), static_cast<std::size_t>(line.size()));
      std::cerr.flush();
    }
    return false;
  }
  QProcess script;
  script.setProgram(interpreter.filePath());
  script.setArguments(scriptArguments(xmlFile));
  if (!programFolder.isEmpty()) script.setWorkingDirectory(programFolder);
  runProcess(script, output, errors);
  // The text holds the standard error of the converter and the script together. exec blocks, so
  // the PDF is opened only after the log dialog is closed. Messages alone do not make the print
  // fail.
  if (owner && !errors.isEmpty()) {
    LogDialog log(owner, QStringLiteral("Gaeb conversion"), errors);
    log.exec();
  }
  if (!QFile::exists(pdfFile)) return false;
  // The job's own switch decides here, not the owner. The PDF is named as it was given, so a
  // relative name stays relative.
  if (nogui) {
    const QByteArray line = "print_file : " + pdfFile.toLocal8Bit() + "\n";
    pelmo::writeChars(std::cout, line.constData(), static_cast<std::size_t>(line.size()));
    std::cout.flush();
  } else {
    pelmo::FileUtil::shellOpen(pdfFile.toLocal8Bit().constData());
  }
  return true;
}

}  // namespace lvprint
