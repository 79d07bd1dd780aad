// The ZIP reader: records read field by field, deflated entry data inflated through qemZipLib.
#include "core/zip/zip_reader.h"

#include <zlib.h>

#include <cstring>

#include "core/base/result_codes.h"
#include "core/ident/data_files.h"
#include "platform/os/library.h"
#include "platform/suite/unzip/zip_lib.h"

namespace {

constexpr BYTE kEndSignature[4] = {0x50, 0x4B, 0x05, 0x06};
constexpr BYTE kCentralSignature[4] = {0x50, 0x4B, 0x01, 0x02};
constexpr BYTE kLocalSignature[4] = {0x50, 0x4B, 0x03, 0x04};
constexpr DWORD kEndRecordSize = 22;  // signature and 18 bytes, without the comment
constexpr DWORD kSearchWindow = 65536;
constexpr WORD kFlagEncrypted = 0x0001;
constexpr WORD kMethodStored = 0;
constexpr WORD kMethodDeflated = 8;
constexpr DWORD kZip64Marker = 0xFFFFFFFFu;
constexpr ULONGLONG kMaxDeflateRatio = 1032;

// Little-endian fields read in file order.
class Fields {
 public:
  explicit Fields(const BYTE* bytes) : m_p(bytes) {}
  WORD Word() {
    const WORD v = static_cast<WORD>(m_p[0] | (m_p[1] << 8));
    m_p += 2;
    return v;
  }
  DWORD Dword() {
    const DWORD v =
        DWORD(m_p[0]) | (DWORD(m_p[1]) << 8) | (DWORD(m_p[2]) << 16) | (DWORD(m_p[3]) << 24);
    m_p += 4;
    return v;
  }

 private:
  const BYTE* m_p;
};

// The unzip library, loaded on the first deflated entry and kept for the process. A missing
// library or export is not kept and not tried again. The static's initialisation is guarded,
// so two first uses cannot both load it.
QemZipLibUnzipFn UnzipFunction() noexcept {
  static const QemZipLibUnzipFn unzip = []() noexcept -> QemZipLibUnzipFn {
    CqemString path;
    if (CqemGetDataFiles().GetLibraryFolder(path) != QEM_S_OK) return nullptr;
    path.Append("qemZipLib.dll");
    const HMODULE library = LoadLibraryA(path.GetText());
    if (!library) return nullptr;
    const auto function =
        reinterpret_cast<QemZipLibUnzipFn>(GetProcAddress(library, "QemZipLibUnzip"));
    if (!function) FreeLibrary(library);
    return function;
  }();
  return unzip;
}

}  // namespace

bool CqemZipReader::SeekTo(DWORD offset) noexcept {
  if (offset > 0x7FFFFFFFu) return false;
  return m_file.Seek(static_cast<LONG>(offset), 0, nullptr) == QEM_S_OK;
}

bool CqemZipReader::ReadExact(void* buffer, DWORD count) noexcept {
  DWORD read = 0;
  return m_file.Read(buffer, count, &read) == QEM_S_OK && read == count;
}

bool CqemZipReader::ReadField(CqemString& out, DWORD length) noexcept {
  out.Free();
  if (length == 0) return true;
  if (out.Allocate(length) != 1 || !ReadExact(out.GetData(), length)) {
    out.Free();
    return false;
  }
  return true;
}

DWORD CqemZipReader::Open(const char* path) noexcept {
  Close();
  const DWORD opened = m_file.Open(path, 0);
  if (opened != QEM_S_OK) return opened;
  m_name.SetText(path);
  return ReadDirectory();
}

DWORD CqemZipReader::OpenMemory(const CqemString& archive) noexcept {
  Close();
  m_memory.SetView(archive.GetData(), archive.GetLength());
  m_file.AttachString(&m_memory);
  return ReadDirectory();
}

DWORD CqemZipReader::ReadDirectory() noexcept {
  const DWORD sized = m_file.GetSize(&m_dwSize);
  DWORD offset = 0;
  if (sized != QEM_S_OK || !FindEndRecord(&offset) || !ReadEndRecord(offset, m_end) ||
      m_end.diskNumber != 0 || m_end.centralDirectoryDisk != 0) {
    Close();
    return sized;
  }
  m_dwEndOffset = offset;
  // A comment cut off by the end of the file costs the comment, not the entries.
  if (!ReadField(m_comment, m_end.commentLength)) m_comment.Free();
  return sized;
}

DWORD CqemZipReader::Close() noexcept {
  const DWORD rc = m_file.Close();
  m_memory.Free();
  m_name.Free();
  m_comment.Free();
  m_dwSize = 0;
  m_dwEndOffset = 0;
  m_end = CqemZipEndRecord{};
  return rc;
}

bool CqemZipReader::FindEndRecord(DWORD* offset) noexcept {
  if (!IsOpen() || m_dwSize < kEndRecordSize) return false;
  const DWORD start = m_dwSize > kSearchWindow ? m_dwSize - kSearchWindow : 0;
  // One read of the window instead of one per byte; the search order stays front to back.
  CqemString buffer;
  const DWORD windowSize = m_dwSize - start;
  if (buffer.Allocate(windowSize) != 1 || !SeekTo(start) ||
      !ReadExact(buffer.GetData(), windowSize))
    return false;
  const BYTE* window = buffer.GetData();
  for (DWORD at = 0; at + 4 <= windowSize; ++at) {
    if (std::memcmp(&window[at], kEndSignature, 4) != 0) continue;
    if (at + kEndRecordSize > windowSize) return false;  // the record runs past the end
    const DWORD directory = Fields(&window[at + 16]).Dword();
    BYTE head[4];
    // A signature inside entry data or the comment points nowhere useful: keep looking.
    if (SeekTo(directory) && ReadExact(head, 4) && std::memcmp(head, kCentralSignature, 4) == 0) {
      if (offset) *offset = start + at;
      return true;
    }
  }
  return false;
}

bool CqemZipReader::ReadEndRecord(DWORD offset, CqemZipEndRecord& out) noexcept {
  BYTE bytes[kEndRecordSize];
  if (!SeekTo(offset) || !ReadExact(bytes, sizeof bytes) ||
      std::memcmp(bytes, kEndSignature, 4) != 0)
    return false;
  Fields f(bytes + 4);
  out.diskNumber = f.Word();
  out.centralDirectoryDisk = f.Word();
  out.entriesOnDisk = f.Word();
  out.totalEntries = f.Word();
  out.centralDirectorySize = f.Dword();
  out.centralDirectoryOffset = f.Dword();
  out.commentLength = f.Word();
  return true;
}

bool CqemZipReader::ReadCentralEntry(DWORD offset, CqemZipEntry& entry) noexcept {
  BYTE bytes[46];
  if (!SeekTo(offset) || !ReadExact(bytes, sizeof bytes) ||
      std::memcmp(bytes, kCentralSignature, 4) != 0)
    return false;
  Fields f(bytes + 4);
  entry.versionMadeBy = f.Word();
  entry.versionNeeded = f.Word();
  entry.flags = f.Word();
  entry.compressionMethod = f.Word();
  entry.modificationTime = f.Word();
  entry.modificationDate = f.Word();
  entry.crc32 = f.Dword();
  entry.compressedSize = f.Dword();
  entry.uncompressedSize = f.Dword();
  entry.nameLength = f.Word();
  entry.extraLength = f.Word();
  entry.commentLength = f.Word();
  entry.startingDisk = f.Word();
  entry.internalAttributes = f.Word();
  entry.externalAttributes = f.Dword();
  entry.localHeaderOffset = f.Dword();
  return ReadField(entry.name, entry.nameLength) && ReadField(entry.extra, entry.extraLength) &&
         ReadField(entry.comment, entry.commentLength);
}

bool CqemZipReader::NextEntry(DWORD& position, CqemZipEntry& entry) noexcept {
  if (!IsOpen()) return false;
  const DWORD at = position == 0 ? m_end.centralDirectoryOffset : position;
  // The directory ends where the end record begins.
  if (at >= m_dwEndOffset || !ReadCentralEntry(at, entry)) return false;
  DWORD next = 0;
  if (m_file.GetPosition(&next) != QEM_S_OK || next > m_dwEndOffset) return false;
  position = next;
  return true;
}

bool CqemZipReader::ReadLocalHeader(DWORD offset, CqemZipLocalHeader& out) noexcept {
  BYTE bytes[30];
  if (!SeekTo(offset) || !ReadExact(bytes, sizeof bytes) ||
      std::memcmp(bytes, kLocalSignature, 4) != 0)
    return false;
  Fields f(bytes + 4);
  out.versionNeeded = f.Word();
  out.flags = f.Word();
  out.compressionMethod = f.Word();
  out.modificationTime = f.Word();
  out.modificationDate = f.Word();
  out.crc32 = f.Dword();
  out.compressedSize = f.Dword();
  out.uncompressedSize = f.Dword();
  out.nameLength = f.Word();
  out.extraLength = f.Word();
  return ReadField(out.name, out.nameLength) && ReadField(out.extra, out.extraLength);
}

bool CqemZipReader::ExtractEntry(CqemString& out, const CqemZipEntry& entry) noexcept {
  if (!IsOpen() || (entry.flags & kFlagEncrypted)) return false;
  // The central directory's sizes count: a local header may carry zeros (data descriptor).
  const DWORD packed = entry.compressedSize;
  const DWORD size = entry.uncompressedSize;
  if (packed == kZip64Marker || size == kZip64Marker || size > kMaxEntrySize) return false;
  if (entry.compressionMethod == kMethodStored ? packed != size
                                               : entry.compressionMethod != kMethodDeflated)
    return false;
  // Deflate expands at most 1032 to 1: a larger claim is damage, refused before allocating.
  if (entry.compressionMethod == kMethodDeflated && size > ULONGLONG(packed) * kMaxDeflateRatio)
    return false;

  CqemZipLocalHeader local;
  if (!ReadLocalHeader(entry.localHeaderOffset, local)) return false;
  // Entry data lies before the central directory; data reaching into it is damage.
  const ULONGLONG dataOffset =
      ULONGLONG(entry.localHeaderOffset) + 30 + local.nameLength + local.extraLength;
  if (dataOffset + packed > m_end.centralDirectoryOffset || !SeekTo(static_cast<DWORD>(dataOffset)))
    return false;

  CqemString data;
  if (entry.compressionMethod == kMethodStored) {
    if (!ReadField(data, size)) return false;
  } else {
    CqemString compressed;
    if (!ReadField(compressed, packed)) return false;
    const QemZipLibUnzipFn unzip = UnzipFunction();
    if (!unzip || data.Allocate(size) != 1) return false;
    DWORD length = size;
    if (unzip(data.GetData(), &length, compressed.GetData(), packed) != QEM_ZIP_OK ||
        length != size)
      return false;
  }
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), data.GetData(), data.GetLength());
  if (crc != entry.crc32) return false;
  out.MoveFrom(data);
  return true;
}
