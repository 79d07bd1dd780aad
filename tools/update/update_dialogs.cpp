// The Qt windows of qemUpdTool; the work stays in CqemUpdToolApp and CqemUpdWorker.
#include "tools/update/update_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/update/update_texts.h"
#include "tools/update/update_worker.h"

namespace {

// Windows' mnemonic '&' is Qt's too; "\r\n" becomes '\n'.
QString Ui(const std::string& text) {
  return QString::fromUtf8(text.c_str()).replace("\r\n", "\n");
}

std::string Format(const std::string& pattern, const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "%s") == 0) {
      out += value;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

CqemUpdQtWindows::CqemUpdQtWindows(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}
CqemUpdQtWindows::~CqemUpdQtWindows() = default;

void CqemUpdQtWindows::EnsureApplication() {
  if (!m_application && !QApplication::instance())
    m_application = std::make_unique<QApplication>(m_argc, m_argv);
}

bool CqemUpdQtWindows::RunProgress(CqemUpdWorker& worker, bool english) {
  EnsureApplication();
  QDialog dialog;
  dialog.setWindowTitle(Ui(CqemUpdText(update::kTextProgressCaption, english)));
  auto* layout = new QVBoxLayout(&dialog);
  auto* status = new QLabel(&dialog);
  status->setObjectName("1003");
  status->setAlignment(Qt::AlignCenter);
  auto* progress = new QProgressBar(&dialog);
  progress->setObjectName("1004");
  progress->setRange(0, update::kProgressMaximum);
  auto* button = new QPushButton(Ui(CqemUpdText(update::kTextCancelButton, english)), &dialog);
  button->setObjectName("1");
  layout->addWidget(status);
  layout->addWidget(progress);
  layout->addWidget(button);
  QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::reject);

  worker.SetStatusFunction([&](UINT id) {
    const QString text = Ui(CqemUpdText(id, english));
    QMetaObject::invokeMethod(
        status, [status, text] { status->setText(text); }, Qt::QueuedConnection);
  });
  worker.SetProgressFunction([&](int position) {
    QMetaObject::invokeMethod(
        progress, [progress, position] { progress->setValue(position); }, Qt::QueuedConnection);
  });
  bool succeeded = false;
  std::thread thread([&] {
    succeeded = worker.RunSteps() == 0;
    // Success closes the dialog; a failure leaves it open with its status for the user.
    if (succeeded) {
      QMetaObject::invokeMethod(
          &dialog, [&dialog] { dialog.accept(); }, Qt::QueuedConnection);
      return;
    }
    // The failure says which address answered what, the bar no longer stands at a step, and
    // the button closes what is over.
    QString reasons;
    for (const CqemUpdFailure& failure : worker.Failures())
      reasons += '\n' + Ui(CqemUpdFailureText(failure, english));
    const QString close = Ui(CqemUpdText(update::kTextCloseAfterFailure, english));
    const QString title = Ui(CqemUpdText(update::kTextProgressFailedCaption, english));
    // Nothing is loaded any more: the title says so as well as the status.
    QMetaObject::invokeMethod(
        &dialog,
        [&dialog, status, progress, button, reasons, close, title] {
          dialog.setWindowTitle(title);
          status->setText(status->text() + reasons);
          progress->reset();
          button->setText(close);
        },
        Qt::QueuedConnection);
  });
  dialog.exec();
  // A close before the end stops the worker before its next step; its files go with it.
  worker.Stop();
  thread.join();
  worker.SetStatusFunction({});
  worker.SetProgressFunction({});
  QCoreApplication::removePostedEvents(status);
  QCoreApplication::removePostedEvents(progress);
  return succeeded && dialog.result() == QDialog::Accepted;
}

namespace {

// Whether the Qt platform the program would open has a display to open: without one Qt ends
// the process, so a silent run says its text on standard error instead.
bool DisplayAvailable() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string platform = chosen ? chosen : "";
  if (platform.empty()) return set("DISPLAY") || set("WAYLAND_DISPLAY");
  if (platform.rfind("xcb", 0) == 0) return set("DISPLAY");
  if (platform.rfind("wayland", 0) == 0) return set("WAYLAND_DISPLAY");
  return true;  // offscreen, minimal, vnc and the like need none
}

}  // namespace

void CqemUpdQtWindows::ShowInformation(const std::string& caption, const std::string& text) {
  if (!m_application && !QApplication::instance() && !DisplayAvailable()) {
    std::fprintf(stderr, "%s\n%s\n", caption.empty() ? "Information..." : caption.c_str(),
                 text.c_str());
    return;
  }
  EnsureApplication();
  QDialog dialog;
  dialog.setWindowTitle(caption.empty() ? QString("Information...") : Ui(caption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* edit = new QPlainTextEdit(Ui(text), &dialog);
  edit->setObjectName("1005");
  edit->setReadOnly(true);
  auto* ok = new QPushButton("OK", &dialog);
  ok->setObjectName("1");
  layout->addWidget(edit);
  layout->addWidget(ok);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  dialog.exec();
}

void CqemUpdQtWindows::ShowMessage(const std::string& text) {
  EnsureApplication();
  QMessageBox::information(nullptr, "qemUpdTool", Ui(text));
}

void CqemUpdQtWindows::RunMainDialog(CqemUpdToolApp& app) {
  EnsureApplication();
  const bool english = app.m_useEnglish;
  const std::string product = app.ProductName();
  QDialog dialog;
  dialog.setWindowTitle(Ui(Format(CqemUpdText(update::kTextCaption, english), product)));
  auto* layout = new QVBoxLayout(&dialog);
  auto* welcome =
      new QLabel(Ui(Format(CqemUpdText(update::kTextWelcome, english), product)), &dialog);
  welcome->setObjectName("1000");
  welcome->setWordWrap(true);
  auto* hint = new QLabel(Ui(CqemUpdText(update::kTextConnectionHint, english)), &dialog);
  hint->setObjectName("1001");
  hint->setWordWrap(true);
  auto* start = new QPushButton(Ui(CqemUpdText(update::kTextStartButton, english)), &dialog);
  start->setObjectName("1002");
  auto* close = new QPushButton(Ui(CqemUpdText(update::kTextCloseButton, english)), &dialog);
  close->setObjectName("2");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(start);
  buttons->addWidget(close);
  layout->addWidget(welcome);
  layout->addWidget(hint);
  layout->addLayout(buttons);
  QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(start, &QPushButton::clicked, &dialog, [&] {
    if (app.RunUpdate(false, *this)) dialog.accept();
  });
  dialog.exec();
}
