// The signatures of outside-made PDFs judged on the file: each signature's ranges, its value as
// long as its BER element (openssl cms verifies it over the ranges), whole-file coverage and
// the changes written after it, against the verdict a strict validator gives; the changes an
// incremental update may and may not make after an approval and a certification; a signed file
// cut short; the BER lengths and the range rule on their own.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "pdf/signatures/signature_list.h"
#include "pdf/signatures/signature_ranges.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/signed_pdfs.h"

namespace {

using qem::pdf::CPDFChangeCause;
using qem::pdf::CPDFLaterChanges;
using qem::pdf::CPDFSignatureEntry;
using qem::testing::RunCommand;

// The value verifies over the ranges (the signature alone, no chain).
bool ValueVerifies(const std::string& pdf, const CPDFSignatureEntry& entry, const std::string& scratch) {
  // The result is the exit code of an openssl run, so the range check has to come first: substr
  // throws when an offset lies behind the end of the file, and a negative offset becomes a huge
  // one by the cast.
  const std::string data = qem::testing::ReadWholeFile(pdf);
  const auto* r = entry.ranges;
  // The ranges are two pairs of offset and length: r[0] and r[1] for the part before the hole,
  // r[2] and r[3] for the part after it. The signature is made over both parts as one message, so
  // they are joined without anything between them.
  qem::testing::WriteWholeFile(scratch + ".bin", data.substr(static_cast<std::size_t>(r[0]), static_cast<std::size_t>(r[1])) +
                                                     data.substr(static_cast<std::size_t>(r[2]), static_cast<std::size_t>(r[3])));
  // The value is written as the list gives it, without trimming. Zero padding left behind the BER
  // element, or an element cut too early, would therefore go to openssl as it is.
  qem::testing::WriteWholeFile(scratch + ".p7s", entry.value);
  // The signature is detached, so the signed bytes come in through -content. -binary keeps openssl
  // from turning line ends into CRLF, which would change the digest, and -noverify leaves out the
  // check of the signer's certificate chain.
  return RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", scratch + ".p7s", "-content",
                     scratch + ".bin", "-noverify", "-out", "/dev/null"})
             .exitCode == 0;
}

// Judges each made file in three steps that must all hold for a signature to count as valid: its
// ranges, its value over these ranges, and no forbidden change after it. The expected answers come
// with the case, and pdfsig is asked as a second judge where the case says that it agrees.
TEST(SignatureList, OutsideMadePdfsGetTheVerdictOfAStrictValidator) {
  qem::testing::TempFolder folder("outside-signed");
  const auto cases = qem::testing::MakeOutsideSignedPdfs(folder.path().string());
  // An empty list of cases would let the loop below pass without checking anything.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CPDFSignatureEntry> list;
    ASSERT_TRUE(qem::pdf::ReadSignatures(c.path, list));
    // This has to stop the test: the loop uses the index into the list for c.rangesHold and
    // c.valid too, so a longer list would read past their ends.
    ASSERT_EQ(list.size(), c.valid.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      SCOPED_TRACE("signature " + std::to_string(i + 1));
      EXPECT_EQ(list[i].rangesValid, c.rangesHold[i]);
      // The && matters: with ranges that do not hold, the value is never cut out of the file,
      // because ValueVerifies relies on offsets that lie inside it.
      const bool verifies = list[i].rangesValid && ValueVerifies(c.path, list[i], folder.File("check"));
      // kNone and kPermitted both leave a signature valid. For example, a first signature followed
      // by a second signer's permitted update still counts as valid here.
      const bool valid = verifies && list[i].changes.verdict != CPDFLaterChanges::kForbidden;
      EXPECT_EQ(valid, c.valid[i]) << "value verifies: " << verifies << ", changes: " << list[i].changes.verdict << " "
                                   << list[i].changes.reason;
      // An earlier signature of several never covers the whole file; changes after it are told.
      if (i + 1 < list.size() && list[i].rangesValid) {
        EXPECT_FALSE(list[i].coversWholeFile);
        EXPECT_NE(list[i].changes.verdict, CPDFLaterChanges::kNone);
      }
    }
    // Coverage is compared for the last signature alone, and just when its ranges hold. The calls
    // of back() need at least one signature in each case.
    if (c.rangesHold.back()) {
      EXPECT_EQ(list.back().coversWholeFile, c.coversWholeFile);
    }
    if (c.aesEncrypted || c.pdfsigAgrees) {
      // pdfsig gives the same verdict.
      const auto checked = RunCommand({"pdfsig", "-nssdir", "sql:" + folder.File("nssdb"), c.path});
      // Counts the places where pdfsig reports a valid signature. Each search starts one character
      // behind the last hit, otherwise the loop would find the same place forever.
      std::size_t validByPdfsig = 0;
      for (std::size_t at = checked.output.find("Signature is Valid."); at != std::string::npos;
           at = checked.output.find("Signature is Valid.", at + 1))
        ++validByPdfsig;
      EXPECT_EQ(validByPdfsig, static_cast<std::size_t>(std::count(c.valid.begin(), c.valid.end(), true))) << checked.output;
    }
    if (c.aesEncrypted) {
      // The names of the AES files read as plain text here.
      for (const CPDFSignatureEntry& entry : list) {
        // Either name is accepted at either place, so the order of the two fields is left open.
        // Cipher text would match neither of them.
        EXPECT_TRUE(entry.fieldName == "Erste" || entry.fieldName == "Leer") << entry.fieldName;
        // pdfsig writes the reason in UTF-16BE; the list gives its text.
        EXPECT_EQ(entry.reason, "Angebot");
      }
    }
  }
}

// An AES file with a user password, signed twice by pdfsig: read with the password, the names
// are plain text and both signatures hold; without it the names stay cipher text.
TEST(SignatureList, AFileWithAUserPasswordIsReadWithIt) {
  qem::testing::TempFolder folder("user-password");
  const std::string form = folder.File("form.pdf"), encrypted = folder.File("aes-user.pdf");
  qem::testing::WriteWholeFile(form, qem::testing::UnsignedPdf(true));
  // The key length 256 makes qpdf encrypt with AES, and the lone -- ends the encryption options,
  // so that the two paths after it are read as input and output.
  const auto made = RunCommand({"qpdf", "--encrypt", "user-secret", "owner", "256", "--", form, encrypted});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string first = folder.File("first.pdf"), filled = folder.File("second.pdf");
  // The second signing takes the output of the first as its input, so the final file holds both
  // signatures. pdfsig gets the owner password here, while the list below is read with the user
  // password.
  ASSERT_TRUE(qem::testing::PdfsigSign(folder.path().string(), encrypted, first, "Erste", false, "owner"));
  ASSERT_TRUE(qem::testing::PdfsigSign(folder.path().string(), first, filled, "Zweite", false, "owner"));
  std::vector<CPDFSignatureEntry> list;
  ASSERT_TRUE(qem::pdf::ReadSignatures(filled, list, "user-secret"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].fieldName, "Erste");
  EXPECT_EQ(list[1].fieldName, "Zweite");
  for (const CPDFSignatureEntry& entry : list) {
    SCOPED_TRACE(entry.fieldName);
    EXPECT_TRUE(entry.rangesValid);
    EXPECT_TRUE(ValueVerifies(filled, entry, folder.File("check")));
    // The first signature has the second one's update behind it, so it may report a permitted
    // change. Asking for kNone here would fail on it.
    EXPECT_NE(entry.changes.verdict, CPDFLaterChanges::kForbidden) << entry.changes.reason;
  }
  // PDF encryption covers strings and streams but not the object structure, so the signatures are
  // still found without the password. The vector is the one filled above: a size of 2 also shows
  // that a read replaces earlier entries instead of adding to them.
  ASSERT_TRUE(qem::pdf::ReadSignatures(filled, list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NE(list[0].fieldName, "Erste") << "without the password the name is cipher text";
}

// Appends one update to a signed file for each row and compares the verdict, the cause, the
// subject and the wording. The rows are independent of each other, since each starts again from
// one of the two signed files made here.
TEST(SignatureList, AnUpdateAfterSigningIsJudgedByWhatItChanges) {
  qem::testing::TempFolder folder("later-changes");
  const std::string approval = qem::testing::OpensslSignedPdf(folder.path().string());
  const std::string certifiedP3 = qem::testing::OpensslSignedPdf(folder.path().string(), 3);
  // The page dictionary is left open on purpose: a row adds its own /Annots and the closing
  // brackets. The other entries stay the same in each row that uses it, so that /Annots is what
  // the row changes.
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> ";
  const std::pair<int, std::string> textNote = {50, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Neu) >>"};
  struct Case {
    const char* name;
    bool certified;
    // Object number and object text. A number the signed file already uses replaces that object,
    // as 3 does for the page; a new number such as 50 adds one.
    std::vector<std::pair<int, std::string>> objects;
    int verdict;
    CPDFChangeCause cause;  // the first forbidden change, named for each road's own words
    const char* subject;
  };
  // In the rows, 1 is the catalog, 2 the page tree, 3 the page, 5 the font and 6 the signature
  // field with its value in 7. The first two rows append the same note and differ in the signed
  // file alone: forbidden after the approval, permitted under level 3. The /Version rows show the
  // limit: 1.4 and 2.0 pass, 1.3 and a name that is no number are refused with the key as the
  // subject.
  const Case cases[] = {
      {"a note on the page after an approval", false, {{3, page + "/Annots [6 0 R 50 0 R] >>"}, textNote}, CPDFLaterChanges::kForbidden,
       CPDFChangeCause::kAnnotationAdded, ""},
      {"a note on the page under a certification of level 3", true, {{3, page + "/Annots [6 0 R 50 0 R] >>"}, textNote},
       CPDFLaterChanges::kPermitted, CPDFChangeCause::kNone, ""},
      {"the signed field's annotation taken off the page", false, {{3, page + "/Annots [] >>"}}, CPDFLaterChanges::kForbidden,
       CPDFChangeCause::kAnnotationRemoved, ""},
      {"a new page", false,
       {{2, "<< /Type /Pages /Kids [3 0 R 51 0 R] /Count 2 >>"}, {51, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}},
       CPDFLaterChanges::kForbidden, CPDFChangeCause::kPageTreeChanged, "2"},
      {"a document security store", false,
       {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> /DSS 52 0 R >>"},
        {52, "<< /Certs [] /CRLs [] >>"}},
       CPDFLaterChanges::kPermitted, CPDFChangeCause::kNone, ""},
      {"an empty signature field added", false,
       {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 53 0 R] /SigFlags 3 >> >>"},
        {3, page + "/Annots [6 0 R 53 0 R] >>"},
        {53, "<< /FT /Sig /T (Zweite) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R >>"}},
       CPDFLaterChanges::kPermitted, CPDFChangeCause::kNone, ""},
      {"a text field added", false,
       {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 54 0 R] /SigFlags 3 >> >>"},
        {54, "<< /FT /Tx /T (Preis) /V (1 Euro) >>"}},
       CPDFLaterChanges::kForbidden, CPDFChangeCause::kFieldAdded, ""},
      {"the font replaced", false, {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}}, CPDFLaterChanges::kForbidden,
       CPDFChangeCause::kObjectChanged, "5"},
      // What a second signer's update writes into the catalog and the form.
      {"the version raised and extensions declared", false,
       {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> /Version /2.0 "
            "/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >> >>"}},
       CPDFLaterChanges::kPermitted, CPDFChangeCause::kNone, ""},
      {"the version declared as the header's", false,
       {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> /Version /1.4 >>"}},
       CPDFLaterChanges::kPermitted, CPDFChangeCause::kNone, ""},
      {"the version lowered below the header's", false,
       {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> /Version /1.3 >>"}},
       CPDFLaterChanges::kForbidden, CPDFChangeCause::kCatalogKeyChanged, "/Version"},
      {"a version that is no number", false,
       {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> /Version /neu >>"}},
       CPDFLaterChanges::kForbidden, CPDFChangeCause::kCatalogKeyChanged, "/Version"},
      {"marked content declared, metadata added", false,
       {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> /MarkInfo << /Marked true >> "
            "/Metadata 55 0 R >>"},
        {55, "<< /Type /Metadata /Subtype /XML /Length 0 >>\nstream\n\nendstream"}},
       CPDFLaterChanges::kPermitted, CPDFChangeCause::kNone, ""},
      {"an action on opening added", false,
       {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> /OpenAction [3 0 R /Fit] >>"}},
       CPDFLaterChanges::kForbidden, CPDFChangeCause::kCatalogKeyChanged, "/OpenAction"},
      {"the form's appearance defaults", false,
       {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 /DA (/Helv 0 Tf 0 g) /Q 1 "
            "/DR << /Font << /Helv 5 0 R >> >> /NeedAppearances false >> >>"}},
       CPDFLaterChanges::kPermitted, CPDFChangeCause::kNone, ""},
      {"a form template added to the form", false,
       {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 /XFA 5 0 R >> >>"}},
       CPDFLaterChanges::kForbidden, CPDFChangeCause::kFormKeyChanged, "/XFA"},
      {"the signed field renamed", false,
       {{6, "<< /FT /Sig /T (Anders) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R /V 7 0 R >>"}},
       CPDFLaterChanges::kForbidden, CPDFChangeCause::kSignatureFieldKeyChanged, "/T"},
  };
  // The signed revision names an annotation that is not there yet: filling it in later changes
  // what the signed page shows.
  {
    SCOPED_TRACE("an object the signed revision names, added later");
    const std::string dangling = qem::testing::OpensslSignedPdf(folder.path().string(), 0, " 60 0 R");
    const std::string file = folder.File("dangling.pdf");
    // The update defines object 60 for the first time, with the same note text that the table uses
    // as object 50. A reference to an undefined object counts as null in PDF, so nothing was there
    // when the page was signed.
    qem::testing::WriteWholeFile(file, qem::testing::AppendUpdate(dangling, {{60, textNote.second}}));
    std::vector<CPDFSignatureEntry> list;
    ASSERT_TRUE(qem::pdf::ReadSignatures(file, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].changes.verdict, CPDFLaterChanges::kForbidden) << list[0].changes.reason;
    EXPECT_EQ(list[0].changes.cause, CPDFChangeCause::kNamedObjectAdded);
    EXPECT_EQ(list[0].changes.subject, "60");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.File("update.pdf");
    // The same file name is written anew in each round, so an update never sits on top of the one
    // from the row before.
    qem::testing::WriteWholeFile(file, qem::testing::AppendUpdate(c.certified ? certifiedP3 : approval, c.objects));
    std::vector<CPDFSignatureEntry> list;
    ASSERT_TRUE(qem::pdf::ReadSignatures(file, list));
    ASSERT_EQ(list.size(), 1u);
    // An approval without a certification is reported with permission 2, not 0. A caller therefore
    // can't tell from this number alone whether the file was certified.
    EXPECT_EQ(list[0].permission, c.certified ? 3 : 2);
    EXPECT_FALSE(list[0].coversWholeFile);
    EXPECT_EQ(list[0].changes.verdict, c.verdict) << list[0].changes.reason;
    EXPECT_EQ(list[0].changes.cause, c.cause) << list[0].changes.reason;
    EXPECT_EQ(list[0].changes.subject, c.subject);
    // The wording must be exactly what DescribeChangeCause makes of the cause and the subject, so
    // a caller can build the same sentence from these two fields.
    EXPECT_EQ(list[0].changes.reason, qem::pdf::DescribeChangeCause(c.cause, c.subject));
    if (c.verdict == CPDFLaterChanges::kForbidden) {
      EXPECT_FALSE(list[0].changes.reason.empty());
    }
  }
}

TEST(SignatureList, AFileCutShortHoldsNoSignatureWithValidRanges) {
  qem::testing::TempFolder folder("cut-signed");
  const std::string whole = qem::testing::OpensslSignedPdf(folder.path().string());
  const std::string file = folder.File("cut.pdf");
  // The cuts go up in sixteenths. For 16010 bytes the step is 1000, so the cuts run from 1000 to
  // 16000, and the last one takes off just 10 bytes.
  for (std::size_t cut = whole.size() / 16; cut < whole.size(); cut += whole.size() / 16) {
    SCOPED_TRACE(cut);
    qem::testing::WriteWholeFile(file, whole.substr(0, cut));
    std::vector<CPDFSignatureEntry> list;
    // A refused read is a good answer for a cut file. When the read succeeds, the entries it gives
    // must not claim valid ranges.
    if (!qem::pdf::ReadSignatures(file, list)) continue;
    for (const CPDFSignatureEntry& entry : list) EXPECT_FALSE(entry.rangesValid);
  }
}

TEST(SignatureList, BerLengthsAndTheRangeRule) {
  using qem::pdf::BerElementLength;
  struct Ber {
    std::string bytes;
    std::size_t length;
  };
  // The length is given with each literal because the bytes contain zeros, at which a plain C
  // string would end. Row one: 2 header bytes and 3 of content make 5, and the 2 zeros behind are
  // not counted. Row three: two headers of 2, an empty string of 2 and two end marks of 2 make 10
  // of 12. In row five 82 01 00 announces 256 bytes and one follows, so the answer is 0.
  const Ber bers[] = {
      {std::string("\x30\x03\x02\x01\x00\x00\x00", 7), 5},                           // definite, zeros behind
      {std::string("\x30\x80\x02\x01\x05\x00\x00\x00\x00", 9), 7},                   // indefinite
      {std::string("\x30\x80\x30\x80\x04\x00\x00\x00\x00\x00\x00\x00", 12), 10},     // nested indefinite
      {std::string("\x30\x80\x02\x01\x05", 5), 0},                                   // no end-of-contents
      {std::string("\x30\x82\x01\x00\x02", 5), 0},                                   // shorter than its length
      {std::string("\x02\x80\x00\x00", 4), 0},                                       // indefinite primitive
  };
  for (const Ber& b : bers) EXPECT_EQ(BerElementLength(b.bytes), b.length) << b.bytes.size();

  const std::string file = "%PDF-1.4 << /Contents <3003020100> /X 1 >> trailer %%EOF";
  // The search starts at 20 to step over the << at 9. It finds the string's bracket at 22, and
  // close is one behind the closing bracket, at 34. With a size of 56 the right ranges are 0, 22,
  // 34, 22.
  const std::int64_t open = static_cast<std::int64_t>(file.find('<', 20)), close = static_cast<std::int64_t>(file.find('>', open)) + 1;
  const std::int64_t size = static_cast<std::int64_t>(file.size());
  struct Range {
    const char* name;
    std::int64_t r[4];
    bool holds;
  };
  // In numbers: the second row starts at 10, the third ends at 34 + 23 = 57 of 56 bytes. The fifth
  // leaves the blank at 21 unsigned, and the last one signs the brackets themselves. The hole has
  // to be the string with both brackets, neither more nor less.
  const Range ranges[] = {
      {"exactly the /Contents string", {0, open, close, size - close}, true},
      {"from byte 10", {10, open - 10, close, size - close}, false},
      {"past the end", {0, open, close, size - close + 1}, false},
      {"overlapping", {0, close, open, size - open}, false},
      {"a hole wider than the string", {0, open - 1, close, size - close}, false},
      {"a hole inside the string", {0, open + 1, close - 1, size - close + 1}, false},
  };
  for (const Range& r : ranges) EXPECT_EQ(qem::pdf::RangesDescribeFile(r.r, file), r.holds) << r.name;
  // A byte that is no hex digit leaves the ranges as they are and breaks the value; a second
  // string in the hole breaks the ranges.
  // A placeholder no value was written into (first byte 00, or fewer than three bytes) is no
  // signature at all.
  struct Hole {
    const char* name;
    std::string contents;
    bool rangesHold;
    bool hexadecimal;
    bool unfilled = false;
  };
  // Rows with four values take false for unfilled. The rule for unfilled looks at the decoded
  // bytes: <3003> has two, one too few, and <00ff3003> has four but begins with 00. Such holes
  // still keep their ranges and count as hexadecimal.
  const Hole holes[] = {
      {"hex digits and blanks", "<30 03 02 01 00>", true, true},
      {"a byte that is no hex digit", "<30 03 0g 01 00>", true, false},
      {"a byte in the zero padding that is no hex digit", "<3003020100 0000x0>", true, false},
      {"two strings", "<3003> <0100>", false, false},
      {"zeros", "<00000000 0000>", true, true, true},
      {"a first byte 00", "<00ff3003>", true, true, true},
      {"two bytes", "<3003>", true, true, true},
      {"nothing", "<>", true, true, true},
  };
  for (const Hole& h : holes) {
    SCOPED_TRACE(h.name);
    const std::string held = "%PDF-1.4 << /Contents " + h.contents + " /X 1 >> trailer %%EOF";
    const std::int64_t from = static_cast<std::int64_t>(held.find('<', 20));
    // The hole is the whole contents text with its brackets. For the row with two strings it
    // therefore spans both and the blank between them.
    const std::int64_t to = from + static_cast<std::int64_t>(h.contents.size());
    const std::int64_t r[4] = {0, from, to, static_cast<std::int64_t>(held.size()) - to};
    EXPECT_EQ(qem::pdf::RangesDescribeFile(r, held), h.rangesHold);
    // Whether the hole is hexadecimal is asked just where the ranges hold, since otherwise the
    // hole is not known to be one string.
    if (h.rangesHold) {
      EXPECT_EQ(qem::pdf::HoleIsHexadecimal(r, held), h.hexadecimal);
    }
    EXPECT_EQ(qem::pdf::StringIsUnfilled(held, from, to - from), h.unfilled);
  }
  // The parser's place of the string must be the hole too.
  const std::int64_t exact[4] = {0, open, close, size - close};
  EXPECT_TRUE(qem::pdf::RangesDescribeFile(exact, file, open, close - open));
  // Start 23 and length 11 end at 34 like the hole does, so the start alone differs. That one byte
  // has to be enough for a refusal.
  EXPECT_FALSE(qem::pdf::RangesDescribeFile(exact, file, open + 1, close - open - 1));
}

}  // namespace
