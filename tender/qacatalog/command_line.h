// The command line: options "-n", "-p<printer>", "-x<mode>" before the catalogue path, which is
// always the last argument.
#pragma once

#include <QString>
#include <QStringList>

namespace qacatalog {

struct StartOptions {
  bool noWindow = false;
  QString printerName;
  QString mode;
  QString path;
  // Print mode: "-n" and the mode word "print", exactly.
  bool printMode() const { return noWindow && mode == QLatin1String("print"); }
};

// arguments without the program name. 0, or kExitNoArgument / kExitBadOption.
int parseCommandLine(const QStringList& arguments, StartOptions& options);

}  // namespace qacatalog
