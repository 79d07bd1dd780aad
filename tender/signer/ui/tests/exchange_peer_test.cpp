// The exchange file as the bidding application's own reader takes it: both paths, the new bid
// file, the package's options, the unit-price digits and the contract type.
#include <gtest/gtest.h>

#include <QDomDocument>

#include "tender/bidding/app/tenmark_exchange.h"
#include "tender/signer/model/package/form_action.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/gaeb_exchange.h"
#include "tender/signer/ui/tests/ui_test_app.h"
#include "testing/files.h"

namespace {

// A round trip between the two applications' code: GaebExchange::write builds the file from
// TenMarkFile's members and the control elements, TX_TenmarkExchange loads it, and the getters are
// compared with what was set.
TEST(ExchangePeer, TheBiddingApplicationReadsWhatTheSigningApplicationWrites) {
  UiTestApp();
  struct PeerCase {
    const char* noVat;
    const char* precision;
    const char* contract;  // null: none
    bool isNew;
  };
  // The middle row covers missing values: an empty noVat reads as false, an empty precision as 3
  // digits, and no contract type as an empty text.
  const PeerCase cases[] = {{"true", "2", "VOB", true}, {"", "3", nullptr, false}, {"false", "", "Werk", true}};
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  qem::testing::TempFolder folder{"exchange_peer"};
  for (const PeerCase& c : cases) {
    file.noVat = c.noVat;
    file.numPrecision = c.precision;
    file.contractType = c.contract ? QString(c.contract) : QString();
    file.nullIsEmpty = "true";
    file.noTotalDiscount = "1";
    // The control elements are shared by the whole process, so they are cleared in each round and
    // once more after the loop.
    tenmark::controlElements().clear();
    QDomDocument controls;
    QDomElement tb = controls.createElement("control");
    tb.setAttribute("name", "tb_default");
    tb.setAttribute("value", "true");
    tenmark::controlElements().insert("tb_default", tb);

    const std::string request = folder.File("heftung2/LV \xc3\xa4.d83");
    const std::string bid = folder.File("heftung2/LV \xc3\xa4 \xe2\x82\xac.d84");  // "€" lies beyond Latin-1
    const std::string path = folder.File("LV.gaeb");
    // The umlaut fits into Latin-1 but the euro sign does not, so latin1Bytes has to carry it in a
    // form that the reader turns back into the same character; the bid path is compared whole
    // below.
    qem::testing::WriteWholeFile(path, tenmark::GaebExchange::latin1Bytes(tenmark::GaebExchange::write(
                                           QString::fromStdString(request), QString::fromStdString(bid), c.isNew))
                                           .toStdString());
    // A new reader in each round, so a value loaded earlier cannot satisfy a check.
    tendrix::TX_TenmarkExchange exchange;
    ASSERT_TRUE(exchange.load(QString::fromStdString(path))) << c.noVat;
    EXPECT_EQ(exchange.tenderFilePath().toStdString(), request);
    EXPECT_EQ(exchange.bidFilePath().toStdString(), bid);
    EXPECT_EQ(exchange.isBidFileNew(), c.isNew);
    EXPECT_EQ(exchange.noVat(), std::string(c.noVat) == "true") << c.noVat;
    EXPECT_EQ(exchange.unitPriceDigits(), std::string(c.precision).empty() ? 3 : std::stoi(c.precision));
    EXPECT_EQ(exchange.contractType().toStdString(), c.contract ? c.contract : "");
    EXPECT_TRUE(exchange.nullIsEmpty());
    EXPECT_TRUE(exchange.noTotalDiscount());
    EXPECT_FALSE(exchange.showCsvExport());
    EXPECT_NE(exchange.findControl("tb_default"), nullptr);
  }
  tenmark::controlElements().clear();
}

}  // namespace
