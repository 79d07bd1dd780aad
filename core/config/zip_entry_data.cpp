// CqemZipReader::ReadEntryData: one entry's data, checked by the central directory's sizes and
// CRC-32, inflated through qemZipLib.
#include "core/config/zip_reader.h"

#include "core/config/internal/zip_crc32.h"
#include "core/ident/data_files.h"
#include "platform/os/library.h"
#include "platform/suite/unzip/zip_lib.h"

namespace {

constexpr WORD kStored = 0;
constexpr WORD kDeflated = 8;
constexpr WORD kEncrypted = 0x0001;
constexpr DWORD kLocalHeaderSize = 30;
// RFC 1951 cannot expand more than 1032:1; a larger claim is a bomb and is refused before
// its buffer is allocated.
constexpr ULONGLONG kMaxDeflateRatio = 1032;

// The unzip library, loaded on the first compressed entry and kept for the process. A missing
// library or export is not kept and not tried again. The static's initialisation is guarded,
// so two first uses cannot both load it.
QemZipLibUnzipFn UnzipFunction() noexcept {
  static const QemZipLibUnzipFn unzip = []() noexcept -> QemZipLibUnzipFn {
    CqemString path;
    if (CqemGetDataFiles().GetLibraryFolder(path) != QEM_S_OK) return nullptr;
    path.Append("qemZipLib.dll");
    const HMODULE library = LoadLibraryA(path.GetText());
    if (!library) return nullptr;
    const auto function = reinterpret_cast<QemZipLibUnzipFn>(GetProcAddress(library, "QemZipLibUnzip"));
    if (!function) FreeLibrary(library);
    return function;
  }();
  return unzip;
}

bool PlausibleSizes(const CqemZipEntry& entry) {
  if (entry.wFlags & kEncrypted) return false;
  if (entry.dwUncompressedSize > CqemZipReader::kMaxEntrySize) return false;
  if (entry.wMethod == kStored) return entry.dwCompressedSize == entry.dwUncompressedSize;
  if (entry.wMethod == kDeflated) {
    return entry.dwUncompressedSize <= static_cast<ULONGLONG>(entry.dwCompressedSize) * kMaxDeflateRatio;
  }
  return false;
}

}  // namespace

bool CqemZipReader::ReadEntryData(CqemString& out, const CqemZipEntry& entry) noexcept {
  if (!IsOpen() || !PlausibleSizes(entry)) return false;
  CqemZipLocalHeader header;
  if (!ReadLocalHeader(entry.dwLocalHeaderOffset, header)) return false;
  const ULONGLONG dataOffset =
      static_cast<ULONGLONG>(entry.dwLocalHeaderOffset) + kLocalHeaderSize + header.wNameLength + header.wExtraLength;
  if (dataOffset + entry.dwCompressedSize > m_dwDirectoryOffset) return false;

  CqemString packed;
  if (packed.Allocate(entry.dwCompressedSize) != 1 ||
      !ReadAt(static_cast<DWORD>(dataOffset), packed.GetData(), entry.dwCompressedSize)) {
    return false;
  }
  CqemString data;
  if (entry.wMethod == kStored) {
    data.MoveFrom(packed);
  } else {
    const QemZipLibUnzipFn unzip = UnzipFunction();
    if (!unzip || data.Allocate(entry.dwUncompressedSize) != 1) return false;
    DWORD length = entry.dwUncompressedSize;
    if (unzip(data.GetData(), &length, packed.GetData(), entry.dwCompressedSize) != QEM_ZIP_OK ||
        length != entry.dwUncompressedSize) {
      return false;
    }
  }
  if (qem::config::Crc32(data.GetData(), data.GetLength()) != entry.dwCrc32) return false;
  out.MoveFrom(data);
  return true;
}
