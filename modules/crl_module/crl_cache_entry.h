// CqemCrlCacheEntry: what qem4CRL0 keeps per issuer name between lookups.
#pragma once

#include <memory>

#include "core/base/byte_string.h"
#include "core/der/time_value.h"

class CqemCrl;

struct CqemCrlCacheEntry {
  CqemCrlCacheEntry();
  ~CqemCrlCacheEntry();
  CqemString issuerName;  // DER issuer Name of the certificates it serves
  CqemString crlFolder;   // the issuer's CRL folder with a separator at its end; empty until found
  CqemString loadedFile;  // the file loaded into crl
  std::unique_ptr<CqemCrl> crl;
  CqemTime lastDownload;  // the last completed download (empty until then)
};
