// Path comparison through the canonical form, and the special folders of the platform.
#include "core/base/path.h"

#include "platform/os/path.h"

namespace {

// The canonical form of a path, or the path itself when it has none.
CqemString Canonical(const CqemString& path) {
  CqemString result(path);
  if (path.IsEmpty()) return result;
  // Measured: canonical paths may be longer than MAX_PATH.
  const DWORD needed = GetShortPathNameA(path.GetText(), nullptr, 0);
  CqemString buffer;
  if (needed == 0 || !CqemSucceeded(buffer.Allocate(needed))) return result;
  const DWORD written =
      GetShortPathNameA(path.GetText(), reinterpret_cast<LPSTR>(buffer.GetData()), needed);
  if (written == 0 || written >= needed) return result;
  buffer.SetLength(written);
  return buffer;
}

}  // namespace

int CqemIsSamePath(const CqemString& a, const CqemString& b) {
  const CqemString first = Canonical(a);
  const CqemString second = Canonical(b);
  return first.Compare(second.GetData(), second.GetLength());
}

bool CqemGetSpecialFolderPath(int csidl, CqemString& path) {
  char buffer[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPathA(nullptr, buffer, csidl, FALSE)) return false;
  path.SetText(buffer);
  return true;
}
