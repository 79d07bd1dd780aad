// The notification icon's record and its shell calls.
#include "desktop/tray_lib/notify_icon.h"

#include <cstring>

#include "desktop/tray_lib/notify_wnd.h"
#include "platform/os/library.h"
#include "platform/ui/qt/resources.h"
#include "platform/ui/qt/shell_notify.h"

namespace {

// Keeps an icon's image and tip in a record and copies them into a fresh shell structure in Send,
// whose flags choose the fields that count. The shown flag decides whether Update adds or modifies
// the icon, and whether changes of the tip or a balloon reach the shell at all. SetIcon touches
// just the record, so it needs an Update to become visible.
constexpr UINT kIconId = 1;
constexpr int kShellTries = 3;

}  // namespace

struct CqemTrayNotifyIcon::IconRecord {
  HICON icon = nullptr;
  char tip[256] = {};
};

CqemTrayNotifyIcon::CqemTrayNotifyIcon(HINSTANCE instance, HWND window)
    : m_pRecord(std::make_unique<IconRecord>()), m_hInstance(instance), m_hWnd(window) {
  // With a window from the caller no notify window is made, and AddSink then does nothing.
  if (m_hWnd) return;
  m_pNotifyWnd = std::make_unique<CqemTrayNotifyWnd>(instance);
  m_pNotifyWnd->Create();
  m_pNotifyWnd->SetOwner(this);
  m_hWnd = m_pNotifyWnd->GetSafeHwnd();
}

// Runs while the notify window still exists; the members are destroyed after this body.
CqemTrayNotifyIcon::~CqemTrayNotifyIcon() { Remove(); }

BOOL CqemTrayNotifyIcon::Send(DWORD message, UINT flags) {
  NOTIFYICONDATAA data{};
  data.cbSize = kNotifyIconDataSize;
  data.hWnd = m_hWnd;
  data.uID = kIconId;
  data.uFlags = flags;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = m_pRecord->icon;
  // The shell keeps 127 bytes: cut before a UTF-8 character that would not fit whole.
  std::size_t length = std::strlen(m_pRecord->tip);
  if (length >= sizeof data.szTip) {
    length = sizeof data.szTip - 1;
    // tip[length] is the first byte left out. If it continues a character, the cut moves back to
    // that character's first byte: with a two-byte character at 126 and 127, length goes from 127
    // to 126 and the whole character is dropped.
    while (length > 0 && (static_cast<unsigned char>(m_pRecord->tip[length]) & 0xC0) == 0x80)
      --length;
  }
  std::memcpy(data.szTip, m_pRecord->tip, length);
  data.szTip[length] = '\0';
  return Shell_NotifyIconA(message, &data);
}

void CqemTrayNotifyIcon::Update() {
  const DWORD action = m_bShown ? NIM_MODIFY : NIM_ADD;
  for (int i = 0; i < kShellTries; ++i)
    if (Send(action, NIF_MESSAGE | NIF_ICON | NIF_TIP)) break;
  m_bShown = 1;
}

void CqemTrayNotifyIcon::Remove() {
  if (!m_bShown) return;
  Send(NIM_DELETE, 0);
  m_bShown = 0;
}

void CqemTrayNotifyIcon::LoadIcon(UINT resourceId) {
  m_pRecord->icon = LoadIconA(m_hInstance, MAKEINTRESOURCEA(resourceId));
}

void CqemTrayNotifyIcon::SetIcon(HICON icon) { m_pRecord->icon = icon; }

void CqemTrayNotifyIcon::SetTip(const char* text) {
  std::strncpy(m_pRecord->tip, text ? text : "", sizeof m_pRecord->tip - 1);
  // strncpy writes no terminator when the text fills the space, so the last byte is set here; null
  // clears the tip.
  m_pRecord->tip[sizeof m_pRecord->tip - 1] = '\0';
  if (m_bShown) Send(NIM_MODIFY, NIF_TIP);
}

void CqemTrayNotifyIcon::ChangeIcon(UINT resourceId) {
  LoadIcon(resourceId);
  if (m_bShown) Send(NIM_MODIFY, NIF_ICON);
}

void CqemTrayNotifyIcon::AddSink(UINT mouseMessage, CqemTraySink* sink) {
  if (m_pNotifyWnd) m_pNotifyWnd->AddSink(mouseMessage, sink);
}

void CqemTrayNotifyIcon::Balloon(const char* title, const char* text) {
  if (!m_bShown) return;
  NOTIFYICONDATAA data{};
  data.cbSize = kNotifyIconDataSize;
  data.hWnd = m_hWnd;
  data.uID = kIconId;
  data.uFlags = NIF_INFO;
  // The structure starts zeroed and the copy stops one byte short, so a cut title or text still
  // ends in a null byte.
  std::strncpy(data.szInfoTitle, title ? title : "", sizeof data.szInfoTitle - 1);
  std::strncpy(data.szInfo, text ? text : "", sizeof data.szInfo - 1);
  Shell_NotifyIconA(NIM_MODIFY, &data);
}

HICON CqemTrayNotifyIcon::GetIcon() const noexcept { return m_pRecord->icon; }
const char* CqemTrayNotifyIcon::GetTip() const noexcept { return m_pRecord->tip; }
