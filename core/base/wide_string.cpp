// CqemWString: copies and measured conversions through the platform's code-page functions.
#include "core/base/wide_string.h"

#include <cstring>
#include <new>

#include "platform/os/text.h"

namespace {

// Stands in for the missing buffer of an empty object, so that GetText never answers null.
constexpr WCHAR kEmptyWide[] = u"";
// The conversion calls count in int.
constexpr std::size_t kMaxUnits = 0x7FFFFFFE;

std::size_t WideLength(const WCHAR* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

// A constructor has no status to return; after a failed conversion the object is simply empty.
CqemWString::CqemWString(const char* text) { (void)SetFromText(text); }

CqemWString::CqemWString(const WCHAR* text) { (void)SetText(text); }

CqemWString::CqemWString(const CqemWString& other) { Assign(other); }

CqemWString& CqemWString::operator=(const CqemWString& other) { return Assign(other); }

// An empty object has length 0 and no buffer. The setters keep both in step, and Assign and ToText
// rely on it by testing the length alone.
void CqemWString::Clear() noexcept {
  m_pText.reset();
  m_dwLength = 0;
}

CqemWString& CqemWString::Assign(const CqemWString& other) {
  if (&other == this) return *this;
  if (other.m_dwLength == 0) {
    Clear();
    return *this;
  }
  // Allocated before any member changes: make_unique throws when memory runs out, and this object
  // then still holds its old text.
  auto copy = std::make_unique<WCHAR[]>(std::size_t{other.m_dwLength} + 1);
  std::memcpy(copy.get(), other.m_pText.get(), (std::size_t{other.m_dwLength} + 1) * sizeof(WCHAR));
  m_pText = std::move(copy);
  m_dwLength = other.m_dwLength;
  return *this;
}

// The old text is released first, so every failure leaves the object empty, and text must not
// point into this object's own buffer.
DWORD CqemWString::SetText(const WCHAR* text) noexcept {
  Clear();
  if (!text || !*text) return QEM_E_INVALID_PARAMETER;
  const std::size_t length = WideLength(text);
  if (length > kMaxUnits) return QEM_E_MEMORY;
  std::unique_ptr<WCHAR[]> copy(new (std::nothrow) WCHAR[length + 1]);
  if (!copy) return QEM_E_MEMORY;
  std::memcpy(copy.get(), text, (length + 1) * sizeof(WCHAR));
  m_pText = std::move(copy);
  m_dwLength = static_cast<DWORD>(length);
  return QEM_S_OK;
}

DWORD CqemWString::SetFromText(const char* text) noexcept {
  Clear();
  if (!text) return QEM_E_INVALID_PARAMETER;
  // Measured first: the count includes the terminating zero (length -1).
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  // Even an empty text measures 1 for its zero, so 0 means that the conversion failed.
  if (needed <= 0) return QEM_E_INVALID_PARAMETER;
  std::unique_ptr<WCHAR[]> wide(new (std::nothrow) WCHAR[static_cast<std::size_t>(needed)]());
  if (!wide) return QEM_E_MEMORY;
  const int written = MultiByteToWideChar(CP_ACP, 0, text, -1, wide.get(), needed);
  if (written <= 0 || written > needed) return QEM_E_EXCEPTION;
  wide[static_cast<std::size_t>(written) - 1] = 0;
  m_dwLength = static_cast<DWORD>(written - 1);
  // "Prüfung" gives 8 units written and length 7. An empty text gives 1 and 0, and its buffer is
  // dropped to keep the rule that empty means no buffer.
  if (m_dwLength) m_pText = std::move(wide);
  return QEM_S_OK;
}

DWORD CqemWString::ToText(CqemString& out) const noexcept {
  if (m_dwLength == 0) return CqemSucceeded(out.Allocate(0)) ? QEM_S_OK : QEM_E_MEMORY;
  // Measuring and converting must use the same flags, or the measured size might not fit the
  // result.
  constexpr DWORD kFlags = WC_COMPOSITECHECK | WC_DEFAULTCHAR;
  // Passing the length leaves the terminating zero out of both counts. The cast fits because both
  // setters keep lengths within int.
  const int length = static_cast<int>(m_dwLength);
  const int needed =
      WideCharToMultiByte(CP_ACP, kFlags, m_pText.get(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    out.Free();
    return QEM_E_EXCEPTION;
  }
  const DWORD sized = out.Allocate(static_cast<DWORD>(needed));  // needed + 1 bytes with the zero
  if (!CqemSucceeded(sized)) return sized;
  const int written =
      WideCharToMultiByte(CP_ACP, kFlags, m_pText.get(), length,
                          reinterpret_cast<LPSTR>(out.GetData()), needed, nullptr, nullptr);
  if (written <= 0) {
    // The buffer is already sized but holds no valid text, so it is released rather than handed to
    // the caller.
    out.Free();
    return QEM_E_EXCEPTION;
  }
  // Counts bytes, not characters: the 7 units of "Prüfung" become 8 bytes, in a capacity of 9.
  out.SetLength(static_cast<DWORD>(written));
  return QEM_S_OK;
}

const WCHAR* CqemWString::GetText() const noexcept { return m_pText ? m_pText.get() : kEmptyWide; }
