// Rounding of amounts and unit prices.
#include "tender/bidding/calc/rounding.h"

#include <cmath>

namespace tendrix {

double roundTo(double value, double scale) {
  const double scaled = value * scale + (value >= 0 ? 0.500000001 : -0.500000001);
  // +0.0 so that a negative value that rounds to zero gives 0, not -0.
  return std::trunc(scaled) / scale + 0.0;
}

double unitPriceScale(int digits) {
  double scale = 1;
  for (int i = 0; i < digits && i < 9; ++i) scale *= 10;
  return scale;
}

}  // namespace tendrix
