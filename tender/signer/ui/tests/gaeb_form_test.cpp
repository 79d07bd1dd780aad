// The bid form filled from a bill of quantities' results and a fixed control value, checked by
// qpdf --check and read back by pypdf; a second fill finds nothing to change.
#include <QDate>
#include <QDomDocument>
#include <QLocale>

#include "tender/signer/model/package/form_action.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/tests/outside_doubles.h"
#include "tender/signer/ui/tests/views_test_support.h"
#include "testing/desktop/private_locale.h"

namespace {

using views_test::BoxAnswerer;

// The bidding application's results, stored in the package as LV.gaeb. The total has three
// decimals, so the form's text also shows the rounding to two.
const char kResults[] =
    "<?xml version='1.0' encoding='ISO-8859-1'?><GaebTool><D84 path='y' ItemsReady='4' ItemsOpen='0' "
    "Total='1500.254' TotalCur='EUR' VAT='19'/></GaebTool>";

// A package whose form table sends two attributes of the results to fields of heftung2/form.pdf:
// Total to an_summe_angebot and TotalCur to an_name. The fields name the bill LV.d84, and that
// file's entry in turn names LV.gaeb, where the results are. The format text is inserted before
// the fields; left empty, the default notation applies.
std::string FormKeyTable(const std::string& format) {
  return views_test::KeyTable(
      "<formulartext><destination>heftung2/form.pdf</destination>" + format +
      "<field gaeb='heftung2/LV.d84' name='an_summe_angebot' gaeb_name='Total'/>"
      "<field gaeb='heftung2/LV.d84' name='an_name' gaeb_name='TotalCur'/></formulartext>"
      "<structure><file><name>heftung1</name><file><name>a.pdf</name></file></file>"
      "<file><name>heftung2</name><file><name>form.pdf</name></file>"
      "<file><name>LV.d84</name><dattyp>14</dattyp><name_83>LV.d83</name_83><name_infoxml>LV.gaeb</name_infoxml></file>"
      "</file></structure>");
}

// Drives the filling of PDF forms through the main window and reads the outcome back with tools
// that share no code with it.
class GaebForm : public views_test::ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    const auto made = qem::testing::RunCommand({"python3", MAKE_PDF_FORMS, folder.File("forms")});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The control elements are shared by the whole process. One left behind would fill a field in
    // another test, so they are cleared before and after each test.
    tenmark::controlElements().clear();
  }
  void TearDown() override {
    tenmark::controlElements().clear();
    ViewsTest::TearDown();
  }
  // The stored form's fields as pypdf reads them, "name=value" a line.
  std::string StoredFields() {
    QByteArray bytes;
    EXPECT_TRUE(tenmark::TenMarkFile::instance().readFile(&operation, "heftung2/form.pdf", bytes, false));
    const std::string path = folder.File("stored.pdf");
    qem::testing::WriteWholeFile(path, bytes.toStdString());
    // Reports damage to the file's structure that pypdf might read past without complaint.
    const auto check = qem::testing::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // A field without a value prints as None, and a check box prints the name of its state, such
    // as /Off.
    return qem::testing::RunCommand(
               {"/usr/bin/python3", "-c",
                "import sys, pypdf\n"
                "for name, field in sorted(pypdf.PdfReader(sys.argv[1]).get_fields().items()):\n"
                "  print(f\"{name}={field.get('/V')}\")\n",
                path})
        .output;
  }
  // Runs the fill command and returns the texts of the boxes it showed, which is how the tests
  // tell a changed form from an unchanged one. The answerer must exist before fillForm is called,
  // since it has to close the message.
  std::vector<std::string> Fill() {
    BoxAnswerer boxes("OK");
    window->fillForm();
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes()) texts.push_back(box.text);
    return texts;
  }
};

// Two locales times two number notations. Each round opens a fresh package, because the previous
// fill has already changed the stored form and would leave nothing to do.
TEST_F(GaebForm, TotalsFillTheFormAsGroupedOrPlainNumbersAndCheckBoxesByState) {
  struct FormatCase {
    std::string format;
    const char* total;
  };
  // The total 1500.254 becomes 1.500,25 by default. With numGrouping FALSE the dot for thousands
  // goes and the decimal sign is a point as well.
  const FormatCase cases[] = {{"", "1.500,25"}, {"<format numGrouping='FALSE'/>", "1500.25"}};
  // The user's German locale and CI's write the same field texts.
  for (const char* locale : {"de_DE.UTF-8", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    const qem::testing::ProcessLocale inLocale(locale);
    // With a locale missing on the machine, both rounds could run under the same one and prove
    // nothing.
    ASSERT_TRUE(inLocale.Active()) << locale;
    for (const FormatCase& c : cases) {
      // The old window goes first, then the package, so no window is left showing rows of a closed
      // package.
      window.reset();
      tenmark::TenMarkFile::instance().close(&operation);
      window = std::make_unique<MainWindow>();
      window->show();
      ASSERT_TRUE(Open(FormKeyTable(c.format), {{"heftung1/a.pdf", "a"},
                                                {"heftung2/form.pdf", "@" + folder.File("forms/form.pdf")},
                                                {"heftung2/LV.d84", "bid"},
                                                {"heftung2/LV.gaeb", kResults}}));
      QDomDocument document;
      QDomElement check = document.createElement("control");
      // The fieldname attribute carries the name of the PDF field; the element's key in the map is
      // a different word.
      check.setAttribute("fieldname", "an_check");
      check.setAttribute("value", "true");
      tenmark::controlElements().insert("check", check);

      EXPECT_EQ(Fill(), std::vector<std::string>{"The desired changes have been made!"}) << c.format;
      const std::string fields = StoredFields();
      EXPECT_NE(fields.find(std::string("an_summe_angebot=") + c.total + "\n"), std::string::npos) << fields;
      EXPECT_NE(fields.find("an_name=EUR\n"), std::string::npos) << fields;
      // A PDF form is free to name a check box's "on" state, so the test asks for some state name
      // and then, on the next line, that it is not Off.
      EXPECT_NE(fields.find("an_check=/"), std::string::npos) << fields;
      EXPECT_EQ(fields.find("an_check=/Off"), std::string::npos) << "\"true\" switches it on: " << fields;
      // The same values again match what is stored, so the second fill must report that nothing
      // changed.
      EXPECT_EQ(Fill(), std::vector<std::string>{"No changes are necessary!"}) << c.format;
    }
  }
}

// Calls updateForm and formNumberText directly, without the fill command: first the inputs that
// updateForm must turn down, then the number texts.
TEST_F(GaebForm, OnlyTheDestinationIsFilledAndNumbersFollowTheFormsNotation) {
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  ASSERT_TRUE(Open(FormKeyTable(""), {{"heftung1/a.pdf", "a"},
                                      {"heftung2/form.pdf", "@" + folder.File("forms/form.pdf")},
                                      {"heftung2/LV.d84", "bid"},
                                      {"heftung2/LV.gaeb", kResults}}));
  const QByteArray form = QByteArray::fromStdString(qem::testing::ReadWholeFile(folder.File("forms/form.pdf")));
  // Both calls must return false and leave this text alone: the first has a path that is not the
  // table's destination, the second has the right path but no bytes.
  QByteArray out = "untouched";
  EXPECT_FALSE(file.updateForm(&operation, out, form, "heftung2/other.pdf"));
  EXPECT_FALSE(file.updateForm(&operation, out, QByteArray(), "heftung2/form.pdf"));
  EXPECT_EQ(out.toStdString(), "untouched");

  // The values cover the edges of the notation: 0.5 keeps its leading zero, 999 gets no dot,
  // 1234567.891 gets two, and the minus sign stays in front. A third decimal is rounded, so
  // 1500.254 ends in 25 and 1234567.891 in 89.
  const std::pair<double, const char*> grouped[] = {{1500.254, "1.500,25"}, {-2500.5, "-2.500,50"}, {0.5, "0,50"}, {999, "999,00"}, {1234567.891, "1.234.567,89"}};
  // The same texts under both locales show that the separators do not come from the process's
  // locale.
  for (const char* locale : {"de_DE.UTF-8", "C.UTF-8"}) {
    const qem::testing::ProcessLocale inLocale(locale);
    ASSERT_TRUE(inLocale.Active()) << locale;
    for (const auto& [value, text] : grouped)
      EXPECT_EQ(tenmark::formNumberText(value, true).toStdString(), text) << value << " " << locale;
    // Without grouping only the dots go; the comma stays. The value 282.09 below has no exact
    // binary form and must still end in 09.
    EXPECT_EQ(tenmark::formNumberText(1500.254, false).toStdString(), "1500,25") << locale;
    EXPECT_EQ(tenmark::formNumberText(282.09, false).toStdString(), "282,09") << locale;
  }
}

// The bill priced again in the bidding application (a double that leaves the new results with
// the full paths of the working folder, as the real one does): the bid form takes the new total
// with the import, the stored exchange file names the bill's files without any folder of this
// computer, and opening the form finds nothing more to fill.
TEST_F(GaebForm, APricedBillFillsTheFormWithTheImportAndLeavesNoFolderInThePackage) {
  item_doubles::OutsideDoubles doubles{folder.File("bin")};
  // The script writes the text from the environment variable to the file named by its second
  // argument, replaces the bill in its working folder and ends with success.
  doubles.Add("tendrix", "printf '%s' \"$TENDRIX_DOUBLE_RESULT\" > \"$2\"; printf 'priced bid' > LV.d84; exit 0");
  ASSERT_TRUE(Open(FormKeyTable(""), {{"heftung1/a.pdf", "a"},
                                      {"heftung2/form.pdf", "@" + folder.File("forms/form.pdf")},
                                      {"heftung2/LV.d83", "request"},
                                      {"heftung2/LV.d84", "bid"},
                                      {"heftung2/LV.gaeb", kResults}}));
  DokuListViewItem* row = Find(ContractView(), "LV.d84");
  // Null both when the row is missing and when its proxy is of another kind, so the assertion
  // below covers either case.
  auto item = row ? std::dynamic_pointer_cast<tenmark::GaebLvItemProxy>(row->proxy()) : nullptr;
  ASSERT_TRUE(item);
  const std::string work = item->workDir().toStdString();
  // One path stands in double quotes and the other in single quotes. Both must lose the working
  // folder on import, while the quotes and the remaining attributes stay as they came.
  const std::string priced = "<?xml version='1.0' encoding='ISO-8859-1'?>\n<GaebTool>\n    <D83 path=\"" + work +
                             "LV.d83\"/>\n    <D84 path='" + work + "LV.d84' ItemsReady='4' ItemsOpen='0' "
                             "Total='237.05' TotalCur='EUR' VAT='19'/>\n</GaebTool>\n";
  // Set before open, because a child process receives the environment as it is when it starts.
  setenv("TENDRIX_DOUBLE_RESULT", priced.c_str(), 1);
  {
    BoxAnswerer boxes("OK");
    item->open(operation);
    ASSERT_TRUE(ProcessUntil([&] { return item->process().state() == QProcess::NotRunning; }));
    // The condition is never true, so this simply runs the event loop for another 100 ms, which
    // lets work triggered by the process's end finish before the checks.
    ProcessUntil([] { return false; }, 100);
    unsetenv("TENDRIX_DOUBLE_RESULT");
    // The text of the first box is evaluated only if the expectation fails, and then there is at
    // least one.
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;
  }

  const std::string fields = StoredFields();
  // The fill command has not been called yet, so this text can only come from the import: 237.05
  // in the results, 237,05 in the form.
  EXPECT_NE(fields.find("an_summe_angebot=237,05\n"), std::string::npos) << fields;
  QByteArray exchange;
  ASSERT_TRUE(tenmark::TenMarkFile::instance().readFile(&operation, "heftung2/LV.gaeb", exchange, false));
  const std::string stored = exchange.toStdString();
  EXPECT_EQ(stored.find(tenmark::TenMarkFile::instance().tempFolder().toStdString()), std::string::npos) << stored;
  EXPECT_NE(stored.find("<D83 path=\"LV.d83\"/>"), std::string::npos) << stored;
  EXPECT_NE(stored.find("<D84 path='LV.d84' ItemsReady='4'"), std::string::npos) << "the rest as it came: " << stored;
  EXPECT_EQ(Fill(), std::vector<std::string>{"No changes are necessary!"});
}

// This package has no form table at all; the form in the Formulare folder gets its date from
// updatePdfForms alone.
TEST_F(GaebForm, TheContractDocumentsFormsGetTodaysDate) {
  ASSERT_TRUE(Open(views_test::KeyTable(
                       "<structure><file><name>heftung1</name><file><name>a.pdf</name></file></file>"
                       "<file><name>heftung2</name><file><name>Formulare</name><folder>true</folder>"
                       "<file><name>form.pdf</name><dattyp>13</dattyp></file></file></file></structure>"),
                   {{"heftung1/a.pdf", "a"}, {"heftung2/Formulare/form.pdf", "@" + folder.File("forms/form.pdf")}}));
  window->updatePdfForms(operation);
  QByteArray bytes;
  ASSERT_TRUE(tenmark::TenMarkFile::instance().readFile(&operation, "heftung2/Formulare/form.pdf", bytes, false));
  const std::string path = folder.File("dated.pdf");
  qem::testing::WriteWholeFile(path, bytes.toStdString());
  // The expected text is built with the default locale's short date format, so the test is not
  // tied to one country's way of writing dates.
  const std::string today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
  const std::string fields = qem::testing::RunCommand(
                                 {"/usr/bin/python3", "-c",
                                  "import sys, pypdf\n"
                                  "f = pypdf.PdfReader(sys.argv[1]).get_fields()\n"
                                  "print(f['an_ang_dat'].get('/V'))\n",
                                  path})
                                 .output;
  // The line break comes from Python's print. Comparing the whole output means that a missing
  // field or an error message fails the test too.
  EXPECT_EQ(fields, today + "\n");
}

}  // namespace
