// Reads the ".qemver" section straight from an ELF file, and builds the Win32 version block from it.
#include "platform/os/version_record.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "platform/os/ascii_case.h"
#include "platform/os/fault.h"
#include "platform/os/last_error.h"

namespace platform {
namespace {

static_assert(std::endian::native == std::endian::little,
              "ELF headers are copied as they lie in the file");

constexpr char kSectionName[] = ".qemver";
constexpr std::string_view kRecordMagic = "QEMVER1\n";
constexpr std::uint64_t kMaxRecordSize = 64 * 1024;
constexpr std::size_t kHeadersPerRead = 256;
constexpr WORD kLanguage = 0x0407;
constexpr WORD kCodePage = 0x04B0;

enum class Status { Ok, OpenFailed, NotElf, Malformed, NoRecord };

struct Outcome {
  Status status = Status::Ok;
  int error = 0;  // errno, for OpenFailed
  VersionRecord record;
};

// Bounded reads of a regular file: every read is checked against the size first.
class ElfFile {
 public:
  explicit ElfFile(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (m_fd < 0) {
      m_error = errno;
      return;
    }
    struct stat st {};
    if (fstat(m_fd, &st) != 0) {
      m_error = errno;
    } else if (S_ISDIR(st.st_mode)) {
      m_error = EISDIR;
    } else if (S_ISREG(st.st_mode)) {
      m_size = static_cast<std::uint64_t>(st.st_size);
      m_bRegular = true;
    }
  }
  ~ElfFile() {
    if (m_fd >= 0) close(m_fd);
  }
  ElfFile(const ElfFile&) = delete;
  ElfFile& operator=(const ElfFile&) = delete;

  int Error() const { return m_error; }
  bool IsRegular() const { return m_bRegular; }
  std::uint64_t Size() const { return m_size; }

  bool InRange(std::uint64_t offset, std::uint64_t length) const {
    return offset <= m_size && length <= m_size - offset;
  }

  bool Read(std::uint64_t offset, void* buffer, std::size_t length) const {
    if (!InRange(offset, length)) return false;
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
      const ssize_t n = pread(m_fd, out, length, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      offset += static_cast<std::uint64_t>(n);
      length -= static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int m_fd;
  int m_error = 0;
  std::uint64_t m_size = 0;
  bool m_bRegular = false;
};

struct Section {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t link = 0;
};

template <class Shdr>
Section ToSection(const Shdr& raw) {
  return {raw.sh_name, raw.sh_type, raw.sh_offset, raw.sh_size, raw.sh_link};
}

VersionRecord ParseRecord(std::string_view text) {
  VersionRecord record;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    record.values.emplace(std::string(line.substr(0, equals)),
                          std::string(line.substr(equals + 1)));
  }
  return record;
}

// Finds ".qemver" through the section headers and the section name table.
template <class Ehdr, class Shdr>
Status ReadSections(const ElfFile& file, Outcome& out) {
  Ehdr header{};
  if (!file.Read(0, &header, sizeof header)) return Status::Malformed;
  if (header.e_shoff == 0) return Status::NoRecord;
  if (header.e_shentsize != sizeof(Shdr) || !file.InRange(header.e_shoff, sizeof(Shdr))) {
    return Status::Malformed;
  }
  const std::uint64_t tableSpace = (file.Size() - header.e_shoff) / sizeof(Shdr);

  std::uint64_t count = header.e_shnum;
  std::uint64_t namesIndex = header.e_shstrndx;
  if (count == 0 || namesIndex == SHN_XINDEX) {
    // Extended numbering: the real values live in section 0.
    Shdr first{};
    if (!file.Read(header.e_shoff, &first, sizeof first)) return Status::Malformed;
    if (count == 0) count = first.sh_size;
    if (namesIndex == SHN_XINDEX) namesIndex = first.sh_link;
  }
  if (count == 0 || namesIndex == SHN_UNDEF) return Status::NoRecord;
  if (count > tableSpace || namesIndex >= count) return Status::Malformed;

  Shdr rawNames{};
  if (!file.Read(header.e_shoff + namesIndex * sizeof(Shdr), &rawNames, sizeof rawNames))
    return Status::Malformed;
  const Section names = ToSection(rawNames);
  if (names.type == SHT_NOBITS || !file.InRange(names.offset, names.size)) return Status::Malformed;

  std::vector<Shdr> chunk;
  for (std::uint64_t first = 0; first < count; first += kHeadersPerRead) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kHeadersPerRead, count - first));
    chunk.resize(n);
    if (!file.Read(header.e_shoff + first * sizeof(Shdr), chunk.data(), n * sizeof(Shdr)))
      return Status::Malformed;
    for (const Shdr& raw : chunk) {
      const Section section = ToSection(raw);
      if (section.name >= names.size || names.size - section.name < sizeof kSectionName) continue;
      char name[sizeof kSectionName];
      if (!file.Read(names.offset + section.name, name, sizeof name)) return Status::Malformed;
      if (std::memcmp(name, kSectionName, sizeof name) != 0) continue;

      if (section.type == SHT_NOBITS || section.size == 0) return Status::NoRecord;
      if (!file.InRange(section.offset, section.size) || section.size > kMaxRecordSize)
        return Status::Malformed;
      std::string text(static_cast<std::size_t>(section.size), '\0');
      if (!file.Read(section.offset, text.data(), text.size())) return Status::Malformed;
      text.resize(std::strlen(text.c_str()));  // the first record, up to its terminating zero
      if (!std::string_view(text).starts_with(kRecordMagic)) return Status::NoRecord;
      out.record = ParseRecord(std::string_view(text).substr(kRecordMagic.size()));
      return Status::Ok;
    }
  }
  return Status::NoRecord;
}

Outcome Inspect(const std::string& path) {
  Outcome out;
  ElfFile file(path);
  if (file.Error() != 0) {
    out.status = Status::OpenFailed;
    out.error = file.Error();
    return out;
  }
  unsigned char ident[EI_NIDENT] = {};
  if (!file.IsRegular() || !file.Read(0, ident, sizeof ident) ||
      std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
    out.status = Status::NotElf;
    return out;
  }
  if (ident[EI_DATA] != ELFDATA2LSB) {
    out.status = Status::Malformed;
  } else if (ident[EI_CLASS] == ELFCLASS64) {
    out.status = ReadSections<Elf64_Ehdr, Elf64_Shdr>(file, out);
  } else if (ident[EI_CLASS] == ELFCLASS32) {
    out.status = ReadSections<Elf32_Ehdr, Elf32_Shdr>(file, out);
  } else {
    out.status = Status::Malformed;
  }
  return out;
}

DWORD ErrorOf(const Outcome& out) {
  switch (out.status) {
    case Status::Ok:
      return ERROR_SUCCESS;
    case Status::OpenFailed:
      return Win32ErrorFromErrno(out.error);
    case Status::NotElf:
    case Status::Malformed:
      return ERROR_BAD_FORMAT;
    case Status::NoRecord:
      return ERROR_RESOURCE_TYPE_NOT_FOUND;
  }
  return ERROR_BAD_FORMAT;
}

// "4.0.12.3" (or "4, 0, 12, 3") as the MS and LS halves; missing parts are 0, each part 16 bits.
void ParseVersion(std::string_view text, DWORD& ms, DWORD& ls) {
  DWORD parts[4] = {};
  std::size_t index = 0;
  std::size_t pos = 0;
  while (index < 4 && pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    DWORD value = 0;
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      value = std::min<DWORD>(value * 10 + static_cast<DWORD>(text[pos] - '0'), 0xFFFF);
      ++pos;
    }
    if (pos == start) break;
    parts[index++] = value;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size() || (text[pos] != '.' && text[pos] != ',')) break;
    ++pos;
  }
  ms = (parts[0] << 16) | parts[1];
  ls = (parts[2] << 16) | parts[3];
}

// The block GetFileVersionInfoA hands out: this header, then "Key\0Value\0...\0".
struct BlockHeader {
  char magic[8];
  DWORD size;
  DWORD textOffset;
  VS_FIXEDFILEINFO fixed;
  WORD translation[2];
};
constexpr char kBlockMagic[8] = {'Q', 'E', 'M', 'V', 'B', 'L', 'K', '1'};
static_assert(offsetof(BlockHeader, fixed) % 4 == 0 && sizeof(BlockHeader) % 4 == 0);

std::vector<BYTE> BuildBlock(const VersionRecord& record) {
  BlockHeader header{};
  std::memcpy(header.magic, kBlockMagic, sizeof kBlockMagic);
  header.textOffset = sizeof(BlockHeader);
  header.fixed.dwSignature = VS_FFI_SIGNATURE;
  header.fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  header.fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
  auto value = [&](const char* key) {
    const auto it = record.values.find(key);
    return it == record.values.end() ? std::string_view() : std::string_view(it->second);
  };
  ParseVersion(value("FileVersion"), header.fixed.dwFileVersionMS, header.fixed.dwFileVersionLS);
  ParseVersion(value("ProductVersion"), header.fixed.dwProductVersionMS,
               header.fixed.dwProductVersionLS);
  header.translation[0] = kLanguage;
  header.translation[1] = kCodePage;

  std::string text;
  for (const auto& [key, val] : record.values) {
    text.append(key).push_back('\0');
    text.append(val).push_back('\0');
  }
  text.push_back('\0');
  header.size = static_cast<DWORD>(sizeof header + text.size());

  std::vector<BYTE> block(header.size);
  std::memcpy(block.data(), &header, sizeof header);
  std::memcpy(block.data() + sizeof header, text.data(), text.size());
  return block;
}

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto slash = path.find('\\');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  return parts;
}

std::string NormalisedPath(LPCSTR path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

}  // namespace

std::optional<VersionRecord> ReadVersionRecord(const std::string& path) noexcept {
  try {
    Outcome out = Inspect(path);
    if (out.status != Status::Ok) return std::nullopt;
    return std::move(out.record);
  } catch (...) {
    return platform::Caught(__func__, std::nullopt);
  }
}

}  // namespace platform

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) noexcept {
  if (lpdwHandle) *lpdwHandle = 0;
  if (!lptstrFilename) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    const platform::Outcome out = platform::Inspect(platform::NormalisedPath(lptstrFilename));
    if (out.status != platform::Status::Ok) {
      SetLastError(platform::ErrorOf(out));
      return 0;
    }
    return static_cast<DWORD>(platform::BuildBlock(out.record).size());
  } catch (...) {
    SetLastError(platform::CaughtWin32Error(__func__));
    return 0;
  }
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                         LPVOID lpData) noexcept {
  if (!lptstrFilename || !lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    const platform::Outcome out = platform::Inspect(platform::NormalisedPath(lptstrFilename));
    if (out.status != platform::Status::Ok) {
      SetLastError(platform::ErrorOf(out));
      return FALSE;
    }
    const std::vector<BYTE> block = platform::BuildBlock(out.record);
    if (dwLen < block.size()) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(lpData, block.data(), block.size());
    return TRUE;
  } catch (...) {
    SetLastError(platform::CaughtWin32Error(__func__));
    return FALSE;
  }
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) noexcept {
  using platform::BlockHeader;
  if (puLen) *puLen = 0;
  if (!pBlock || !lplpBuffer || !puLen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* bytes = static_cast<const BYTE*>(pBlock);
  BlockHeader header{};
  std::memcpy(&header, bytes, sizeof header);
  if (std::memcmp(header.magic, platform::kBlockMagic, sizeof header.magic) != 0 ||
      header.textOffset != sizeof(BlockHeader) || header.size <= header.textOffset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    const auto parts = platform::SplitPath(lpSubBlock ? lpSubBlock : "");
    auto* base = const_cast<BYTE*>(bytes);
    if (parts.empty()) {
      *lplpBuffer = base + offsetof(BlockHeader, fixed);
      *puLen = sizeof(VS_FIXEDFILEINFO);
      return TRUE;
    }
    if (parts.size() == 2 && platform::EqualsNoCase(parts[0], "VarFileInfo") &&
        platform::EqualsNoCase(parts[1], "Translation")) {
      *lplpBuffer = base + offsetof(BlockHeader, translation);
      *puLen = sizeof header.translation;
      return TRUE;
    }
    if (parts.size() == 3 && platform::EqualsNoCase(parts[0], "StringFileInfo")) {
      // Walk the "Key\0Value\0" pairs, never past the block's own size.
      const char* text = reinterpret_cast<const char*>(bytes + header.textOffset);
      const std::string_view all(text, header.size - header.textOffset);
      std::size_t pos = 0;
      while (pos < all.size() && all[pos] != '\0') {
        const auto keyEnd = all.find('\0', pos);
        if (keyEnd == std::string_view::npos) break;
        const auto valueEnd = all.find('\0', keyEnd + 1);
        if (valueEnd == std::string_view::npos) break;
        if (platform::EqualsNoCase(all.substr(pos, keyEnd - pos), parts[2])) {
          *lplpBuffer = base + header.textOffset + keyEnd + 1;
          *puLen = static_cast<UINT>(valueEnd - keyEnd);
          return TRUE;
        }
        pos = valueEnd + 1;
      }
    }
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  } catch (...) {
    SetLastError(platform::CaughtWin32Error(__func__));
    return FALSE;
  }
}
