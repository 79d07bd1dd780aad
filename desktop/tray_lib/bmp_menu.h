// CBmpMenu: the tray's popup menu, a Qt popup titled "BitmapMenu" with a coloured side strip
// carrying "Varentek" upwards and, right of it, a bar of items built from a menu handle.
//
// TrackPopupMenu runs the menu's own modal loop; the keys go to the deepest open menu (its
// popup grab takes them) and a click outside every menu closes the whole chain. The owner (a
// window of the window layer) is sent WM_INITMENU / WM_INITMENUPOPUP, WM_ENTERMENULOOP,
// WM_MENUSELECT, WM_MENUCHAR and WM_EXITMENULOOP. A chosen command goes to the tray manager's
// kernel window as WM_COMMAND; the exit command 0x1800, or any command while the kernel host is
// not running in this session, first signals the tray host's MonitorBreakEvent and
// MonitorShutdown. A submenu that fits nowhere opens right and down, moved into the screen.
#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/menu.h"
#include "platform/ui/qt/system_metrics.h"
#include "platform/ui/ui_types.h"

class QEventLoop;
class CBmpMenu;

// The exit command of the tray menus.
inline constexpr UINT kTrayExitCommand = 0x1800;
inline constexpr DWORD kTrackFromKeyboard = 0x100;

// One item of the bar: a copy of its MENUITEMINFO and its text.
struct CBmpMenuItem {
  MENUITEMINFOA info{};
  std::string text;
  QRect rect;  // in bar coordinates

  bool IsSeparator() const noexcept { return (info.fType & MFT_SEPARATOR) != 0; }
  bool IsGrayed() const noexcept { return (info.fState & (MF_GRAYED | MF_DISABLED)) != 0; }
  bool HasSubmenu() const noexcept { return info.hSubMenu != nullptr; }
};

class CBmpMenuBar final : public QWidget {
 public:
  explicit CBmpMenuBar(CBmpMenu* menu);

  // Reads the menu's items (an item whose information cannot be read is logged and left out)
  // and lays them out; the items' extent.
  QSize Fill(HMENU menu);
  const std::vector<CBmpMenuItem>& Items() const noexcept { return m_items; }
  int ItemAt(QPoint point) const;
  int HotIndex() const noexcept { return m_hot; }
  void SetHot(int index);
  int OpenIndex() const noexcept { return m_open; }
  void SetOpenIndex(int index) noexcept { m_open = index; }
  // Chooses the item: opens its submenu (first item hot when from the keyboard) or delivers its
  // command and closes the chain. Grayed items and separators are not chosen.
  void Choose(int index, bool fromKeyboard);
  // Key handling of the deepest menu: Escape, Left, Right, Return, Up, Down, mnemonics.
  void HandleKey(int key, const QString& text);
  // The mnemonic search for key (upper-cased): a unique match is chosen, several cycle the
  // highlight in item order (wrapping), none asks the owner (WM_MENUCHAR).
  void MnemonicSearch(QChar key);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Hover(int index);

  CBmpMenu* m_pMenu;
  std::vector<CBmpMenuItem> m_items;
  int m_hot = -1;
  UINT m_lastHotCommand = static_cast<UINT>(-1);
  int m_open = -1;
};

class CBmpMenu final : public QWidget {
 public:
  // stripWidth: pixels of the side strip; inheritStrip: submenus get the same strip (else none).
  CBmpMenu(int stripWidth, bool inheritStrip);
  // Destroys the attached menu handle.
  ~CBmpMenu() override;

  void Attach(HMENU menu) noexcept { m_hMenu = menu; }
  HMENU Detach() noexcept { return std::exchange(m_hMenu, nullptr); }
  HMENU GetMenuHandle() const noexcept { return m_hMenu; }
  // 0xFFFFFFFF: the system colour (COLOR_ACTIVECAPTION, COLOR_GRADIENTACTIVECAPTION).
  void SetGradientStartColor(COLORREF colour) noexcept;
  void SetGradientEndColor(COLORREF colour) noexcept;
  COLORREF GetGradientStartColor() const noexcept { return m_crStart; }
  COLORREF GetGradientEndColor() const noexcept { return m_crEnd; }

  // Shows the menu at (x, y) for owner and runs its loop until it closes: TRUE; FALSE, showing
  // nothing, when owner is not a live window.
  BOOL TrackPopupMenu(int x, int y, HWND owner, const RECT* exclusion = nullptr);

  // Builds the item bar from the menu handle and sizes the window and the bar (nothing shown);
  // Track does this before it shows the menu. The window's size.
  QSize LayOut();

  // Closes every menu of the chain (from the top-level menu down).
  void CloseChain();
  // Closes the submenus opened from this menu.
  void CloseSubmenus();
  void OpenSubmenu(int index, bool fromKeyboard);
  void Deliver(UINT command);

  HWND GetOwner() const noexcept { return m_hOwner; }
  CBmpMenu* ParentMenu() const noexcept { return m_pParentMenu; }
  CBmpMenu* OpenSubmenuMenu() const noexcept { return m_pSubmenu; }
  CBmpMenuBar* Bar() const noexcept { return m_pBar.get(); }
  int StripWidth() const noexcept { return m_nStripWidth; }
  bool IsOpen() const noexcept { return m_pLoop != nullptr; }

  // The placement rules: a top-level menu of size (w, h) at (x, y) on screen S, and a submenu
  // beside the parent item's rectangle R (left edge already moved by the parent's strip).
  static QPoint PlaceTopLevel(int x, int y, int w, int h, const RECT& screen);
  static QPoint PlaceSubmenu(const RECT& item, int w, int h, const RECT& screen);
  // The colour of strip row i (1 to n - 1) below the flat part: start + i²·end/n² - i²·start/n²
  // per channel, each modulo 256.
  static COLORREF StripRowColour(COLORREF start, COLORREF end, int n, int i);

  // The menu most recently shown at top level and still open, for tests.
  static CBmpMenu* ActiveTopLevel();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  BOOL Track(int x, int y, HWND owner, const RECT* exclusion, CBmpMenu* parent, DWORD flags);
  void EndLoop();

  HMENU m_hMenu = nullptr;
  HWND m_hOwner = nullptr;
  COLORREF m_crEnd = 0;
  COLORREF m_crStart = 0x00B240;
  CBmpMenu* m_pSubmenu = nullptr;
  bool m_bInheritStrip = false;
  int m_nStripWidth = 0;
  DWORD m_dwTrackFlags = 0;
  std::unique_ptr<CBmpMenuBar> m_pBar;
  CBmpMenu* m_pParentMenu = nullptr;
  QEventLoop* m_pLoop = nullptr;
  bool m_bClosing = false;
};
