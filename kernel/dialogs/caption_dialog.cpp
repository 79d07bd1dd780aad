// The dialog base: caption installation, guarded title, redraw entry, early ends.
#include "kernel/dialogs/caption_dialog.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <QImage>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPixmap>

#include "core/config/options_client.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/redraw_chain.h"
#include "kernel/dialogs/branding.h"
#include "platform/os/library.h"
#include "platform/ui/qt/owner_window.h"
#include "platform/ui/qt/title_width.h"
#include "platform/suite/ctl/caption.h"
#include "platform/suite/ctl/dialog_window.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace {

std::atomic<CqemCaptionDialog::WindowNotice>& Notice() noexcept {
  static std::atomic<CqemCaptionDialog::WindowNotice> notice{nullptr};
  return notice;
}

}  // namespace

CqemCaptionDialog::CqemCaptionDialog(int templateId, QWidget* parent, HWND parentWindow)
    : QDialog(parent),
      m_nTemplate(templateId),
      m_hParent(parentWindow),
      m_pBranding(&CqemGetBranding()),
      m_redraw(std::make_unique<CqemRedrawChain>(parentWindow)) {
  setObjectName(QStringLiteral("dialog%1").arg(templateId));
  m_window = std::make_unique<CqemDialogWindow>(this);
}

CqemCaptionDialog::~CqemCaptionDialog() {
  m_redraw.reset();  // repaints and leaves the chain unless done() did so
}

HWND CqemCaptionDialog::WindowHandle() const noexcept {
  return m_window ? m_window->Handle() : nullptr;
}

void CqemCaptionDialog::SetWindowNotice(WindowNotice notice) noexcept { Notice().store(notice); }

QIcon CqemCaptionDialog::BrandingIcon(const CqemBranding* branding) {
  // The kernel's own icon: the product colour with a white ring. Painted once per colour
  // (every dialog shows it): an image, not a pixmap, so none outlives the application; not
  // thread_local, whose destructor would keep the library from being unloaded.
  static std::mutex lock;
  static std::vector<std::pair<DWORD, QImage>> painted;
  const DWORD colour = branding ? branding->Colour(201) : 0x48AF41;
  const std::lock_guard held(lock);
  auto it = std::find_if(painted.begin(), painted.end(), [&](const auto& entry) { return entry.first == colour; });
  if (it == painted.end()) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(CqemColorFromColorRef(colour));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(2, 2, 12, 12);
    painter.end();
    it = painted.insert(painted.end(), {colour, image});
  }
  return QIcon(QPixmap::fromImage(it->second));
}

bool CqemCaptionDialog::OnInitDialog() {
  if (!m_caption) {
    auto caption = std::make_unique<CSingleLineCaption>();
    if (caption->Install(this)) m_caption = caption.release();  // the dialog owns it now
  }
  if (!m_caption) return true;  // a layout the strip cannot join: the dialog still works
  CGradientCaptionBackground background;
  CCaptionTextAttributes text;
  if (m_pBranding) {
    m_caption->SetIcon(BrandingIcon(m_pBranding));
    background.SetCustomColors(m_pBranding->Colour(CqemBranding::kCaptionStart),
                               m_pBranding->Colour(CqemBranding::kCaptionEnd));
    text.SetActiveColor(m_pBranding->Colour(CqemBranding::kCaptionText));
  } else {
    background.SetCustomColors(0x48AF41, 0xFFFFFF);
    text.SetActiveColor(0xFFFFFF);
  }
  text.SetInactiveColor(-1);
  m_caption->SetBackground(background);
  m_caption->SetTextAttributes(text);
  if (const WindowNotice notice = Notice().load(); notice && WindowHandle()) notice(WindowHandle());
  return true;
}

int CqemCaptionDialog::DoModal() {
  if (!m_bInitialised) {
    m_bInitialised = true;
    m_nEarlyEnd = 0;
    if (!OnInitDialog()) return kDialogCancel;
    if (m_nEarlyEnd) return m_nEarlyEnd;
  }
  m_bInModal = true;
  // A caller's window of another process: the window manager keeps the dialog above it.
  static_cast<void>(platform::ui::BelongToOwnerWindow(*this, m_hParent));
  // The foreground window also over a modal window of the kernel that has the focus (the
  // settings sheet), which a window manager would otherwise keep in front of it.
  platform::ui::ActivateWhenMapped(*this);
  // Modal from its first showing: a window shown before exec() makes it modal stays blocked by
  // a modal window opened earlier (the settings sheet), which takes its input and its focus.
  if (windowModality() == Qt::NonModal) setWindowModality(Qt::ApplicationModal);
  show();
  activateWindow();  // the active and foreground window
  const int code = exec();
  m_bInModal = false;
  return code == kDialogOk ? kDialogOk : kDialogCancel;
}

void CqemCaptionDialog::EndDialog(int code) {
  if (m_bInModal || isVisible()) {
    done(code);
  } else {
    m_nEarlyEnd = code;
    done(code);
  }
}

void CqemCaptionDialog::done(int code) {
  QDialog::done(code);
  // The window below gets its area back at once, then the chain's windows.
  const HWND below = m_hParent ? m_hParent : (m_pBranding ? m_pBranding->m_hKernelWindow : nullptr);
  if (below)
    static_cast<void>(RedrawWindow(below, nullptr, nullptr, RDW_UPDATENOW | RDW_INVALIDATE));
  if (m_redraw) m_redraw->Pop();
}

void CqemCaptionDialog::Redraw() {
  if (m_redraw) m_redraw->Redraw();
}

int CqemCaptionDialog::OnHelp(DWORD contextId) {
  // The help record as the help library reads it: size, context type (window), control id,
  // item handle, context id, mouse position; 32-bit fields.
  constexpr DWORD kRecordSize = 28;
  constexpr DWORD kWindowContext = 1;
  BYTE record[kRecordSize] = {};
  const DWORD context = contextId ? contextId : HelpContext();
  std::memcpy(record, &kRecordSize, 4);
  std::memcpy(record + 4, &kWindowContext, 4);
  std::memcpy(record + 16, &context, 4);
  CqemString language;
  static_cast<void>(CqemGetOptionsClient().GetString(2, language));
  CqemString path = CqemKernelFolder();
  path.Append("qemHelp.dll");
  HMODULE help = LoadLibraryA(path.GetText());
  if (!help) help = LoadLibraryA("qemHelp.dll");
  if (!help) return 0;
  int answer = 0;
  using HelpProc = int (*)(HWND, const void*, const char*);
  if (const auto call = reinterpret_cast<HelpProc>(GetProcAddress(help, "qemHelp")))
    answer = call(WindowHandle(), record, language.GetText());
  FreeLibrary(help);
  return answer;
}

void CqemCaptionDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    // Nothing shown (no help installed): said, not left without effect.
    if (OnHelp() <= 0)
      static_cast<void>(CqemKernelMessageBox(CqemKernelText(kQemTextNoHelp).GetText(), 0, nullptr));
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CqemCaptionDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  Redraw();
}

bool CqemCaptionDialog::SetWindowText(const QString& title) {
  if (!CqemCtlTextEnabled::Enabled()) return false;
  setWindowTitle(title);
  platform::ui::FitWindowTitle(*this, title);
  if (WindowHandle()) {
    const QByteArray utf8 = title.toUtf8();
    static_cast<void>(SetWindowTextA(WindowHandle(), utf8.constData()));
  }
  return true;
}
