// Rounding of amounts, unit prices and price parts: half away from zero with a bias of 1e-9
// at the scaled value, so 1.005 (stored as 1.00499999...) still rounds to 1.01.
#pragma once

namespace tendrix {

// The integer part of value * scale + 0.500000001 (value >= 0) or - 0.500000001 (value < 0),
// divided by scale. Scale 100 for amounts. Not finite in, not finite out.
double roundTo(double value, double scale);

// 10 to the power digits: the scale of unit prices and price parts.
double unitPriceScale(int digits);

constexpr double kAmountScale = 100.0;

}  // namespace tendrix
