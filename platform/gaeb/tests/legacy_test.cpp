// GAEB 2000 and GAEB 90 through the GAEB 2000 model: the synthetic tender and bid in all
// three formats give one bill after conversion to DA XML 3.1; the writers' files read back.
#include "platform/gaeb/gaeb_model.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/file_kind.h"
#include "platform/gaeb/model/progress.h"
#include "platform/gaeb/tests/gaeb_test_files.h"
#include "testing/command.h"
#include "testing/files.h"

namespace platform::gaeb {
namespace {

using qem::gaeb_test::DataFile;
using qem::testing::TempFolder;

std::string Messages(const GaebMessageList& list) {
  std::string all;
  for (const auto& m : list.Messages())
    all += std::to_string(static_cast<int>(m.severity)) + " " + std::to_string(m.line) + ":" +
           std::to_string(m.column) + " " + m.text + "\n";
  return all;
}

// The bill as the bidding side sees it: per category and item its ordinal number, label or
// texts, quantity, unit, provision and complements; per item its prices.
class Digest final : public GaebVisitor {
 public:
  // The document is kept by reference because ordinal numbers are asked of it during the walk, so
  // it must outlive the digest. The flag picks one of two views: texts and quantities for a
  // tender, or prices and totals for a bid.
  explicit Digest(const GXML_GAEB& doc, bool prices) : m_doc(doc), m_prices(prices) {}
  // Lines are appended in the order of the walk, so two digests are equal only when the order of
  // categories and items agrees too. It returns true for every element, including those it prints
  // nothing for.
  bool Visit(GaebElement& e) override {
    if (e.Is("BoQCtgy")) {
      // In price mode the label stays blank, so a difference in category labels cannot fail a
      // comparison of bids.
      m_out << "C[" << m_doc.OrdinalNumber(e) << "] " << (m_prices ? "" : Plain(e.FirstChild("LblTx"))) << "\n";
    } else if (e.Is("Item")) {
      m_out << "I[" << m_doc.OrdinalNumber(e) << "]";
      if (!m_prices) {
        m_out << " " << Number(e, "Qty") << " " << Text(e, "QU") << " " << Text(e, "Provis");
        // Any step of this path may be missing. The null is passed down to Plain, which turns it
        // into an empty text, so an item without a description still prints its " | " separator.
        const GaebElement* d = e.FirstChild("Description");
        const GaebElement* ct = d ? d->FirstChild("CompleteText") : nullptr;
        const GaebElement* ot = ct ? ct->FirstChild("OutlineText") : nullptr;
        m_out << " | " << Plain(ot ? ot->FirstChild("OutlTxt") : nullptr);
        if (const GaebElement* dt = ct ? ct->FirstChild("DetailTxt") : nullptr)
          for (const GaebElement* c = dt->FirstElement(); c; c = c->NextElement()) {
            // Texts and complements are printed as they follow each other in DetailTxt, so a
            // complement that moved relative to the text around it changes the digest.
            if (c->Is("Text")) m_out << " | " << Plain(c);
            if (c->Is("TextComplement"))
              m_out << " | TC " << c->AttributeText("MarkLbl") << " " << c->AttributeText("Kind") << " "
                    << c->AttributeText("Empty") << " " << Plain(c->FirstChild("ComplCaption")) << " / "
                    << Plain(c->FirstChild("ComplBody"));
          }
      } else {
        m_out << " UP " << Number(e, "UP") << " IT " << Number(e, "IT");
      }
      m_out << "\n";
    } else if (e.Is("Totals") && m_prices) {
      // VAT is printed as the rate, not an amount: "T 10283.75 19.00 12237.66" is net 10283.75
      // plus 19 percent, 12237.6625, at two decimals.
      m_out << "T " << Number(e, "Total") << " " << Number(e, "VAT") << " " << Number(e, "TotalGross") << "\n";
    } else if (e.Is("BoQBkdn")) {
      // The breakdown is printed in both modes, since the lengths of its levels decide how an
      // ordinal number such as 020020 divides.
      m_out << "B " << Text(e, "Type") << " " << Text(e, "Length") << "\n";
    }
    return true;
  }
  std::string str() const { return m_out.str(); }

 private:
  static std::string Plain(const GaebElement* e) { return e ? e->PlainText() : std::string(); }
  static std::string Text(const GaebElement& e, std::string_view name) {
    const GaebElement* c = e.FirstChild(name);
    return c ? c->Text() : std::string();
  }
  // Rescaling to two decimals makes values that differ only in trailing zeros, such as 15.750 and
  // 15.75, print alike. A missing element and one without a readable number both give "-", which
  // keeps them apart from a real 0.00.
  static std::string Number(const GaebElement& e, std::string_view name) {
    const GaebElement* c = e.FirstChild(name);
    const auto n = c ? c->Number() : std::nullopt;
    return n ? n->Rescaled(2).ToString() : std::string("-");
  }
  const GXML_GAEB& m_doc;
  bool m_prices;
  std::ostringstream m_out;
};

// Runs one walk with a fresh Digest, so nothing carries over between documents. The document is
// not const because the visitor receives mutable elements.
std::string DigestOf(GXML_GAEB& doc, bool prices) {
  Digest digest(doc, prices);
  doc.Walk(digest);
  return digest.str();
}

// Any of the three formats, as the bidding side gets it: DA XML through the model and back.
bool ToXml31(const std::string& path, GXML_GAEB& out, GAEB_GAEB* tender = nullptr) {
  GAEB_GAEB model;
  // Both formats are off in a new model, so without these two options only GAEB 2000 files would
  // be read.
  model.SetOption("enableGaeb90");
  model.SetOption("enableGaebXml");
  // The callback hands out the caller's pointer, so the tender must live until this function
  // returns. With no tender the callback is left unset.
  if (tender) model.SetTenderDocumentCallback([tender] { return tender; });
  if (!model.Read(path)) {
    // ASSERT macros need a function returning void, so the failure is recorded here and false lets
    // the caller's ASSERT_TRUE stop the test.
    ADD_FAILURE() << path << "\n" << Messages(model.Messages());
    return false;
  }
  return model.TransferToXml(out, "3.1");
}

// The DA XML file's digest serves as the reference. The two legacy formats must reproduce it
// exactly after conversion, while the checks inside the loop look at the header and the written
// file of each.
TEST(GaebLegacy, SyntheticTenderGivesOneBillInEveryFormat) {
  std::string digests[3];
  const char* files[] = {"tender.x83", "tender.p83", "tender.d83"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[i]);
    GXML_GAEB doc;
    ASSERT_TRUE(ToXml31(DataFile(files[i]), doc));
    EXPECT_EQ(doc.Root().AttributeText("xmlns"), "http://www.gaeb.de/GAEB_DA_XML/200407");
    EXPECT_EQ(doc.Find("GAEBInfo/Version")->Text(), "3.1");
    EXPECT_EQ(doc.Find("GAEBInfo/VersDate")->Text(), "2009-12");
    EXPECT_EQ(doc.Find("Award/DP")->Text(), "83");
    digests[i] = DigestOf(doc, false);
    TempFolder folder("tender31");
    const std::string path = folder.File("out.x83");
    ASSERT_TRUE(doc.Write(path));
    // Without a schema xmllint only checks that the file is well-formed; --nonet keeps it from
    // fetching anything.
    const auto lint = qem::testing::RunCommand({"xmllint", "--noout", "--nonet", path});
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    // The official schema only where a developer fetched it (it may not be committed).
    if (const char* xsd = std::getenv("GAEB_XSD_DIR")) {
      const auto valid = qem::testing::RunCommand(
          {"xmllint", "--noout", "--nonet", "--schema", std::string(xsd) + "/GAEB_DA_XML 3.1 2009-12.xsd", path});
      EXPECT_EQ(valid.exitCode, 0) << valid.output;
    }
  }
  // Equal digests would also result if all three conversions lost the same content, so two known
  // pieces are pinned in the reference. This one is a complement with its mark label, kind, Empty
  // flag, caption and body.
  EXPECT_NE(digests[0].find("TC 01 Bidder Yes Fabrikat: / .........."), std::string::npos) << digests[0];
  EXPECT_NE(digests[0].find("Boden lösen"), std::string::npos) << digests[0];
  EXPECT_EQ(digests[1], digests[0]);
  EXPECT_EQ(digests[2], digests[0]);
}

TEST(GaebLegacy, SyntheticBidsGiveTheSamePricesAndTotals) {
  // One tender, read from the GAEB 90 file, is supplied to the conversion of all three bids. It is
  // declared before the loop because each conversion's callback points at it.
  GAEB_GAEB tender;
  tender.SetOption("enableGaeb90");
  ASSERT_TRUE(tender.Read(DataFile("tender.d83"))) << Messages(tender.Messages());
  std::string digests[3];
  const char* files[] = {"bid.x84", "bid.p84", "bid.d84"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[i]);
    GXML_GAEB doc;
    ASSERT_TRUE(ToXml31(DataFile(files[i]), doc, &tender));
    EXPECT_EQ(doc.Find("Award/BoQ/BoQInfo/Totals/Total")->Text(), "10283.75");
    digests[i] = DigestOf(doc, true);
  }
  // 1023.75 at 15.75 a unit corresponds to a quantity of 65. The ordinal number in the same string
  // ties the price to its item.
  EXPECT_NE(digests[0].find("I[020020] UP 15.75 IT 1023.75"), std::string::npos) << digests[0];
  EXPECT_NE(digests[0].find("T 10283.75 19.00 12237.66"), std::string::npos) << digests[0];
  EXPECT_EQ(digests[1], digests[0]);
  EXPECT_EQ(digests[2], digests[0]);
}

// No tender callback is set here, so the prices and the total have to come from the bid file
// alone. The pinned item, 360.00 at 18.00 a unit, corresponds to a quantity of 20.
TEST(GaebLegacy, Gaeb90BidWithoutTenderStillCarriesItsPrices) {
  GXML_GAEB doc;
  ASSERT_TRUE(ToXml31(DataFile("bid.d84"), doc));
  EXPECT_EQ(doc.Find("Award/BoQ/BoQInfo/Totals/Total")->Text(), "10283.75");
  EXPECT_NE(DigestOf(doc, true).find("I[010030] UP 18.00 IT 360.00"), std::string::npos) << DigestOf(doc, true);
}

// DA XML goes into the GAEB 2000 model and out again without a file in between, so a difference in
// the digests comes from the two conversions and not from a legacy reader or writer.
TEST(GaebLegacy, XmlThroughTheModelKeepsBreakdownAndBill) {
  for (const char* file : {"tender.x83", "bid.x84"}) {
    SCOPED_TRACE(file);
    GXML_GAEB original;
    ASSERT_TRUE(original.Read(DataFile(file)));
    GAEB_GAEB model;
    ASSERT_TRUE(model.TakeFromXml(original));
    GXML_GAEB back;
    ASSERT_TRUE(model.TransferToXml(back));
    const bool bid = std::string(file) == "bid.x84";
    EXPECT_EQ(DigestOf(back, bid), DigestOf(original, bid));
    // Position 0 means the digest must begin with the breakdown. Two digits for the level and four
    // for the item make the six-digit ordinals seen elsewhere: 02 and 0020 give 020020.
    EXPECT_EQ(DigestOf(back, false).find("B BoQLevel 2\nB Item 4\n"), 0u) << DigestOf(back, false);
  }
}

// Columns of a record (1-based, inclusive).
std::string Columns(const std::string& record, int from, int to) {
  // Columns 75 to 80 become substr(74, 6). A record that ends early yields a shorter text, and one
  // with fewer than from - 1 characters makes substr throw.
  return record.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

// Splits at CR LF and returns the records without it. The loop ends when the position reaches the
// size, so the final CR LF does not produce an empty extra record. An unterminated rest is
// reported as a failure and left out.
std::vector<std::string> Records(const std::string& bytes) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto end = bytes.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "every record ends with CR LF";
    if (end == std::string::npos) break;
    records.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return records;
}

TEST(GaebLegacy, Gaeb90WriterGivesEightyColumnsNumberedRecordsAndCounts) {
  TempFolder folder("d90");
  struct Case {
    const char* source;
    const char* target;
    std::vector<std::string> types;  // the record types in order
  };
  // The order of types fixes the structure of the whole file. The five 21 records of the tender
  // and the five 23 records of the bid are its items, which the count in record 99 must match.
  const Case kCases[] = {
      {"tender.x83", "tender.d83", {"00", "01", "02", "03", "08", "11", "12", "21", "25", "26", "21", "25", "26", "26", "21",
                                    "25", "26", "26", "31", "11", "12", "21", "25", "26", "26", "21", "25", "26", "31", "99"}},
      {"bid.x84", "bid.d84", {"00", "01", "04", "08", "23", "23", "23", "32", "23", "23", "32", "99"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    GXML_GAEB xml;
    ASSERT_TRUE(xml.Read(DataFile(c.source)));
    GAEB_GAEB model;
    ASSERT_TRUE(model.TakeFromXml(xml));
    // These two options steer the writer to GAEB 90. The P84 test below disables both formats
    // instead and gets a GAEB 2000 file.
    model.SetOption("enableGaeb90");
    model.SetOption("disableGaebXml");
    const std::string path = folder.File(c.target);
    ASSERT_TRUE(model.Write(path)) << Messages(model.Messages());
    const auto records = Records(qem::testing::ReadWholeFile(path));
    // This has to stop the test on a mismatch, because the loop below uses the same index for the
    // records and the expected types.
    ASSERT_EQ(records.size(), c.types.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(records[i]);
      std::string number = std::to_string(i + 1);
      // Pads the one-based record number to six digits, so the eighth record must carry 000008.
      // The subtraction holds up to 999999 records.
      number.insert(0, 6 - number.size(), '0');
      EXPECT_EQ(records[i].size(), 80u) << "CP850: one byte per column";
      EXPECT_EQ(Columns(records[i], 1, 2), c.types[i]);
      EXPECT_EQ(Columns(records[i], 75, 80), number);
    }
    // The mask agrees with the breakdown of the same bill: two places for the level, then four P
    // for the item.
    EXPECT_EQ(Columns(records[0], 63, 71), "11PPPP000") << "OZMASKE";
    EXPECT_EQ(Columns(records.back(), 70, 74), "00005") << "item count in record 99";
    // Byte for byte the synthetic files' records where both carry the same fields.
    const auto reference = Records(qem::testing::ReadWholeFile(DataFile(c.target)));
    // Only selected records are compared in full. For record 02 the comparison covers columns 3 to
    // 62, leaving out the rest of that record.
    if (std::string(c.target) == "tender.d83") {
      EXPECT_EQ(records[7], reference[7]) << "item 21: OZ, kinds, quantity N8,3, unit";
      EXPECT_EQ(records[24], reference[24]) << "the bidder complement's 26 line";
      EXPECT_EQ(Columns(records[2], 3, 62), Columns(reference[2], 3, 62)) << "the umlaut in CP850";
    } else {
      // By the type list above, index 4 is the first item's 23 record, 7 and 10 are the two 32
      // records and 11 is the closing 99.
      for (std::size_t i : {4u, 7u, 10u, 11u}) EXPECT_EQ(records[i], reference[i]);
    }
    // A fresh model reads the file, so nothing left in the writing model can help. Only acceptance
    // is tested here, not the content.
    GAEB_GAEB back;
    back.SetOption("enableGaeb90");
    ASSERT_TRUE(back.Read(path)) << Messages(back.Messages());
  }
}

TEST(GaebLegacy, P84FromTheDa2000WriterReadsBackWithItsPrices) {
  GXML_GAEB bid;
  ASSERT_TRUE(bid.Read(DataFile("bid.x84")));
  GAEB_GAEB model;
  ASSERT_TRUE(model.TakeFromXml(bid));
  // With both other formats disabled, the file written is GAEB 2000, as the check for
  // "#begin[GAEB]" at its very start confirms.
  model.SetOption("disableGaeb90");
  model.SetOption("disableGaebXml");
  TempFolder folder("p84");
  const std::string path = folder.File("bid.p84");
  ASSERT_TRUE(model.Write(path));
  GXML_GAEB back;
  // Read back without a tender, so every price compared below must have been in the P84 file
  // itself.
  ASSERT_TRUE(ToXml31(path, back));
  EXPECT_EQ(DigestOf(back, true), DigestOf(bid, true));
  EXPECT_EQ(qem::testing::ReadWholeFile(path).find("#begin[GAEB]\r\n"), 0u);
}

TEST(GaebLegacy, LegacySamplesReadCheckAndConvert) {
  // Declares samples as the folder's path, or skips the whole test when the folder is absent.
  QEM_NEED_GAEB_SAMPLES(samples);
  struct Case {
    std::string_view file;
    std::string_view kind;
    std::string_view dp;
    int items;
    int complements;
    std::string_view firstPrice;  // UP of the first item, "" for a tender
  };
  const Case kCases[] = {
      {"gpl-gaeb-for-pascal/request.d83", "GAEB90", "83", 4, 1, ""},
      {"gpl-gaeb-for-pascal/request.p83", "GAEB2000", "83", 2, 0, ""},
      {"gpl-gaeb-for-pascal/bid.d84", "GAEB90", "84", 4, 0, "24.50"},
      {"synthetic/tender.d83", "GAEB90", "83", 5, 1, ""},
      {"synthetic/bid.p84", "GAEB2000", "84", 5, 0, "3.20"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string path = samples + "/" + std::string(c.file);
    EXPECT_EQ(DetectFileKind(path), c.kind);
    GAEB_GAEB model;
    model.SetOption("enableGaeb90");
    ASSERT_TRUE(model.Read(path)) << Messages(model.Messages());
    EXPECT_TRUE(model.Check(1)) << Messages(model.Messages());
    GXML_GAEB doc;
    ASSERT_TRUE(model.TransferToXml(doc));
    EXPECT_EQ(doc.Find("Award/DP")->Text(), c.dp);
    // Counts items and complements in one walk and remembers the first item. That pointer refers
    // into doc, so it may be used only while doc is alive and unchanged.
    struct Count final : GaebVisitor {
      int items = 0, complements = 0;
      const GaebElement* first = nullptr;
      bool Visit(GaebElement& e) override {
        if (e.Is("Item") && !first) first = &e;
        items += e.Is("Item") ? 1 : 0;
        complements += e.Is("TextComplement") ? 1 : 0;
        return true;
      }
    } count;
    doc.Walk(count);
    EXPECT_EQ(count.items, c.items);
    EXPECT_EQ(count.complements, c.complements);
    // Tenders have an empty firstPrice and skip this block, as they have no unit price to compare.
    if (!c.firstPrice.empty()) {
      ASSERT_NE(count.first, nullptr);
      EXPECT_EQ(count.first->FirstChild("UP")->Number()->Rescaled(2).ToString(), c.firstPrice);
    }
    EXPECT_TRUE(doc.Check(1)) << "the converted bill passes the DA XML check";
  }
}

TEST(GaebLegacy, BrokenLegacyFilesGiveAPlace) {
  struct Case {
    std::string_view name;
    std::string bytes;
    std::uint32_t line, column;
  };
  const std::string record00 = "00        83L" + std::string(49, ' ') + "11PPPP00090 000001\r\n";
  const Case kCases[] = {
      {"wrong end", "#begin[GAEB]\r\n #begin[Vergabe]\r\n #end[LV]\r\n", 3, 2},
      {"value without end", "#begin[GAEB]\r\n  [DP]83\r\n#end[GAEB]\r\n", 2, 3},
      {"text outside", "#begin[GAEB]\r\n  stray\r\n#end[GAEB]\r\n", 2, 3},
      {"end of file", "#begin[GAEB]\r\n #begin[Vergabe]\r\n", 2, 1},
      {"unknown record", record00 + "5X" + std::string(72, ' ') + "000002\r\n", 2, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    GAEB_GAEB model;
    model.SetOption("enableGaeb90");
    EXPECT_FALSE(model.ReadBytes(c.bytes));
    ASSERT_FALSE(model.Messages().Empty());
    const auto& m = model.Messages().Messages().back();
    EXPECT_EQ(m.line, c.line) << m.text;
    EXPECT_EQ(m.column, c.column) << m.text;
  }
  // No options are set, which shows the defaults. The same model is used for all three reads, so
  // the two refused files must not keep it from reading the GAEB 2000 one.
  GAEB_GAEB strict;
  EXPECT_FALSE(strict.Read(DataFile("tender.d83"))) << "GAEB 90 is off by default";
  EXPECT_FALSE(strict.Read(DataFile("tender.x83"))) << "and so is DA XML";
  EXPECT_TRUE(strict.Read(DataFile("tender.p83")));
  EXPECT_TRUE(strict.Check("full")) << Messages(strict.Messages());
  EXPECT_EQ(strict.Find("gaebinfo/VERSMON")->Text(), "3");
}

}  // namespace
}  // namespace platform::gaeb

namespace platform::gaeb {
namespace {

// A larger bill from testing/gaeb/make_tender.py in all its formats: every item arrives, and
// the bid's stored totals are the sums of its items.
TEST(GaebGenerated, LargeBillReadsInEveryFormatWithConsistentTotals) {
  TempFolder folder("generated");
  // Asks for 12 times 250 items, the 3000 that each format must deliver below.
  const auto made = qem::testing::RunCommand({"python3", QEM_MAKE_TENDER, folder.path().string(), "12", "250"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // The figure follows the 10 characters of "net total ", which must open the output for the
  // length to come out right: in "net total 123.45" the line break is at 16, and 16 - 10 leaves
  // the 6 characters of the number.
  const std::string net = made.output.substr(made.output.find("net total ") + 10, made.output.find('\n') - 10);
  for (const char* file : {"tender.x83", "tender.d83", "tender.p83", "bid.x84"}) {
    SCOPED_TRACE(file);
    GXML_GAEB doc;
    ASSERT_TRUE(ToXml31(folder.File(file), doc));
    struct Sum final : GaebVisitor {
      int items = 0;
      std::int64_t cents = 0;
      bool Visit(GaebElement& e) override {
        if (!e.Is("Item")) return true;
        ++items;
        // Adds whole cents, 15.75 as 1575, so the sum over 3000 items is exact. An item without IT
        // adds nothing.
        if (const GaebElement* it = e.FirstChild("IT")) cents += it->Number()->Rescaled(2).Units();
        return true;
      }
    } sum;
    doc.Walk(sum);
    EXPECT_EQ(sum.items, 12 * 250);
    if (std::string(file) == "bid.x84") {
      // The sum of the items and the stored total are each compared with the script's own figure,
      // so an error in either one shows separately.
      EXPECT_EQ(Decimal(sum.cents, 2).ToString(), net);
      EXPECT_EQ(doc.Find("Award/BoQ/BoQInfo/Totals/Total")->Text(), net);
    }
  }
}

}  // namespace
}  // namespace platform::gaeb
