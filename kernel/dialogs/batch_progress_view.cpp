// The batch signing window's widgets.
#include "kernel/dialogs/batch_progress_view.h"

#include <algorithm>

#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "kernel/dialogs/dialog_texts.h"
#include "kernel/jobs/batch_list.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/dialog_script.h"

namespace {

// Builds the batch window's widgets in code and turns calls made through the view interface into
// widget updates, with texts converted from UTF-8 on the way. The view decides nothing about the
// batch: a cancel goes out as a posted WM_COMMAND to the window handle it was given, and RunModal
// keeps the window up until the caller's predicate turns true.
QString ToQString(const CqemString& text) {
  return QString::fromUtf8(text.GetText(), static_cast<qsizetype>(text.GetLength()));
}

}  // namespace

CqemBatchProgressView::CqemBatchProgressView(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dialog536"));
  // It closes itself when the batch ends: a dialog script lets it run with its widgets.
  setProperty(platform::ui::kTakesNoAnswerProperty, true);
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  setFont(font);
  auto* outer = new QVBoxLayout(this);
  m_group = new QGroupBox(this);
  m_group->setObjectName(QStringLiteral("564"));
  auto* inner = new QVBoxLayout(m_group);
  m_position = new QLabel(CqemDialogText(5431, "Signiere Datei %1 von %2").arg(1).arg(1), m_group);
  m_position->setObjectName(QStringLiteral("562"));
  auto* nameRow = new QHBoxLayout();
  m_label = new QLabel(QStringLiteral("Dateiname:"), m_group);
  m_label->setObjectName(QStringLiteral("565"));
  m_fileName = new QLabel(m_group);
  m_fileName->setObjectName(QStringLiteral("561"));
  nameRow->addWidget(m_label);
  nameRow->addWidget(m_fileName, 1);
  m_progress = new QProgressBar(m_group);
  m_progress->setObjectName(QStringLiteral("560"));
  m_progress->setTextVisible(false);
  inner->addWidget(m_position);
  inner->addLayout(nameRow);
  inner->addWidget(m_progress);
  outer->addWidget(m_group);
  m_cancel = new QPushButton(CqemDialogText(102, "Abbrechen"), this);
  m_cancel->setObjectName(QStringLiteral("IDCANCEL"));
  outer->addWidget(m_cancel, 0, Qt::AlignHCenter);
  // The button takes the same path as Escape and the close box, so the override below is the one
  // place where a cancel starts.
  connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
  resize(std::max(sizeHint().width(), 320), sizeHint().height());
}

// QDialog::reject is not called, so the window stays open after a cancel until RunModal hides it.
// Without a window handle, or while the Cancel button is disabled, the request is dropped.
void CqemBatchProgressView::reject() {
  // The window's logic cancels (it waits for the thread and deletes the batch's outputs).
  if (m_hWindow && m_cancel->isEnabled()) PostMessageA(m_hWindow, WM_COMMAND, 2, 0);
}

void CqemBatchProgressView::SetTitle(const CqemString& text) { setWindowTitle(ToQString(text)); }
void CqemBatchProgressView::SetLabel(const CqemString& text) { m_label->setText(ToQString(text)); }
void CqemBatchProgressView::SetCancelText(const CqemString& text) {
  m_cancel->setText(ToQString(text));
}
// The range belongs before the positions, since QProgressBar ignores a value outside it. A count
// of 0 makes both ends 0, which Qt shows as a busy indicator.
void CqemBatchProgressView::SetRange(LONG files) { m_progress->setRange(0, files); }
void CqemBatchProgressView::SetPosition(LONG position) { m_progress->setValue(position); }
void CqemBatchProgressView::SetPositionText(const CqemString& text) {
  m_position->setText(ToQString(text));
}
void CqemBatchProgressView::SetFileName(const CqemString& text) {
  m_fileName->setText(ToQString(text));
}
void CqemBatchProgressView::EnableCancel(bool enable) { m_cancel->setEnabled(enable); }

void CqemBatchProgressView::SetFileNames(const std::vector<CqemBatchFile>& files) {
  const QFontMetrics metrics(m_fileName->font());
  int widest = 0;
  for (const CqemBatchFile& file : files)
    widest = std::max(widest, metrics.horizontalAdvance(ToQString(CqemBatchShownName(file.text[0]))));
  // A widest name of 200 pixels gives 135 + 260 = 395, so a window 320 wide grows to 395, while
  // one already that wide keeps its size and flags.
  const int needed = static_cast<int>(135 + 1.3 * widest);
  if (width() < needed) {
    resize(needed, height());
    // Qt hides a visible widget when its window flags change, so this belongs before the show() in
    // RunModal.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
}

bool CqemBatchProgressView::RunModal(const std::function<bool()>& done) {
  setModal(true);
  show();
  // The nested loop keeps painting and clicks alive while done() is polled every 10 ms on this
  // thread, so done() has to return quickly.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(10);
  // A batch that has already ended skips the loop instead of waiting for the first tick.
  if (!done()) loop.exec();
  hide();
  return true;
}
