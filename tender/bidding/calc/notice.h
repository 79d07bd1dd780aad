// The notices the bidding arithmetic raises where the user has to be told something; the
// controller shows them as message boxes (caption "Tendrix"), tests record them.
#pragma once

#include <functional>

#include <QString>

namespace tendrix {

enum class TX_NoticeKind {
  CurrencySet,     // the award had no currency and got EUR (a warning)
  NotANumber,      // typed text is no number (an information; the number-message flag applies)
  NumberTooLarge,  // typed number beyond the field's limit (the same)
};

using TX_Notice = std::function<void(TX_NoticeKind kind, const QString& text)>;

}  // namespace tendrix
