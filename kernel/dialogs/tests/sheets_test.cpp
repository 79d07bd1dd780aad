// The revocation-list, time-stamp and OCSP sheets on the test PKI's lists, tokens and answers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/string_table.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cert/extension_list.h"
#include "core/ident/oid_names.h"
#include "core/ident/suite_ids.h"
#include "core/ocsp/ocsp_response.h"
#include "core/revocation/crl.h"
#include "core/timestamp/time_stamp_token.h"
#include "kernel/dialogs/crl_sheet.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/ocsp_sheet.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "kernel/dialogs/tsp_sheet.h"
#include "platform/suite/ctl/controls.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/german_words.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::PkiFile;
using SheetTest = DialogTest;

// EXPECT is used because the ASSERT macros return without a value and so need a void function.
// When a read or decode fails, the failure is recorded and the caller still gets a non-null
// certificate, only without usable contents. The caller owns it.
std::unique_ptr<CqemCertificate> LoadCertificate(std::string_view name) {
  auto certificate = std::make_unique<CqemCertificate>();
  const auto bytes = qem::testing::ReadPkiFile(name);
  EXPECT_EQ(certificate->m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  EXPECT_EQ(certificate->Decode(), 1u);
  return certificate;
}

// The last member is computed from the same date text, so an entry made here cannot carry a key
// that disagrees with its date. The serial is the same for every entry, which leaves date and
// extensions as the only differences between two of them.
CqemCrlEntryRecord Entry(const char* date, const QByteArray& extensions = {}) {
  CqemCrlEntryRecord entry{"0A", date, extensions, CqemCrlDateKey(date)};
  return entry;
}

// Extensions { cRLReason reason }.
QByteArray ReasonExtensions(unsigned char reason) {
  const char der[] = {0x30, 0x0C, 0x30, 0x0A, 0x06, 0x03, 0x55,
                      0x1D, 0x15, 0x04, 0x03, 0x0A, 0x01, static_cast<char>(reason)};
  // The size is passed because the array has no terminating null. It also keeps the last byte when
  // the reason is 0.
  return QByteArray(der, sizeof der);
}

TEST_F(SheetTest, CrlEntriesDescribeTheReasonByItsText) {
  struct Case {
    unsigned char reason;
    unsigned text;
  };
  // The texts do not follow the reasons by a fixed offset. Counting on from reason 1 at 4966 would
  // give 4972 for reason 7 and 4973 for reason 8, but the two are the other way round, so a lookup
  // by arithmetic would fail here.
  for (const Case c : {Case{1, 4966}, Case{7, 4973}, Case{0, 4986}, Case{8, 4972}}) {
    SCOPED_TRACE(c.reason);
    const QString description =
        CqemDescribeCrlEntry(Entry("2.1.2024 10:00:00", ReasonExtensions(c.reason)));
    EXPECT_TRUE(description.contains(German(4977))) << description.toStdString();
    // The reason has to be the last thing in the description, indented by three spaces and with no
    // line break after it.
    EXPECT_TRUE(description.endsWith("   " + German(c.text))) << description.toStdString();
  }
  // Without extensions the description stops after the date: two headings, each with its value
  // indented on the next line, joined by CR LF and without a closing line break or a reason
  // heading.
  const QString plain = CqemDescribeCrlEntry(Entry("2.1.2024 10:00:00"));
  EXPECT_EQ(plain, German(411) + ":\r\n   0A\r\n" + German(4964) + ":\r\n   2.1.2024 10:00:00");
}

// The last two rows hold texts that are no full date with time. "gestern" precedes "heute" because
// g sorts before h, and "15.1.2011" precedes "2.1.2010" because the character 1 sorts before 2,
// although its year is the later one.
TEST_F(SheetTest, CrlDatesSortYearFirstAndUnparsedTextsByTheirBytes) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case kCases[] = {
      {"1.2.2010 00:00:00", "15.1.2011 00:00:00", -1},  // as text "15" would come first
      {"15.1.2011 00:00:00", "1.2.2010 00:00:00", 1},
      {"1.2.2010 10:00:01", "1.2.2010 10:00:01", 0},
      {"gestern", "heute", -1},
      {"15.1.2011", "2.1.2010", -1},  // no time: compared as text, not by the year
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const int result = CqemCompareCrlDates(Entry(c.a), Entry(c.b));
    // Only the sign of the comparison counts. A result of -7 becomes 0 - 1 = -1 and a result of 7
    // becomes 1 - 0 = 1, so the function is free to return any magnitude.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

// The same list is shown twice: first as loaded, when its issuer is unknown, then after FindIssuer
// has run. The first sheet lives in its own scope, and a fresh one is built afterwards to read the
// new state.
TEST_F(SheetTest, CrlSheetListsTheEntriesOfAnOpensslListAndItsIssuer) {
  CqemCrl crl;
  ASSERT_EQ(crl.LoadFile(PkiFile(qem::testing::kCrlRevoked).c_str()), 1u);
  {
    CqemCrlSheet sheet(crl, nullptr);
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), German(5416));
    EXPECT_EQ(sheet.PageText(1), German(5248));
    EXPECT_FALSE(sheet.FieldsPage()->Button()->isEnabled()) << "no issuer known";
    EXPECT_GT(sheet.FieldsPage()->List()->topLevelItemCount(), 3);
    {
      // The list's number as openssl shows it: a number, not the INTEGER's DER bytes.
      const auto shown = qem::testing::RunCommand({"openssl", "crl", "-inform", "DER", "-noout",
                                                   "-crlnumber", "-in",
                                                   PkiFile(qem::testing::kCrlRevoked)});
      ASSERT_EQ(shown.exitCode, 0) << shown.output;
      const auto at = shown.output.find("=0x");  // openssl writes it in hex
      ASSERT_NE(at, std::string::npos) << shown.output;
      bool read = false;
      // The three characters of "=0x" are skipped and the rest up to the line's end is read as
      // hex. A line ending in "=0x1000" gives "1000" and so the expected text "4096". A number
      // beyond 64 bits would leave read false and stop the test.
      const QString expected = QString::number(
          QString::fromStdString(shown.output.substr(at + 3, shown.output.find('\n', at) - at - 3))
              .toULongLong(&read, 16));
      ASSERT_TRUE(read) << shown.output;
      CqemExtension* extension = nullptr;
      ASSERT_EQ(crl.m_extensions.FindExtension(kQemIdCrlNumber, &extension), 1u);
      CqemString name;
      // The result code is dropped because the name is useful either way; the test needs only a
      // text that is not empty and is formed as on the page.
      static_cast<void>(CqemOidName(extension->m_oid, kQemNameNormal, name));  // as the page names it
      ASSERT_FALSE(name.IsEmpty());
      QTreeWidget* list = sheet.FieldsPage()->List();
      // The placeholder makes a missing row readable in the failure message, where an empty string
      // could also be an empty value.
      QString value = "(no row)";
      for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).endsWith(CqemToQString(name)))
          value = list->topLevelItem(i)->text(1);
      EXPECT_EQ(value.toStdString(), expected.toStdString());
    }
    {
      // The authority key identifier as openssl shows it, its label beside it without a comma.
      const auto shown = qem::testing::RunCommand({"openssl", "crl", "-inform", "DER", "-noout", "-text",
                                                   "-in", PkiFile(qem::testing::kCrlRevoked)});
      const auto at = shown.output.find("Authority Key Identifier:");
      ASSERT_NE(at, std::string::npos) << shown.output;
      // The identifier stands on the line after its heading. The search starts at the heading's
      // line break, skips breaks and indentation, and takes the text up to the next break.
      // "AB:CD:EF" then becomes "AB CD EF", the form in which the sheet separates the bytes.
      const std::size_t from = shown.output.find_first_not_of(" \n", shown.output.find('\n', at));
      QString keyId = QString::fromStdString(shown.output.substr(from, shown.output.find('\n', from) - from));
      keyId.replace(':', ' ');
      QTreeWidget* list = sheet.FieldsPage()->List();
      QString value = "(no row)";
      // This row is found by its value, not its name, because the label being tested is part of
      // the value column.
      for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1).contains(German(5219))) value = list->topLevelItem(i)->text(1);
      EXPECT_EQ(value.trimmed().toStdString(), (German(5219) + ": " + keyId).toStdString());
    }
    const auto& entries = sheet.EntriesPage()->Entries();
    ASSERT_GE(entries.size(), 1u);
    EXPECT_FALSE(entries.front().dateKey.isEmpty()) << entries.front().date.toStdString();
    // Max is revoked for keyCompromise.
    EXPECT_TRUE(sheet.EntriesPage()->Description()->Text().contains(German(4966)))
        << sheet.EntriesPage()->Description()->Text().toStdString();
    // This runs the sort on entries read from a real list. The ordering rule itself is covered
    // through CqemCompareCrlDates.
    sheet.EntriesPage()->SortBy(1);
    sheet.hide();
  }
  CqemCertList candidates;
  ASSERT_EQ(candidates.Add(LoadCertificate(qem::testing::kIntermediateCertDer)), 0x21000001u);
  // The issuer that is found is kept in the list object: the next sheet is given nothing but crl,
  // and its button is enabled.
  ASSERT_EQ(crl.FindIssuer(&candidates), 0x21000001u);
  CqemCrlSheet sheet(crl, nullptr);
  // The sheet is not shown before this check, so the button's state has to be set during
  // construction.
  EXPECT_TRUE(sheet.FieldsPage()->Button()->isEnabled());
}

// The fields page of an openssl list shows its names and values whole, as wide as the list's font
// draws them and inside the list's visible width: the issuer's name, the algorithm, the dates
// (at 160 pixels a column they were cut). Only a value wider than the screen allows (the
// signature's bytes) is left to the description.
TEST_F(SheetTest, CrlSheetShowsEveryFieldNameAndValueWhole) {
  CqemCrl crl;
  ASSERT_EQ(crl.LoadFile(PkiFile(qem::testing::kCrlRevoked).c_str()), 1u);
  CqemCrlSheet sheet(crl, nullptr);
  sheet.show();
  // Pending layout and resize events have to run first. Column widths and the viewport's width are
  // read below and would otherwise not be the final ones.
  QCoreApplication::processEvents();
  QTreeWidget* list = sheet.FieldsPage()->List();
  const QFontMetrics metrics(list->font());
  const int visible = list->viewport()->width();
  int whole = 0;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    const QString name = list->topLevelItem(row)->text(0), value = list->topLevelItem(row)->text(1);
    SCOPED_TRACE(name.toStdString() + ": " + value.toStdString());
    // The column must be strictly wider than the text, since a cell also needs some margin and
    // would cut a text of exactly its own width. Names are checked before the skip below, so rows
    // with very wide values are covered too.
    EXPECT_GT(list->columnWidth(0), metrics.horizontalAdvance(name));
    if (metrics.horizontalAdvance(value) > 400) continue;  // the signature's bytes, the key id
    EXPECT_GT(list->columnWidth(1), metrics.horizontalAdvance(value)) << "cut in its column";
    EXPECT_LE(list->header()->sectionViewportPosition(1) + metrics.horizontalAdvance(value),
              visible)
        << "beyond the list's visible width";
    // The comparison adds 0 or 1, so this counts values between 161 and 400 pixels wide. The
    // minimum of three afterwards keeps the test from passing on a list whose values are all short
    // or all skipped.
    whole += metrics.horizontalAdvance(value) > 160;
  }
  EXPECT_GE(whole, 3) << "the issuer and the two dates are wider than a column was";
  // The algorithm by its name, never "unknown".
  QString algorithm = "(no row)";
  for (int row = 0; row < list->topLevelItemCount(); ++row)
    if (list->topLevelItem(row)->text(0).endsWith(German(834)))
      algorithm = list->topLevelItem(row)->text(1);
  EXPECT_NE(algorithm, German(4985));
  // sha256WithRSAEncryption: by its name where the OID file is read, else in dotted form.
  EXPECT_TRUE(algorithm.contains("SHA-256") || algorithm == "1.2.840.113549.1.1.11")
      << algorithm.toStdString();
  sheet.hide();
}

// With English chosen the revocation list's and the OCSP answer's sheets show no German: their
// titles, tabs, row names, labels and buttons; the list's own rows by their English names.
TEST_F(SheetTest, TheCrlAndOcspSheetsSpeakTheLanguageChosen) {
  CqemCrl crl;
  ASSERT_EQ(crl.LoadFile(PkiFile(qem::testing::kCrlRevoked).c_str()), 1u);
  CqemOcspResponse response;
  {
    const auto bytes = qem::testing::ReadPkiFile(qem::testing::kOcspResponseGood);
    CqemString der;
    ASSERT_EQ(der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
    ASSERT_EQ(response.SetImage(der), 0x21000001u);
  }
  const struct {
    const char* code;
    QStringList rows;  // the list's issuer, its dates
    QStringList tabs;  // the OCSP sheet's
  } kLanguages[] = {
      {"deu", {"Aussteller", "Erstellt am", "N\u00e4chste Aktualisierung"}, {"Zusammenfassung", "Details"}},
      {"eng", {"Issuer", "Created on", "Next update"}, {"Summary", "Details"}},
  };
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.code);
    // The language is chosen before either sheet is built and the object lives to the end of the
    // pass, so both sheets are built, shown and read under it.
    const ChosenLanguage chosen(language.code);
    QStringList shown;
    CqemCrlSheet sheet(crl, nullptr);
    sheet.show();
    QCoreApplication::processEvents();
    shown << sheet.windowTitle() << sheet.PageText(0) << sheet.PageText(1);
    QTreeWidget* list = sheet.FieldsPage()->List();
    QStringList names;
    for (int row = 0; row < list->topLevelItemCount(); ++row) names << list->topLevelItem(row)->text(0);
    for (const QString& row : language.rows)
      EXPECT_TRUE(names.contains(row)) << row.toStdString() << " among " << names.join(", ").toStdString();
    shown << names << list->headerItem()->text(0) << list->headerItem()->text(1);
    // The search goes through all descendants, so buttons without an accessor on the sheet or its
    // pages are collected as well.
    for (const QAbstractButton* button : sheet.findChildren<QAbstractButton*>()) shown << button->text();
    sheet.hide();

    CqemOcspSheet ocsp(response, nullptr);
    ocsp.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(QStringList({ocsp.PageText(0), ocsp.PageText(1)}), language.tabs);
    shown << ocsp.windowTitle() << ocsp.PageText(0) << ocsp.PageText(1);
    for (const QLabel* label : ocsp.findChildren<QLabel*>()) shown << label->text();
    for (const QAbstractButton* button : ocsp.findChildren<QAbstractButton*>()) shown << button->text();
    ocsp.hide();
    // The German pass ends here; it has only compared row names and tabs. Looking for stray German
    // words makes sense for the English texts alone.
    if (std::string(language.code) != "eng") continue;
    for (const QString& text : shown)
      EXPECT_EQ(qem::testing::GermanWordIn(text.toStdString()), "") << text.toStdString();
    // This second net looks for parts of words, so "Sperr" also catches compounds that begin with
    // it. Joining with a bar keeps the end of one text and the start of the next from forming a
    // word.
    for (const char* word : {"Aussteller", "Erstellt", "Aktualisierung", "Zusammenfassung", "Sperr"})
      EXPECT_FALSE(shown.join('|').contains(word)) << word << " in " << shown.join('|').toStdString();
  }
}

TEST_F(SheetTest, TimeStampSheetListsAnOpensslTokensFields) {
  CqemTimeStampToken token;
  const auto reply = qem::testing::ReadPkiFile(qem::testing::kTsReply);
  ASSERT_EQ(token.m_image.SetBytes(reply.data(), static_cast<DWORD>(reply.size())), 1u);
  ASSERT_TRUE(CqemSucceeded(token.Decode()));
  {
    CqemTspSheet sheet(token, nullptr);
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), German(5415));
    QTreeWidget* list = sheet.DetailsPage()->List();
    ASSERT_GT(list->topLevelItemCount(), 2);
    bool hasTime = false;
    // A value containing the digits 20, as any year from 2000 to 2099 does, is taken as the time.
    // The exact time depends on when the token was made.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      hasTime = hasTime || list->topLevelItem(i)->text(1).contains("20");
    EXPECT_TRUE(hasTime);
    EXPECT_FALSE(sheet.DetailsPage()->Button()->isEnabled()) << "signer not looked up yet";
    EXPECT_EQ(sheet.ResultPage()->Headline()->font().family(), "Arial");
    EXPECT_TRUE(sheet.ResultPage()->Headline()->font().bold());
    EXPECT_EQ(sheet.ResultPage()->Headline()->font().pointSize(), 9);
    sheet.hide();
  }
  // The bit is added to the status the decoding left, so the token's contents stay as they were. A
  // new sheet must then list nothing, even though the same token filled the list above.
  token.m_dwStatusBits |= CqemTimeStampToken::kNotUsable;
  CqemTspSheet unusable(token, nullptr);
  EXPECT_EQ(unusable.DetailsPage()->List()->topLevelItemCount(), 0);
  EXPECT_FALSE(unusable.DetailsPage()->Button()->isEnabled());
}

class OcspSheetTest : public DialogTest {
 protected:
  // The base class is set up first. A fatal failure in SetUp makes the framework skip the test
  // body, so the tests can rely on a response that was accepted.
  void SetUp() override {
    DialogTest::SetUp();
    const auto bytes = qem::testing::ReadPkiFile(qem::testing::kOcspResponseGood);
    CqemString der;
    ASSERT_EQ(der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
    ASSERT_EQ(m_response.SetImage(der), 0x21000001u);
  }
  CqemOcspResponse m_response;
};

TEST_F(OcspSheetTest, TheCheckTextNamesWhatIsMissing) {
  auto erika = LoadCertificate(qem::testing::kSignerCertDer);
  struct Case {
    const char* name;
    CqemCertificate* certificate;
    const char* preset;
    QString expected;
    BYTE checked;
  };
  CqemString issuerName;
  // The expected issuer line is taken from the certificate itself, so the test does not depend on
  // the wording of the test PKI's names.
  static_cast<void>(erika->BuildStatusText(103, issuerName));
  // The rows follow what the sheet lacks. Without a certificate it says so; with one but no issuer
  // it names the issuer it would need; a text already present counts as the result of an earlier
  // check, is kept unchanged and sets the checked mark without any issuer.
  const Case kCases[] = {
      {"no certificate", nullptr, "", German(5191) + ".\r\n" + German(5289), 0},
      {"no issuer", erika.get(), "",
       German(5191) + ".\r\n" + German(5288) + "\r\n" + German(5102) + ": " +
           CqemToQString(issuerName),
       0},
      {"preset", erika.get(), "vorher geprüft", "vorher geprüft", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemOcspSheet sheet(m_response, nullptr);
    // Certificate and text have to be in place before show(), since the results compared below are
    // there as soon as it returns.
    sheet.m_pCertificate = c.certificate;
    sheet.m_strCheckText.SetText(c.preset);
    sheet.show();
    EXPECT_EQ(CqemToQString(sheet.m_strCheckText), c.expected);
    EXPECT_EQ(sheet.m_bChecked, c.checked);
    // Having a certificate is not enough for this button: the second row supplies one and still
    // expects it disabled, because nothing has been checked.
    EXPECT_EQ(sheet.FrontPage()->CertificateButton()->isEnabled(), c.checked == 1);
    EXPECT_FALSE(sheet.FrontPage()->Certificate()->text().isEmpty() && c.checked == 1);
    EXPECT_GT(sheet.DetailsPage()->List()->topLevelItemCount(), 3);
    EXPECT_TRUE(sheet.FrontPage()->ExportButton()->isEnabled());
    sheet.hide();
  }
}

TEST_F(OcspSheetTest, WithCertificateAndIssuerTheResponseChecksItselfAndExportsForOpenssl) {
  auto erika = LoadCertificate(qem::testing::kSignerCertDer);
  auto ca = LoadCertificate(qem::testing::kIntermediateCertDer);
  CqemOcspSheet sheet(m_response, nullptr);
  auto options = FileOptions({{0x3F, "dword:00000000"}}, "ocsp-check");
  sheet.m_pOptions = options.get();
  sheet.m_pCertificate = erika.get();
  sheet.m_pIssuer = ca.get();
  sheet.show();
  EXPECT_EQ(sheet.m_bChecked, 1);
  EXPECT_FALSE(sheet.m_strCheckText.IsEmpty());
  EXPECT_FALSE(sheet.FrontPage()->Status()->text().isEmpty());
  EXPECT_FALSE(sheet.FrontPage()->Produced()->text().isEmpty());
  sheet.hide();

  const std::string path = qem::testing::TempPath("export/erika.cer.ors");
  // The folder is created first so that the export can only fail for reasons of its own.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_EQ(sheet.FrontPage()->ExportTo(QString::fromStdString(path)), 0x21000001u);
  // With -noverify openssl parses and prints the answer without checking its signature, so no
  // trust setup is needed to show that the file is well formed.
  const auto run =
      qem::testing::RunCommand({"openssl", "ocsp", "-respin", path, "-resp_text", "-noverify"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Response Status: successful"), std::string::npos) << run.output;

  EXPECT_EQ(CqemOcspExportName(*erika).right(8), ".cer.ors");
  EXPECT_FALSE(CqemOcspExportName(*erika).contains('/'));
  // The ending is compared without regard to case, and there must be a name in front of it:
  // "ANTWORT.ORS" passes while a bare ".ors" is refused.
  for (const auto& [name, accepted] : std::vector<std::pair<QString, bool>>{
           {"antwort.txt", false}, {"ANTWORT.ORS", true}, {"a.ors", true}, {".ors", false}})
    EXPECT_EQ(CqemOcspExportNameAccepted(name), accepted) << name.toStdString();
}

}  // namespace
