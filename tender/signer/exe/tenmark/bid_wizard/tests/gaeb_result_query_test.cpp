// The integrity check's reading of a bill's stored result, over packages opened in the main
// window (offscreen): what the bidding application left beside the bill, or nothing usable.
#include "tender/signer/exe/tenmark/bid_wizard/gaeb_result_query.h"

#include "tender/signer/ui/tests/views_test_support.h"

namespace {

// Checks storedGaebResult over small packages built case by case. Each row says which result file
// the bill's key table names, what text the package holds under that name and which entry is asked
// about. The test opens such a package, finds the entry in the contract view and compares the four
// values read with the row. Naming the file and storing it are separate fields, so a result can be
// named yet absent from the package.
struct StoredResultCase {
  const char* what;
  const char* entryName;   // the entry asked about
  const char* resultFile;  // the bill's name_infoxml; empty: none named
  const char* resultText;  // its content in the package; null: not in the package
  bool present;
  int openItems;
  const char* vat;
  const char* currency;
};

// Missing VAT alone still gives a present result: the second row expects 3 open items, currency
// EUR and an empty VAT text. A D84 with only ItemsOpen counts as no result, and then the other
// values are expected as 0 and empty. The last row keeps a complete result beside the bill but
// asks about Angebot.pdf, so the answer must depend on the entry.
const StoredResultCase kStoredResultCases[] = {
    {"a complete result", "LV.X84", "LV.X84.xml",
     "<Result><D84 ItemsReady=\"2\" ItemsOpen=\"0\" Total=\"60.88\" TotalCur=\"EUR\" VAT=\"19\"/></Result>", true, 0,
     "19", "EUR"},
    {"open items and no VAT", "LV.X84", "LV.X84.xml",
     "<Result><D84 ItemsReady=\"1\" ItemsOpen=\"3\" Total=\"1\" TotalCur=\"EUR\"/></Result>", true, 3, "", "EUR"},
    {"no result file named", "LV.X84", "", nullptr, false, 0, "", ""},
    {"the named file is missing", "LV.X84", "LV.X84.xml", nullptr, false, 0, "", ""},
    {"an unreadable result", "LV.X84", "LV.X84.xml", "<Result><D84 ItemsOpen=", false, 0, "", ""},
    {"too few result values", "LV.X84", "LV.X84.xml", "<Result><D84 ItemsOpen=\"0\"/></Result>", false, 0, "", ""},
    {"an entry that is no bill", "Angebot.pdf", "LV.X84.xml",
     "<Result><D84 ItemsReady=\"2\" ItemsOpen=\"0\" Total=\"1\" TotalCur=\"EUR\" VAT=\"19\"/></Result>", false, 0, "",
     ""},
};

class StoredGaebResultTest : public views_test::ViewsTest {};

TEST_F(StoredGaebResultTest, ReadsWhatTheBillLeftAndNothingElse) {
  for (const StoredResultCase& c : kStoredResultCases) {
    SCOPED_TRACE(c.what);
    // An empty resultFile leaves the element out altogether instead of writing an empty one.
    const std::string infoxml = *c.resultFile ? std::string("<name_infoxml>") + c.resultFile + "</name_infoxml>" : "";
    std::vector<std::pair<std::string, std::string>> entries{
        {"heftung1/note.txt", "n"}, {"heftung2/Angebot.pdf", "%PDF-1.4"}, {"heftung2/LV.X84", "<GAEB/>"},
        {"heftung2/LV.X83", "<GAEB/>"}};
    // The result goes into the bill's own folder, for example heftung2/LV.X84.xml.
    if (c.resultText) entries.emplace_back(std::string("heftung2/") + c.resultFile, c.resultText);
    ASSERT_TRUE(Open(views_test::KeyTable("<structure><file><name>heftung1</name><file><name>note.txt</name></file>"
                                          "</file><file><name>heftung2</name>"
                                          "<file><name>Angebot.pdf</name></file>"
                                          "<file><name>LV.X84</name><dattyp>14</dattyp><name_83>LV.X83</name_83>" +
                                          infoxml + "</file></file></structure>"),
                     entries));
    DokuListViewItem* item = Find(ContractView(), c.entryName);
    ASSERT_TRUE(item && item->proxy());
    const tenmark::GaebResultInfo info = tenmark::wizard::storedGaebResult(&operation, *item->proxy());
    EXPECT_EQ(info.present, c.present);
    EXPECT_EQ(info.openItems, c.openItems);
    EXPECT_EQ(info.vatText.toStdString(), c.vat);
    EXPECT_EQ(info.currency.toStdString(), c.currency);
    EXPECT_FALSE(tenmark::wizard::storedGaebResult(nullptr, *item->proxy()).present) << "no operation, no read";
    // Closed without saving, so the next case opens its own package with nothing pending.
    window->closeFileDontSave(operation, true);
  }
}

}  // namespace
