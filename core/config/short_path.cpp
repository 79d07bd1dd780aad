// CqemGetShortPath over the platform's GetShortPathNameA.
#include "core/config/short_path.h"

#include "platform/os/path.h"

bool CqemGetShortPath(const char* path, CqemString& out) noexcept {
  out.SetText(path);
  if (!path || !*path) return false;
  const DWORD needed = GetShortPathNameA(path, nullptr, 0);
  CqemString buffer;
  if (needed == 0 || buffer.Allocate(needed) != 1) return false;
  const DWORD written = GetShortPathNameA(path, reinterpret_cast<LPSTR>(buffer.GetData()), needed);
  if (written == 0 || written >= needed) return false;
  buffer.SetLength(written);
  out.MoveFrom(buffer);
  return true;
}
