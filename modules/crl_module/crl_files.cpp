// The newest revocation-list file of a CA folder, and of an issuer certificate.
#include "modules/crl_module/crl_files.h"

#include <cstring>
#include <string>

#include "core/cert/ca_list_file.h"
#include "core/cert/cert_folders.h"
#include "platform/os/file.h"
#include "platform/os/find_file.h"

namespace {

bool IsCrlFileName(const char* name) {
  if (std::strlen(name) != 19) return false;
  for (int i = 0; i < 14; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return (name[14] == 'Z' || name[14] == 'z') && std::strcmp(name + 15, ".crl") == 0;
}

}  // namespace

DWORD CqemFindNewestCrlInFolder(const CqemString& folder, CqemString& path) {
  path.Free();
  const std::string pattern = std::string(folder.GetText()) + "*.crl";
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return QEM_E_NOT_IN_FOLDER;
  std::string best;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (IsCrlFileName(data.cFileName) && best.compare(data.cFileName) < 0) best = data.cFileName;
  } while (FindNextFileA(find, &data));
  FindClose(find);
  if (best.empty()) return QEM_E_NOT_IN_FOLDER;
  path = folder;
  path.Append(best.c_str());
  return QEM_S_OK;
}

DWORD CqemFindNewestCrlForIssuer(const CqemString& crlFolder, const CqemString& issuerImage, CqemString& path) {
  path.Free();
  if (issuerImage.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  return CqemFindNewestCrlFileIn(crlFolder.GetText(), issuerImage, path);
}
