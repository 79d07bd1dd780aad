// Cutting paths into folder, stem and extension; both separators count.
#include "core/base/path.h"

namespace {

// Index of the last separator, or -1.
LONG LastSeparator(const CqemString& path) {
  const BYTE* p = path.GetData();
  for (DWORD i = path.GetLength(); i > 0; --i)
    if (p[i - 1] == '\\' || p[i - 1] == '/') return static_cast<LONG>(i - 1);
  return -1;
}

// Index of the extension's dot (behind the last separator), or -1.
LONG ExtensionDot(const CqemString& path) {
  const LONG separator = LastSeparator(path);
  const BYTE* p = path.GetData();
  for (DWORD i = path.GetLength(); i > static_cast<DWORD>(separator + 1); --i)
    if (p[i - 1] == '.') return static_cast<LONG>(i - 1);
  return -1;
}

}  // namespace

DWORD CqemGetPathFolder(const CqemString& path, CqemString& out) {
  if (path.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  const LONG separator = LastSeparator(path);
  if (separator < 0) {
    out.Free();
    return 0;
  }
  const DWORD rc = path.Left(out, static_cast<DWORD>(separator) + 1);
  return CqemSucceeded(rc) ? QEM_S_OK : rc;
}

DWORD CqemGetPathWithoutExtension(const CqemString& path, CqemString& out) {
  if (path.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  const LONG dot = ExtensionDot(path);
  const DWORD rc = path.Left(out, dot < 0 ? path.GetLength() : static_cast<DWORD>(dot));
  if (!CqemSucceeded(rc)) return rc;
  return out.IsEmpty() ? 0 : QEM_S_OK;
}

DWORD CqemPath::GetExtension(const CqemString& path, CqemString& out) {
  if (path.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  const LONG dot = ExtensionDot(path);
  if (dot < 0) {
    out.Free();
    return 0;
  }
  const DWORD rc = path.MidFrom(out, static_cast<DWORD>(dot));
  return CqemSucceeded(rc) ? QEM_S_OK : rc;
}

bool CqemEndsWithNoCase(std::string_view name, std::string_view ending) noexcept {
  if (name.size() < ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  const auto lower = [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (size_t i = 0; i < ending.size(); ++i)
    if (lower(tail[i]) != lower(ending[i])) return false;
  return true;
}
