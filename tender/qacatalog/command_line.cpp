/*
 * Splits the arguments into options and the trailing path, stopping at the first option it does
 * not know.
 */
#include "tender/qacatalog/command_line.h"

#include "tender/qacatalog/catalog_printer.h"

namespace qacatalog {

int parseCommandLine(const QStringList& arguments, StartOptions& options) {
  if (arguments.isEmpty()) return kExitNoArgument;
  options = StartOptions();
  options.path = arguments.last();
  // The last argument is never read as an option. For -n -pLaser a.xml, the loop sees two
  // arguments and printerName becomes Laser.
  for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2) return kExitBadOption;
    switch (argument.at(1).unicode()) {
      case 'n': options.noWindow = true; break;
      case 'p': options.printerName = argument.mid(2); break;
      case 'x': options.mode = argument.mid(2); break;
      default: return kExitBadOption;
    }
  }
  return 0;
}

}  // namespace qacatalog
