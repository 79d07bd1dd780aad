// What the store readers of CqemCertList share: a store certificate's usage bits and the key
// provider data of its context.
#pragma once

#include "platform/certstore/cert_store.h"
#include "platform/os/types.h"

class CqemCertificate;

namespace qem::cert {

// The bit each enhanced key usage stands for; the two readers number them differently.
struct StoreUsageValues {
  DWORD clientAuth;      // 1.3.6.1.5.5.7.3.2
  DWORD smartCardLogon;  // 1.3.6.1.4.1.311.20.2.2
  DWORD emailExchange;   // 1.3.6.1.5.5.7.3.4 with an exchange key (key kind bit 0x1)
  DWORD emailSignature;  // the same with a signature key (bit 0x2)
};

// The usage bits of the context's enhanced-key-usage property; all bits without one (or with an
// empty one), 0 for a property that does not decode.
DWORD StoreUsageBits(PCCERT_CONTEXT context, DWORD keyKind, const StoreUsageValues& values);

// Provider name, container name, provider type and key kind (dwKeySpec) of the context's key
// provider property, when it has one.
void TakeStoreProviderInfo(PCCERT_CONTEXT context, CqemCertificate& certificate);

}  // namespace qem::cert
