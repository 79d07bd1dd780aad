// MessageBoxA on a QMessageBox, or answered from the dialog script or the default button.
#include "platform/ui/qt/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/guard.h"
#include "platform/os/last_error.h"
#include "platform/ui/qt/box_owner.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/internal/dialog_answerer.h"
#include "platform/ui/qt/internal/script_support.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/owner_window.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

struct BoxButtons {
  std::vector<int> ids;
  int defaultId;
  int closeId;  // the answer when the box is closed without a button
};

std::optional<BoxButtons> ButtonsFor(UINT type) {
  std::vector<int> ids;
  int closeId = IDCANCEL;
  switch (type & MB_TYPEMASK) {
    case MB_OK:
      ids = {IDOK};
      closeId = IDOK;
      break;
    case MB_OKCANCEL:
      ids = {IDOK, IDCANCEL};
      break;
    case MB_ABORTRETRYIGNORE:
      ids = {IDABORT, IDRETRY, IDIGNORE};
      closeId = IDABORT;
      break;
    case MB_YESNOCANCEL:
      ids = {IDYES, IDNO, IDCANCEL};
      break;
    case MB_YESNO:
      ids = {IDYES, IDNO};
      closeId = IDNO;
      break;
    case MB_RETRYCANCEL:
      ids = {IDRETRY, IDCANCEL};
      break;
    default:
      return std::nullopt;
  }
  // As on Windows, a default button past the last one means the first.
  const std::size_t index = (type & MB_DEFMASK) >> 8;
  const int defaultId = index < ids.size() ? ids[index] : ids.front();
  return BoxButtons{std::move(ids), defaultId, closeId};
}

QMessageBox::Icon IconFor(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONASTERISK:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

QMessageBox::StandardButton QtButton(int id) {
  return static_cast<QMessageBox::StandardButton>(QtStandardButton(id));
}

// On the application's thread. A box for another process's window (the owner a caller named, or
// the window the job works for) is transient for that window; any other box belongs to what this
// program shows (BoxOwner). The box lives on the heap: an owner closed while it is shown takes
// the box with it, and the answer is then the close answer.
int ShowQtBox(QApplication& app, HWND owner, const std::string& text, const std::string& caption,
              UINT type, const BoxButtons& buttons) {
  InstallDialogAnswerer(app);
  QPointer<QMessageBox> box = new QMessageBox(IconFor(type), QString::fromStdString(caption),
                                              QString::fromStdString(text), QMessageBox::NoButton);
  box->setTextFormat(Qt::PlainText);  // the text is data, never markup
  for (int id : buttons.ids) box->addButton(QtButton(id));
  box->setDefaultButton(QtButton(buttons.defaultId));
  box->setEscapeButton(box->button(QtButton(buttons.closeId)));
  if (!BelongToOwnerWindow(*box, owner))
    if (QWidget* local = BoxOwner()) box->setParent(local, box->windowFlags());
  box->exec();
  int answer = buttons.closeId;
  if (!box) return answer;
  if (QAbstractButton* clicked = box->clickedButton())
    if (const int id = ButtonIdFromQt(static_cast<unsigned>(box->standardButton(clicked))))
      answer = id;
  delete box.data();
  return answer;
}

int AnswerWithoutScreen(const std::string& text, const std::string& caption,
                        const BoxButtons& buttons) {
  const std::string label = "message box \"" + caption + "\"";
  int answer = buttons.defaultId;
  if (DialogScript::IsActive()) {
    answer = buttons.closeId;
    const auto step = DialogScript::TakeStep("", caption);
    const int id = step ? StandardButtonId(step->button) : 0;
    if (!step)
      DialogScript::RecordFailure("no step for " + label);
    else if (!step->entries.empty())
      DialogScript::RecordFailure(label + " has no text field " + step->entries.front().first);
    else if (std::find(buttons.ids.begin(), buttons.ids.end(), id) == buttons.ids.end())
      DialogScript::RecordFailure(label + " has no button " + step->button);
    else
      answer = id;
  }
  const std::string line = label + ": " + text + " -> " + ButtonIdName(answer) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return answer;
}

}  // namespace
}  // namespace platform::ui

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) noexcept {
  using namespace platform::ui;
  using platform::Guarded;
  return Guarded<int>(0, [&] {
    const auto buttons = ButtonsFor(uType);
    if (!buttons) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (hWnd && !IsWindow(hWnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    const std::string text = lpText ? lpText : "";
    const std::string caption = lpCaption ? lpCaption : "Error";
    // A box of a worker belongs to the window its thread works for.
    if (!hWnd) hWnd = OwnerWindowScope::Current();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
      if (QThread::currentThread() == app->thread())
        return ShowQtBox(*app, hWnd, text, caption, uType, *buttons);
      // A worker's box is shown by the GUI thread; before the pump there is none to show it.
      int answer = 0;
      if (!RunOnGuiThread([&] {
            auto* gui = qobject_cast<QApplication*>(QCoreApplication::instance());
            if (gui && QThread::currentThread() == gui->thread())
              answer = ShowQtBox(*gui, hWnd, text, caption, uType, *buttons);
          }))
        return 0;
      if (!answer) SetLastError(ERROR_INVALID_THREAD_ID);  // the GUI thread is not Qt's
      return answer;
    }
    return AnswerWithoutScreen(text, caption, *buttons);
  });
}
