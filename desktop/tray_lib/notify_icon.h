// CqemTrayNotifyIcon: one notification-area icon (image and tool tip) with its own hidden window.
//
// Every icon has its own window, so its id is always 1. Update adds the icon (or modifies it
// once shown), trying the shell up to three times, and counts it as shown even when all three
// fail; SetTip and ChangeIcon change a shown icon at once and only the record otherwise; Remove
// deletes a shown icon. Update, SetTip and SetIcon may be called from another thread than the
// window's (the shell calls go to the GUI thread).
#pragma once

#include <memory>

#include "platform/ui/ui_types.h"

class CqemTrayNotifyWnd;
class CqemTraySink;

class CqemTrayNotifyIcon {
 public:
  // Without a window, creates a CqemTrayNotifyWnd for this icon and uses its window.
  CqemTrayNotifyIcon(HINSTANCE instance, HWND window = nullptr);
  // Remove, then the record and the notify window go.
  virtual ~CqemTrayNotifyIcon();
  CqemTrayNotifyIcon(const CqemTrayNotifyIcon&) = delete;
  CqemTrayNotifyIcon& operator=(const CqemTrayNotifyIcon&) = delete;

  void Update();
  void Remove();
  // Icon <resourceId> of the module instance becomes the record's icon (no shell call).
  void LoadIcon(UINT resourceId);
  void SetIcon(HICON icon);
  void SetTip(const char* text);
  void ChangeIcon(UINT resourceId);
  void AddSink(UINT mouseMessage, CqemTraySink* sink);
  // A balloon with title over text beside a shown icon (nothing when it is not shown).
  void Balloon(const char* title, const char* text);

  HWND GetWindow() const noexcept { return m_hWnd; }
  HICON GetIcon() const noexcept;
  const char* GetTip() const noexcept;
  bool IsShown() const noexcept { return m_bShown != 0; }

 private:
  struct IconRecord;

  // One shell call for this icon with the given flags; its result.
  BOOL Send(DWORD message, UINT flags);

  std::unique_ptr<IconRecord> m_pRecord;
  BYTE m_bShown = 0;
  HINSTANCE m_hInstance = nullptr;
  HWND m_hWnd = nullptr;
  std::unique_ptr<CqemTrayNotifyWnd> m_pNotifyWnd;
};
