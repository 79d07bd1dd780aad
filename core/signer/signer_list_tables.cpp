// CqemSignerInfoList: the value lists the callers read, the signer identifiers and the
// property rows of all signers in one table.
#include <new>

#include "core/base/result_codes.h"
#include "core/base/string_table.h"
#include "core/cms/signer_info.h"
#include "core/cms/signer_info_list.h"

DWORD CqemSignerInfoList::GetSignerIdentifiers(CqemStringTable& out) const noexcept {
  out.DeleteAll();
  out.SetColumnCount(1);
  for (DWORD i = 0; i < GetCount(); ++i) {
    const CqemSignerInfo* signer = GetSigner(i);
    if (!signer) continue;
    CqemStringArray* row = out.AddRow();
    if (!row ||
        row->GetAt(0)->SetBytes(signer->m_sidDer.GetData(), signer->m_sidDer.GetLength()) != 1)
      return QEM_E_MEMORY;
  }
  return QEM_S_OK;
}

DWORD CqemSignerInfoList::GetSignerReports(CqemStringTable& out) const noexcept {
  out.DeleteAll();
  out.SetColumnCount(5);
  for (DWORD i = 0; i < GetCount(); ++i) {
    CqemSignerInfo* signer = GetSigner(i);
    if (!signer) continue;
    CqemStringTable rows(5);
    if (signer->BuildPropertyTable(rows) != QEM_S_OK) continue;
    (void)out.Append(rows, true);
  }
  return QEM_S_OK;
}
