// The integrity check's view of a bill of quantities: the bid result the bidding application
// left in the package beside the bill (its exchange file's D84 counts, VAT and currency).
#pragma once

#include "tender/signer/bid/integrity_check.h"

class DokuItemProxy;

namespace tenmark::wizard {

// The result of the bill behind proxy, read from the package under operation; not present when
// the entry is no bill, names no result file, or the file is missing or unreadable.
GaebResultInfo storedGaebResult(ALock* operation, DokuItemProxy& proxy);

}  // namespace tenmark::wizard
