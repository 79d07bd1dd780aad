// The command line's file.
#include "tender/signer/ui/start_options.h"

namespace tenmark {

QString fileToOpen(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (!arguments[i].startsWith('-')) return arguments[i];
  return QString();
}

}  // namespace tenmark
