/*
 * Shows the running output of a check in a modeless dialog and holds the caller until the user
 * dismisses it. Text comes in two ways: the stream appends its bytes directly and lets events run
 * after each write, while events sent to the dialog go through customEvent(), which colours a
 * message by its level. OK starts disabled and is enabled by the finished event or by the stream's
 * finish(). While finish() waits, dialog and stream point at each other, so either can tell that
 * the other is gone.
 */
#include "tender/signer/ui/output_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

namespace {

constexpr int kOkWidth = 100;
constexpr int kMinimumTextSize = 400;

QColor levelColour(int level) {
  switch (level) {
    case -1:
    case 2:
      return Qt::red;
    case 1:
      return Qt::darkYellow;
    default:
      return Qt::black;
  }
}

}  // namespace

OutputDialog::OutputDialog(QWidget* parent, const QString& caption)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("DialogOutputDialog::Dialog"));
  setModal(false);
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  m_text = new QTextEdit(this);
  m_text->setReadOnly(true);
  m_text->setMinimumSize(kMinimumTextSize, kMinimumTextSize);
  layout->addWidget(m_text);
  layout->addSpacing(10);
  auto* row = new QHBoxLayout;
  m_ok = new QPushButton(tmrk::tr("OK"), this);
  m_ok->setMaximumWidth(kOkWidth);
  m_ok->setEnabled(false);
  row->addWidget(m_ok);
  layout->addLayout(row);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

OutputDialog::~OutputDialog() {
  // m_stream is set while finish() waits. Clearing the stream's pointer ends that wait and keeps
  // finish() from deleting this dialog a second time.
  if (m_stream) m_stream->m_dialog = nullptr;
}

void OutputDialog::customEvent(QEvent* event) {
  if (event->type() == kWorkerFinishedEvent) {
    m_ok->setEnabled(true);
  } else if (event->type() == kWorkerMessageEvent) {
    const auto* message = static_cast<WorkerMessageEvent*>(event);
    m_text->setTextColor(levelColour(message->level()));
    m_text->append(message->text());
  }
}

OutputDialogStream::OutputDialogStream(const QString& caption, QWidget* parent) {
  if (!parent) return;
  m_dialog = new OutputDialog(parent, caption);
  m_dialog->show();
  m_dialog->setEnabled(true);
}

OutputDialogStream::~OutputDialogStream() { finish(); }

void OutputDialogStream::write(const char* data, unsigned length) {
  if (!m_dialog) return;
  m_dialog->m_text->append(QString::fromUtf8(data, static_cast<qsizetype>(length)));
  QApplication::processEvents();
}

QString OutputDialogStream::text() const { return m_dialog ? m_dialog->m_text->toPlainText() : QString(); }

// The destructor calls this too. After an explicit call m_dialog is null, so the second one
// returns at once and nobody waits twice.
void OutputDialogStream::finish() {
  if (!m_dialog) return;
  m_dialog->activateWindow();
  m_dialog->m_ok->setEnabled(true);
  m_dialog->m_ok->show();
  m_dialog->m_ok->setFocus();
  m_dialog->setWaitingStream(this);
  while (m_dialog && m_dialog->isVisible()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  if (!m_dialog) return;
  m_dialog->setWaitingStream(nullptr);
  delete m_dialog;
  m_dialog = nullptr;
}

}  // namespace tenmark
