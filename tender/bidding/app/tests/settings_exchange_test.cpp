// The settings file written and read back, the exchange document's reading rules and the
// results it receives, the registry functions.
#include <gtest/gtest.h>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/os/registry.h"
#include "tender/bidding/app/registry_text.h"
#include "tender/bidding/app/settings_file.h"
#include "tender/bidding/app/tenmark_exchange.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/totals.h"
#include "testing/files.h"

namespace tendrix {
namespace {

// Checks the program's three ways of keeping or exchanging values: its settings file, the exchange
// file and the registry. The file tests work in a temporary folder, feeding handwritten bytes to
// the reader or inspecting the bytes the writer produced. Exchange files all come from
// writeExchangeFile, are loaded into a TX_TenmarkExchange and, for the results, filled, saved and
// loaded by a second object. The registry test depends on its order, as it starts without the key
// and creates it midway.
TEST(TendrixSettingsFile, WrittenAndReadBack) {
  qem::testing::TempFolder folder("tendrix_settings");
  TX_SettingsData data;
  data.left = 11;
  data.top = 22;
  data.right = 811;
  data.bottom = 522;
  data.mainSize = 333;
  data.tableSize = 144;
  data.topSize = 255;
  data.searchPos = QPoint(40, 50);
  data.extSearchPos = QPoint(60, 70);
  // Umlauts and the characters &, < and > have to survive both the encoding and the XML escaping.
  data.bidder.name1 = QStringLiteral("Müller & Söhne <GmbH>");
  data.bidder.name4 = QStringLiteral("Zeile 4");
  data.bidder.street = QStringLiteral("Weg 1");
  data.bidder.postcode = QStringLiteral("01234");
  data.bidder.town = QStringLiteral("Ort");
  data.bidder.contact = QStringLiteral("Frau A");
  data.bidder.phone = QStringLiteral("0123");
  data.bidder.fax = QStringLiteral("0456");
  data.bidder.email = QStringLiteral("a@b.de");
  data.recentFiles = {QStringLiteral("/a/1.x83"), QStringLiteral("/b/2.p84"), QStringLiteral("/c/3.d83"),
                      QStringLiteral("/d/4 x.x84")};
  const QString path = QString::fromStdString(folder.File("tendrix.ini"));
  ASSERT_TRUE(saveSettingsFile(path, data));
  // Read into a fresh object, so that a value the file lacks shows up as a default instead of the
  // number set above.
  TX_SettingsData read;
  ASSERT_TRUE(loadSettingsFile(path, read));
  EXPECT_EQ(read.left, 11);
  EXPECT_EQ(read.top, 22);
  EXPECT_EQ(read.right, 811);
  EXPECT_EQ(read.bottom, 522);
  EXPECT_EQ(read.mainSize, 333);
  EXPECT_EQ(read.tableSize, 144);
  EXPECT_EQ(read.topSize, 255);
  EXPECT_EQ(read.searchPos, QPoint(40, 50));
  EXPECT_EQ(read.extSearchPos, QPoint(60, 70));
  EXPECT_EQ(read.bidder, data.bidder);
  EXPECT_EQ(read.recentFiles, data.recentFiles);
  // The numbered entries are elements named by their digits, escaped for XML readers.
  platform::gaeb::GXML_GAEB document;
  document.SetRootName("Tendrix");
  ASSERT_TRUE(document.Read(folder.File("tendrix.ini"), "anyObject"));
  // The sizes are numbered from 0 and the recent files from 1, so four files end at entry 4. Find
  // takes the plain digits although the file stores them escaped.
  for (const char* entry : {"Main/MainSizes/0", "Main/MainSizes/1", "LastUsedFiles/1", "LastUsedFiles/4"})
    EXPECT_NE(document.Find(entry), nullptr) << entry;
  // Checked in the raw bytes: an XML name must not begin with a digit, so a literal <0> would make
  // the file unreadable for other XML readers.
  EXPECT_EQ(qem::testing::ReadWholeFile(folder.File("tendrix.ini")).find("<0>"), std::string::npos);
}

// One data object serves all four files; the failed loads at the start must leave it untouched,
// because the later checks expect defaults in it.
TEST(TendrixSettingsFile, DefaultsAndNumbers) {
  qem::testing::TempFolder folder("tendrix_settings_read");
  TX_SettingsData data;
  EXPECT_FALSE(loadSettingsFile(QString::fromStdString(folder.File("missing.ini")), data));
  // Without Main nothing is read, not even the bidder data.
  qem::testing::WriteWholeFile(folder.File("a.ini"),
      "<?xml version=\"1.0\"?><Tendrix><BieterDaten><Ort>X</Ort></BieterDaten></Tendrix>");
  EXPECT_FALSE(loadSettingsFile(QString::fromStdString(folder.File("a.ini")), data));
  EXPECT_TRUE(data.bidder.town.isEmpty());
  // Main with Pos only: the splitter defaults stay; atol's reading of the edges.
  qem::testing::WriteWholeFile(folder.File("b.ini"),
      "<?xml version=\"1.0\"?><Tendrix><Main><Pos><Left> 12ab</Left><Top>-7</Top><Right>x</Right></Pos></Main></Tendrix>");
  ASSERT_TRUE(loadSettingsFile(QString::fromStdString(folder.File("b.ini")), data));
  // " 12ab" gives 12: leading space is skipped and reading stops at the first character that is
  // not a digit.
  EXPECT_EQ(data.left, 12);
  EXPECT_EQ(data.top, -7);
  // "x" has no digits and gives 0, the same as Bottom, which the file does not contain.
  EXPECT_EQ(data.right, 0);
  EXPECT_EQ(data.bottom, 0);
  EXPECT_EQ(data.mainSize, kSettingsDefaultSize);
  EXPECT_EQ(data.topSize, kSettingsDefaultSize);
  // A DOCTYPE is refused: the file counts as unreadable.
  qem::testing::WriteWholeFile(folder.File("c.ini"),
      "<?xml version=\"1.0\"?><!DOCTYPE Tendrix [<!ENTITY e SYSTEM \"/etc/passwd\">]><Tendrix><Main/></Tendrix>");
  // This file does contain Main, so the missing-Main rule cannot be the reason for the refusal;
  // the DOCTYPE is.
  EXPECT_FALSE(loadSettingsFile(QString::fromStdString(folder.File("c.ini")), data));
}

// Default data stands for search dialogs that were never opened. The check looks for the bare word
// in the whole file, so even an empty element with that name would fail it.
TEST(TendrixSettingsFile, DialogNeverOpenedLeavesNoPosition) {
  qem::testing::TempFolder folder("tendrix_settings_search");
  TX_SettingsData data;
  const QString path = QString::fromStdString(folder.File("tendrix.ini"));
  ASSERT_TRUE(saveSettingsFile(path, data));
  const std::string text = qem::testing::ReadWholeFile(folder.File("tendrix.ini"));
  EXPECT_EQ(text.find("Search"), std::string::npos);
}

// An exchange document as the signing application writes it (ISO-8859-1 bytes).
QString writeExchangeFile(const qem::testing::TempFolder& folder, const std::string& body) {
  qem::testing::WriteWholeFile(folder.File("exchange.xml"),
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n<GaebTool>" + body + "</GaebTool>\n");
  return QString::fromStdString(folder.File("exchange.xml"));
}

// Three documents cover the regular values, missing or repeated elements, and a file that is not
// well-formed.
TEST(TendrixExchangeFile, ReadingRules) {
  qem::testing::TempFolder folder("tendrix_exchange");
  TX_TenmarkExchange exchange;
  ASSERT_TRUE(exchange.load(writeExchangeFile(folder,
      "<D83 path=\"C:/LV/\xc4nderung.x83\"/><D84 path=\"C:/LV/a.x84\" new=\"TRUE\"/>"
      "<state null_is_empty=\"1\" show_csv_export=\"False\" no_total_discount=\"\"/>"
      "<control name=\"tb_default\" value=\" TRUE \"/><control name=\"no_vat\" value=\"True\"/>"
      "<FractDig UP=\"2\"/><Contract Type=\"Framework\"/>")));
  EXPECT_EQ(exchange.tenderFilePath(), QStringLiteral("C:/LV/Änderung.x83"));
  // "TRUE" counts regardless of case; likewise "1" is true below, while "False" and the empty text
  // are false.
  EXPECT_TRUE(exchange.isBidFileNew());
  EXPECT_TRUE(exchange.nullIsEmpty());
  EXPECT_FALSE(exchange.showCsvExport());
  EXPECT_FALSE(exchange.noTotalDiscount());
  // The value is "True". This control is compared exactly, whereas tb_default accepts " TRUE "
  // with its spaces and capitals.
  EXPECT_FALSE(exchange.noVat()) << "only \"true\" exactly";
  EXPECT_EQ(exchange.unitPriceDigits(), 2);
  EXPECT_EQ(exchange.contractType(), QStringLiteral("Framework"));
  EXPECT_TRUE(exchange.acceptClientDefaults(nullptr)) << "taken without asking";

  TX_TenmarkExchange twice;
  ASSERT_TRUE(twice.load(writeExchangeFile(folder,
      "<D84 path=\"a\"/><x><D84 path=\"b\"/></x><FractDig UP=\"\"/><FractDig UP=\"1\"/>")));
  EXPECT_TRUE(twice.bidFilePath().isNull()) << "several D84 count as none";
  // Two FractDig elements count as none, although the second has a usable 1, and the default of 3
  // digits applies.
  EXPECT_EQ(twice.unitPriceDigits(), 3);
  EXPECT_FALSE(twice.acceptClientDefaults(nullptr)) << "no control tb_default";

  TX_TenmarkExchange broken;
  EXPECT_FALSE(broken.load(writeExchangeFile(folder, "<D83 path=\"a\">")));
  EXPECT_FALSE(broken.save(QString::fromStdString(folder.File("exchange.xml")))) << "nothing read, nothing written";
}

// Follows a bid's figures into the exchange document, out to disk and back through a second
// object, so that values held only in memory cannot pass.
TEST(TendrixExchangeFile, ResultsWrittenBackInIso88591) {
  qem::testing::TempFolder folder("tendrix_exchange_results");
  TX_TenmarkExchange exchange;
  // The literal is split before the last e because e is a hex digit: unsplit, the escape would
  // read on as \xdfe instead of ending at \xdf.
  const QString path = writeExchangeFile(folder,
      "<D83 path=\"t\"/><D84 path=\"b\" new=\"true\"/><state ready=\"false\"/>"
      "<control name=\"Bemerkung\" value=\"Gr\xfc\xdf" "e\"/><FractDig UP=\"\"/>");
  ASSERT_TRUE(exchange.load(path));
  platform::gaeb::GXML_GAEB bid;
  ASSERT_TRUE(bid.Read(std::string(QEM_GAEB_TEST_DATA) + "/bid.x84"));
  TX_CalcSettings settings;
  TX_Completion completion(settings);
  TX_Totals totals(settings);
  // Changes the document in memory; the file on disk stays as it was until save.
  exchange.writeResults(bid, completion, totals);
  ASSERT_TRUE(exchange.save(path));
  const std::string text = qem::testing::ReadWholeFile(folder.File("exchange.xml"));
  // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n", 0), 0u);
  // The two special letters must still be single ISO-8859-1 bytes, neither UTF-8 pairs nor
  // character references.
  EXPECT_NE(text.find("Gr\xfc\xdf" "e"), std::string::npos);
  TX_TenmarkExchange back;
  ASSERT_TRUE(back.load(path));
  const auto* d84 = back.document().Find("D84");
  ASSERT_NE(d84, nullptr);
  // The attribute was "true" in the file; once results are written the bid is no longer marked as
  // new.
  EXPECT_EQ(d84->FindAttribute("new"), nullptr);
  EXPECT_EQ(d84->AttributeText("Total"), "10283.75");
  EXPECT_EQ(d84->AttributeText("DiscountPcnt"), "");
  EXPECT_EQ(d84->AttributeText("TotalCur"), "EUR");
  EXPECT_EQ(d84->AttributeText("ItemsOpen"), "0");
  EXPECT_EQ(back.document().Find("state")->AttributeText("ready"), "true");
}

// The first two checks need the key to be absent: reading then gives the passed default, and
// writing fails without creating it.
TEST(TendrixRegistry, ReadsWithDefaultsAndWritesOnlyIntoExistingKeys) {
  EXPECT_EQ(readRegistryString("Ten-Mark", "TenDrix", "NulIsEmpty", "false"), QStringLiteral("false"));
  EXPECT_FALSE(writeRegistryString("Ten-Mark", "TenDrix", "NulIsEmpty", "true")) << "creates no key";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Ten-Mark\\TenDrix", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(writeRegistryString("Ten-Mark", "TenDrix", "NulIsEmpty", "true"));
  EXPECT_EQ(readRegistryString("Ten-Mark", "TenDrix", "NulIsEmpty", "false"), QStringLiteral("true"));
  EXPECT_TRUE(writeRegistryString("Ten-Mark", "TenDrix", "NulIsEmpty", ""));
  // The default passed is "false", so "true" can only be the stored value: writing an empty text
  // reported success but left the earlier value in place.
  EXPECT_EQ(readRegistryString("Ten-Mark", "TenDrix", "NulIsEmpty", "false"), QStringLiteral("true"));
  const DWORD number = 1;
  // RegCreateKeyA opens a key that already exists, so the value written before is kept.
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Ten-Mark\\TenDrix", &key), ERROR_SUCCESS);
  RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
  // A value exists but is a REG_DWORD, and the reader then returns the default rather than
  // converting the number.
  EXPECT_EQ(readRegistryString("Ten-Mark", "TenDrix", "Count", "d"), QStringLiteral("d")) << "not a plain string";
}

}  // namespace
}  // namespace tendrix
