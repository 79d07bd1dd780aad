// Numbers on screen: canonical document texts ("1234.5") shown in the German form
// ("1.234,50"), typed numbers checked and turned back into canonical texts, and the looks of
// computed (read-only) and editable fields, which the forms apply to their widgets.
#pragma once

#include <Qt>
#include <QString>

#include "tender/bidding/calc/calc_settings.h"
#include "tender/bidding/calc/notice.h"

namespace tendrix {

// How a field looks: read-only fields are grey (229, 229, 229) and cannot be dragged from,
// editable ones white; amounts and percentages right-aligned, texts left-aligned.
struct TX_FieldLook {
  static constexpr int kReadOnlyGrey = 229;  // red, green and blue alike
  static constexpr int kEditableWhite = 255;

  bool readOnly = true;
  bool draggable = false;
  int background = kReadOnlyGrey;
  Qt::Alignment alignment = Qt::AlignLeft;
};

class TX_Numbers final {
 public:
  static constexpr QChar kDecimalSeparator = u',';
  static constexpr QChar kThousandsSeparator = u'.';
  static constexpr double kSmallLimit = 1e4;   // fields such as percentages
  static constexpr double kLargeLimit = 1e12;  // one million million

  TX_Numbers(const TX_CalcSettings& settings, TX_Notice notice) : m_settings(settings), m_notice(std::move(notice)) {}

  // The typed text as a canonical number rounded to the decimals of a unit price; "" for
  // empty input and for input that is no number (only a sign, digits and one decimal point
  // count, after points are dropped and commas made points), with a NotANumber notice. Beyond
  // the limit (10000 with smallLimit, else 10^12) the signed limit, with a NumberTooLarge
  // notice.
  QString parseNumberInput(const QString& typed, bool smallLimit) const;
  // Two decimals and grouping; "" for empty text, and for 0 with zeroShowsEmpty; text that
  // is no number shows as 0,00.
  QString formatAmount(const QString& text, bool zeroShowsEmpty) const;
  // A computed amount, rounded as amounts are, shown as its two-decimal text would be; a value
  // that is not finite shows 0,00.
  QString formatAmount(double value) const;
  // Two decimals when unitPriceDigits is 2, else three with one trailing 0 dropped.
  QString formatUnitPrice(const QString& text, bool zeroShowsEmpty) const;

  // A computed field; an editable one (computed in a framework contract unless forced).
  static TX_FieldLook computedLook(bool rightAlign);
  TX_FieldLook editableLook(bool rightAlign, bool force) const;

  // A sign, digits and at most one point, blanks around; false for anything else.
  static bool readNumber(const QString& text, double& value);
  // The value of a canonical text (what parseNumberInput gives) with a decimal point whatever
  // locale the process set; the number at its start, 0 for empty text.
  static double valueOf(const QString& canonical);

 private:
  QString format(const QString& text, bool zeroShowsEmpty, int digits) const;

  const TX_CalcSettings& m_settings;
  TX_Notice m_notice;
};

}  // namespace tendrix
