// CMainFrame: the viewer's frame: menu, five toolbars, status bar, the split client, the
// extension buttons, the confirm command and the two registered messages.
#pragma once

#include <QString>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/suite/ctl/frame_window.h"
#include "viewer/ui/extension_buttons.h"

class CqemFrameHost;
class QAction;
class QMenu;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QWidget;
class CqemTextViewS;

class CMainFrame final : public CqemFrameWnd {
 public:
  // Control ids of the bars and the client.
  static constexpr UINT kMainBarId = 0xE800;
  static constexpr UINT kBar131 = 131;
  static constexpr UINT kBar133 = 133;
  static constexpr UINT kExtensionBarId = 136;
  static constexpr UINT kConfirmBarId = 182;
  static constexpr UINT kStatusBarId = 0xE801;
  static constexpr UINT kSplitterId = 0xE900;

  explicit CMainFrame(CqemFrameHost& host);
  ~CMainFrame() override;

  // The registered messages, equal in every process.
  static UINT SignatureCmdMessage();
  static UINT CreateSignatureCmdMessage();

  QString GetStatusText() const;
  void SetStatusText(const QString& text);
  void RedrawBars();
  void RemoveSignatureTab();
  // The thumbnails become the tab "Dokument" (in a scroll area).
  void SetThumbsView(QWidget* view);
  // The report text view of the tab "Unterschrift(en)"; null without one.
  CqemTextViewS* GetReportView() const noexcept { return m_wndReport; }
  static constexpr UINT kTextNoReport = 2500;
  // Puts the page view into the right pane in place of the grey placeholder (the frame's
  // splitter owns it from then on).
  void SetPageView(QWidget* view);
  void DisableFirstExtensionButtons();
  bool EnsureLeftPaneWidth(int width);
  // Rebuilds the recent-file entries of the File menu from the host's list.
  void RefreshRecentFiles();
  // Runs the update rule of every menu entry and button (enabled, checked).
  void UpdateCommandUI();
  // The menu entry (onBar false) or the button of a command; null when there is none.
  QAction* FindCommand(UINT id, bool onBar) const;
  // Re-reads which extension buttons can run (enabled by the library and a document open).
  void UpdateExtensionButtons();

  bool HasExtension() const noexcept { return m_bExtension; }
  const CqemExtensionButtons& Extension() const noexcept { return m_extension; }
  const char* BarStateKeyOfMode() const noexcept;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate() override;
  bool OnCommand(UINT id) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  // Dropped files: the first local file is handed to the application.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QToolBar* MakeBar(UINT controlId, UINT bitmap, UINT disabledBitmap, const std::vector<UINT>& commands);
  void MakeMenu();
  void CreateClient();
  void FillExtensionBar();
  void RestoreLayout();
  void DefaultLayout();
  void OnViewToolbar();
  void OnHelp();
  void OnExtensionButton(int index);
  QString CommandCaption(UINT id) const;
  QString CommandToolTip(UINT id) const;
  QString CommandStatusText(UINT id) const;
  // BindCommand, the status text, and the entry's place among those the update rules serve.
  void BindFrameCommand(QAction* action, UINT id);
  bool RunCommand(UINT id);

  CqemFrameHost& m_host;
  QSplitter* m_wndSplitter = nullptr;
  bool m_bExtension = false;
  QStatusBar* m_wndStatusBar = nullptr;
  QToolBar* m_wndToolBar = nullptr;
  QToolBar* m_wndToolBar2 = nullptr;
  QToolBar* m_wndToolBar3 = nullptr;
  QToolBar* m_wndExtensionBar = nullptr;
  QToolBar* m_wndConfirmBar = nullptr;
  QTabWidget* m_wndTabs = nullptr;
  CqemTextViewS* m_wndReport = nullptr;
  QMenu* m_fileMenu = nullptr;
  QAction* m_recentEnd = nullptr;  // the separator after the recent-file entries
  std::vector<QAction*> m_recentActions;
  bool m_bClientCreated = false;
  std::string m_strExtensionPath;
  std::array<BYTE, kMaxExtensionButtons> m_abButtonEnabled{};
  CqemExtensionButtons m_extension;
  std::vector<QAction*> m_extensionActions;
  std::multimap<UINT, QAction*> m_commandActions;
  QTimer* m_commandUpdate = nullptr;
  QString m_strTitle;
  int m_nPaints = 0;
  int m_nWidestWidth = 0;
};
