// diagkit: the support tool. One instance at a time (the session's named event "running"), one
// dialog; the card library is the installed pelmocard2 beside the program.
#include <QApplication>
#include <QMessageBox>

#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/sync.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/qt_messages.h"
#include "platform/ui/qt/qt_translations.h"
#include "tender/tools/diagkit/diagkit_dlg.h"

namespace {

constexpr DWORD kInstanceWaitMs = 100;

// The named event: auto-reset, not signalled when made; it goes with the last process that
// holds it, so a killed instance leaves no refusal behind.
class CNamedEvent {
 public:
  explicit CNamedEvent(const char* name) : m_handle(CreateEventA(nullptr, FALSE, FALSE, name)) {}
  ~CNamedEvent() {
    if (m_handle) CloseHandle(m_handle);
  }
  CNamedEvent(const CNamedEvent&) = delete;
  CNamedEvent& operator=(const CNamedEvent&) = delete;
  bool wait(DWORD milliseconds) { return m_handle && WaitForSingleObject(m_handle, milliseconds) == WAIT_OBJECT_0; }
  void set() {
    if (m_handle) SetEvent(m_handle);
  }

 private:
  HANDLE m_handle;
};

}  // namespace

int main(int argc, char** argv) {
  platform::ui::InstallQtMessageLog();  // Qt's messages in the suite's form
  QApplication application(argc, argv);
  // Dialog scripts reach its dialogs as in every program of the suite; the tool itself needs no
  // platform queue, so it runs on without one.
  static_cast<void>(platform::ui::InstallQtMessagePump());
  // The tool speaks German; Qt's file dialogs and buttons the same.
  static_cast<void>(platform::ui::LoadQtTranslations("de"));
  CNamedEvent running("running");
  if (running.wait(kInstanceWaitMs)) {
    QMessageBox::warning(nullptr, QStringLiteral("Warnung"),
                         QStringLiteral("Das DiagKit ist bereits gestartet\nbitte erst diese Anwendung beenden!"));
    // Set again, so that the next attempt is refused too while the first one runs.
    running.set();
    return 0;
  }
  running.set();
  const std::string library = QCoreApplication::applicationDirPath().toStdString() + "/" +
                              platform::ModuleFile("pelmocard2.dll");
  diagkit::CDiagKitDlg dialog(library);
  dialog.exec();
  return 0;
}
