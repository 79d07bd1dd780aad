// The signing application tenmark: one instance, logging from the file beside the program, the
// package loggers, the main window, the package named on the command line, the event loop.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <log4cxx/file.h>
#include <log4cxx/helpers/exception.h>
#include <log4cxx/propertyconfigurator.h>

#include <iostream>

#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/termination_quit.h"
#include "tender/signer/exe/tenmark/bid_wizard/bid_workflow.h"
#include "tender/signer/gui_util/connector_busy.h"
#include "tender/signer/gui_util/single_application.h"
#include "tender/signer/lib/util/file_logger.h"
#include "tender/signer/lib/util/internal_log.h"
#include "tender/signer/ui/font_warm_up.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/recipient_certificates.h"
#include "tender/signer/ui/start_options.h"

namespace {

constexpr int kAlreadyRunning = 1;
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 550;

void configureLogging() {
  const QString path =
      QFileInfo(QDir(QApplication::applicationDirPath()), "log4cxx.properties").absoluteFilePath();
  try {
    log4cxx::PropertyConfigurator::configure(log4cxx::File(QFile::encodeName(path).toStdString()));
  } catch (const log4cxx::helpers::Exception& e) {
    // The program runs without its logging configuration.
    std::cerr << "tenmark: log4cxx.properties: " << e.what() << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The fonts are read while Qt connects, then while the logging, the stores and the window are
  // set up.
  tenmark::FontWarmUp fonts;
  SingleApplication app(argc, argv, "TenmarkMutex");
  if (app.isRunning()) return kAlreadyRunning;
  app.setObjectName("Ten-Mark");
  if (!platform::ui::InstallQtMessagePump()) return kAlreadyRunning + 1;
  platform::ui::QuitOnTermination();  // SIGTERM ends through the loop: working folders go
  fonts.startDatabase();
  const auto fontsDone = qScopeGuard([&fonts] { fonts.join(); });  // before the application goes

  configureLogging();
  if (log4cxx::Logger::getRootLogger()->isTraceEnabled())
    LOG4CXX_TRACE(log4cxx::Logger::getRootLogger(), "start");

  tenmark::InternalLog memoryLog;
  tenmark::setInternalLog(&memoryLog);
  memoryLog.attach(tenmark::zipLogger());
  memoryLog.attach(tenmark::fileLogger());
  memoryLog.attach(tenmark::wizardLogger());
  tenmark::connectFileLogger();

  // Before the first certificate lookup: the manager takes its stores once.
  tenmark::addInstallationCertStore();
  gui_util::installConnectorBusyHook();
  // The window calls the bid workflow through its hooks: the workflow's library builds on the
  // window's.
  tenmark::wizard::installBidWorkflow();
  MainWindow window;
  window.resize(kWindowWidth, kWindowHeight);
  window.show();

  const QString file = tenmark::fileToOpen(QApplication::arguments());
  if (!file.isEmpty()) {
    ALock operation{"main", &window};
    window.setOperation(&operation, true);
    window.openFile(operation, file, false);
    window.setOperation(nullptr, true);
  }
  window.startOperationTimer();
  fonts.join();
  const int exitCode = QApplication::exec();
  gui_util::removeConnectorBusyHook();
  tenmark::setInternalLog(nullptr);
  return exitCode;
}
