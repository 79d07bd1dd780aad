// Answers every QDialog top-level shown while a dialog script is active, once the loop runs.
#include "platform/ui/qt/internal/dialog_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <functional>
#include <string>

#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/internal/script_support.h"
#include "platform/ui/qt/message_box.h"

namespace platform::ui {
namespace {

std::string Describe(const QDialog& dialog) {
  std::string text = "dialog '" + dialog.objectName().toStdString() + "'";
  if (!dialog.windowTitle().isEmpty()) text += " (\"" + dialog.windowTitle().toStdString() + "\")";
  // A message box's text, so tests see which message was answered.
  if (const auto* box = qobject_cast<const QMessageBox*>(&dialog))
    text += " \"" + box->text().toStdString() + "\"";
  return text;
}

// Children of the dialog's own window: a dialog opened with this one as parent has fields and
// buttons of its own.
template <class T>
T* FindInWindow(QDialog& dialog, const QString& name) {
  for (T* widget : dialog.findChildren<T*>(name))
    if (widget->window() == &dialog) return widget;
  return nullptr;
}

QAbstractButton* FindButton(QDialog& dialog, const std::string& name) {
  if (auto* button = FindInWindow<QAbstractButton>(dialog, QString::fromStdString(name)))
    return button;
  const int id = StandardButtonId(name);
  const unsigned standard = QtStandardButton(id);
  if (!standard) return nullptr;
  QAbstractButton* accepting = nullptr;
  int acceptingCount = 0;
  for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>()) {
    if (box->window() != &dialog) continue;
    if (auto* button = box->button(static_cast<QDialogButtonBox::StandardButton>(standard)))
      return button;
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) {
        accepting = button;
        ++acceptingCount;
      }
  }
  // IDOK is the dialog's one accepting button, as Windows' dialogs have it: Qt's file dialog
  // accepts with "Open" or "Save", not "OK".
  return id == IDOK && acceptingCount == 1 ? accepting : nullptr;
}

// Types the text as one key press, so validators, input masks and textEdited see it as a
// user's input.
void Type(QLineEdit& edit, const QString& text) {
  edit.clear();
  if (text.isEmpty()) return;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QCoreApplication::sendEvent(&edit, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
  QCoreApplication::sendEvent(&edit, &release);
}

void Reject(QDialog& dialog, const std::string& why) {
  DialogScript::RecordFailure(why + "; rejected");
  dialog.reject();
}

void Fill(QDialog& dialog, const DialogStep* step) {
  if (!dialog.isVisible()) return;  // closed before the loop came round
  const std::string label = Describe(dialog);

  std::string log = label + ":";
  for (const auto& [field, text] : step->entries) {
    auto* edit = FindInWindow<QLineEdit>(dialog, QString::fromStdString(field));
    if (!edit) return Reject(dialog, label + " has no text field " + field);
    if (!edit->isEnabled() || edit->isReadOnly())
      return Reject(dialog, label + ": text field " + field + " is not editable");
    const QString wanted = QString::fromStdString(text);
    Type(*edit, wanted);
    // A masked entry shows one mask character per character it took and keeps the text
    // elsewhere; it is checked by what it shows and logged like a hidden field.
    const QVariant mask = edit->property(kMaskedEntryProperty);
    const bool masked = mask.isValid() && !mask.toString().isEmpty();
    const QString shown = masked ? QString(wanted.size(), mask.toString().at(0)) : wanted;
    // Never the text itself: it may be a PIN.
    if (edit->text() != shown)
      return Reject(dialog, label + ": text field " + field + " did not take the text");
    const bool hidden = masked || edit->echoMode() != QLineEdit::Normal;
    log += " " + field + "=" + (hidden ? std::string("***") : "\"" + text + "\"");
  }

  QAbstractButton* button = FindButton(dialog, step->button);
  if (!button) return Reject(dialog, label + " has no button " + step->button);
  if (!button->isEnabled() || !button->isVisible())
    return Reject(dialog, label + ": button " + step->button + " cannot be pressed");
  // The button's own text too: a test reads which language the dialog spoke.
  ScriptLog(log + " -> " + step->button + " (\"" + button->text().toStdString() + "\")");
  QPointer<QDialog> alive(&dialog);
  button->click();
  if (alive && alive->isVisible()) Reject(*alive, label + " stayed open after " + step->button);
}

void Guarded(QDialog& dialog, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    DialogScript::RecordFailure(std::string("answering a dialog: ") + e.what());
    dialog.reject();
  }
}

void Answer(QDialog& dialog) {
  if (!dialog.isVisible()) return;  // closed before the loop came round
  auto step =
      DialogScript::TakeStep(dialog.objectName().toStdString(), dialog.windowTitle().toStdString());
  if (!step) return Reject(dialog, "no step for " + Describe(dialog));
  if (step->delayMs == 0) return Fill(dialog, &*step);
  // The loop runs on while the "person" hesitates, as it would while a real one does.
  QPointer<QDialog> alive(&dialog);
  QTimer::singleShot(static_cast<int>(step->delayMs), &dialog, [alive, taken = *step] {
    if (alive) Guarded(*alive, [&] { Fill(*alive, &taken); });
  });
}

class DialogAnswerer final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || event->spontaneous()) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow() || !DialogScript::IsActive()) return false;
    if (dialog->property(kTakesNoAnswerProperty).toBool()) return false;
    // After the show: exec() has entered its loop, and the dialog's own set-up has run.
    QTimer::singleShot(0, dialog, [dialog] { Guarded(*dialog, [&] { Answer(*dialog); }); });
    return false;
  }
};

}  // namespace

void InstallDialogAnswerer(QApplication& app) {
  static QPointer<DialogAnswerer> installed;
  if (installed && installed->parent() == &app) return;
  installed = new DialogAnswerer(&app);  // owned by the application
  app.installEventFilter(installed);
}

}  // namespace platform::ui

#include "dialog_answerer.moc"
