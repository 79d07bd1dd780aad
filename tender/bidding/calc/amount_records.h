// The result records of the arithmetic, passed by value to the forms and lists: each amount
// as the text stored in the document (what is shown) and its value.
#pragma once

#include <QString>

namespace tendrix {

// An amount: the element's text as stored and its value (0 when absent or empty).
struct TX_Amount {
  QString text;
  double value = 0;
};

struct ItemAmounts {
  TX_Amount unitPrice;            // UP, white space removed
  TX_Amount discountPercent;      // DiscountPcnt, white space removed
  TX_Amount totalBeforeDiscount;  // IT before the item discount; text empty without unit price
  TX_Amount total;                // IT; text empty without unit price
};

struct SurchargeAmounts {
  TX_Amount base;                 // ITMarkup
  TX_Amount rate;                 // Markup, white space removed
  TX_Amount totalBeforeDiscount;  // IT before the discount
  TX_Amount discountPercent;      // DiscountPcnt, white space removed
  TX_Amount total;                // IT
};

struct TotalsAmounts {
  TX_Amount total;            // Total
  bool percentMode = true;    // the discount is given in percent
  TX_Amount discountPercent;  // entered or computed (white space removed)
  TX_Amount discountAmount;   // entered or computed (white space removed)
  TX_Amount afterDiscount;    // text of TotAfterDisc; value total - discount amount
  TX_Amount net;              // TotalLSUM when given, else TotAfterDisc
  TX_Amount vatRate;          // VAT
  TX_Amount vatAmount;        // two decimals with a point; not kept in the document
  TX_Amount gross;            // TotalGross
};

}  // namespace tendrix
