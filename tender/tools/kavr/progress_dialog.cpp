/*
 * Shows a small window that runs the termination work on a TerminationThread while a timer keeps
 * the bar moving. One button carries the whole course: it first calls start(), is disabled during
 * the run, and closes the window once finalize() has shown the outcome.
 */
#include "tender/tools/kavr/progress_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <string>
#include <utility>

#include "tender/tools/kavr/terminate_environment.h"
#include "tender/tools/kavr/termination_thread.h"

namespace kavr {

namespace {
constexpr int kTickMs = 10;
constexpr int kStep = 2;
constexpr int kMinimumWidth = 261;
constexpr int kMinimumHeight = 120;
}  // namespace

ProgressDialog::ProgressDialog(QWidget* parent, std::function<int()> work) : QDialog(parent) {
  setObjectName("ProgressDialog");
  m_timer = new QTimer(this);
  m_thread = new TerminationThread(this, std::move(work));

  auto* layout = new QVBoxLayout(this);
  layout->setObjectName("ProgressDialogLayout");
  layout->setContentsMargins(11, 11, 11, 11);
  layout->setSpacing(6);
  m_label = new QLabel(this);
  m_label->setObjectName("label");
  m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  m_label->setWordWrap(true);  // a failure takes two lines
  layout->addWidget(m_label);
  m_progressBar = new QProgressBar(this);
  m_progressBar->setObjectName("progressBar");
  // A bar that only shows that something happens: each tick moves it on, no percentage.
  m_progressBar->setRange(0, 100);
  m_progressBar->setValue(0);
  m_progressBar->setTextVisible(false);
  layout->addWidget(m_progressBar);
  layout->addItem(new QSpacerItem(21, 16, QSizePolicy::Minimum, QSizePolicy::Expanding));
  auto* row = new QHBoxLayout();
  row->setObjectName("layout1");
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addItem(new QSpacerItem(61, 21, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_okButton = new QPushButton(this);
  m_okButton->setObjectName("okButton");
  m_okButton->setDefault(true);
  row->addWidget(m_okButton);
  layout->addLayout(row);

  // Must come before the label text below, since languageChange() fills the label with a
  // placeholder. Calling it later would overwrite the current message in the same way.
  languageChange();
  resize(minimumSizeHint().expandedTo(QSize(kMinimumWidth, kMinimumHeight)));

  m_label->setText(QStringLiteral("Varentek beenden?"));
  m_okButton->disconnect();
  connect(m_okButton, &QPushButton::clicked, this, &ProgressDialog::start);
  connect(m_timer, &QTimer::timeout, this, &ProgressDialog::proceed);
  // The end of the run reaches the GUI thread as a queued signal: the window keeps handling its
  // events meanwhile, without a loop of its own.
  connect(m_thread, &QThread::finished, this, &ProgressDialog::finalize);
}

// Destroying a QThread that still runs aborts the program, and the thread is a child of this
// dialog. Closing during the run therefore blocks here until the work is done; a thread that never
// started returns at once.
ProgressDialog::~ProgressDialog() { m_thread->wait(); }

void ProgressDialog::languageChange() {
  setWindowTitle(tr("ProgressDialog"));
  m_label->setText(tr("<use setLabelText() to set label text>"));
  m_okButton->setText(tr("Ok"));
}

void ProgressDialog::start() {
  // Once per program start: a second click during the run finds the button disabled.
  if (m_ran) return;
  m_ran = true;
  m_okButton->setEnabled(false);
  m_label->setText(QStringLiteral("Beende Varentek..."));
  m_timer->start(kTickMs);
  // However short the work is, finalize() waits in the event queue until control returns there, so
  // it cannot overtake the rest of this method.
  m_thread->start();
  emit started();
}

void ProgressDialog::proceed() {
  // The bar climbs 0, 2, up to 100; then 102 % 101 gives 1 and it runs over the odd values to 99,
  // after which 101 % 101 is 0 again. At 10 ms a tick one climb takes about half a second.
  m_progressBar->setValue((m_progressBar->value() + kStep) % (m_progressBar->maximum() + 1));
}

void ProgressDialog::finalize() {
  m_timer->stop();
  // The status is read only after the thread has finished, so the two threads do not touch it at
  // the same time.
  const std::string problem = terminationProblem(m_thread->status());
  m_label->setText(problem.empty() ? QStringLiteral("Varentek wurde beendet.")
                                   : QString::fromStdString(problem));
  m_progressBar->setValue(0);
  m_okButton->setEnabled(true);
  // Takes away the connection to start(), so that the next click only closes the window, after a
  // failure as well as after a success.
  m_okButton->disconnect();
  connect(m_okButton, &QPushButton::clicked, this, &QDialog::close);
}

}  // namespace kavr
