// Answers every QDialog top-level shown while a dialog script is active, once the loop runs.
#include "platform/ui/qt/internal/dialog_answerer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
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
  // A file dialog's filters, so tests see which language they were given in.
  if (const auto* files = qobject_cast<const QFileDialog*>(&dialog))
    text += " [" + files->nameFilters().join(QStringLiteral("; ")).toStdString() + "]";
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

// The cell of a top-level row whose display text is the text; invalid when none is.
QModelIndex CellReading(const QAbstractItemView& view, const QString& text) {
  const QAbstractItemModel* model = view.model();
  if (!model) return {};
  const QModelIndex root = view.rootIndex();
  for (int row = 0; row < model->rowCount(root); ++row)
    for (int column = 0; column < model->columnCount(root); ++column) {
      const QModelIndex cell = model->index(row, column, root);
      if (model->data(cell, Qt::DisplayRole).toString() == text) return cell;
    }
  return {};
}

// The first rows a list shows, for a failure that names a row it lacks.
std::string RowsShown(const QAbstractItemView& view) {
  const QAbstractItemModel* model = view.model();
  if (!model) return "none";
  const QModelIndex root = view.rootIndex();
  std::string rows;
  for (int row = 0; row < model->rowCount(root) && row < 8; ++row) {
    QStringList cells;
    for (int column = 0; column < model->columnCount(root); ++column)
      cells << model->data(model->index(row, column, root), Qt::DisplayRole).toString();
    rows += (row ? ", \"" : "\"") + cells.join(" | ").toStdString() + "\"";
  }
  return rows.empty() ? "none" : rows;
}

// A press and a release of the left button in the cell's middle, as the mouse gives them, so
// the view's own selection rules and its signals run.
void ClickCell(QAbstractItemView& view, const QModelIndex& cell) {
  view.scrollTo(cell);
  QWidget* viewport = view.viewport();
  const QPointF at = QRectF(view.visualRect(cell)).center();
  const QPointF global = QPointF(viewport->mapToGlobal(at.toPoint()));
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &release);
}

// The text a line, label, text box or combo box of the dialog shows, quoted; "***" for a field that hides
// its text.
bool ShownText(QDialog& dialog, const std::string& name, std::string& shown) {
  const QString object = QString::fromStdString(name);
  if (auto* edit = FindInWindow<QLineEdit>(dialog, object)) {
    const QVariant mask = edit->property(kMaskedEntryProperty);
    const bool hidden = (mask.isValid() && !mask.toString().isEmpty()) || edit->echoMode() != QLineEdit::Normal;
    shown = hidden ? std::string("***") : "\"" + edit->text().toStdString() + "\"";
    return true;
  }
  if (auto* label = FindInWindow<QLabel>(dialog, object)) {
    shown = "\"" + label->text().toStdString() + "\"";
    return true;
  }
  // A text box (a prompt, a list of messages) as its reader sees it, without its markup.
  if (auto* box = FindInWindow<QTextEdit>(dialog, object)) {
    shown = "\"" + box->toPlainText().toStdString() + "\"";
    return true;
  }
  if (auto* box = FindInWindow<QPlainTextEdit>(dialog, object)) {
    shown = "\"" + box->toPlainText().toStdString() + "\"";
    return true;
  }
  // A combo box by every row it offers, in order, separated by " | ".
  if (auto* box = FindInWindow<QComboBox>(dialog, object)) {
    QStringList rows;
    for (int row = 0; row < box->count(); ++row) rows << box->itemText(row);
    shown = "\"" + rows.join(" | ").toStdString() + "\"";
    return true;
  }
  return false;
}

void Fill(QDialog& dialog, const DialogStep* step) {
  if (!dialog.isVisible()) return;  // closed before the loop came round
  const std::string label = Describe(dialog);

  std::string log = label + ":";
  QPointer<QDialog> alive(&dialog);
  for (const auto& [field, text] : step->entries) {
    if (field == kClickEntry) {
      QAbstractButton* pressed = FindButton(dialog, text);
      if (!pressed) return Reject(dialog, label + " has no button " + text);
      if (!pressed->isEnabled() || !pressed->isVisible())
        return Reject(dialog, label + ": button " + text + " cannot be pressed");
      log += " click " + text;
      pressed->click();
      if (!alive || !alive->isVisible()) {
        DialogScript::RecordFailure(label + " closed at the click on " + text);
        return;
      }
      continue;
    }
    if (field == kShowEntry) {
      std::string shown;
      if (!ShownText(dialog, text, shown)) return Reject(dialog, label + " has no field " + text + " to show");
      log += " " + text + " shows " + shown;
      continue;
    }
    auto* edit = FindInWindow<QLineEdit>(dialog, QString::fromStdString(field));
    if (!edit && FindInWindow<QAbstractItemView>(dialog, QString::fromStdString(field))) {
      // Pages of a sheet may hold lists of one name: the one shown with the row is clicked.
      QAbstractItemView* list = nullptr;
      QModelIndex cell;
      std::string shown;
      for (auto* view : dialog.findChildren<QAbstractItemView*>(QString::fromStdString(field))) {
        if (view->window() != &dialog || !view->isEnabled() || !view->isVisible()) continue;
        shown += (shown.empty() ? "" : "; ") + RowsShown(*view);
        cell = CellReading(*view, QString::fromStdString(text));
        if (cell.isValid()) {
          list = view;
          break;
        }
      }
      if (shown.empty()) return Reject(dialog, label + ": list " + field + " cannot be clicked");
      if (!list)
        return Reject(dialog, label + ": list " + field + " has no row \"" + text + "\" (rows: " +
                                  shown + ")");
      ClickCell(*list, cell);
      if (!alive || !alive->isVisible()) {
        DialogScript::RecordFailure(label + " closed at the click on row \"" + text + "\"");
        return;
      }
      const bool selects = list->selectionMode() != QAbstractItemView::NoSelection;
      if (selects && (!list->selectionModel() ||
                      !list->selectionModel()->isRowSelected(cell.row(), cell.parent())))
        return Reject(dialog, label + ": list " + field + " did not select the row \"" + text + "\"");
      log += " " + field + " row \"" + text + "\"";
      continue;
    }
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
