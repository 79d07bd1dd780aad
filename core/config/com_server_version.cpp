// CqemGetComServerVersion: registry path of the local server, then its version record.
#include "core/config/com_server_version.h"

#include <memory>
#include <new>
#include <type_traits>

#include "platform/os/registry.h"
#include "platform/os/version_record.h"

namespace {

constexpr const char* kServerKey = "CLSID\\{29DB58CC-317E-44B3-B673-7E327407444A}\\LocalServer32";
constexpr DWORD kMaxPathBytes = 260;

// Lets the smart pointer close the registry key on each return after the key has been opened.
struct KeyCloser {
  void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

}  // namespace

DWORD CqemGetComServerVersion() noexcept {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kServerKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) return 0;
  const Key key(opened);

  char path[kMaxPathBytes] = {};
  DWORD type = 0;
  DWORD size = sizeof path;
  const LONG read =
      RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  // The size bound also protects the write below: at most 259 bytes are accepted, so the added
  // zero lands at index 259, the last of the buffer.
  if (read != ERROR_SUCCESS || type != REG_SZ || size >= kMaxPathBytes) return 0;
  path[size] = '\0';  // the stored value need not end in a zero

  DWORD unused = 0;
  const DWORD blockSize = GetFileVersionInfoSizeA(path, &unused);
  if (blockSize == 0) return 0;
  // The non-throwing form turns a failed allocation into the result 0, as the function is
  // noexcept.
  std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[blockSize]);
  if (!block || !GetFileVersionInfoA(path, 0, blockSize, block.get())) return 0;
  void* value = nullptr;
  UINT length = 0;
  // The root block is returned as a pointer into block, not as a copy, so block has to live until
  // the version numbers have been read.
  if (!VerQueryValueA(block.get(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
    return 0;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);

  const DWORD a = info->dwFileVersionMS >> 16;
  const DWORD b = info->dwFileVersionMS & 0xFFFF;
  const DWORD c = info->dwFileVersionLS >> 16;
  const DWORD d = info->dwFileVersionLS & 0xFFFF;
  return ((((a << 8) | (b & 0xFF)) << 8 | c) << 8) | d;
}
