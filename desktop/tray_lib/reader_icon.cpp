// The reader icon's construction and tool tip.
#include "desktop/tray_lib/reader_icon.h"

#include "desktop/tray_lib/notify_icon.h"

CqemTrayReaderIcon::CqemTrayReaderIcon(HINSTANCE instance, DWORD sourceId, const char* readerName)
    : m_pNotifyIcon(std::make_unique<CqemTrayNotifyIcon>(instance)),
      m_dwSourceId(sourceId),
      m_strReaderName(readerName ? readerName : "") {
  m_pNotifyIcon->LoadIcon(kReaderIconNoCard);
}

CqemTrayReaderIcon::~CqemTrayReaderIcon() = default;

void CqemTrayReaderIcon::SetToolTip(const char* text) { m_pNotifyIcon->SetTip(text); }
