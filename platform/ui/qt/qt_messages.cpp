// Qt's messages routed to standard error in the suite's form, the harmless ones dropped.
#include "platform/ui/qt/qt_messages.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstring>

#include "platform/os/fault.h"

namespace platform::ui {
namespace {

// The base class of every platform window answers a call its platform does not implement with
// this warning; the call itself does nothing there, which is what a window on such a platform
// expects (the offscreen platform has no window stacking and no size hints to send).
constexpr char kUnsupportedByPlugin[] = "This plugin does not support ";

bool Harmless(QtMsgType type, const char* category, const QString& text) {
  if (type != QtWarningMsg) return false;
  if (category && std::strcmp(category, "default") != 0) return false;
  return text.startsWith(QLatin1String(kUnsupportedByPlugin));
}

// Called on any thread; a message that cannot be built (out of memory) is lost, and noted.
void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) noexcept {
  try {
    const std::string line = QtMessageLine(type, context.category, text);
    if (!line.empty()) {
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
    }
  } catch (...) {
    NoteCaught("Qt message");
  }
  // Qt ends the program after the handler returns for a fatal message.
}

void InstallAtStartup() { InstallQtMessageLog(); }

// Run by each QCoreApplication when it is made (at once when one exists as the library loads).
Q_COREAPP_STARTUP_FUNCTION(InstallAtStartup)

}  // namespace

void InstallQtMessageLog() noexcept { qInstallMessageHandler(Handle); }

std::string QtMessageLine(QtMsgType type, const char* category, const QString& text) {
  if (Harmless(type, category, text)) return {};
  std::string line = "quillbox: qt: ";
  if (category && std::strcmp(category, "default") != 0) line.append(category).append(": ");
  line.append(text.toStdString()).append("\n");
  return line;
}

}  // namespace platform::ui
