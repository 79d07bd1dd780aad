// rulecheck: answers a question catalogue in a window, or with "-n -p<printer> -xprint" prints
// it without one; the exit code tells the signing application what happened.
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <log4cxx/file.h>
#include <log4cxx/helpers/exception.h>
#include <log4cxx/logger.h>
#include <log4cxx/propertyconfigurator.h>

#include <iostream>

#include "platform/ui/qt/message_pump.h"
#include "tender/qacatalog/catalog_printer.h"
#include "tender/qacatalog/command_line.h"
#include "tender/qacatalog/main_wnd.h"
#include "tender/signer/lib/util/file_logger.h"

namespace {

// From the program's folder: a file planted in the current folder must not configure
// appenders.
void configureLogging() {
  const QString path = QFileInfo(QDir(QCoreApplication::applicationDirPath()), "log4cxx.properties").absoluteFilePath();
  if (!QFileInfo::exists(path)) return;
  try {
    log4cxx::PropertyConfigurator::configure(log4cxx::File(QFile::encodeName(path).toStdString()));
  } catch (const log4cxx::helpers::Exception& e) {
    std::cerr << "rulecheck: log4cxx.properties: " << e.what() << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  configureLogging();
  if (log4cxx::Logger::getRootLogger()->isTraceEnabled()) LOG4CXX_TRACE(log4cxx::Logger::getRootLogger(), "start");
  tenmark::connectFileLogger();

  qacatalog::StartOptions options;
  const int parsed = qacatalog::parseCommandLine(QCoreApplication::arguments().mid(1), options);
  if (parsed != 0 && parsed != qacatalog::kExitNoArgument) return parsed;
  if (parsed == 0 && options.printMode()) {
    qacatalog::CatalogPrinter printer(nullptr, options.path, options.printerName);
    return printer.print();
  }
  if (!platform::ui::InstallQtMessagePump()) return qacatalog::kExitNoArgument;
  qacatalog::MainWnd window;
  // No catalogue named, or none that can be opened: said (in the language the window chose),
  // and the program ends, as an empty window would have nothing to answer.
  if (!window.loadFailure().isEmpty()) {
    window.reportLoadFailure();
    return parsed != 0 ? parsed : qacatalog::kExitNotOpened;
  }
  window.show();
  QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
  return QApplication::exec();
}
