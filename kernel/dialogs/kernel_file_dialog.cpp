// The kernel's file dialog and its watcher.
#include "kernel/dialogs/kernel_file_dialog.h"

#include <chrono>

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include "core/base/guard.h"
#include "kernel/base/redraw_chain.h"

// Runs a Qt file dialog modally while a second thread has the redraw chain repaint whenever the
// dialog's frame changes. Window publishes its frame under m_geometryLock and its visibility in
// m_bVisible; Watch polls these and does not touch the widget itself. DoModal starts the watcher,
// runs the dialog and joins the thread before it pops the redraw chain. A title or name check has
// to be set before DoModal to have effect.
class CqemKernelFileDialog::Window final : public QFileDialog {
 public:
  Window(CqemKernelFileDialog& owner, QWidget* parent) : QFileDialog(parent), m_owner(owner) {}
  std::function<bool(const QString&)> m_check;

  void accept() override {
    const QStringList files = selectedFiles();
    if (m_check && !files.isEmpty() && !m_check(files.front())) return;  // stays open
    QFileDialog::accept();
  }

 protected:
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize: {
        // The frame is stored before m_bVisible is set, so once Watch sees the dialog as visible,
        // it starts from a real frame.
        std::lock_guard<std::mutex> lock(m_owner.m_geometryLock);
        m_owner.m_geometry = frameGeometry();
        if (event->type() == QEvent::Show) m_owner.m_bVisible = true;
        break;
      }
      case QEvent::Hide:
        m_owner.m_bVisible = false;
        break;
      default:
        break;
    }
    return QFileDialog::event(event);
  }

 private:
  CqemKernelFileDialog& m_owner;
};

// Turns "text|patterns|" pairs into Qt's filter list: "Certificates|*.cer;*.crt|" becomes
// "Certificates (*.cer *.crt)". An empty text ends the list, and a last part without a partner is
// dropped.
QString CqemKernelFileDialog::QtFilter(const char* filter) {
  if (!filter) return {};
  const QStringList parts = QString::fromUtf8(filter).split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString text = parts[i];
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    // Qt takes the patterns from the parentheses. A text that already has some keeps them only if
    // they contain the converted patterns; "(*.cer;*.crt)" is replaced by "(*.cer *.crt)".
    if (!text.contains('('))
      text += QStringLiteral(" (") + patterns + QStringLiteral(")");
    else if (!text.contains(patterns))
      text = text.left(text.indexOf('(')).trimmed() + QStringLiteral(" (") + patterns +
             QStringLiteral(")");
    filters << text;
  }
  return filters.join(QStringLiteral(";;"));
}

CqemKernelFileDialog::CqemKernelFileDialog(HWND parentWindow, bool open,
                                           const char* defaultExtension, const char* fileName,
                                           const char* filter, QWidget* parent)
    : m_dialog(std::make_unique<Window>(*this, parent)),
      m_redraw(std::make_unique<CqemRedrawChain>(parentWindow)) {
  QFileDialog& d = *m_dialog;
  d.setObjectName(QStringLiteral("CqemKernelFileDialog"));
  // The child lookups below need Qt's own widgets, which a native dialog would not provide.
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  d.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  d.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (defaultExtension) d.setDefaultSuffix(QString::fromUtf8(defaultExtension));
  if (const QString qtFilter = QtFilter(filter); !qtFilter.isEmpty()) d.setNameFilter(qtFilter);
  if (fileName && *fileName) d.selectFile(QString::fromUtf8(fileName));
  // Control names the dialog scripts use: the file name field and the accepting button.
  if (auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    edit->setObjectName(QStringLiteral("fileNameEdit"));
  if (auto* box = d.findChild<QDialogButtonBox*>()) {
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
        button->setObjectName(QStringLiteral("IDOK"));
      else if (box->buttonRole(button) == QDialogButtonBox::RejectRole)
        button->setObjectName(QStringLiteral("IDCANCEL"));
  }
}

// Defined where Window is complete, as deleting m_dialog requires.
CqemKernelFileDialog::~CqemKernelFileDialog() = default;

QFileDialog* CqemKernelFileDialog::Dialog() const noexcept { return m_dialog.get(); }

void CqemKernelFileDialog::SetTitle(const QString& title) { m_dialog->setWindowTitle(title); }

void CqemKernelFileDialog::SetNameCheck(std::function<bool(const QString&)> check) {
  m_dialog->m_check = std::move(check);
}

// Waits for the dialog to show, then compares its frame with the last one seen every 100 ms. A
// stop request ends either loop.
void CqemKernelFileDialog::Watch(std::stop_token stop) {
  using namespace std::chrono_literals;
  while (!stop.stop_requested() && !m_bVisible.load()) std::this_thread::sleep_for(100ms);
  QRect seen;
  {
    std::lock_guard<std::mutex> lock(m_geometryLock);
    seen = m_geometry;
  }
  while (!stop.stop_requested()) {
    QRect now;
    {
      std::lock_guard<std::mutex> lock(m_geometryLock);
      now = m_geometry;
    }
    // The lock is already released here, so a slow redraw does not hold up the dialog's event
    // handling.
    if (now != seen) {
      m_redraw->Redraw();
      seen = now;
    }
    std::this_thread::sleep_for(100ms);
  }
  // Covers a move made after the last poll and the area the closed dialog leaves.
  m_redraw->Redraw();
}

// Answers 1 with m_path set when a file was accepted, else 2, also after an exception.
int CqemKernelFileDialog::DoModal() {
  int answer = 2;
  try {
    m_bRunning = true;
    std::jthread watcher([this](std::stop_token stop) {
      Watch(stop);
      m_bRunning = false;
    });
    const int code = m_dialog->exec();
    watcher.request_stop();
    // From here on the watcher no longer uses m_redraw. If exec throws, the jthread's destructor
    // does the same stop and join.
    watcher.join();
    if (code == QDialog::Accepted && !m_dialog->selectedFiles().isEmpty()) {
      m_path = m_dialog->selectedFiles().front();
      answer = 1;
    }
  } catch (...) {
    qem::NoteCaught(__func__);
    answer = 2;
  }
  // Needed again for the case where the thread could not be started and so never cleared the flag.
  m_bRunning = false;
  m_redraw->Pop();
  return answer;
}
