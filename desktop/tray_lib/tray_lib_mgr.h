// CqemTrayLibMgr: the tray library's state between calls: kernel window and configuration, design
// colours and icons, the hidden message window, the kernel icon, the reader icons and the menu
// last shown; beside it the two flags every export reads.
//
// Reader names are compared exactly (case-sensitive); the first entry of a name wins and keeps
// its source id. Entries are never removed while the tray runs; Release removes everything (and
// may run twice). No lock: the exports are serialised by their caller (busy flag only).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/qt/system_metrics.h"
#include "platform/ui/ui_types.h"

class CBmpMenu;
class CqemDesign;
class CqemTrayKernelIcon;
class CqemTrayMsgWnd;
class CqemTrayReaderIcon;

// The design icons 110 to 113: the kernel's icon and the frames of its busy animation.
inline constexpr LONG kDesignIconFirst = 110;
inline constexpr int kDesignIconCount = 4;

class CqemTrayLibMgr final {
 public:
  CqemTrayLibMgr();
  // Releases what is left.
  ~CqemTrayLibMgr();
  CqemTrayLibMgr(const CqemTrayLibMgr&) = delete;
  CqemTrayLibMgr& operator=(const CqemTrayLibMgr&) = delete;

  // The library's one manager; throws CqemException "Invalid Initialization state in
  // CqemTrayLibMgr" while it is not initialised.
  static CqemTrayLibMgr& Get();

  // The reader icon of that name: the first entry's, or a new one (with this source id, the
  // manager's parent window and the name as tool tip) appended to the list.
  CqemTrayReaderIcon& FindOrAddReader(const char* readerName, DWORD sourceId);
  // Deletes the reader icons and their entries, stops and deletes the kernel icon, deletes the
  // message window and the menu shown last. Harmless when nothing is left.
  void Release();

  // Asks the design record for 110 to 113 into the icon fields (a field keeps its value when
  // the answer does not count); throws CqemException "Resource Initialization failed" when any
  // of the four is then 0.
  void LoadDesignIcons(CqemDesign& design);
  // The message window and the kernel icon, made on first need.
  CqemTrayMsgWnd& EnsureMessageWindow();
  CqemTrayKernelIcon& EnsureKernelIcon();
  CqemTrayKernelIcon* GetKernelIcon() const noexcept { return m_pKernelIcon.get(); }
  // Deletes the menu shown last and keeps menu in its place.
  void SetCurrentMenu(std::unique_ptr<CBmpMenu> menu);

  HWND GetParentWindow() const noexcept { return m_hParent; }
  std::size_t GetReaderCount() const noexcept { return m_readers.size(); }
  CqemTrayReaderIcon* GetReader(std::size_t index) const;
  const std::string& GetReaderName(std::size_t index) const { return m_readers.at(index).name; }

  HICON GetDesignIcon(LONG id) const noexcept;
  void SetKernelWindow(HWND window, bool portable) noexcept {
    m_hKernelWindow = window;
    m_bPortableCfg = portable;
  }
  HWND GetKernelWindow() const noexcept { return m_hKernelWindow; }
  bool IsPortableCfg() const noexcept { return m_bPortableCfg; }
  void SetDesignColors(COLORREF colour1, COLORREF colour2) noexcept {
    m_crDesign1 = colour1;
    m_crDesign2 = colour2;
  }
  COLORREF GetDesignColor1() const noexcept { return m_crDesign1; }
  COLORREF GetDesignColor2() const noexcept { return m_crDesign2; }
  // For tests of the accessor's refusal.
  void SetInitialised(bool initialised) noexcept { m_bInitialised = initialised ? 1 : 0; }

 private:
  struct ReaderEntry {
    std::string name;
    std::unique_ptr<CqemTrayReaderIcon> icon;
  };

  std::unique_ptr<CqemTrayMsgWnd> m_pMsgWnd;
  std::unique_ptr<CqemTrayKernelIcon> m_pKernelIcon;
  HWND m_hParent = nullptr;  // the message window's handle
  std::unique_ptr<CBmpMenu> m_pCurrentMenu;
  COLORREF m_crDesign1 = 0;
  COLORREF m_crDesign2 = 0;
  HICON m_hIcons[kDesignIconCount] = {};
  std::vector<ReaderEntry> m_readers;
  BYTE m_bInitialised = 1;
  HWND m_hKernelWindow = nullptr;
  bool m_bPortableCfg = false;
};

// The process-wide flags of the exports: stopping is set by the stop export and never cleared;
// busy is set while another export works.
std::atomic<bool>& TrayStopping() noexcept;
std::atomic<bool>& TrayBusy() noexcept;
