// One print of a bill: the converter writes the tender (with its bid) as DA XML beside the
// PDF, the outside print script turns that into the PDF, which is then opened through the
// shell or, without a window, named on standard output.
#pragma once

#include <QString>

class QProcess;
class QWidget;

namespace lvprint {

// The path's folder as written ("." when it has none), "/", the base name up to its first dot
// and the extension (a "." put in front when it has none).
QString replaceExtension(const QString& path, const QString& extension);

// Runs the process to its end, appending its standard output and error line by line while
// the application keeps handling events.
void runProcess(QProcess& process, QString& output, QString& errors);

struct PrintJob {
  QString programFolder;  // ends with "/" unless empty
  QString scriptFolder;   // programFolder + "php/"
  QString pdfFile;
  QString tenderFile;
  QString bidFile;
  bool bavz = false;
  bool blankett = false;
  bool breakvtext = false;
  bool deckblatt = false;
  bool nogui = false;
  bool noqrcode = false;
  bool kurztextlv = false;
  bool term = false;

  void clear();
  void parseArguments(int argc, char** argv);
  // The arguments of the print script after its interpreter's own ("-c" php.ini, the script).
  QStringList scriptArguments(const QString& xmlFile) const;
  // With owner, problems come as message boxes and the collected standard error in the log
  // dialog; without, nothing is shown. True when the PDF exists at the end.
  bool print(QWidget* owner);
};

}  // namespace lvprint
