// TX_AngebotsAbgleich2000: the consistency check and take-over for GAEB 90 and GAEB 2000 bids.
// Both models go through the library's conversion to DA XML, the DA XML check runs there with
// the GAEB 2000 wording, and the tender model is rebuilt from the result, so the two twins
// cannot drift apart in what they copy.
#pragma once

#include <QString>

namespace platform::gaeb {
class GAEB_GAEB;
}

namespace tendrix {

class TX_AngebotsAbgleich2000 final {
 public:
  TX_AngebotsAbgleich2000(platform::gaeb::GAEB_GAEB& tender, platform::gaeb::GAEB_GAEB& bid)
      : m_tender(tender), m_bid(bid) {}

  // compareSurchargeKinds is accepted for the callers' sake; DA XML carries no surcharge kind
  // to compare, so the flag changes nothing here.
  bool check(const QString& tenderFile, const QString& bidFile, bool compareSurchargeKinds = false);
  const QString& report() const { return m_report; }

 private:
  platform::gaeb::GAEB_GAEB& m_tender;
  platform::gaeb::GAEB_GAEB& m_bid;
  QString m_report;
};

}  // namespace tendrix
