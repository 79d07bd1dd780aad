// The controller's options that the bidding arithmetic reads; the controller sets them (from
// the registry and the exchange file) and hands them to the calculators by reference.
#pragma once

namespace tendrix {

struct TX_CalcSettings {
  int unitPriceDigits = 3;            // fraction digits of unit prices and price parts
  bool nulIsEmpty = false;            // a unit price, surcharge rate or VAT rate of 0 is not entered
  bool acceptClientDefaults = false;  // completeness marks ignore bidder text complements
  bool framework = false;             // framework contract: editable fields show read-only
};

}  // namespace tendrix
