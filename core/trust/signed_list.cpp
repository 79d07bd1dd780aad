// The signed lists and containers of the trust-list folder read as CMS SignedData.
#include "core/trust/internal/signed_list.h"

namespace qem::trust {

DWORD ReadSignedList(const CqemString& /*image*/, SignedList& /*out*/) noexcept {
  return 0;  // the CMS reader is not linked in yet: nothing signed is taken
}

}  // namespace qem::trust
