// LoadString over the bytes of a data-file module: a checked binary search of the text index.
#include "platform/suite/lang/load_string.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/os/guard.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/os/win_errors.h"
#include "platform/suite/lang/internal/language_file.h"

// The read-only pointer of LoadStringW points at the file's UTF-16LE bytes.
static_assert(std::endian::native == std::endian::little);

namespace {

using namespace platform::lang;

// One text inside the file's bytes; units counts UTF-16 units without the zero.
struct Text {
  const char* data = nullptr;
  std::size_t units = 0;
};

// Finds text number id in the file, or answers the Win32 error of why not.
DWORD FindText(const std::string& file, UINT id, Text& out) {
  if (file.size() < kHeaderSize || std::string_view(file).substr(0, kMagic.size()) != kMagic) {
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
  }
  const std::uint64_t count = ReadU32(file.data() + 12);
  if (kHeaderSize + count * kEntrySize > file.size()) return ERROR_BAD_FORMAT;
  std::uint64_t low = 0;
  std::uint64_t high = count;
  while (low < high) {
    const std::uint64_t mid = low + (high - low) / 2;
    const char* entry = file.data() + kHeaderSize + mid * kEntrySize;
    const std::uint32_t number = ReadU32(entry);
    if (number < id) {
      low = mid + 1;
    } else if (number > id) {
      high = mid;
    } else {
      const std::uint64_t offset = ReadU32(entry + 4);
      const std::uint64_t units = ReadU32(entry + 8);
      if (offset % 2 != 0 || offset + (units + 1) * 2 > file.size()) return ERROR_BAD_FORMAT;
      if (units == 0) return ERROR_RESOURCE_NAME_NOT_FOUND;  // Windows, too, reads empty as absent
      out.data = file.data() + offset;
      out.units = static_cast<std::size_t>(units);
      return ERROR_SUCCESS;
    }
  }
  return ERROR_RESOURCE_NAME_NOT_FOUND;
}

// The module's bytes (kept alive by the module handle) and the text, or 0 with the last error.
bool Lookup(HINSTANCE module, UINT id, std::shared_ptr<const std::string>& file, Text& text) {
  if (module && platform::ModulePath(module).empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  file = platform::DataFileContents(module);
  if (!file) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  const DWORD error = FindText(*file, id, text);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return false;
  }
  return true;
}

}  // namespace

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) noexcept {
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return platform::Guarded<int>(0, [&]() -> int {
    std::shared_ptr<const std::string> file;
    Text text;
    if (!Lookup(hInstance, uID, file, text)) return 0;
    if (cchBufferMax == 0) {
      // The file's bytes live in the handle's object, so the pointer stays valid until FreeLibrary.
      const auto* pointer = reinterpret_cast<const WCHAR*>(text.data);
      std::memcpy(lpBuffer, &pointer, sizeof pointer);
      return static_cast<int>(text.units);
    }
    const std::size_t copied = std::min(text.units, static_cast<std::size_t>(cchBufferMax) - 1);
    std::memcpy(lpBuffer, text.data, copied * sizeof(WCHAR));
    lpBuffer[copied] = 0;
    return static_cast<int>(copied);
  });
}

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) noexcept {
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return platform::Guarded<int>(0, [&]() -> int {
    std::shared_ptr<const std::string> file;
    Text text;
    if (!Lookup(hInstance, uID, file, text)) return 0;
    std::u16string wide(text.units, u'\0');
    std::memcpy(wide.data(), text.data, text.units * sizeof(char16_t));
    const std::string utf8 = platform::Utf16ToUtf8(wide);
    std::size_t copied = std::min(utf8.size(), static_cast<std::size_t>(cchBufferMax) - 1);
    // Back up to the start of a character: continuation bytes are 10xxxxxx.
    while (copied > 0 && copied < utf8.size() &&
           (static_cast<unsigned char>(utf8[copied]) & 0xC0) == 0x80) {
      --copied;
    }
    std::memcpy(lpBuffer, utf8.data(), copied);
    lpBuffer[copied] = '\0';
    return static_cast<int>(copied);
  });
}
