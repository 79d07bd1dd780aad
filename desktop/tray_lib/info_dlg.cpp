// The information window: size, edge, slides and painting.
#include "desktop/tray_lib/info_dlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <utility>

#include "core/base/byte_string.h"
#include "core/config/language_dlls.h"
#include "desktop/tray_lib/tray_app.h"
#include "platform/os/library.h"
#include "platform/ui/qt/images.h"
#include "platform/ui/qt/resources.h"
#include "platform/ui/qt/system_metrics.h"

namespace {

// Shows a small note beside the taskbar and moves it in and out of view step by step. StartLayout
// measures the text, picks the screen edge and starts a slide if the note is not yet shown;
// StartHide starts the opposite one. One slide at a time is kept in m_slide, and one further move
// may wait in m_waiting until EndSlide starts it. BeginLayout and BeginHide leave the steps to the
// timer, while Layout and Hide play them to the end through Finish. Ticking the box sets
// m_bClosedByUser, which keeps further layouts from starting.
constexpr UINT kBackgroundBitmap = 220;
constexpr UINT kHideBoxText = 5424;
constexpr int kStripHeight = 34;
constexpr const char* kHideBoxLabel = "&ausblenden";

// Text `number` of the tray's language modules, else builtIn.
QString TrayText(UINT number, const char* builtIn) {
  CqemString text;
  if (!CqemSucceeded(TrayLanguages().FindText(number, text)) || text.IsEmpty())
    text.SetText(builtIn);
  return QString::fromUtf8(text.GetText(), static_cast<qsizetype>(text.GetLength()));
}

QSize ScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() : QSize(1024, 768);
}

// The right and bottom of a RECT lie just outside the area, so {10, 20, 110, 70} becomes 100 by 50
// at (10, 20).
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// A window just shown is drawn only once the display has exposed it: let that arrive (no
// input is processed) before the slide paints step by step without the event loop.
void WaitExposed(QWidget& widget) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 500) {
    const QWindow* window = widget.windowHandle();
    if (window && window->isExposed()) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  }
}

}  // namespace

CqemTrayInfoDlg::CqemTrayInfoDlg()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("219"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The template's text, shown while the first note slides in.
  m_pTextCtrl = new QLabel(TrayText(9706, "Die Datei wird signiert"), this);
  m_pTextCtrl->setObjectName(QStringLiteral("202"));
  m_pTextCtrl->setTextFormat(Qt::PlainText);
  m_pTextCtrl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_pTextCtrl->move(12, 8);
  m_pHideBox = new QCheckBox(QString::fromUtf8(kHideBoxLabel), this);
  m_pHideBox->setObjectName(QStringLiteral("203"));
  m_pHideBox->move(12, 28);
  m_pHideBox->resize(m_pHideBox->sizeHint());
  // setChecked does not emit clicked, so the reset in StartLayout is not taken for the user
  // closing the note.
  QObject::connect(m_pHideBox, &QCheckBox::clicked, this, [this] { OnHideBox(); });
}

// A text of 100 by 16 and a box of 90 by 20 give a note of 135 by 60: max(115, 90) + 20 wide and
// 20 + 16 + 24 high.
QSize CqemTrayInfoDlg::NoteSize(QSize text, QSize box) {
  return QSize(std::max(text.width() + 15, box.width()) + 20, box.height() + text.height() + 24);
}

// The square 0, 0, 8, 8 is the marker StartLayout begins with and keeps when it has no taskbar
// window. A strip along the bottom stands in for it: {0, 734, 1024, 768} on a screen of 1024 by
// 768.
RECT CqemTrayInfoDlg::TaskbarRect(RECT reported, int screenWidth, int screenHeight) {
  if (reported.left == 0 && reported.top == 0 && reported.right == 8 && reported.bottom == 8)
    return {0, screenHeight - kStripHeight, screenWidth, screenHeight};
  return reported;
}

CqemTrayInfoDlg::Edge CqemTrayInfoDlg::ChooseEdge(const RECT& t, int sw, int sh, int w, int h,
                                                  RECT* target) {
  const double halfWidth = sw / 2.0;
  const double halfHeight = sh / 2.0;
  RECT r{};
  Edge edge;
  // The order of the tests matters, as later branches rely on earlier ones having failed. On 1024
  // by 768, a bar {0, 728, 1024, 768} reaches the right side but starts left of the middle, so it
  // falls through to the bottom; a note of 135 by 60 then gets {889, 668, 1024, 728}.
  if (t.right >= sw && t.left >= halfWidth) {
    edge = kRight;
    r = {t.left - w, t.bottom - h - 2, t.left, t.bottom - 2};
  } else if ((t.right > halfWidth || t.left >= sw) && t.bottom >= sh && t.top >= halfHeight) {
    edge = kBottom;
    r = {t.right - w, t.top - h, t.right, t.top};
  } else if (t.right > halfWidth || t.left >= sw) {
    edge = kTop;
    r = {t.right - w, t.bottom, t.right, t.bottom + h};
  } else {
    edge = kLeft;
    r = {t.right, t.bottom - h - 2, t.right + w, t.bottom - 2};
  }
  if (target) *target = r;
  return edge;
}

// The remaining distance shrinks but does not reach zero: a height of 60 gives 60, 55 and so on
// down to 5, twelve steps. The slide's end function sets the exact resting place. At the side
// edges the window widens from 3 pixels instead of moving at full size.
std::vector<QRect> CqemTrayInfoDlg::SlideInSteps(Edge edge, const QRect& r, int w, int h) {
  std::vector<QRect> steps;
  switch (edge) {
    case kBottom:
      for (int d = h; d >= 1; d -= 5) steps.emplace_back(r.left(), r.top() + d, w, h);
      break;
    case kRight:
      for (int d = w; d >= 1; d -= 10) steps.emplace_back(r.left() + d, r.top(), w - d + 3, h);
      break;
    case kTop:
      for (int d = h; d >= 1; d -= 5) steps.emplace_back(r.left(), r.top() - d, w, h);
      break;
    case kLeft:
      for (int d = w; d >= 1; d -= 10) steps.emplace_back(r.left() - 3, r.top(), w - d + 3, h);
      break;
  }
  return steps;
}

std::vector<QRect> CqemTrayInfoDlg::SlideOutSteps(Edge edge, const QRect& r, int w, int h) {
  std::vector<QRect> steps;
  switch (edge) {
    case kBottom:
      for (int d = 0; d < h; d += 5) steps.emplace_back(r.left(), r.top() + d, w, h);
      break;
    case kRight:
      for (int d = 0; d < w; d += 10) steps.emplace_back(r.left() + d, r.top(), w - d + 3, h);
      break;
    case kTop:
      for (int d = 0; d < h; d += 5) steps.emplace_back(r.left(), r.top() - d, w, h);
      break;
    case kLeft:
      for (int d = 0; d < w; d += 10) steps.emplace_back(r.left() - 3, r.top(), w - d + 3, h);
      break;
  }
  return steps;
}

void CqemTrayInfoDlg::Create() {
  // With the flag still set, Layout would place the note at once instead of sliding it in.
  m_bShown = 0;
  Layout();
}

QRect CqemTrayInfoDlg::CurrentRect() const {
  QRect r = geometry();
  // Without a native window, or with a top above the screen, the corner over an assumed bottom
  // strip is used: (889, 674) for a note of 135 by 60 on 1024 by 768.
  if (r.top() < 0 || !testAttribute(Qt::WA_WState_Created)) {
    const QSize screen = ScreenSize();
    r = QRect(screen.width() - m_size.width(), screen.height() - kStripHeight - m_size.height(),
              m_size.width(), m_size.height());
  }
  return r;
}

bool CqemTrayInfoDlg::IsShown() const noexcept {
  // The answer tells where the note is heading: a waiting move counts before the running slide,
  // and the slide before the resting state. During a slide out it is already false.
  if (m_waiting != Move::kNone) return m_waiting == Move::kLayout && !m_bClosedByUser;
  if (m_slide) return m_slide->showing;
  return m_bShown != 0;
}

void CqemTrayInfoDlg::Layout() {
  Finish();
  if (m_bClosedByUser || m_strText.empty()) return;
  StartLayout();
  Finish();
}

void CqemTrayInfoDlg::BeginLayout() {
  if (m_bClosedByUser || m_strText.empty()) return;
  if (m_slide) {
    // Only one move can wait, so a later request replaces an earlier one. The text is read when
    // the move starts, so the newest one is shown.
    m_waiting = Move::kLayout;
    return;
  }
  StartLayout();
}

void CqemTrayInfoDlg::StartLayout() {
  if (m_bClosedByUser || m_strText.empty()) return;
  const QString text = QString::fromUtf8(m_strText.c_str());
  const QSize extent = m_pTextCtrl->fontMetrics().size(0, text);
  const QSize box = m_pHideBox->sizeHint();
  m_size = NoteSize(extent, box);
  m_pTextCtrl->resize(m_size);

  const QSize screen = ScreenSize();
  RECT reported{0, 0, 8, 8};
  if (m_hTaskbar) GetWindowRect(m_hTaskbar, &reported);
  const RECT taskbar = TaskbarRect(reported, screen.width(), screen.height());
  RECT target{};
  m_nEdge = ChooseEdge(taskbar, screen.width(), screen.height(), m_size.width(), m_size.height(),
                       &target);
  m_pHideBox->setChecked(false);
  m_nHideBoxState = 0;
  const auto paint = [this, text] {
    m_pTextCtrl->setText(text);
    repaint();
  };
  if (m_bShown) {
    setGeometry(ToQRect(target));
    show();
    paint();
    return;
  }
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  setGeometry(ToQRect(target));
  StartSlideIn(target, [this, paint] {
    if (!m_bClosedByUser) show();
    paint();
  });
}

void CqemTrayInfoDlg::StartSlideIn(const RECT& target, std::function<void()> then) {
  if (m_bClosedByUser) {
    then();
    return;
  }
  m_pHideBox->setText(TrayText(kHideBoxText, kHideBoxLabel));
  m_pHideBox->resize(m_pHideBox->sizeHint());

  const QRect r = ToQRect(target);
  show();
  Slide slide;
  slide.steps = SlideInSteps(static_cast<Edge>(m_nEdge), r, m_size.width(), m_size.height());
  slide.pauseMs = 25;
  slide.showing = true;
  slide.end = [this, r, then = std::move(then)] {
    // Changing a window flag hides the window in Qt, so geometry and show have to follow.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setGeometry(r);
    show();
    repaint();
    m_bShown = 1;
    then();
  };
  StartSlide(std::move(slide));
}

void CqemTrayInfoDlg::Hide(bool immediately) {
  if (immediately) {
    DropMoves();
    hide();
    m_bShown = 0;
    return;
  }
  // Lets earlier moves end first, so that CurrentRect reads a resting place and not a step of a
  // slide.
  Finish();
  StartHide();
  Finish();
}

void CqemTrayInfoDlg::BeginHide() {
  if (m_slide) {
    m_waiting = Move::kHide;
    return;
  }
  StartHide();
}

void CqemTrayInfoDlg::StartHide() {
  // Taken before the steps move the window; the end function restores it, so the hidden note keeps
  // its resting place.
  const QRect r = CurrentRect();
  const auto end = [this, r] {
    setGeometry(r);
    hide();
    m_bShown = 0;
  };
  if (m_bClosedByUser || !m_bShown || !isVisible()) {
    end();
    return;
  }
  Slide slide;
  slide.steps = SlideOutSteps(static_cast<Edge>(m_nEdge), r, m_size.width(), m_size.height());
  // The vertical slides take smaller steps and longer pauses: 60 pixels make 12 steps of 30 ms,
  // while 135 pixels sideways make 14 steps of 10 ms.
  slide.pauseMs = m_nEdge == kBottom || m_nEdge == kTop ? 30 : 10;
  slide.end = end;
  StartSlide(std::move(slide));
}

void CqemTrayInfoDlg::StartSlide(Slide slide) {
  m_slide = std::move(slide);
  m_nExposeWaitMs = 0;
  if (!m_pStepTimer) {
    m_pStepTimer = new QTimer(this);
    m_pStepTimer->setSingleShot(true);
    QObject::connect(m_pStepTimer, &QTimer::timeout, this, [this] { OnTick(); });
  }
  m_pStepTimer->start(0);
}

void CqemTrayInfoDlg::ApplyStep(const QRect& step) {
  setGeometry(step);
  // Paints at once rather than through a queued update, because Finish plays the steps without
  // returning to the event loop.
  repaint();
  platform::ui::FlushDisplay();
}

void CqemTrayInfoDlg::OnTick() {
  if (!m_slide) return;
  Slide& slide = *m_slide;
  // A window just shown is drawn only once the display has exposed it.
  constexpr int kExposePollMs = 10;
  // The counterpart of WaitExposed for the timer path: it polls by restarting the timer and so
  // does not block. After 500 ms the slide starts anyway.
  if (slide.showing && slide.next == 0 && m_nExposeWaitMs < 500) {
    const QWindow* window = windowHandle();
    if (!window || !window->isExposed()) {
      m_nExposeWaitMs += kExposePollMs;
      m_pStepTimer->start(kExposePollMs);
      return;
    }
  }
  if (slide.next < slide.steps.size()) {
    ApplyStep(slide.steps[slide.next++]);
    m_pStepTimer->start(slide.pauseMs);
    return;
  }
  EndSlide();
}

void CqemTrayInfoDlg::EndSlide() {
  if (m_pStepTimer) m_pStepTimer->stop();
  // Moved out first, since the reset destroys the slide that owns it. The reset comes before the
  // call so that the end function and the move started below find no slide running.
  const std::function<void()> end = std::move(m_slide->end);
  m_slide.reset();
  end();
  const Move waiting = std::exchange(m_waiting, Move::kNone);
  if (waiting == Move::kLayout) StartLayout();
  if (waiting == Move::kHide) StartHide();
}

void CqemTrayInfoDlg::Finish() {
  // Allows one exposure wait per slide. It is cleared before EndSlide, because that may start the
  // waiting move, whose slide this loop then plays as well.
  bool waited = false;
  while (m_slide) {
    if (m_pStepTimer) m_pStepTimer->stop();
    if (m_slide->showing && m_slide->next == 0 && !waited) {
      waited = true;
      WaitExposed(*this);  // may run other calls, which may drop the slide
      continue;
    }
    if (m_slide->next < m_slide->steps.size()) {
      ApplyStep(m_slide->steps[m_slide->next++]);
      QThread::msleep(static_cast<unsigned long>(m_slide->pauseMs));
      continue;
    }
    waited = false;
    EndSlide();
  }
}

// The end function of a dropped slide does not run, so the callers hide the window and clear
// m_bShown themselves.
void CqemTrayInfoDlg::DropMoves() {
  if (m_pStepTimer) m_pStepTimer->stop();
  m_slide.reset();
  m_waiting = Move::kNone;
}

void CqemTrayInfoDlg::OnHideBox() {
  // Must come first, or the running slide or a waiting layout could bring the note back after the
  // user closed it.
  DropMoves();
  m_nHideBoxState = m_pHideBox->isChecked() ? 1 : 0;
  hide();
  m_bShown = 0;
  m_bClosedByUser = 1;
}

void CqemTrayInfoDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect client = rect();
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  painter.fillRect(client, QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
  // Loaded on the first paint and kept as an image for later ones. If it is null, the plain face
  // colour remains.
  static const QImage background = [] {
    const HBITMAP bitmap = LoadBitmapA(CqemTrayApp::Instance().GetModuleInstance(),
                                       MAKEINTRESOURCEA(kBackgroundBitmap));
    QImage image = platform::ui::BitmapImage(bitmap);
    if (bitmap) DeleteObject(bitmap);
    return image;
  }();
  if (!background.isNull()) {
    // A note of 135 by 60 gets the picture unscaled and cut off at its edges; one of 200 by 60 is
    // too wide for that and has it stretched to fit.
    if (client.width() < 181 && client.height() < 61)
      painter.drawImage(QPoint(0, 0), background);
    else
      painter.drawImage(client, background);
  }
}
