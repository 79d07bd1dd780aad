// Fixture program: reads a bid and saves it over the target again and again through the safe
// write, alternating one price, until it is killed. Creates the ready file when the first
// save begins.
//   tendrix_save_child BID TARGET READY
#include <cstdio>
#include <fstream>
#include <string>

#include <QString>

#include "platform/gaeb/daxml/gxml_document.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/files/safe_write.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  platform::gaeb::GXML_GAEB bid;
  if (!bid.Read(argv[1])) return 3;
  platform::gaeb::GaebElement* item = bid.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item");
  if (!item) return 4;
  const QString target = QString::fromLocal8Bit(argv[2]);
  std::ofstream(argv[3]) << "ready\n";
  for (int round = 0;; ++round) {
    tendrix::storeNumber(*item, "UP", round % 2 ? 2.5 : 1.5);
    if (!tendrix::writeXmlSafely(bid, target)) return 5;
  }
}
