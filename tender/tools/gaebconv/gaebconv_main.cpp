// gaebconv: converts a GAEB file, or merges a bid into its tender, as its command line says;
// always exits 0, reports in the written files and, for a person, in the message dialog.
#include <string>
#include <vector>

#include "platform/os/fault.h"
#include "platform/ui/qt/qt_messages.h"
#include "tender/tools/gaebconv/gaeb_converter.h"
#include "tender/tools/gaebconv/message_dialog.h"

int main(int argc, char** argv) {
  platform::ui::InstallQtMessageLog();  // Qt's messages in the suite's form
  try {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    gaebconv::GaebConverter converter;
    converter.converterMain(arguments);
    gaebconv::showMessages(converter.messages(), argc, argv);
  } catch (...) {
    platform::NoteCaught("gaebconv");
  }
  return 0;
}
