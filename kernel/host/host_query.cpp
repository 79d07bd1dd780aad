// The host query: interface tokens and the kernel's time.
#include "kernel/host/host_query.h"

#include "core/base/byte_string.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "platform/automation/variant.h"

DWORD CqemKernelHostQuery(DWORD queryId, LONG, VARIANT* out) noexcept {
  switch (queryId) {
    case QEMJOB_NP_HOST_TOKENINTERFACE:
    case QEMJOB_NP_HOST_RESERVEDINTERFACE:
    case QEMJOB_NP_HOST_CARDINTERFACE:
      if (!out) return QEM_E_INVALID_PARAMETER;
      // Cleared first, so an answer never overwrites a text or object the caller left there.
      VariantClear(out);
      out->vt = VT_UI4;
      out->ulVal = CqemHostInterfaceToken(queryId);
      return QEM_S_OK;
    case kQemHostQueryTime: {
      if (!out || FAILED(VariantClear(out))) return QEM_E_NULL_POINTER;
      CqemString now;
      const DWORD rv = now.SetCurrentTime(0);
      if (!CqemSucceeded(rv)) return rv;
      BSTR text = qem::kernel::NewBstr(now);
      if (!text) return QEM_E_NULL_POINTER;
      out->vt = VT_BSTR;
      out->bstrVal = text;
      return QEM_S_OK;
    }
    default:
      return QEM_E_INVALID_PARAMETER;
  }
}
