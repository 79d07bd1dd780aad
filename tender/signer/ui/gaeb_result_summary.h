// The bidding application's results for one bill of quantities: counts of filled and open
// positions, the totals, the VAT rate and the gross amount, and the texts the panel shows.
#pragma once

#include <QMap>
#include <QString>

#include <cstdint>

namespace tenmark {

class GaebResultSummary {
 public:
  virtual ~GaebResultSummary() = default;

  virtual bool isEmpty() const { return attributes.isEmpty(); }
  // The second open count when the control "tb_default" is "true", else the first.
  virtual uint32_t openItems() const;
  virtual QString vatText() const { return vat; }
  virtual QString currency() const { return m_currency; }
  virtual double grossAmount() const { return m_grossAmount; }
  // Marks the positions as not all filled until the next result is read.
  virtual void markIncomplete() { itemsOpen = 1; }

  QString amountText() const;
  QString grossText() const;
  QString discountText() const;
  QString progressText() const;

  // Total plus VAT in whole cents (half up), and the "BruttoSum" attribute.
  void computeGross();

  QMap<QString, QString> attributes;
  uint32_t itemsReady = 0;
  uint32_t itemsOpen = 0;
  uint32_t itemsOpenNoTB = 0;
  double total = 0;
  double discountPercent = 0;
  double discountAmount = 0;
  double totalAfterDiscount = 0;
  double totalLSum = 0;
  QString vat;
  double totalGross = 0;
  QString m_currency;
  double m_grossAmount = 0;
  // The parser's message when the last result could not be read.
  QString errorText;
};

}  // namespace tenmark
