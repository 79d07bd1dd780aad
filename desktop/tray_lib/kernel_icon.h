// CqemTrayKernelIcon: the kernel's own notification icon: its image, its menu (items the kernel
// added, then the fixed entries), the busy animation, the information window and the alert.
//
// Every operation runs on the GUI thread (the exports marshal there): the animation is a
// 500 ms QTimer of that thread, so no worker touches the icon and stopping is immediate.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui_types.h"

class CqemTrayInfoDlg;
class CqemTrayNotifyIcon;
class CqemTraySink;
class QTimer;

inline constexpr const char* kProductToolTip = "Varentek Quillbox";
inline constexpr UINT kRotationToolTipText = 5083;
inline constexpr int kRotationIntervalMs = 500;

class CqemTrayKernelIcon {
 public:
  // Makes the notification icon (its own hidden window) with the product tool tip, not shown;
  // either mouse button opens the kernel menu.
  explicit CqemTrayKernelIcon(HINSTANCE instance);
  // Stops the animation and removes the icon from the notification area.
  virtual ~CqemTrayKernelIcon();
  CqemTrayKernelIcon(const CqemTrayKernelIcon&) = delete;
  CqemTrayKernelIcon& operator=(const CqemTrayKernelIcon&) = delete;

  void SetParent(HWND parent) noexcept { m_hParent = parent; }
  HWND GetParent() const noexcept { return m_hParent; }
  // The image becomes icon; the first call adds the icon, later ones modify it.
  void Show(HICON icon);
  // Starts the busy animation (icons 110 to 113, tip text 5083) unless it runs.
  void StartRotation();
  // Ends the busy animation: icon 110 and the product tip at once; nothing when none runs.
  virtual void StopRotation();
  bool IsRotating() const noexcept;
  // The design icon (110 to 113) shown last by the animation, 0 before.
  LONG GetRotationFrame() const noexcept { return m_nFrameShown; }

  // Appends the pair unless it is in the list already.
  void AddMenuItem(LONG textId, LONG commandId);
  const std::vector<std::pair<LONG, LONG>>& GetMenuItems() const noexcept { return m_items; }
  // The kernel menu as a new popup menu handle (the caller owns it).
  HMENU BuildMenu() const;
  // The click: builds, keeps (manager) and tracks the kernel menu; afterwards, unless portable,
  // releases the manager when no kernel host runs in this session.
  void OnClick();

  // Text id with "%1" replaced by the product name, in the information window.
  void ShowInformation(LONG textId);
  // The information window with text (null: nothing); made on first need. Both return while
  // the note still slides (it moves on its own timer); immediately hides it at once.
  void ShowInfoText(const char* text);
  void HideInformation(bool immediately);
  CqemTrayInfoDlg* GetInfoDlg() const noexcept { return m_pInfoDlg.get(); }
  // The tool tip becomes toolTip and a balloon with headline over text is shown.
  void Alert(const char* toolTip, const char* text, const char* headline);

  CqemTrayNotifyIcon& GetNotifyIcon() noexcept { return *m_pNotifyIcon; }

 private:
  void ShowFrame();

  std::unique_ptr<CqemTraySink> m_pClickSink;
  std::unique_ptr<CqemTrayNotifyIcon> m_pNotifyIcon;
  HWND m_hParent = nullptr;
  std::unique_ptr<QTimer> m_pRotation;
  int m_nNextFrame = 0;
  LONG m_nFrameShown = 0;
  HINSTANCE m_hInstance = nullptr;
  std::vector<std::pair<LONG, LONG>> m_items;
  std::unique_ptr<CqemTrayInfoDlg> m_pInfoDlg;
  HWND m_hTaskbar = nullptr;
};

// Text id from the tray's language modules (empty when none holds it).
std::string TrayText(UINT textId);
// Appends a string item (text id's text, command) to menu.
void AppendTextItem(HMENU menu, UINT textId, UINT command);
