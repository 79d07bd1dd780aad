// The newest revocation-list file of an issuer certificate.
#include "modules/crl_module/crl_files.h"

#include "core/cert/ca_list_file.h"

DWORD CqemFindNewestCrlForIssuer(const CqemString& crlFolder, const CqemString& issuerImage,
                                 CqemString& path) {
  path.Free();
  if (issuerImage.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  return CqemFindNewestCrlFileIn(crlFolder.GetText(), issuerImage, path);
}
