// The output dialog of a long check: its running text, and OK once the check has ended; the
// stream through which the check writes into it.
#pragma once

#include <QDialog>
#include <QEvent>
#include <QString>

#include "tender/libs/util/byte_sink.h"

class QPushButton;
class QTextEdit;

namespace tenmark {

class OutputDialogStream;

// Events a check's worker posts to the dialog: its start, its end and a message with a level.
inline constexpr QEvent::Type kWorkerStartedEvent = static_cast<QEvent::Type>(2000);
inline constexpr QEvent::Type kWorkerFinishedEvent = static_cast<QEvent::Type>(2001);
inline constexpr QEvent::Type kWorkerMessageEvent = static_cast<QEvent::Type>(2100);

class WorkerMessageEvent : public QEvent {
 public:
  WorkerMessageEvent(int level, QString text)
      : QEvent(kWorkerMessageEvent), m_level(level), m_text(std::move(text)) {}
  int level() const { return m_level; }
  const QString& text() const { return m_text; }

 private:
  int m_level;
  QString m_text;
};

class OutputDialog : public QDialog {
  Q_OBJECT

 public:
  OutputDialog(QWidget* parent, const QString& caption);
  ~OutputDialog() override;
  QTextEdit* textView() const { return m_text; }
  QPushButton* okButton() const { return m_ok; }
  void setWaitingStream(OutputDialogStream* stream) { m_stream = stream; }

 protected:
  void customEvent(QEvent* event) override;

 private:
  QTextEdit* m_text;
  QPushButton* m_ok;
  OutputDialogStream* m_stream = nullptr;
  friend class OutputDialogStream;
};

class OutputDialogStream : public pelmo::ByteSink {
 public:
  // With a parent the dialog is made and shown; without one the output goes nowhere.
  OutputDialogStream(const QString& caption, QWidget* parent);
  ~OutputDialogStream() override;
  OutputDialogStream(const OutputDialogStream&) = delete;
  OutputDialogStream& operator=(const OutputDialogStream&) = delete;

  void write(const char* data, unsigned length) override;
  QString text() const;
  // Waits, keeping the events going, until the user closes the dialog with OK.
  void finish();
  OutputDialog* dialog() const { return m_dialog; }

 private:
  friend class OutputDialog;
  OutputDialog* m_dialog = nullptr;
};

}  // namespace tenmark
