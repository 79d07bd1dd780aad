/*
 * Builds the summary page of the bid and fills it from the GAEB document held in the controller's
 * file state. The constructor lays out the fields and ends with showData, which recalculates the
 * bill of quantities, formats the amounts and composes the sentences on filled items and VAT.
 * Entries flow back through the two currency fields alone: eventFilter catches their focus-out,
 * the matching slot calls storeData, and that writes code and label into the document and reports
 * the award as changed.
 */
#include "tender/bidding/forms/general_form.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include "platform/gaeb/model/element.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/number_entry.h"
#include "tender/bidding/calc/totals.h"
#include "tender/bidding/files/boxes.h"
#include "tender/bidding/forms/field_looks.h"

namespace tendrix {
namespace {

QString txt(const char* text) { return QCoreApplication::translate("TX_Allgemein", text); }

}  // namespace

TX_Allgemein::TX_Allgemein(TenDrix& controller, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller) {
  setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TX_Allgemein"));
  setWindowTitle(txt("Allgemein"));
  TitelLabel = addHeading(this, "TitelLabel", txt("Allgemeine Informationen"));
  AngebostsummeNetto = addRow(this, "AngebostsummeNettoLabel", txt("Angebotssumme Netto:"), "AngebostsummeNetto", 50, 200, 150);
  Nachlass = addRow(this, "NachlassLabel", txt("Nachlass:"), "Nachlass", 80, 200, 150);
  AgbNettoNachNachlass = addRow(this, "AgbNettoNachNachlassLabel", txt("Angebotssumme Netto nach\nNachlass:"),
                                "AgbNettoNachNachlass", 110, 200, 150);
  // The caption has two lines, so the label gets a taller box than the usual row: it spans y 105
  // to 137, and the next row starts at 145 instead of 140 to clear it.
  findChild<QLabel*>(QStringLiteral("AgbNettoNachNachlassLabel"))->setGeometry(10, 105, 185, 32);
  Ust = addRow(this, "UstLabel", txt("USt.:"), "Ust", 145, 200, 150);
  AgbSummeBrutto = addRow(this, "AgbSummeBruttoLabel", txt("Angebotssumme Brutto:"), "AgbSummeBrutto", 175, 200, 150);
  WaehrungKurz = addRow(this, "WaehrungLabel", txt("Währung:"), "WaehrungKurz", 205, 200, 60);
  // Shares the row of the currency code and so has no label of its own; the code field ends at x
  // 260, this one starts at 270.
  WaehrungLang = addRow(this, nullptr, QString(), "WaehrungLang", 205, 270, 130);
  GaebVersion = addRow(this, "GaebVersionLabel", txt("GAEB-Version"), "GaebVersion", 235, 200, 200);
  PositionsInfos = new QLabel(this);
  PositionsInfos->setObjectName(QStringLiteral("PositionsInfos"));
  PositionsInfos->setGeometry(10, 275, 390, 80);
  PositionsInfos->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Start text only; showData at the end of the constructor replaces it.
  PositionsInfos->setText(txt("Es sind %d von %d Positionen ausgefüllt.\r\nMwst ist19%\r\n[Das Angebot ist (un)vollständig.]"));
  resize(QSize(411, 422).expandedTo(minimumSizeHint()));
  WaehrungKurz->installEventFilter(this);
  WaehrungLang->installEventFilter(this);
  QWidget* order[] = {AngebostsummeNetto, Nachlass, AgbNettoNachNachlass, Ust, AgbSummeBrutto, WaehrungKurz, WaehrungLang, GaebVersion};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  // Must come after the fields are created, because showData writes into them.
  showData();
}

bool TX_Allgemein::eventFilter(QObject* watched, QEvent* event) {
  // Qt 6 line edits have no lostFocus signal; a form on its way out stores nothing more.
  if (event->type() == QEvent::FocusOut && isVisible()) {
    if (watched == WaehrungKurz) WaehrungKurz_lostFocus();
    else if (watched == WaehrungLang) WaehrungLang_lostFocus();
  }
  // The event is passed on in either case, so the line edit still finishes its own focus handling.
  return QWidget::eventFilter(watched, event);
}

void TX_Allgemein::showData() {
  TX_FileState& state = m_controller.fileState();
  const TX_Numbers numbers(state.calc, {});
  const TX_Totals totals(state.calc, [this](TX_NoticeKind, const QString& text) {
    showWarning("currency", m_controller.mainWindow(), QStringLiteral("Tendrix"), text);
  });
  GaebElement* boq = state.document.Find("Award/BoQ");
  TotalsAmounts record;
  if (boq) record = totals.calculateBoQ(*boq, true);
  // Without a bill the record keeps its defaults and the amounts stay blank instead of being
  // formatted.
  const auto amount = [&](const TX_Amount& value) { return boq ? numbers.formatAmount(value.text, false) : QString(); };
  showComputedText(AngebostsummeNetto, amount(record.total), true);
  showComputedText(Nachlass, amount(record.discountAmount), true);
  showComputedText(AgbNettoNachNachlass, amount(record.net), true);
  // This field takes the VAT rate, not the tax amount; the same rate appears in the sentence
  // further down.
  showComputedText(Ust, amount(record.vatRate), true);
  showComputedText(AgbSummeBrutto, amount(record.gross), true);
  GaebElement* award = state.document.Find("Award");
  const bool lock = m_controller.lockedBid();
  showEditableText(WaehrungKurz, award ? totals.currencyText(*award, false) : QString(), false, lock);
  showEditableText(WaehrungLang, award ? totals.currencyText(*award, true) : QString(), false, lock);
  const QString format = state.bidFormat == GaebFormat::Gaeb90     ? QStringLiteral("GAEB 90")
                         : state.bidFormat == GaebFormat::Gaeb2000 ? QStringLiteral("GAEB DA 2000")
                         : state.bidFormat == GaebFormat::DaXml    ? QStringLiteral("GAEB DA XML")
                                                                   : txt("Keine Datei geladen.");
  showComputedText(GaebVersion, format, false);
  const TX_Completion completion(state.calc);
  const int items = award ? TX_Completion::countItems(*award) : 0;
  const int open = award ? completion.countOpen(*award, false) : 0;
  const QString vat = record.vatRate.text.trimmed();
  // Without a VAT rate no item counts as filled. With 12 items, 2 of them open and a rate of 19,
  // the text says 10 of 12; with the rate missing it says 0 of 12, so the bid reads as incomplete.
  const int filled = vat.isEmpty() ? 0 : items - open;
  // The rate is put in by replace, which leaves the doubled percent sign standing: a rate of 19
  // gives "19%%", and the next replacement turns that into "19%".
  QString vatLine = vat.isEmpty() ? txt("Die Umsatzsteuer ist nicht eingetragen.")
                                  : txt("Die Umsatzsteuer beträgt %1%%.").replace(QStringLiteral("%1"), record.vatRate.text);
  vatLine.replace(QStringLiteral("%%"), QStringLiteral("%"));
  PositionsInfos->setText(txt("Es sind %1 von %2 Positionen ausgefüllt.").arg(filled).arg(items) + QLatin1Char('\n') +
                          vatLine + QLatin1Char('\n') +
                          txt("Das Angebot ist %1.").arg(filled == items ? txt("vollständig") : txt("unvollständig")));
}

// Runs when either currency field loses focus and writes both values each time, so code and label
// stay together.
void TX_Allgemein::storeData() {
  TX_FileState& state = m_controller.fileState();
  GaebElement* award = state.document.Find("Award");
  const std::string code = WaehrungKurz->text().toStdString();
  const std::string label = WaehrungLang->text().toStdString();
  // Award and project carry the currency separately; a missing one of the two is skipped and the
  // other is still written.
  for (GaebElement* info : {award ? childOf(award, "AwardInfo") : nullptr, state.document.Find("PrjInfo")}) {
    if (!info) continue;
    storeText(*info, "Cur", code);
    storeText(*info, "CurLbl", label);
  }
  if (award) m_controller.nodeChanged(award);
}

}  // namespace tendrix
