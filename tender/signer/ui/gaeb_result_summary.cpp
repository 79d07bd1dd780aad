// The result counts and amounts of one bill of quantities and their panel texts.
#include "tender/signer/ui/gaeb_result_summary.h"

#include <QStringList>

#include <cmath>

#include "platform/os/number_text.h"

#include "tender/signer/model/package/form_action.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

uint32_t GaebResultSummary::openItems() const {
  const auto control = controlElements().constFind(QStringLiteral("tb_default"));
  if (control != controlElements().constEnd() &&
      control->attribute(QStringLiteral("value")) == QLatin1String("true"))
    return itemsOpenNoTB;
  return itemsOpen;
}

void GaebResultSummary::computeGross() {
  // The rate is read as C reads a number, whatever the locale: "19,5" counts as 19.
  const QByteArray rateText = vat.toLatin1();
  const double rate = rateText.isEmpty() ? 0.0 : platform::ParseNumberPrefix(rateText.constData());
  const double gross = (rate + 100.0) * total * 0.01;
  m_grossAmount = std::trunc(gross * 100.0 + 0.5) * 0.01;
  attributes.insert(QStringLiteral("BruttoSum"), QString::number(m_grossAmount, 'f', 2));
}

namespace {

// A number of the panel and its unit joined by a non-breaking space, so that no line of the
// panel ends between them ("60,88 EU" / "R" or "60,88" / "EUR").
QString withUnit(double value, int decimals, const QString& unit) {
  const QString number = QStringLiteral("%L1").arg(value, 0, 'f', decimals);
  return unit.isEmpty() ? number : number + QChar(QChar::Nbsp) + unit;
}

}  // namespace

QString GaebResultSummary::amountText() const {
  if (!errorText.isEmpty()) return tmrk_gaeb::tr("Errors occurred while working on the GAEB-file.");
  const QStringList lines{
      tmrk_gaeb::tr("Final amount excl. VAT (without discount): %1")
          .arg(withUnit(total, 2, m_currency)),
      tmrk_gaeb::tr("Final amount excl. VAT (with discount): %1")
          .arg(withUnit(totalAfterDiscount, 2, m_currency)),
      tmrk_gaeb::tr("VAT: %1").arg(withUnit(vat.toDouble(), 1, QStringLiteral("%"))),
      tmrk_gaeb::tr("Final amount incl. VAT (with discount): %1")
          .arg(withUnit(totalGross, 2, m_currency))};
  return lines.join('\n');
}

QString GaebResultSummary::grossText() const {
  return tmrk_gaeb::tr("Gross info: %1").arg(withUnit(m_grossAmount, 2, m_currency));
}

QString GaebResultSummary::discountText() const {
  return tmrk_gaeb::tr("Discount info: %1").arg(withUnit(discountAmount, 2, m_currency)) + '\n' +
         withUnit(discountPercent, 1, QStringLiteral("%"));
}

QString GaebResultSummary::progressText() const {
  const uint64_t all = uint64_t{itemsReady} + itemsOpen;
  const uint64_t open = openItems();
  return tmrk_gaeb::tr("%1 of %2 positions have been filled out.")
      .arg(all >= open ? all - open : 0)
      .arg(all);
}

}  // namespace tenmark
