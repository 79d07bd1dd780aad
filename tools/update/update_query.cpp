// The update query: version records, registry settings, module-list digest, request address.
#include "tools/update/update_query.h"

#include "tools/update/update_build_settings.h"
#include "tools/update/update_ids.h"
#include "core/base/result_codes.h"
#include "core/hash/sha1.h"
#include "platform/os/file.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "platform/os/version_record.h"

#include <string>
#include <vector>

namespace {

// Gathers what one update request says and joins it into the request address. The installed
// version picks a row of this table, and that row names the product, the registry key and the
// module-list file which the later functions read, so the generation has to be chosen first. The
// settings then give the installation folder, whose module list is hashed for the digest, and the
// service address and parameter for the query. The rows are tried in order, and the last one, with
// its empty prefix, serves every version the others leave over.
constexpr CqemUpdGeneration kGenerations[] = {
    {"2.", "Varentek Quillbox", "SOFTWARE\\Quillbox", "qemMMv.dll"},
    {"3.2.", "Varentek Middleware Version 3", "SOFTWARE\\Varentek", "qemModules.cfg"},
    {"3.3.", "Halcyra", "SOFTWARE\\Varentek", "qemModules.cfg"},
    {"", "Varentek", "SOFTWARE\\Varentek", "qemModules.cfg"},
};

// Two bytes larger than the largest size accepted, so that a zero can be written behind a value of
// 258 bytes.
constexpr DWORD kInstallDirBuffer = 260;
constexpr DWORD kInstallDirLimit = 258;
constexpr DWORD kSettingBuffer = 2048;
constexpr DWORD kSettingLimit = 2046;  // the stored size with its zero stays below this
constexpr DWORD kSha1Length = 20;

// A REG_SZ value of the open key, when its stored size lies between 2 and 2045 bytes.
bool ReadSetting(HKEY key, const char* name, CqemString& out) {
  // A value too long for the buffer makes the query itself fail, and out then keeps what it held.
  char buffer[kSettingBuffer] = {};
  DWORD type = 0;
  DWORD size = sizeof buffer;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS)
    return false;
  // A size of 1 is a text of nothing but its zero and counts as not set, so the caller's default
  // can apply.
  if (type != REG_SZ || size <= 1 || size >= kSettingLimit) return false;
  // The stored size includes the terminating zero, so this rewrites the last byte: "abc" has size
  // 4 and index 3 is set.
  buffer[size - 1] = '\0';
  out.SetText(buffer);
  return true;
}

// Letters and digits only, so the '+', '/' and '=' of Base64 all get escaped.
bool IsUnreserved(BYTE c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

const CqemUpdGeneration& CqemUpdGenerationFor(const CqemString& installedVersion) noexcept {
  for (const auto& generation : kGenerations)
    if (*generation.versionPrefix &&
        installedVersion.StartsWithNoCase(generation.versionPrefix) != 0)
      return generation;
  return kGenerations[std::size(kGenerations) - 1];
}

DWORD CqemReadFileVersion(CqemString& version, const char* path) noexcept {
  // Emptied before anything can fail, so each return of 0 leaves no older version behind.
  version.Free();
  const DWORD size = GetFileVersionInfoSizeA(path, nullptr);
  if (size == 0) return 0;
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoA(path, 0, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &length) || !fixed ||
      length < sizeof(VS_FIXEDFILEINFO))
    return 0;
  const std::string text = std::to_string(fixed->dwFileVersionMS >> 16) + "." +
                           std::to_string(fixed->dwFileVersionMS & 0xFFFF) + "." +
                           std::to_string(fixed->dwFileVersionLS >> 16) + "." +
                           std::to_string(fixed->dwFileVersionLS & 0xFFFF);
  version.SetText(text.c_str());
  return 1;
}

DWORD CqemReadInstalledVersion(CqemString& version, const CqemString& folder) noexcept {
  version.Free();
  // File names are appended directly, so folder must already end with its separator.
  const std::string base(folder.GetText());
  const std::string kvs = base + "qemSEMk.kvs";
  // An existing qemSEMk.kvs decides alone: without a readable version record the result is 0 and
  // the kernel library is not asked.
  if (GetFileAttributesA(kvs.c_str()) != INVALID_FILE_ATTRIBUTES)
    return CqemReadFileVersion(version, kvs.c_str());
  const std::string kernel = base + platform::ModuleFile("qemSEMk.dll");
  if (GetFileAttributesA(kernel.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  return CqemReadFileVersion(version, kernel.c_str());
}

DWORD CqemReadInstallDir(CqemString& folder, const CqemUpdGeneration& generation) noexcept {
  folder.Free();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, generation.installKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return 0;
  char buffer[kInstallDirBuffer] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExA(key, "InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  // Closed before the result is looked at, so the failing return does not leak the key.
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || size > kInstallDirLimit) return 0;
  // A registry text may be stored without its zero, so one is set behind the bytes read.
  buffer[size < kInstallDirBuffer ? size : kInstallDirBuffer - 1] = '\0';
  folder.SetText(buffer);
  if (folder.IsEmpty() || (folder.EndsWithNoCase("/") == 0 && folder.EndsWithNoCase("\\") == 0))
    folder.Append("/");
  return 1;
}

bool CqemUpdReadSettings(CqemUpdSettings& settings, const CqemUpdGeneration& generation) noexcept {
  // Without an installation folder the ProductUpdate key is not opened, and the address comes from
  // the build's default.
  if (CqemReadInstallDir(settings.installFolder, generation) == 1) {
    const std::string path = std::string(generation.installKey) + "\\ProductUpdate";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      (void)ReadSetting(key, nullptr, settings.serverUrl);
      (void)ReadSetting(key, "Parameter", settings.requestParameter);
      RegCloseKey(key);
    }
  }
  if (settings.serverUrl.IsEmpty()) settings.serverUrl.SetText(update::kPrimaryEndpoint);
  return !settings.serverUrl.IsEmpty();
}

CqemString CqemUpdModuleListDigest(const CqemString& installFolder, const CqemString& programFolder,
                                   const CqemUpdGeneration& generation) noexcept {
  CqemString digest;
  const CqemString& folder = installFolder.IsEmpty() ? programFolder : installFolder;
  if (folder.IsEmpty()) return digest;
  const std::string file = std::string(folder.GetText()) + generation.moduleList;
  CqemString content;
  // Whatever a failed load left is dropped, so the hash covers zero bytes and the digest is still
  // not empty. That matters because CqemUpdWorker::Steps takes an empty digest as a failed
  // preparation.
  if (content.LoadFile(file.c_str()) != 1) content.Free();
  CqemSha1 sha1;
  sha1.Init();
  sha1.Update(content.GetData(), static_cast<LONG>(content.GetLength()));
  sha1.Final();
  BYTE bytes[kSha1Length] = {};
  CqemString raw;
  if (sha1.GetDigest(bytes) != QEM_S_OK || raw.SetBytes(bytes, sizeof bytes) != 1) return digest;
  if (digest.Base64Encode(raw) == 0) digest.Free();
  return digest;
}

CqemString CqemUpdRequestAddress(const char* base, const CqemString& parameter, const char* product,
                                 const CqemString& digest) noexcept {
  CqemString address;
  address.SetText(base);
  if (address.EndsWithNoCase("?") == 0) address.Append("?");
  if (!parameter.IsEmpty()) {
    address.AppendString(parameter);
    address.Append("&");
  }
  address.Append("PRODUCT=");
  CqemString name;
  CqemString encoded;
  name.SetText(product);
  (void)name.UrlEncode(encoded);
  address.AppendString(encoded);
  address.Append("&MMVHASH=");
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The digest is escaped byte by byte: '+' is 0x2B, so its halves 2 and 11 pick '2' and 'B' and
  // "%2B" is sent. BYTE is unsigned, which keeps both indexes within 0 to 15.
  for (DWORD i = 0; i < digest.GetLength(); ++i) {
    const BYTE c = digest.GetData()[i];
    if (IsUnreserved(c)) {
      const char one[2] = {static_cast<char>(c), '\0'};
      address.Append(one);
    } else {
      const char escaped[4] = {'%', kHex[c >> 4], kHex[c & 15], '\0'};
      address.Append(escaped);
    }
  }
  address.Append("&FLAGS=");
  address.Append(update::kQueryFlags);
  return address;
}
