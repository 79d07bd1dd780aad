// The property rows of all signers of a list or document in one table.
#include "core/signer/signer_property_table.h"

#include "core/base/result_codes.h"
#include "core/base/string_table.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/cms/signer_info_list.h"

namespace qem::signer {

// Succeeds even when signers were left out, so the rows alone do not tell how many signers there
// are.
DWORD GetSignerReports(const CqemSignerInfoList& signers, CqemStringTable& out) noexcept {
  out.DeleteAll();
  out.SetColumnCount(5);
  for (DWORD i = 0; i < signers.GetCount(); ++i) {
    CqemSignerInfo* signer = signers.GetSigner(i);
    if (!signer) continue;
    // BuildPropertyTable empties the table it is given; with out passed directly, each signer
    // would wipe the rows of those before it.
    CqemStringTable rows(5);
    if (BuildPropertyTable(*signer, rows) != QEM_S_OK) continue;
    (void)out.Append(rows, true);
  }
  return QEM_S_OK;
}

DWORD GetSignerReports(const CqemSignedData& document, CqemStringTable& out) noexcept {
  return GetSignerReports(document.m_signerInfos, out);
}

}  // namespace qem::signer
