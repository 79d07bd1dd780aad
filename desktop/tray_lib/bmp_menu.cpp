// The bitmap popup menu: window, strip, item bar, placement, keys, mouse and delivery.
#include "desktop/tray_lib/bmp_menu.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "core/base/log.h"
#include "core/base/os_version.h"
#include "core/base/process_finder.h"
#include "desktop/tray_lib/design.h"
#include "desktop/tray_lib/tray_app.h"
#include "desktop/tray_lib/tray_lib_mgr.h"
#include "platform/automation/variant.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

constexpr LONG kStripTextColour = 205;
constexpr COLORREF kSystemColour = 0xFFFFFFFFu;
constexpr int kFrame = 6;     // the window is this much larger than the items' extent
constexpr int kItemPad = 3;   // items start this far inside the bar
constexpr int kSeparatorHeight = 8;
constexpr const char* kStripText = "Varentek";

QColor Colour(COLORREF colour) {
  return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}
QColor System(int index) { return Colour(GetSysColor(index)); }

RECT ScreenRect() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  return {geometry.left(), geometry.top(), geometry.right() + 1, geometry.bottom() + 1};
}

QFont MenuFont() { return QGuiApplication::font(); }

CBmpMenu*& TopLevel() {
  static CBmpMenu* menu = nullptr;
  return menu;
}

void SignalShutdownEvents() {
  for (const char* name : {"MonitorBreakEvent", "MonitorShutdown"}) {
    const HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (!event) continue;
    SetEvent(event);
    CloseHandle(event);
  }
}

// The text without mnemonic marks, for measuring.
QString Visible(const std::string& text) {
  QString visible = QString::fromUtf8(text.c_str());
  visible.replace(QLatin1String("&&"), QLatin1String("\x01"));
  visible.remove(QLatin1Char('&'));
  visible.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return visible;
}

}  // namespace

// ---- placement and strip ------------------------------------------------------------------

QPoint CBmpMenu::PlaceTopLevel(int x, int y, int w, int h, const RECT& s) {
  if (x + w < s.right && y + h < s.bottom) return {x, y};
  if (x - w > s.left && y + h < s.bottom) return {x - w, y};
  if (x + w < s.right && y - h > s.top) return {x, y - h};
  if (x - w > s.left && y - h > s.top) return {x - w, y - h};
  return {x, y};
}

QPoint CBmpMenu::PlaceSubmenu(const RECT& r, int w, int h, const RECT& s) {
  if (r.right + w < s.right && r.top + h < s.bottom) return {r.right, r.top};
  if (r.right + w < s.right && r.bottom - h > s.top) return {r.right, r.bottom - h};
  if (r.left - w > s.left && r.top + h < s.bottom) return {r.left - w, r.top};
  if (r.left - w > s.left && r.bottom - h > s.top) return {r.left - w, r.bottom - h};
  // Nowhere whole: right and down, moved back into the screen.
  const int x = std::max<int>(s.left, std::min<int>(r.right, s.right - w));
  const int y = std::max<int>(s.top, std::min<int>(r.top, s.bottom - h));
  return {x, y};
}

COLORREF CBmpMenu::StripRowColour(COLORREF start, COLORREF end, int n, int i) {
  const long long n2 = static_cast<long long>(n) * n;
  const long long i2 = static_cast<long long>(i) * i;
  auto channel = [&](int shift) {
    const long long s = (start >> shift) & 0xFF;
    const long long e = (end >> shift) & 0xFF;
    const long long value = s + i2 * e / n2 - i2 * s / n2;
    return static_cast<COLORREF>(((value % 256) + 256) % 256) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

// ---- the menu window ----------------------------------------------------------------------

CBmpMenu::CBmpMenu(int stripWidth, bool inheritStrip)
    : QWidget(nullptr, Qt::Popup), m_bInheritStrip(inheritStrip), m_nStripWidth(stripWidth) {
  setObjectName(QStringLiteral("BitmapMenu"));
  setWindowTitle(QStringLiteral("BitmapMenu"));
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

CBmpMenu::~CBmpMenu() {
  if (TopLevel() == this) TopLevel() = nullptr;
  if (m_hMenu) DestroyMenu(m_hMenu);
}

void CBmpMenu::SetGradientStartColor(COLORREF colour) noexcept {
  m_crStart = colour == kSystemColour ? GetSysColor(COLOR_ACTIVECAPTION) : colour;
}

void CBmpMenu::SetGradientEndColor(COLORREF colour) noexcept {
  m_crEnd = colour == kSystemColour ? GetSysColor(COLOR_GRADIENTACTIVECAPTION) : colour;
}

CBmpMenu* CBmpMenu::ActiveTopLevel() { return TopLevel(); }

BOOL CBmpMenu::TrackPopupMenu(int x, int y, HWND owner, const RECT* exclusion) {
  return Track(x, y, owner, exclusion, nullptr, 0);
}

BOOL CBmpMenu::Track(int x, int y, HWND owner, const RECT* exclusion, CBmpMenu* parent,
                     DWORD flags) {
  m_dwTrackFlags = flags;
  if (!parent) m_hOwner = owner;
  if (!m_hOwner || !IsWindow(m_hOwner)) return FALSE;
  SendMessageA(m_hOwner, parent ? WM_INITMENUPOPUP : WM_INITMENU,
               reinterpret_cast<WPARAM>(m_hMenu), 0);
  m_pParentMenu = parent;
  if (parent) parent->m_pSubmenu = this;

  const QSize size = LayOut();
  const int w = size.width();
  const int h = size.height();
  const RECT screen = ScreenRect();
  const QPoint at = parent && exclusion ? PlaceSubmenu(*exclusion, w, h, screen)
                                        : PlaceTopLevel(x, y, w, h, screen);
  setGeometry(at.x(), at.y(), w, h);
  m_bClosing = false;
  if (!parent) TopLevel() = this;
  show();
  m_pBar->show();
  setFocus();
  if (m_dwTrackFlags & kTrackFromKeyboard) {
    m_pBar->SetHot(0);
    m_dwTrackFlags &= ~kTrackFromKeyboard;
  }
  SendMessageA(m_hOwner, WM_ENTERMENULOOP, reinterpret_cast<WPARAM>(m_hMenu), 0);

  QEventLoop loop;
  m_pLoop = &loop;
  if (!m_bClosing) loop.exec();
  m_pLoop = nullptr;

  m_bClosing = true;  // the hide below is ours
  m_pBar.reset();
  hide();
  m_pSubmenu = nullptr;
  if (parent) {
    parent->m_pSubmenu = nullptr;
    parent->setFocus();
  } else if (TopLevel() == this) {
    TopLevel() = nullptr;
  }
  m_pParentMenu = nullptr;
  if (IsWindow(m_hOwner)) SendMessageA(m_hOwner, WM_EXITMENULOOP, 0, 0);
  return TRUE;
}

QSize CBmpMenu::LayOut() {
  m_pBar = std::make_unique<CBmpMenuBar>(this);
  const QSize extent = m_pBar->Fill(m_hMenu);
  m_pBar->setGeometry(m_nStripWidth, 0, extent.width() + kFrame, extent.height() + kFrame);
  const QSize size(extent.width() + m_nStripWidth + kFrame, extent.height() + kFrame);
  resize(size);
  return size;
}

void CBmpMenu::EndLoop() {
  m_bClosing = true;
  if (m_pLoop) m_pLoop->exit(0);
}

void CBmpMenu::CloseSubmenus() {
  if (!m_pSubmenu) return;
  CBmpMenu* sub = m_pSubmenu;
  sub->CloseSubmenus();
  sub->EndLoop();
  m_pSubmenu = nullptr;
}

void CBmpMenu::CloseChain() {
  CBmpMenu* top = this;
  while (top->m_pParentMenu) top = top->m_pParentMenu;
  top->CloseSubmenus();
  top->EndLoop();
}

void CBmpMenu::OpenSubmenu(int index, bool fromKeyboard) {
  if (!m_pBar || index < 0 || index >= static_cast<int>(m_pBar->Items().size())) return;
  const CBmpMenuItem& item = m_pBar->Items()[static_cast<std::size_t>(index)];
  if (!item.HasSubmenu()) return;
  CloseSubmenus();
  const QRect global(m_pBar->mapToGlobal(item.rect.topLeft()), item.rect.size());
  const RECT rect{global.left() - m_nStripWidth, global.top(), global.right() + 1,
                  global.bottom() + 1};
  const HMENU handle = item.info.hSubMenu;
  CBmpMenu sub(m_bInheritStrip ? m_nStripWidth : 0, m_bInheritStrip);
  sub.m_hOwner = m_hOwner;
  sub.m_crStart = m_crStart;
  sub.m_crEnd = m_crEnd;
  sub.Attach(handle);
  m_pBar->SetOpenIndex(index);
  sub.Track(0, 0, nullptr, &rect, this, m_dwTrackFlags | 1 | (fromKeyboard ? kTrackFromKeyboard : 0));
  (void)sub.Detach();
  if (m_pBar) m_pBar->SetOpenIndex(-1);
}

void CBmpMenu::Deliver(UINT command) {
  try {
    CqemTrayLibMgr& manager = CqemTrayLibMgr::Get();
    const HWND kernel = manager.GetKernelWindow();
    if (!kernel) return;
    const char* host = manager.IsPortableCfg() ? "qemSEMm.exe" : "qemSEMx.exe";
    DWORD processId = 0;
    const bool hostRuns = CqemProcessFinder().FindInSession(host, processId) != 0;
    if (command == kTrayExitCommand || !hostRuns) SignalShutdownEvents();
    PostMessageA(kernel, WM_COMMAND, command, 0);
  } catch (const std::exception&) {
    // no manager: the command reaches nobody
  }
}

void CBmpMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect c = rect();
  painter.fillRect(c, System(COLOR_BTNHIGHLIGHT));
  const int n = c.height() * 5 / 6;
  const int flatRows = c.height() - n;
  painter.fillRect(QRect(c.left(), c.top(), c.width(), flatRows), Colour(m_crStart));
  for (int i = 1; i < n; ++i)
    painter.fillRect(QRect(c.left(), flatRows + i - 1, c.width(), 1),
                     Colour(StripRowColour(m_crStart, m_crEnd, n, i)));

  VARIANT value;
  VariantInit(&value);
  LONG result = 0;
  COLORREF textColour = 0xFFFFFF;
  if (SUCCEEDED(CqemDesign::Instance().GetValue(kStripTextColour, &value, &result)))
    textColour = value.ulVal;
  VariantClear(&value);
  if (textColour == kSystemColour) textColour = GetSysColor(COLOR_CAPTIONTEXT);

  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(16);
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  painter.setPen(Colour(textColour));
  painter.translate(c.left() + 5, c.bottom() + 1 - 5);
  painter.rotate(-90);
  const int length = c.height() - 10;
  const QString text =
      painter.fontMetrics().elidedText(QString::fromLatin1(kStripText), Qt::ElideRight, length);
  painter.drawText(QRect(0, 0, length, 16), Qt::AlignLeft | Qt::AlignTop, text);
}

void CBmpMenu::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & Qt::AltModifier) {
    CloseChain();
    return;
  }
  if (m_pSubmenu) {
    QCoreApplication::sendEvent(m_pSubmenu, event);
    return;
  }
  if (m_pBar) m_pBar->HandleKey(event->key(), event->text());
}

void CBmpMenu::mouseMoveEvent(QMouseEvent* event) {
  // While a submenu is open it holds the pointer: moves over a parent's items go there.
  const QPoint global = event->globalPosition().toPoint();
  for (CBmpMenu* menu = m_pParentMenu; menu; menu = menu->m_pParentMenu) {
    if (!menu->m_pBar) continue;
    const QPoint local = menu->m_pBar->mapFromGlobal(global);
    if (!menu->m_pBar->rect().contains(local)) continue;
    QMouseEvent forwarded(QEvent::MouseMove, QPointF(local), event->globalPosition(),
                          event->button(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(menu->m_pBar.get(), &forwarded);
    return;
  }
}

bool CBmpMenu::event(QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    const QPoint global = press->globalPosition().toPoint();
    if (!rect().contains(press->position().toPoint())) {
      // Outside this menu: a parent's item takes the press, anything else closes the chain.
      for (CBmpMenu* menu = m_pParentMenu; menu; menu = menu->m_pParentMenu) {
        if (!menu->m_pBar) continue;
        const QPoint local = menu->m_pBar->mapFromGlobal(global);
        if (!menu->m_pBar->rect().contains(local)) continue;
        menu->CloseSubmenus();
        const int index = menu->m_pBar->ItemAt(local);
        CBmpMenuBar* bar = menu->m_pBar.get();
        QTimer::singleShot(0, bar, [bar, index] { bar->Choose(index, false); });
        return true;
      }
      CloseChain();
      return true;
    }
  }
  if (event->type() == QEvent::WindowDeactivate && !m_bClosing && !m_pSubmenu &&
      QGuiApplication::applicationState() != Qt::ApplicationActive) {
    CloseChain();
  }
  return QWidget::event(event);
}

void CBmpMenu::hideEvent(QHideEvent* event) {
  // Hidden by Qt (another application, a popup closed from outside): the whole chain goes.
  if (!m_bClosing && m_pLoop) CloseChain();
  QWidget::hideEvent(event);
}

// ---- the item bar -------------------------------------------------------------------------

CBmpMenuBar::CBmpMenuBar(CBmpMenu* menu) : QWidget(menu), m_pMenu(menu) {
  setObjectName(QStringLiteral("BitmapMenuBar"));
  setMouseTracking(true);
  setFont(MenuFont());
}

QSize CBmpMenuBar::Fill(HMENU menu) {
  m_items.clear();
  const int count = GetMenuItemCount(menu);
  const UINT recordSize = CqemOsVersion::Instance().m_dwMajor < 5 ? kMenuItemInfoSizeOld
                                                                   : kMenuItemInfoSize;
  for (int i = 0; i < count; ++i) {
    CBmpMenuItem item;
    char buffer[260] = {};
    item.info.cbSize = recordSize;
    item.info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_DATA;
    item.info.dwTypeData = buffer;
    item.info.cch = sizeof buffer;
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &item.info)) {
      TrayLog().WriteNumber("Failed to retrieve MenuItemInfo LastError == ",
                            static_cast<LONG>(GetLastError()), 16, 8);
      continue;
    }
    item.text = buffer;
    item.info.dwTypeData = nullptr;
    m_items.push_back(std::move(item));
  }
  const QFontMetrics metrics(font());
  const int lineHeight = metrics.height() + 6;
  int textWidth = 0;
  for (const auto& item : m_items)
    if (!item.IsSeparator()) textWidth = std::max(textWidth, metrics.horizontalAdvance(Visible(item.text)));
  const int check = GetSystemMetrics(SM_CXMENUCHECK);
  const int width = lineHeight + 2 + textWidth + 8 + check + check;
  int y = kItemPad;
  for (auto& item : m_items) {
    const int height = item.IsSeparator() ? kSeparatorHeight : lineHeight;
    item.rect = QRect(kItemPad, y, width, height);
    y += height;
  }
  if (m_items.empty()) return QSize(0, 0);
  const QRect first = m_items.front().rect;
  const QRect last = m_items.back().rect;
  return QSize(last.right() + 1 - first.left(), last.bottom() + 1 - first.top());
}

int CBmpMenuBar::ItemAt(QPoint point) const {
  for (std::size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].rect.contains(point)) return static_cast<int>(i);
  return -1;
}

void CBmpMenuBar::SetHot(int index) {
  if (index < 0 || index >= static_cast<int>(m_items.size())) index = -1;
  m_hot = index;
  if (index >= 0) {
    const CBmpMenuItem& item = m_items[static_cast<std::size_t>(index)];
    if (item.info.wID != m_lastHotCommand || item.HasSubmenu()) {
      const WPARAM wParam = item.HasSubmenu()
                                ? MAKELONG(static_cast<WORD>(index), MF_POPUP)
                                : MAKELONG(static_cast<WORD>(item.info.wID),
                                           static_cast<WORD>(item.info.fState | item.info.fType));
      if (IsWindow(m_pMenu->GetOwner()))
        SendMessageA(m_pMenu->GetOwner(), WM_MENUSELECT, wParam,
                     reinterpret_cast<LPARAM>(m_pMenu->GetMenuHandle()));
      m_lastHotCommand = item.info.wID;
    }
  }
  update();
}

void CBmpMenuBar::Choose(int index, bool fromKeyboard) {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return;
  const CBmpMenuItem& item = m_items[static_cast<std::size_t>(index)];
  if (item.IsSeparator() || item.IsGrayed()) return;
  if (item.HasSubmenu()) {
    m_pMenu->OpenSubmenu(index, fromKeyboard);
    return;
  }
  const UINT command = item.info.wID;
  CBmpMenu* menu = m_pMenu;
  menu->Deliver(command);
  menu->CloseChain();
}

void CBmpMenuBar::HandleKey(int key, const QString& text) {
  switch (key) {
    case Qt::Key_Escape:
      m_pMenu->CloseChain();
      return;
    case Qt::Key_Left:
      if (CBmpMenu* parent = m_pMenu->ParentMenu()) {
        parent->CloseSubmenus();
        if (parent->Bar()) parent->Bar()->SetOpenIndex(-1);
      }
      return;
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      if (m_hot < 0 || m_hot >= static_cast<int>(m_items.size())) return;
      if (key == Qt::Key_Right && !m_items[static_cast<std::size_t>(m_hot)].HasSubmenu()) return;
      m_open = -1;
      const int index = m_hot;
      QTimer::singleShot(0, this, [this, index] { Choose(index, true); });
      return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int count = static_cast<int>(m_items.size());
      if (count == 0) return;
      const int step = key == Qt::Key_Down ? 1 : count - 1;
      int index = m_hot < 0 ? (key == Qt::Key_Down ? count - 1 : 0) : m_hot;
      for (int tries = 0; tries < count; ++tries) {
        index = (index + step) % count;
        if (!m_items[static_cast<std::size_t>(index)].IsSeparator()) break;
      }
      SetHot(index);
      return;
    }
    default:
      if (!text.isEmpty() && text.at(0).isPrint()) MnemonicSearch(text.at(0));
      return;
  }
}

void CBmpMenuBar::MnemonicSearch(QChar key) {
  const QChar wanted = key.toUpper();
  std::vector<int> matches;
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    const QString text = QString::fromUtf8(m_items[i].text.c_str());
    for (qsizetype at = text.indexOf(QLatin1Char('&')); at >= 0 && at + 1 < text.size();
         at = text.indexOf(QLatin1Char('&'), at + 2)) {
      if (text.at(at + 1).toUpper() == wanted) {
        matches.push_back(static_cast<int>(i));
        break;
      }
    }
  }
  if (matches.size() == 1) {
    SetHot(matches.front());
    m_open = -1;
    const int index = matches.front();
    QTimer::singleShot(0, this, [this, index] { Choose(index, false); });
    return;
  }
  if (!matches.empty()) {
    int next = matches.front();
    for (int index : matches)
      if (index > m_hot) {
        next = index;
        break;
      }
    SetHot(next);
    return;
  }
  const HWND owner = m_pMenu->GetOwner();
  if (!IsWindow(owner)) return;
  const LRESULT answer =
      SendMessageA(owner, WM_MENUCHAR, MAKELONG(static_cast<WORD>(key.unicode()), MF_POPUP),
                   reinterpret_cast<LPARAM>(m_pMenu->GetMenuHandle()));
  const WORD action = static_cast<WORD>((static_cast<DWORD>(answer) >> 16) & 0xFFFF);
  if (action == MNC_CLOSE) {
    m_pMenu->CloseChain();
  } else if (action == MNC_EXECUTE) {
    SendMessageA(owner, WM_COMMAND, LOWORD(answer), 0);
  }
}

void CBmpMenuBar::Hover(int index) {
  SetHot(index);
  const CBmpMenuItem& item = m_items[static_cast<std::size_t>(index)];
  if (item.HasSubmenu()) {
    if (m_open == index) return;
    m_pMenu->CloseSubmenus();
    m_open = index;
    QTimer::singleShot(0, this, [this, index] {
      if (m_hot == index) Choose(index, false);
    });
  } else {
    m_pMenu->CloseSubmenus();
    m_open = -1;
  }
}

void CBmpMenuBar::mouseMoveEvent(QMouseEvent* event) {
  const int index = ItemAt(event->position().toPoint());
  if (index < 0) return;
  const CBmpMenuItem& item = m_items[static_cast<std::size_t>(index)];
  if (item.IsGrayed() || item.IsSeparator()) return;
  if (index != m_hot || (item.HasSubmenu() && m_open != index)) Hover(index);
}

void CBmpMenuBar::mousePressEvent(QMouseEvent* event) {
  const int index = ItemAt(event->position().toPoint());
  if (index < 0 || index == m_open) return;
  const CBmpMenuItem& item = m_items[static_cast<std::size_t>(index)];
  if (item.IsGrayed() || item.IsSeparator()) return;
  m_pMenu->CloseSubmenus();
  m_open = index;
  QTimer::singleShot(0, this, [this, index] { Choose(index, false); });
}

void CBmpMenuBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), System(COLOR_MENU));
  const int check = GetSystemMetrics(SM_CXMENUCHECK);
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    const CBmpMenuItem& item = m_items[i];
    const QRect r = item.rect;
    if (item.IsSeparator()) {
      const int y = r.center().y();
      painter.fillRect(QRect(r.left() + 1, y, r.width() - 2, 1), System(COLOR_BTNSHADOW));
      painter.fillRect(QRect(r.left() + 1, y + 1, r.width() - 2, 1), System(COLOR_BTNHIGHLIGHT));
      continue;
    }
    const bool hot = static_cast<int>(i) == m_hot;
    const bool grayed = (item.info.fState & MF_GRAYED) != 0;
    const QColor background = System(hot ? COLOR_HIGHLIGHT : COLOR_MENU);
    const QColor textColour =
        grayed ? System(COLOR_GRAYTEXT) : System(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    painter.fillRect(r.adjusted(1, 0, 0, 0), background);

    const QRect square(r.left(), r.top(), r.height(), r.height());
    if (item.info.fState & MF_CHECKED) {
      if (!hot) {
        for (int y = square.top(); y <= square.bottom(); ++y)
          for (int x = square.left(); x <= square.right(); ++x)
            painter.fillRect(QRect(x, y, 1, 1),
                             ((x + y) & 1) ? System(COLOR_BTNHIGHLIGHT) : System(COLOR_MENU));
      }
      painter.setPen(System(COLOR_BTNSHADOW));
      painter.drawLine(square.topLeft(), square.topRight());
      painter.drawLine(square.topLeft(), square.bottomLeft());
      painter.setPen(System(COLOR_BTNHIGHLIGHT));
      painter.drawLine(square.bottomLeft(), square.bottomRight());
      painter.drawLine(square.topRight(), square.bottomRight());
      QPen pen(textColour);
      pen.setWidth(2);
      painter.setPen(pen);
      const QPoint c = square.center();
      painter.drawLine(c + QPoint(-4, 0), c + QPoint(-1, 3));
      painter.drawLine(c + QPoint(-1, 3), c + QPoint(4, -3));
    }

    const QRect textArea(square.right() + 1 + 2, r.top(), r.right() - square.right() - 2, r.height());
    const QString text = QString::fromUtf8(item.text.c_str());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
    if (grayed && !hot) {
      painter.setPen(System(COLOR_BTNHIGHLIGHT));
      painter.drawText(textArea.translated(1, 1), flags, text);
    }
    painter.setPen(textColour);
    painter.drawText(textArea, flags, text);

    if (item.HasSubmenu()) {
      const QRect arrow(r.right() - check - 2, r.top() + (r.height() - check) / 2, check, check);
      const int inset = check * 3 / 10;
      const QRect inner = arrow.adjusted(inset, inset, -inset, -inset);
      const QPoint points[] = {inner.topLeft(), QPoint(inner.right(), inner.center().y()),
                               inner.bottomLeft()};
      painter.setPen(textColour);
      painter.setBrush(textColour);
      painter.drawPolygon(points, 3);
      painter.setBrush(Qt::NoBrush);
    }
  }
}
