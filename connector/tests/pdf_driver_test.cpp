// The connector's PDF signing driver: files of PDF 1.3 (no form), 1.4 (a form with an empty
// field) and 1.5 (object streams, a cross-reference stream, made by qpdf) signed in place with
// openssl cms as the data signer, judged by pdfsig and qpdf --check; a second signature keeps
// the first; the quick check, the load's refusals and a read-only file with their codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "connector/pdf/pdf_driver.h"
#include "pdf/syntax/pdf_errors.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::ReadWholeFile;
using qem::testing::RunCommand;
using qem::testing::TempFolder;
using qem::testing::WriteWholeFile;

// A classic PDF of the object bodies (object i + 1 is objects[i]) with its table and trailer.
std::string DriverTestPdf(const std::vector<std::string>& objects, const std::string& version) {
  // The header line is followed by a comment of four bytes above 127, which marks the file as
  // binary for tools that guess. With version "1.4" both lines take 15 bytes, so object 1 starts
  // at offset 15.
  std::string out = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, so it names the first digit of "1 0 obj"
    // and not the end of the object, as a cross-reference row requires.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // Entry 0 is the head of the free list and belongs to no object, hence the extra one in this
  // count and in /Size: three objects give "0 4".
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t at : offsets) {
    // A row is exactly 20 bytes, since readers find an entry by multiplying its number: ten
    // digits, a space, five digits, a space, "n", a space and the newline. With the closing 0 byte
    // that is 21 of the 24. Offset 15 becomes "0000000015 00000 n ".
    char row[24];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", at);
    out += row;
  }
  // startxref gives the offset of the word "xref", kept before the table was appended. The text
  // ends with one newline after "%%EOF"; the refusal cases below cut or extend exactly that end.
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Three objects make a page without a form. With one, object 4 is field and widget at once: it has
// no /V, so it counts as unsigned, its /Rect has no area, so nothing shows, and /F 132 is print
// (4) plus locked (128).
std::string OnePagePdf(const std::string& version, bool form) {
  if (!form)
    return DriverTestPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                         version);
  return DriverTestPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift) /Rect [0 0 0 0] /F 132 "
                        "/P 3 0 R >>"},
                       version);
}

// The data signer of these tests: Erika's key through openssl cms.
bool SignWithOpenssl(const std::string& data, const std::string& signature, const std::string& /*container*/ = {}) {
  // Without -nodetach openssl leaves the data out of the CMS, as a signature beside the signed
  // bytes needs. -binary keeps it from translating line ends, which would change the digest. The
  // third parameter is unused, as the key comes from a file; its default serves the direct call
  // with two arguments.
  const auto signing = RunCommand({"openssl", "cms", "-sign", "-binary", "-in", data, "-outform", "DER", "-out",
                                   signature, "-signer", qem::testing::PkiFile(qem::testing::kSignerCert), "-inkey",
                                   qem::testing::PkiFile(qem::testing::kSignerKey), "-nosmimecap"});
  return signing.exitCode == 0;
}

// Counts pdfsig's verdict sentence, one for each signature that holds. It judges the signature
// over the bytes and not the certificate, whose check the callers turn off with -nocert.
std::size_t CountValid(const std::string& pdfsigOutput) {
  std::size_t valid = 0;
  for (std::size_t at = pdfsigOutput.find("Signature is Valid."); at != std::string::npos;
       at = pdfsigOutput.find("Signature is Valid.", at + 1))
    ++valid;
  return valid;
}

// One full run of the driver: open, name the signer, load, sign, close. Opening again for each
// signature makes a second call start from the file as the first one left it. A file that does not
// open gives false without a message.
bool SignInPlace(const std::string& file) {
  if (!PdfDriverOpen(file.c_str())) return false;
  PdfDriverSetSigner("", "Erika Mustermann");
  const bool signedFile = PdfDriverLoad() && PdfDriverSign(0);
  // The code is read before the close, because a driver without a document answers kErrorNotLoaded
  // instead of the reason for the failure.
  if (!signedFile) ADD_FAILURE() << "last-error " << std::hex << PdfDriverGetLastError();
  PdfDriverClose();
  return signedFile;
}

// The driver's functions take no handle, so the open document and the data signer are state shared
// by all tests of the process. The fixture sets the signer before each test and clears both
// afterwards.
class PdfDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { PdfDriverSetDataSigner(SignWithOpenssl); }
  // A failed ASSERT leaves a test before its own close, so the document is closed here as well.
  // After a test that did close, this is a second close, which the driver has to accept.
  void TearDown() override {
    PdfDriverClose();
    PdfDriverSetDataSigner(nullptr);
  }
};

// `form` chooses the variant of OnePagePdf; `objectStreams` has qpdf rewrite that file before it
// is signed.
struct DriverSignCase {
  const char* name;
  const char* version;
  bool form;
  bool objectStreams;
};

const DriverSignCase kDriverSignCases[] = {
    {"PDF 1.3 without a form", "1.3", false, false},
    {"PDF 1.4 with an empty signature field", "1.4", true, false},
    {"PDF 1.5 with object streams and a cross-reference stream", "1.5", true, true},
};

// Each case signs the same file twice. The first signature can stay valid only if the second run
// appends to the file and leaves the bytes already covered as they were.
TEST_F(PdfDriverTest, SignsInPlaceAndASecondSignatureKeepsTheFirst) {
  for (const DriverSignCase& c : kDriverSignCases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("pdf-driver-sign");
    const std::string file = folder.File("doc.pdf");
    WriteWholeFile(file, OnePagePdf(c.version, c.form));
    if (c.objectStreams) {
      const auto made = RunCommand({"qpdf", "--object-streams=generate", "--force-version=1.5",
                                    folder.File("doc.pdf"), "--replace-input"});
      ASSERT_EQ(made.exitCode, 0) << made.output;
      // Makes sure the rewriting took place: without a cross-reference stream this case would only
      // repeat the classic one before it.
      ASSERT_NE(ReadWholeFile(file).find("/XRef"), std::string::npos);
    }
    ASSERT_TRUE(SignInPlace(file));
    EXPECT_TRUE(std::filesystem::exists(file));
    const auto first = RunCommand({"pdfsig", "-nocert", file});
    EXPECT_EQ(CountValid(first.output), 1u) << first.output;
    // pdfsig prints this for a signature whose byte range reaches the end of the file, so bytes
    // left uncovered behind the signature would show here.
    EXPECT_NE(first.output.find("Total document signed"), std::string::npos) << first.output;
    // qpdf also exits with a code other than 0 for mere warnings, such as a cross-reference table
    // it had to rebuild.
    EXPECT_EQ(RunCommand({"qpdf", "--check", file}).exitCode, 0);

    ASSERT_TRUE(SignInPlace(file));
    const auto twice = RunCommand({"pdfsig", "-nocert", file});
    EXPECT_EQ(CountValid(twice.output), 2u) << twice.output;
    // After the second run the newest signature has to be the one that reaches the end; the first
    // now covers an earlier state of the file.
    EXPECT_NE(twice.output.find("Total document signed"), std::string::npos) << twice.output;
    const auto check = RunCommand({"qpdf", "--check", file});
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
}

// The two halves of signing without the data signer: PdfDriverPrepareExternal answers with the
// path of a file holding the bytes to sign, and PdfDriverEmbedExternal takes the signature itself,
// not a path. The document stays open between them.
TEST_F(PdfDriverTest, BytesHandedOutAreSignedByTheCallerAndTakenBack) {
  TempFolder folder("pdf-driver-external");
  const std::string file = folder.File("doc.pdf");
  WriteWholeFile(file, OnePagePdf("1.4", false));
  ASSERT_TRUE(PdfDriverOpen(file.c_str()));
  PdfDriverSetSigner("", "Erika Mustermann");
  std::string data;
  ASSERT_TRUE(PdfDriverPrepareExternal(data));
  ASSERT_TRUE(std::filesystem::exists(data));
  const std::string signature = folder.File("caller.p7s");
  ASSERT_TRUE(SignWithOpenssl(data, signature));
  ASSERT_TRUE(PdfDriverEmbedExternal(ReadWholeFile(signature)));
  EXPECT_EQ(PdfDriverGetLastError(), qem::pdf::kErrorNone);
  EXPECT_FALSE(std::filesystem::exists(data));  // the work folder went with the run
  PdfDriverClose();
  const auto sig = RunCommand({"pdfsig", "-nocert", file});
  EXPECT_EQ(CountValid(sig.output), 1u) << sig.output;
}

TEST_F(PdfDriverTest, ASignatureLargerThanTheReservedRoomIsRefusedAndNothingIsEmbedded) {
  TempFolder folder("pdf-driver-large");
  const std::string file = folder.File("doc.pdf");
  WriteWholeFile(file, OnePagePdf("1.4", false));
  const std::string before = ReadWholeFile(file);
  ASSERT_TRUE(PdfDriverOpen(file.c_str()));
  PdfDriverSetSigner("", "Erika Mustermann");
  std::string data;
  ASSERT_TRUE(PdfDriverPrepareExternal(data));
  // The room holds 32768 bytes; one more would run over the bytes behind it.
  EXPECT_FALSE(PdfDriverEmbedExternal(std::string(32769, '\x30')));
  EXPECT_EQ(PdfDriverGetLastError(), qem::pdf::kErrorBadArgument);
  PdfDriverClose();
  // Compared after the close, so that anything written while closing would count too.
  EXPECT_EQ(ReadWholeFile(file), before);
  EXPECT_FALSE(std::filesystem::exists(file + ".part"));
}

// `opens` is the answer expected of PdfDriverOpen, and `code` the error of the step that refuses:
// the open if `opens` is false, otherwise the load. With kErrorNone the case ends after the open
// and no code is compared.
struct DriverRefusalCase {
  const char* name;
  std::string bytes;
  bool opens;
  std::uint32_t code;
};

TEST_F(PdfDriverTest, QuickCheckAndLoadRefusalsSetTheirCodesAndLeaveTheFile) {
  const std::string good = OnePagePdf("1.4", false);
  std::string lowerCase = good;
  // Positions 1 to 3 are the letters behind the percent sign: "%PDF-1.4" becomes "%pdf-1.4".
  lowerCase.replace(1, 3, "pdf");
  std::string versionTwo = good;
  // Position 5 is the major version digit, so the header reads "%PDF-2.4".
  versionTwo[5] = '2';
  const std::string eofCrLf = good.substr(0, good.size() - 1) + "\r\n";
  const std::string eofThenText = good + "garbage after the mark\n";
  // Thirty spaces and the newline put 31 bytes behind the mark, well over the limit of 20,
  // although nothing but white space follows it.
  const std::string eofTooEarly = good + std::string(30, ' ');
  // Header and end mark are in order, so the quick check of the open passes; the missing trailer
  // is noticed only when the load reads the structure.
  const std::string noTrailer = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n%%EOF\n";
  const DriverRefusalCase cases[] = {
      {"P, D and F in lower case", lowerCase, true, qem::pdf::kErrorNone},
      {"\"%%EOF\" followed by CR LF", eofCrLf, true, qem::pdf::kErrorNone},
      {"a \"%PDF-2\" header", versionTwo, false, qem::pdf::kErrorNotPdf},
      {"text after \"%%EOF\"", eofThenText, false, qem::pdf::kErrorNoEndOfFile},
      {"\"%%EOF\" further than 20 bytes from the end", eofTooEarly, false, qem::pdf::kErrorNoEndOfFile},
      {"no trailer", noTrailer, true, qem::pdf::kErrorTrailer},
  };
  for (const DriverRefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("pdf-driver-refusal");
    const std::string file = folder.File("doc.pdf");
    WriteWholeFile(file, c.bytes);
    EXPECT_EQ(PdfDriverOpen(file.c_str()), c.opens);
    if (!c.opens) {
      EXPECT_EQ(PdfDriverGetLastError(), c.code);
      // A refused file must not remain as the current document, or this call would sign it.
      EXPECT_FALSE(PdfDriverSign(0));
    } else if (c.code != qem::pdf::kErrorNone) {
      EXPECT_FALSE(PdfDriverLoad());
      EXPECT_EQ(PdfDriverGetLastError(), c.code);
      EXPECT_FALSE(PdfDriverSign(0));
    }
    PdfDriverClose();
    EXPECT_EQ(ReadWholeFile(file), c.bytes);
  }
}

// Relies on no document being open at the start, which the TearDown of an earlier test provides.
// The second half shows the states in order: -1 without a document, still -1 after the open, 0
// once loaded.
TEST_F(PdfDriverTest, WithoutADocumentEveryStepFails) {
  EXPECT_EQ(PdfDriverGetLastError(), qem::pdf::kErrorNotLoaded);
  EXPECT_EQ(PdfDriverGetStatus(), -1);
  EXPECT_FALSE(PdfDriverLoad());
  EXPECT_FALSE(PdfDriverSign(0));
  EXPECT_FALSE(PdfDriverEmbedExternal("x"));
  EXPECT_FALSE(PdfDriverOpen(nullptr));
  EXPECT_FALSE(PdfDriverOpen("/nonexistent/doc.pdf"));
  TempFolder folder("pdf-driver-loaded");
  const std::string file = folder.File("doc.pdf");
  WriteWholeFile(file, OnePagePdf("1.4", false));
  ASSERT_TRUE(PdfDriverOpen(file.c_str()));
  // The open makes only the quick check; the status leaves -1 with the load.
  EXPECT_EQ(PdfDriverGetStatus(), -1);
  ASSERT_TRUE(PdfDriverLoad());
  EXPECT_EQ(PdfDriverGetStatus(), 0);
  EXPECT_EQ(PdfDriverGetLastError(), qem::pdf::kErrorNone);
}

TEST_F(PdfDriverTest, AReadOnlyFileIsRefusedUnchanged) {
  TempFolder folder("pdf-driver-readonly");
  const std::string file = folder.File("doc.pdf");
  WriteWholeFile(file, OnePagePdf("1.4", false));
  const std::string before = ReadWholeFile(file);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  // Root passes this check despite mode 0444, and the driver could then write the file, so the
  // refusal is tested only for other users.
  if (::access(file.c_str(), W_OK) != 0) {  // root writes anyway
    ASSERT_TRUE(PdfDriverOpen(file.c_str()));
    // Opening needs no right to write, so the refusal comes with the signing. No load goes before
    // it, yet the code has to be the one for file access and not kErrorNotLoaded.
    EXPECT_FALSE(PdfDriverSign(0));
    EXPECT_EQ(PdfDriverGetLastError(), qem::pdf::kErrorFileAccess);
    PdfDriverClose();
    EXPECT_EQ(ReadWholeFile(file), before);
  }
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
}

std::string LowerHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char b : bytes) {
    // The cast matters where char is signed: byte 0xE4 would be -28, and shifting it by 4 gives
    // the index -2. As unsigned it gives 14 and then 4, "e4".
    hex.push_back(kDigits[static_cast<unsigned char>(b) >> 4]);
    hex.push_back(kDigits[static_cast<unsigned char>(b) & 15]);
  }
  return hex;
}

// `encryption` holds, in qpdf's fixed order, the user password, the owner password, the key length
// and then options. `signs` tells whether the driver takes the file; if not, it has to answer
// kErrorNotOpened.
struct EncryptedDriverCase {
  const char* name;
  std::vector<std::string> encryption;  // qpdf's --encrypt arguments
  bool form;
  bool signs;
  bool objectStreams = false;
};

// RC4 files with an empty user password are signed, their update encrypted with the file's
// keys (qpdf reads the texts back decrypted, none is in the file in plain text); AES files and
// files that need a password are refused and left as they were.
TEST_F(PdfDriverTest, Rc4FilesAreSignedWithAnEncryptedUpdateOthersAreRefusedUnchanged) {
  const EncryptedDriverCase kCases[] = {
      {"RC4-40", {"", "owner", "40"}, false, true},
      {"RC4-128 with a form", {"", "owner", "128", "--use-aes=n"}, true, true},
      {"RC4-128 with a form in object streams", {"", "owner", "128", "--use-aes=n"}, true, true, true},
      {"AES-128", {"", "owner", "128", "--use-aes=y"}, false, false},
      {"AES-256", {"", "owner", "256"}, false, false},
      {"RC4-128 with a user password", {"user", "owner", "128", "--use-aes=n"}, false, false},
  };
  for (const EncryptedDriverCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("pdf-driver-encrypted");
    const std::string plain = folder.File("plain.pdf");
    WriteWholeFile(plain, OnePagePdf("1.4", c.form));
    const std::string file = folder.File("doc.pdf");
    // qpdf objects to writing RC4 without this switch, and the exit code is required to be 0
    // below.
    std::vector<std::string> args = {"qpdf", "--allow-weak-crypto"};
    // These have to stand before --encrypt: what follows it up to "--" is read as encryption
    // arguments.
    if (c.objectStreams) args.insert(args.end(), {"--object-streams=generate", "--force-version=1.5"});
    args.push_back("--encrypt");
    args.insert(args.end(), c.encryption.begin(), c.encryption.end());
    args.insert(args.end(), {"--", plain, file});
    const auto made = RunCommand(args);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string before = ReadWholeFile(file);
    if (c.objectStreams) {
      ASSERT_NE(before.find("/ObjStm"), std::string::npos) << "qpdf packed the objects";
    }
    const std::size_t idAt = before.find("/ID [");
    ASSERT_NE(idAt, std::string::npos);
    // The text from "/ID [" up to the closing bracket, which is left out. The "<" of the first
    // string is at position 5, so its 32 hex digits, 16 bytes, start at position 6, where the
    // count below picks them up.
    const std::string id = before.substr(idAt, before.find(']', idAt) - idAt);
    if (!c.signs) {
      ASSERT_TRUE(PdfDriverOpen(file.c_str()));
      PdfDriverSetSigner("", "Erika Mustermann");
      // If the load refuses, the signing is not called, so the code read next belongs to whichever
      // step refused.
      EXPECT_FALSE(PdfDriverLoad() && PdfDriverSign(0));
      EXPECT_EQ(PdfDriverGetLastError(), qem::pdf::kErrorNotOpened);
      PdfDriverClose();
      EXPECT_EQ(ReadWholeFile(file), before);
      continue;
    }
    ASSERT_TRUE(SignInPlace(file));
    ASSERT_TRUE(SignInPlace(file)) << "a second signature over the first";
    const auto verdict = RunCommand({"pdfsig", "-nocert", file});
    EXPECT_EQ(CountValid(verdict.output), 2u) << verdict.output;
    EXPECT_NE(verdict.output.find("Total document signed"), std::string::npos) << verdict.output;
    if (c.form) {
      // The prepared field, rewritten into the update, keeps a name readers decrypt.
      EXPECT_NE(verdict.output.find("Signature Field Name: Unterschrift\n"), std::string::npos) << verdict.output;
    }
    const auto check = RunCommand({"qpdf", "--check", file});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const auto occurrences = [&](const std::string& text) {
      std::size_t n = 0;
      for (std::size_t at = text.find(id.substr(6, 32)); at != std::string::npos; at = text.find(id.substr(6, 32), at + 1))
        ++n;
      return n;
    };
    // Two signatures add two updates, each with a trailer of its own. If the digits stood n times
    // in the file before, the original part and the two copies make 3n; an encrypted or renewed
    // /ID would give fewer.
    EXPECT_EQ(occurrences(ReadWholeFile(file)), 3 * occurrences(before))
        << "each update's trailer keeps the file's /ID unencrypted: " << id;
    // qpdf decrypts what it prints, so the name has to appear here, while the search of the raw
    // bytes below must not find it. Only both together show that the text was written and
    // encrypted.
    const auto json = RunCommand({"qpdf", "--json", file});
    EXPECT_NE(json.output.find("Erika Mustermann"), std::string::npos) << json.output;
    // Outside the signature values (their certificates carry the name) no text stands in the
    // file in plain text, neither literal nor in hex.
    std::string written = ReadWholeFile(file);
    for (std::size_t at = written.find("/Contents"); at != std::string::npos; at = written.find("/Contents", at + 1)) {
      // The "<" has to come within 16 bytes of the key's start, so that a /Contents with another
      // kind of value does not cost the text up to some later string. Erasing happens behind `at`,
      // which therefore stays valid for the next search.
      const std::size_t open = written.find('<', at);
      if (open != std::string::npos && open < at + 16) written.erase(open, written.find('>', open) - open);
    }
    for (const std::string text : {"Erika Mustermann"}) {
      EXPECT_EQ(written.find(text), std::string::npos) << text;
      // The driver's strings may be written in hex, so the plain search alone would miss an
      // unencrypted one. The digits are lower case, like those of the field name in the next test.
      EXPECT_EQ(written.find(LowerHex(text)), std::string::npos) << text;
    }
  }
}

// Where the driver puts a signature without a template that shows anything: into the prepared
// empty field first (no second field), then into a new invisible field named after the template's
// defaults, printed and locked (/F 132) whatever the version.
TEST_F(PdfDriverTest, APreparedFieldIsFilledFirstThenNewFieldsGetTheNextName) {
  TempFolder folder("pdf-driver-fields");
  const std::string file = folder.File("doc.pdf");
  WriteWholeFile(file, OnePagePdf("1.4", true));
  ASSERT_TRUE(SignInPlace(file));
  const auto once = RunCommand({"pdfsig", "-nocert", file});
  EXPECT_EQ(CountValid(once.output), 1u) << once.output;
  EXPECT_NE(once.output.find("Signature Field Name: Unterschrift\n"), std::string::npos) << once.output;
  const auto fields = RunCommand({"qpdf", "--json", "--json-key=acroform", file});
  std::size_t count = 0;
  for (std::size_t at = fields.output.find("\"fieldtype\": \"/Sig\""); at != std::string::npos;
       at = fields.output.find("\"fieldtype\": \"/Sig\"", at + 1))
    ++count;
  // A second /Sig field would mean that the driver added its own and left the prepared one empty.
  EXPECT_EQ(count, 1u) << "the prepared field took the signature: " << fields.output;

  ASSERT_TRUE(SignInPlace(file));
  const auto twice = RunCommand({"pdfsig", "-nocert", file});
  EXPECT_EQ(CountValid(twice.output), 2u) << twice.output;
  // The prepared name is taken by now, so the new field gets it with a number added.
  EXPECT_NE(twice.output.find("Signature Field Name: Unterschrift 1\n"), std::string::npos) << twice.output;
  const std::string bytes = ReadWholeFile(file);
  const std::size_t name = bytes.find("/T <" + std::string("556e746572736368726966742031") + ">");
  ASSERT_NE(name, std::string::npos) << "the new field's name in hex";
  // Going back to the " obj" before the name keeps the search inside the new field's object. From
  // the start of the file it would hit the prepared field, whose flags are also 132. The space in
  // "/F " keeps /FT and /Fields out.
  const std::size_t objectStart = bytes.rfind(" obj", name);
  const std::size_t flags = bytes.find("/F ", objectStart);
  ASSERT_NE(flags, std::string::npos);
  // The character behind the number is compared too, so that a longer number starting with 132
  // does not pass.
  EXPECT_EQ(bytes.compare(flags, 7, "/F 132\n") == 0 || bytes.compare(flags, 7, "/F 132 ") == 0, true)
      << bytes.substr(flags, 10);
}

// The PDFDocEncoding of a UTF-8 text of Latin-1 letters (their codes are the same there), in hex
// as qpdf shows a string of such bytes.
std::string PdfDocHex(const std::string& utf8) {
  std::string hex;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned code = static_cast<unsigned char>(utf8[i]);
    // A lead byte 110xxxxx carries five bits and the next byte six: "ü" is C3 BC, which gives 3 *
    // 64 + 0x3C = 0xFC and so "fc". The index moves past the second byte. Longer sequences are not
    // decoded, so the text has to stay within Latin-1.
    if ((code & 0xE0) == 0xC0 && i + 1 < utf8.size())
      code = ((code & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    char two[8];
    std::snprintf(two, sizeof two, "%02x", code);
    hex += two;
  }
  return hex;
}

// A signer whose name has umlauts and a sharp s: /Name is a text string in PDFDocEncoding (each
// of its characters has a code there) that qpdf reads back equal to the certificate's name,
// under the German as under the C locale.
// A prepared visible field left unsigned (the template shows nothing) keeps its name to itself:
// the new invisible field is "Unterschrift 1".
TEST_F(PdfDriverTest, TextStringsReadBackAndANewFieldNameIsNoFieldsName) {
  const std::string name(qem::testing::kUmlautSignerName);
  // Takes the place of the fixture's signer for this test, with the key that belongs to the name
  // with umlauts; TearDown removes it.
  PdfDriverSetDataSigner([](const std::string& data, const std::string& signature, const std::string&) {
    return RunCommand({"openssl", "cms", "-sign", "-binary", "-in", data, "-outform", "DER", "-out", signature,
                       "-signer", qem::testing::PkiFile(qem::testing::kUmlautSignerCert), "-inkey",
                       qem::testing::PkiFile(qem::testing::kUmlautSignerKey), "-nosmimecap"})
               .exitCode == 0;
  });
  const auto subject = RunCommand({"openssl", "x509", "-noout", "-subject", "-nameopt", "utf8,sep_multiline",
                                   "-in", qem::testing::PkiFile(qem::testing::kUmlautSignerCert)});
  // Establishes that the certificate carries exactly this name, so that comparing with `name`
  // below is comparing with the certificate.
  ASSERT_NE(subject.output.find("CN=" + name + "\n"), std::string::npos) << subject.output;
  std::string signedBytes[2];
  int run = 0;
  for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    qem::testing::ProcessLocale process(locale);
    // If the locale were not in force, both runs could use the same one and the comparison at the
    // end would prove nothing.
    ASSERT_TRUE(process.Active());
    TempFolder folder("pdf-driver-text");
    const std::string file = folder.File("doc.pdf");
    // Unlike the field of OnePagePdf this one has an area, 100 by 40 units, and /F 4, print
    // without the lock. That makes it visible, and the driver has to leave it empty.
    WriteWholeFile(file, DriverTestPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                                        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift) "
                                        "/Rect [20 20 120 60] /F 4 /P 3 0 R >>"},
                                       "1.4"));
    ASSERT_TRUE(PdfDriverOpen(file.c_str()));
    PdfDriverSetSigner("", name.c_str());
    ASSERT_TRUE(PdfDriverLoad() && PdfDriverSign(0)) << std::hex << PdfDriverGetLastError();
    PdfDriverClose();
    const auto verified = RunCommand({"pdfsig", "-nocert", file});
    EXPECT_EQ(CountValid(verified.output), 1u) << verified.output;
    EXPECT_NE(verified.output.find("Signature Field Name: Unterschrift 1\n"), std::string::npos) << verified.output;
    const auto json = RunCommand({"qpdf", "--json", "--json-key=qpdf", file});
    // qpdf's JSON marks a string shown as hex bytes with "b:" and one shown as text with "u:",
    // hence the two forms in these checks.
    EXPECT_NE(json.output.find("\"/Name\": \"b:" + PdfDocHex(name) + "\""), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"/T\": \"u:Unterschrift\""), std::string::npos) << "the prepared field stays";
    EXPECT_NE(json.output.find("\"/T\": \"u:Unterschrift 1\""), std::string::npos) << json.output;
    const std::string bytes = ReadWholeFile(file);
    // The signing time and the signature differ from run to run, so only the bytes before /M are
    // kept. Were /M not found as a hex string, the whole file would be kept and the comparison
    // would most likely fail.
    signedBytes[run++] = bytes.substr(0, bytes.find("/M <"));
  }
  EXPECT_EQ(signedBytes[0], signedBytes[1]) << "the same document in both locales";
}

}  // namespace
