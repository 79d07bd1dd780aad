#include "tender/bidding/files/bid_check_2000.h"

#include <QCoreApplication>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/gaeb_model.h"
#include "tender/bidding/files/bid_check_xml.h"

namespace tendrix {

bool TX_AngebotsAbgleich2000::check(const QString& tenderFile, const QString& bidFile, bool) {
  platform::gaeb::GXML_GAEB tender, bid;
  if (!m_tender.TransferToXml(tender) || !m_bid.TransferToXml(bid)) {
    // The XML twin's report texts, in its context.
    m_report = QCoreApplication::translate("TX_AngebotsAbgleich", "%1 fehlt.")
                   .arg(QStringLiteral("Vergabe")) +
               QLatin1Char('\n') +
               QCoreApplication::translate("TX_AngebotsAbgleich",
                                           "Die DA84 Datei (%1) gehört nicht zur DA83 Datei (%2).")
                   .arg(bidFile, tenderFile) +
               QLatin1Char('\n');
    return false;
  }
  TX_AngebotsAbgleichXml checker(tender, bid, TX_AngebotsAbgleichXml::Wording::Gaeb2000);
  const bool ok = checker.check(tenderFile, bidFile);
  m_report = checker.report();
  // The bid's entries are in the tender whether or not it belongs (prices are copied all the
  // same); the caller decides from the result whether to take the tender over.
  m_tender.TakeFromXml(tender);
  return ok;
}

}  // namespace tendrix
