// The bid summary from the key table's procedure data and the bidding form's total.
#include "tender/signer/bid/tests/bid_test_support.h"

namespace {

class BidSummaryTest : public views_test::ViewsTest {
 protected:
  // Builds the key table for one contract file of type 13. An empty destination leaves out the
  // element that names the bidding form, and an empty bez2 leaves out the second procedure name,
  // so both count as absent rather than blank.
  std::string Table(const std::string& destination, const std::string& bez2) {
    const std::string form =
        destination.empty() ? "" : "<formulartext><destination>" + destination + "</destination></formulartext>";
    return bid_test::ContractTable(bid_test::FileElement("angebot.pdf", 13),
                                   form + "<ausschreibung><massnahme_nr>M-17</massnahme_nr>"
                                          "<massnahme_bez1>Brücke %3</massnahme_bez1>" +
                                       (bez2.empty() ? "" : "<massnahme_bez2>" + bez2 + "</massnahme_bez2>") +
                                       "<lv_nr>4711</lv_nr><lv_bezeichnung>Bau</lv_bezeichnung></ausschreibung>");
  }
};

TEST_F(BidSummaryTest, TextNamesProcedureAwardAndTotal) {
  struct Case {
    std::string bez2, secondLine;
  };
  // The "%3" in the procedure name must come out unchanged; a summary built by chained
  // QString::arg calls could take it for a placeholder. The second case adds a line only when a
  // second name exists.
  const Case cases[] = {{"", "Procedure name: Brücke %3 \n"},
                        {"Los 2", "Procedure name: Brücke %3 \nProcedure2: Los 2\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bez2);
    // The window is shared by the cases, so the previous package is closed before the next is
    // opened.
    window->closeFileDontSave(operation, true);
    ASSERT_TRUE(Open(Table("heftung2/angebot.pdf", c.bez2),
                     {{"heftung1/note.txt", "n"},
                      {"heftung2/angebot.pdf", bid_test::MakeForm(folder, {"an_summe_angebot=1.234,56"})}}));
    QString text, error;
    ASSERT_TRUE(tenmark::TenMarkFile::instance().createBidSummary(&operation, text, error));
    EXPECT_EQ(
        text.toStdString(),
        "Procedure No.: M-17\n" + c.secondLine +
            "\nAward No.: 4711\nAward name: Bau\n\nTotal amount of bid incl VAT: 1.234,56 EUR\n"
            "The appended documents are a constituent component of the contract.\n"
            "The electronic signature is valid for all components of the bid.");
  }
}

// With no form named, the call succeeds and leaves the text alone, even though the contract file
// here holds just "x" and is no PDF.
TEST_F(BidSummaryTest, WithoutBiddingFormTheTextStays) {
  ASSERT_TRUE(Open(Table("", ""), {{"heftung1/note.txt", "n"}, {"heftung2/angebot.pdf", "x"}}));
  QString text = "kept", error;
  EXPECT_TRUE(tenmark::TenMarkFile::instance().createBidSummary(&operation, text, error));
  EXPECT_EQ(text, "kept");
}

TEST_F(BidSummaryTest, BadFormsGiveTheirReason) {
  struct Case {
    std::string destination, content, error;
  };
  // The first case names a file the package does not hold, the second a file that is no PDF, and
  // the third a real form that lacks the total's field.
  const Case cases[] = {
      {"heftung2/other.pdf", "%PDF-1.4", "No bidding form found!"},
      {"heftung2/angebot.pdf", "not a pdf", "Cannot read pdf file!"},
      {"heftung2/angebot.pdf", "form", "A required pdf field is not available.\nPlease consult the support."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    window->closeFileDontSave(operation, true);
    // The content "form" is a marker replaced by a generated PDF with only an_name filled in;
    // other contents are stored as written.
    const std::string bytes = c.content == "form" ? bid_test::MakeForm(folder, {"an_name=x"}) : c.content;
    ASSERT_TRUE(Open(Table(c.destination, ""), {{"heftung1/note.txt", "n"}, {"heftung2/angebot.pdf", bytes}}));
    QString text = "kept", error;
    EXPECT_FALSE(tenmark::TenMarkFile::instance().createBidSummary(&operation, text, error));
    EXPECT_EQ(error.toStdString(), c.error);
    // A failed call must not touch the caller's text.
    EXPECT_EQ(text, "kept");
  }
}

}  // namespace
