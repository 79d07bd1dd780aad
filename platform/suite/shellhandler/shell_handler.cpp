// qemSHX stand-in: the shell handler the drop target binds. InitFileHandler shows a menu of the
// registered commands for the file and posts the chosen one to the caller's window as WM_COMMAND
// with the command's table entry; ExecCmd shows which command would run for which file.
#include <QCursor>
#include <QMenu>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/os/fault.h"
#include "platform/suite/shellhandler/shell_handler_commands.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/message_box.h"

#define QEM_SHELL_HANDLER_API extern "C" __attribute__((visibility("default")))

namespace {

using namespace qem::shellhandler;

struct HandlerState {
  std::string path;
};

HandlerState& State() {
  static HandlerState state;
  return state;
}

void Note(const char* where, const std::exception& e) noexcept {
  std::fprintf(stderr, "qemSHX: %s failed: %s\n", where, e.what());
}

}  // namespace

// window: gets the chosen command; path: the file; table: kCommandTableSize registered message
// values. 0, or -1 for a null path or table.
QEM_SHELL_HANDLER_API int InitFileHandler(HWND window, int, int, const char* path,
                                          const std::uint32_t* table) {
  if (!path || !table) return -1;
  try {
    State().path = path;
    QMenu menu;
    menu.setObjectName("qemSHXMenu");
    menu.setWindowTitle("qemSHX");
    for (std::size_t index = 0; index < kNamedCommands; ++index) {
      if (!kCommands[index].text || table[index] == 0) continue;
      QAction* action = menu.addAction(QString::fromUtf8(kCommands[index].text));
      action->setData(static_cast<unsigned>(table[index]));
    }
    if (QAction* chosen = menu.exec(QCursor::pos()))
      PostMessageA(window, WM_COMMAND, chosen->data().toUInt(), 0);
    return 0;
  } catch (const std::exception& e) {
    Note(__func__, e);
  } catch (...) {
    platform::NoteCaught(__func__);
  }
  return -1;
}

// Shows the command's name and the file it was chosen for.
QEM_SHELL_HANDLER_API void ExecCmd(int index) {
  try {
    const std::size_t at = static_cast<std::size_t>(index);
    const char* name = index >= 0 && at < kNamedCommands && kCommands[at].text ? kCommands[at].text
                                                                               : "?";
    const std::string text = std::string(name) + " (" + std::to_string(index) + "): " +
                             State().path;
    MessageBoxA(nullptr, text.c_str(), "qemSHX", MB_OK | MB_ICONINFORMATION);
  } catch (const std::exception& e) {
    Note(__func__, e);
  } catch (...) {
    platform::NoteCaught(__func__);
  }
}

QEM_SHELL_HANDLER_API void ReleaseFileHandler() { State().path.clear(); }
