// CqemIdentifyFileKind: the file-kind sniffer over the first bytes of a file.
#include "core/cms/file_kind.h"

#include <cstring>

#include "core/base/byte_string.h"
#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "core/cms/content_type.h"
#include "core/der/a1_input.h"

namespace {

bool IsText(const BYTE* data, DWORD length) noexcept {
  const DWORD n = length < 4096 ? length : 4096;
  DWORD count = 0;
  for (DWORD i = 0; i < n; ++i) {
    const BYTE b = data[i];
    if (b == '\t' || b == '\n' || b == '\r' || (b >= 0x20 && b <= 0x7E)) {
      ++count;
      continue;
    }
    switch (b) {
      case 0x81:
      case 0x84:
      case 0x8E:
      case 0x94:
      case 0x99:
      case 0x9A:
      case 0xC4:
      case 0xD6:
      case 0xDC:
      case 0xE4:
      case 0xF6:
      case 0xFC:
        ++count;
        break;
      default:
        break;
    }
  }
  return count >= static_cast<DWORD>(length * 0.8);
}

bool StartsWith(const BYTE* data, DWORD length, const char* text) noexcept {
  const size_t n = std::strlen(text);
  return length >= n && std::memcmp(data, text, n) == 0;
}

DWORD TextOr(const BYTE* data, DWORD length) noexcept {
  return IsText(data, length) ? kCqemFileText : kCqemFileUnknown;
}

// The kind of the first bytes (length at least 21).
DWORD KindOf(BYTE* data, DWORD length) noexcept {
  if (StartsWith(data, length, "%PDF")) return kCqemFilePdf;
  if (StartsWith(data, length, "PK")) return kCqemFileZip;
  if (StartsWith(data, length, "-----BEGIN CERTIFICATE-----")) return kCqemFilePemCertificate;
  if (StartsWith(data, length, "-----BEGIN X509 CRL-----")) return kCqemFilePemCrl;
  if (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0)
    return kCqemFileTiff;
  const DWORD textKind = TextOr(data, length);
  if (data[0] == 'M') {
    // Base64 of a DER SEQUENCE; the second byte 0 marks UTF-16 text.
    char text[21] = {};
    const bool wide = data[1] == 0;
    for (int i = 0; i < 20; ++i) text[i] = static_cast<char>(wide ? data[2 * i] : data[i]);
    CqemString source;
    CqemString decoded;
    if (source.SetBytes(text, 20) == 1 && decoded.Base64Decode(source) == 1 &&
        decoded.GetLength() <= length)
      std::memcpy(data, decoded.GetText(), decoded.GetLength());
  }
  if (data[0] != 0x30) return textKind;
  DWORD offset = 0;
  switch (data[1]) {
    case 0x80:
      offset = 2;
      break;
    case 0x81:
      offset = 3;
      break;
    case 0x82:
      offset = 4;
      break;
    case 0x83:
      offset = 5;
      break;
    case 0x84:
      offset = 6;
      break;
    default:
      return textKind;
  }
  static const BYTE kPkcs7[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07};
  if (offset + sizeof kPkcs7 + 1 > length) return kCqemFileUnknown;
  if (std::memcmp(data + offset, kPkcs7, sizeof kPkcs7) != 0) return kCqemFileUnknown;
  const BYTE n = data[offset + sizeof kPkcs7];
  return n >= 1 && n <= 6 ? kCqemFileCmsBase + n : kCqemFileUnknown;
}

// The open file as the stream the CMS content-type walk reads (the file stays the caller's).
class FileInput final : public CqemA1Input {
 public:
  explicit FileInput(CqemFile& file) noexcept : m_file(file) {}
  DWORD GetSize() override {
    DWORD size = 0;
    (void)m_file.GetSize(&size);
    return size;
  }
  DWORD Seek(LONG offset, DWORD origin) override {
    return m_file.Seek(offset, static_cast<int>(origin), nullptr);
  }
  DWORD Tell(DWORD* position) override { return m_file.GetPosition(position); }
  DWORD Read(void* buffer, DWORD count, DWORD* read) override {
    return m_file.Read(buffer, count, read);
  }
  BOOL HasMore() override {
    DWORD position = 0;
    (void)m_file.GetPosition(&position);
    return position < GetSize() ? TRUE : FALSE;
  }

 private:
  CqemFile& m_file;
};

// signedData and envelopedData in DER told apart further by the content-type walk: a detached
// signature, a time-stamp token, an envelope around a signature (the walk's kinds; signedData
// with content and plain envelopedData keep 0x72 and 0x73, which equal the walk's own values).
DWORD Refined(CqemFile& file, DWORD kind) noexcept {
  FileInput input(file);
  LONG result = 0;
  if (CqemDetectCmsType(input, &result) == QEM_S_OK && result > kCqemCmsNoContentType)
    return static_cast<DWORD>(result);
  return kind;
}

}  // namespace

DWORD CqemIdentifyFileKind(CqemFile& file, DWORD* kind) noexcept {
  if (kind == nullptr || !file.IsOpen()) return QEM_E_INVALID_PARAMETER;
  *kind = kCqemFileUnknown;
  BYTE data[260] = {};
  DWORD read = 0;
  DWORD rc = file.Seek(0, 0, nullptr);
  if (!CqemSucceeded(rc)) return rc;
  rc = file.Read(data, sizeof data, &read);
  if (!CqemSucceeded(rc)) return rc;
  const bool der = data[0] == 0x30;
  *kind = read < 21 ? TextOr(data, read) : KindOf(data, read);
  if (der && (*kind == kCqemFileCmsBase + 2 || *kind == kCqemFileCmsBase + 3))
    *kind = Refined(file, *kind);
  return rc;
}
