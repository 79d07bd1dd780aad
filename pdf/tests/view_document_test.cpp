// The viewer's reading of a PDF: header and end checks, the fragment rebuilt, the sequential walk
// with the password prompt through the kit, and the content check with its warning text, on
// files made here and by ghostscript and qpdf.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/document/dictionary.h"
#include "pdf/kit/secure_api.h"
#include "pdf/tests/pdf_test_support.h"
#include "pdf/view/view_document.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using qem::pdf::test::ClassicPdf;
using qem::pdf::test::FixturePath;
using qem::pdf::test::WriteTempPdf;

// A reader whose texts are "T<id>" and whose messages and prompts are recorded.
struct ViewHarness {
  std::vector<std::string> messages;
  std::vector<std::string> answers;  // handed out in turn; then empty (cancel)
  int prompts = 0;
  // Declared after the vectors and the counter, so it is destroyed before them and a callback
  // during its destruction would still find them alive.
  CPDFViewDoc doc;

  // The callbacks capture this harness by address, so it has to stay where it was built; the tests
  // create it in place and do not copy it.
  explicit ViewHarness(bool fragment = false) {
    CPDFViewDoc::Host host;
    // Texts are built from their ids, so an expectation such as "T1177" names the message asked
    // for without depending on its wording.
    host.loadText = [](UINT id) { return "T" + std::to_string(id); };
    host.showMessage = [this](const std::string& text) { messages.push_back(text); };
    host.askPassword = [this]() {
      // Counted before the look-up, so the first prompt reads index 0. With two answers the third
      // prompt makes the count 3, which is past the end, and returns the empty string.
      ++prompts;
      return prompts <= static_cast<int>(answers.size()) ? answers[static_cast<std::size_t>(prompts - 1)]
                                                         : std::string();
    };
    host.tempFragment = fragment;
    doc.SetHost(std::move(host));
  }
};

// These two become objects 2 and 3 behind the catalog, which is object 1. The numbers in their
// references depend on that order.
const std::string kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";

class PdfViewReader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(CqemSecureApi::Instance().Load()); }
  static unsigned FlagsOf(const std::string& bytes) {
    ViewHarness h;
    const std::string path = WriteTempPdf("content.pdf", bytes);
    // EXPECT rather than ASSERT, because a function that returns a value can't use the fatal form.
    EXPECT_EQ(h.doc.Load(path), CPDFViewDoc::kLoaded);
    return h.doc.GetContentFlags();
  }
  // The extra objects are numbered from 4 in the order given, so tests write references such as 4
  // 0 R by hand. catalogExtra goes into the catalog's dictionary as it stands, and version goes
  // into the file header alone.
  static std::string WithObjects(const std::vector<std::string>& extra, std::string_view catalogExtra = "",
                                 std::string_view version = "1.4") {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + std::string(catalogExtra) + ">>", kPages,
                                        kPage};
    objects.insert(objects.end(), extra.begin(), extra.end());
    return ClassicPdf(objects, "", version);
  }
};

TEST_F(PdfViewReader, HeaderAndEndChecks) {
  struct Case {
    const char* name;
    std::string bytes;
    int preload;
    int load;
  };
  const std::string good = WithObjects({});
  std::string lower = good;
  // Eight bytes replace eight, so the offsets in the cross-reference table stay right and the
  // header is all that differs.
  lower.replace(0, 8, "%pdf-1.4");
  std::string two = good;
  two.replace(0, 8, "%PDF-2.0");
  // PreLoad looks at both ends of the file and Load only at the header. The "letter after EOF" row
  // separates them: PreLoad refuses the file and Load still reads it.
  const Case kCases[] = {
      {"upper", good, CPDFViewDoc::kLoaded, CPDFViewDoc::kLoaded},
      {"lower case", lower, CPDFViewDoc::kLoaded, CPDFViewDoc::kLoaded},
      {"major 2", two, CPDFViewDoc::kNoPdf, CPDFViewDoc::kNoPdf},
      {"short", "%PDF-1", CPDFViewDoc::kNoPdf, CPDFViewDoc::kNoPdf},
      {"letter after EOF", good + "x", CPDFViewDoc::kNoPdf, CPDFViewDoc::kLoaded},
      {"EOF and spaces", good + " \r\n", CPDFViewDoc::kLoaded, CPDFViewDoc::kLoaded},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ViewHarness h;
    const std::string path = WriteTempPdf("header.pdf", c.bytes);
    EXPECT_EQ(h.doc.PreLoad(path), c.preload);
    // The end does not matter to Load; the header does.
    EXPECT_EQ(h.doc.Load(path), c.load);
  }
  ViewHarness missing;
  EXPECT_EQ(missing.doc.Load("/nonexistent/file.pdf"), CPDFViewDoc::kCannotOpen);
  ViewHarness version;
  version.doc.Load(WriteTempPdf("v.pdf", WithObjects({}, "/Version /1.6 ")));
  // The header says 1.4 and the catalog 1.6, and the view version takes the catalog's. The content
  // check goes by the header instead, so the two must not be swapped.
  EXPECT_DOUBLE_EQ(version.doc.GetViewVersion(), 1.6) << "the catalog's version wins";
}

TEST_F(PdfViewReader, FragmentIsRebuiltAroundItsHole) {
  // 100 bytes before the hole and 50 behind it, the /ByteRange in the second part.
  std::string first = "%PDF-1.4\n%" + std::string(89, 'a') + "\n";
  // The range below counts from these sizes: 10 bytes of header and comment start, 89 letters and
  // a line end make 100.
  ASSERT_EQ(first.size(), 100u);
  // The range covers bytes 0 to 99 and 150 to 199, which leaves a hole of 50 bytes from 100 to
  // 149. The text is 25 bytes long, so 24 letters and a line end fill the part up to 50.
  std::string second = "/ByteRange [0 100 150 50]";
  second += std::string(50 - second.size() - 1, 'b') + "\n";
  ASSERT_EQ(second.size(), 50u);
  ViewHarness h(true);
  const std::string path = qem::testing::FreshTempPath("fragment").string() + ".tmp";
  qem::testing::WriteWholeFile(path, first + second);
  h.doc.Load(path);
  EXPECT_TRUE(h.doc.IsPDFFragment(true));
  const std::string working = h.doc.GetWorkingPath();
  // The rebuilt document goes to a file of its own; the fragment stays as it was.
  ASSERT_NE(working, path);
  const std::string rebuilt = qem::testing::ReadWholeFile(working);
  // The hole is filled to its exact length, one bracket, 48 zeros and one bracket, so that the
  // second part starts at 150, where /ByteRange places it.
  EXPECT_EQ(rebuilt, first + "<" + std::string(48, '0') + ">" + second);
  EXPECT_EQ(rebuilt.size(), 200u);
  // A second load gives the first working file up.
  h.doc.Load(path);
  EXPECT_FALSE(std::filesystem::exists(working));
  // Read before CloseView so that the removal of this second working file can be checked
  // afterwards.
  const std::string second_working = h.doc.GetWorkingPath();
  h.doc.CloseView();
  EXPECT_FALSE(std::filesystem::exists(second_working));

  // Three numbers, or a range beyond the fragment: nothing is written and nothing parsed.
  for (const char* ranges : {"/ByteRange [0 100 150]", "/ByteRange [0 100 150 5000]"}) {
    SCOPED_TRACE(ranges);
    ViewHarness bad(true);
    std::string tail = ranges;
    // The tail is padded to 50 bytes again, so the two rows differ from the good fragment only in
    // their range. 150 + 5000 ends at 5150, far past the 200 bytes of a rebuilt file.
    tail += std::string(50 - tail.size() - 1, 'b') + "\n";
    EXPECT_EQ(bad.doc.Load(WriteTempPdf("bad.tmp", first + tail)), CPDFViewDoc::kCannotOpen);
    EXPECT_EQ(bad.doc.GetContentFlags(), CPDFViewDoc::kNotChecked);
  }
}

TEST_F(PdfViewReader, ContentBitsByCase) {
  struct Case {
    const char* name;
    std::vector<std::string> objects;  // objects 4 and on
    std::string catalogExtra;
    unsigned expected;
  };
  // The expected bits are exact, so an extra bit fails a row as a missing one does. A remote go-to
  // counts only with its /F, and then sets two bits; /ImageMask counts by its value, but /SMask by
  // being there, even though 3 0 R is the page. The last row shows that the walk goes on past a
  // null object.
  const Case kCases[] = {
      {"plain", {}, "", 0},
      {"open action script", {"<< /S /JavaScript /JS (app.alert\\(1\\)) >>"}, "/OpenAction 4 0 R ", CPDFViewDoc::kJavaScript},
      {"inline script", {}, "/OpenAction << /S /JavaScript /JS (x) >> ", CPDFViewDoc::kJavaScript},
      {"remote go-to without file", {"<< /S /GoToR /D [0 /Fit] >>"}, "", 0},
      {"remote go-to", {"<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>"}, "", CPDFViewDoc::kGoToRemote | CPDFViewDoc::kOutsideFile},
      {"launch", {"<< /S /Launch /Win << /F (cmd.exe) >> >>"}, "", CPDFViewDoc::kLaunch},
      {"uri", {"<< /S /URI /URI (http://example.invalid/) >>"}, "", CPDFViewDoc::kUri},
      {"optional content", {"<< /Type /OCG /Name (Layer) >>"}, "", CPDFViewDoc::kOptionalContent},
      {"embedded file", {"<< /Type /Filespec /F (a.txt) /EF << /F 5 0 R >> >>", "<< /Length 1 >>\nstream\nA\nendstream"}, "", CPDFViewDoc::kEmbeddedFile},
      {"image mask false", {"<< /Subtype /Image /ImageMask false /Length 0 >>\nstream\n\nendstream"}, "", 0},
      {"image mask true", {"<< /Subtype /Image /ImageMask true /Length 0 >>\nstream\n\nendstream"}, "", CPDFViewDoc::kMaskedImage},
      {"soft mask", {"<< /Subtype /Image /SMask 3 0 R /Alternates [] /Length 0 >>\nstream\n\nendstream"}, "",
       CPDFViewDoc::kMaskedImage | CPDFViewDoc::kImageAlternates},
      {"3D", {"<< /Type /3D /Subtype /U3D >>"}, "", CPDFViewDoc::k3D},
      {"script behind a null object", {"null", "<< /S /Named /N /NextPage /JS (x) >>"}, "",
       CPDFViewDoc::kJavaScript | CPDFViewDoc::kNamed},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FlagsOf(WithObjects(c.objects, c.catalogExtra)), c.expected);
  }
  // 1.7 is the last version without the flag and 1.8 the first with it.
  EXPECT_EQ(FlagsOf(WithObjects({}, "", "1.7")), 0u);
  EXPECT_EQ(FlagsOf(WithObjects({}, "", "1.8")), CPDFViewDoc::kNewerVersion);
  EXPECT_EQ(FlagsOf(WithObjects({}, "/Version /1.8 ", "1.4")), 0u) << "the header's version counts";
  // An object that no section lists.
  EXPECT_EQ(FlagsOf(WithObjects({}) + "9 0 obj\n<< /Type /Stray >>\nendobj\n"), CPDFViewDoc::kUnlistedObject);
}

TEST_F(PdfViewReader, ScriptsInsideObjectStreamsAreFound) {
  const std::string classic = WriteTempPdf(
      "js-classic.pdf", WithObjects({"<< /S /JavaScript /JS (app.alert\\(1\\)) >>"}, "/OpenAction 4 0 R "));
  const std::string packed = qem::testing::FreshTempPath("js-objstm.pdf").string();
  const auto r = qem::testing::RunCommand({"qpdf", "--object-streams=generate", classic, packed});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Makes sure that qpdf really packed objects into a stream; otherwise both rounds of the loop
  // would test the same form.
  ASSERT_NE(qem::testing::ReadWholeFile(packed).find("/ObjStm"), std::string::npos);
  for (const std::string& path : {classic, packed}) {
    SCOPED_TRACE(path);
    ViewHarness h;
    ASSERT_EQ(h.doc.Load(path), CPDFViewDoc::kLoaded);
    EXPECT_EQ(h.doc.GetContentFlags(), CPDFViewDoc::kJavaScript) << "object streams and their cross-reference stream are listed";
    EXPECT_EQ(h.doc.GetFeatureText(), "T1188\r\nT1140");
    std::vector<CPDFvItem*> scripts;
    EXPECT_GE(h.doc.CollectJavaScripts(scripts), 1);
  }
  // The fixtures of ghostscript and qpdf are clean in both forms.
  for (const char* name : {"classic.pdf", "objstm.pdf"}) {
    SCOPED_TRACE(name);
    ViewHarness h;
    ASSERT_EQ(h.doc.Load(FixturePath(name)), CPDFViewDoc::kLoaded);
    // Only the unlisted-object bit is checked here, so other content in the fixtures does not
    // matter.
    EXPECT_EQ(h.doc.GetContentFlags() & CPDFViewDoc::kUnlistedObject, 0u);
    EXPECT_GT(h.doc.GetSequentialObjects().size(), 3u);
  }
}

TEST_F(PdfViewReader, EncryptedStringsAndStreamsReadAsPlainText) {
  const std::string script = "app.alert('quillbox 42')";
  // Inside a literal string the script's parentheses are written escaped; the text read back must
  // equal the unescaped form above.
  const std::string plain = WriteTempPdf(
      "js-plain.pdf", WithObjects({"<< /S /JavaScript /JS (" + std::string("app.alert\\('quillbox 42'\\)") + ") >>"},
                                  "/OpenAction 4 0 R "));
  struct Case {
    const char* name;
    std::vector<std::string> encrypt;
    bool objectStreams;
  };
  const Case kCases[] = {
      {"rc4 40", {"40"}, false},
      {"rc4 128", {"128", "--use-aes=n"}, false},
      {"rc4 128, object streams", {"128", "--use-aes=n"}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = qem::testing::FreshTempPath("js-encrypted.pdf").string();
    // The empty first password is the user's, so these files open without a prompt, while the
    // owner's password is a different one.
    std::vector<std::string> args = {"qpdf", "--encrypt", "", "owner-secret"};
    args.insert(args.end(), c.encrypt.begin(), c.encrypt.end());
    // The "--" closes qpdf's encryption options, so the key length and its switches have to come
    // before it and the general options and file names after it. qpdf asks for the second switch
    // before it writes RC4.
    args.insert(args.end(), {"--", "--allow-weak-crypto"});
    if (c.objectStreams) args.push_back("--object-streams=generate");
    args.insert(args.end(), {plain, path});
    const auto r = qem::testing::RunCommand(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // If the marker word could still be read in the file, finding the script below would say
    // nothing about decryption.
    ASSERT_EQ(qem::testing::ReadWholeFile(path).find("quillbox"), std::string::npos) << "the script is cipher text";
    ViewHarness h;
    ASSERT_EQ(h.doc.Load(path), CPDFViewDoc::kLoaded);
    // Inside an object stream the script is only found once the stream is decrypted before inflating.
    EXPECT_TRUE(h.doc.HasFeature(CPDFViewDoc::kJavaScript));
    std::vector<CPDFvItem*> scripts;
    // Fatal on purpose: front() on an empty vector is undefined.
    ASSERT_EQ(h.doc.CollectJavaScripts(scripts), 1);
    auto* action = static_cast<CPDFvDictionary*>(scripts.front());
    EXPECT_EQ(action->GetString("/JS"), script);
    // RC4 applied twice with the same key gives the first input back, so a value decrypted again
    // on the second read would turn into cipher text.
    EXPECT_EQ(action->GetString("/JS"), script) << "decrypted once";
  }
}

TEST_F(PdfViewReader, FeatureTextOrderAndVersionLine) {
  ViewHarness h;
  h.doc.Load(WriteTempPdf("many.pdf", WithObjects({"<< /S /URI /URI (x) /JS (y) >>"}, "", "1.8")));
  // The version line T1190 comes first and is set off by a blank line. The features follow in a
  // fixed order, not the file's: T1140 for the script stands before T1144 for the URI, although
  // the object names its URI first.
  EXPECT_EQ(h.doc.GetFeatureText(), "T1188\r\nT1190\r\n\r\nT1140\r\nT1144");
  EXPECT_TRUE(h.doc.HasFeature(CPDFViewDoc::kUri));
  EXPECT_FALSE(h.doc.HasFeature(CPDFViewDoc::kLaunch));
}

TEST_F(PdfViewReader, PasswordPrompts) {
  {
    ViewHarness h;
    EXPECT_EQ(h.doc.Load(FixturePath("enc-rc4-128.pdf")), CPDFViewDoc::kLoaded);
    EXPECT_EQ(h.prompts, 0) << "an empty user password opens without a prompt";
    EXPECT_TRUE(h.messages.empty());
  }
  {
    ViewHarness h;
    // The right password is only the fourth answer. The prompts stop at their limit before
    // reaching it, and the single message T1177 covers all the failed tries.
    h.answers = {"wrong-1", "wrong-2", "wrong-3", "user-secret"};
    EXPECT_EQ(h.doc.Load(FixturePath("enc-aes-256-user.pdf")), CPDFViewDoc::kNoPassword);
    EXPECT_EQ(h.prompts, CPDFViewDoc::kPasswordPrompts);
    EXPECT_EQ(h.messages, std::vector<std::string>{"T1177"});
    EXPECT_TRUE(h.doc.GetSequentialObjects().empty());
    EXPECT_NE(h.doc.GetContentFlags(), CPDFViewDoc::kNotChecked) << "the check still runs";
  }
  {
    ViewHarness h;  // cancelled at once
    EXPECT_EQ(h.doc.Load(FixturePath("enc-aes-256-user.pdf")), CPDFViewDoc::kNoPassword);
    // An empty answer counts as a cancel and ends the prompting at once, where a wrong password
    // leads to another prompt.
    EXPECT_EQ(h.prompts, 1);
  }
  {
    ViewHarness h;
    h.answers = {"wrong", "user-secret"};
    EXPECT_EQ(h.doc.Load(FixturePath("enc-aes-256-user.pdf")), CPDFViewDoc::kLoaded);
    EXPECT_EQ(h.prompts, 2);
    // The password kept is the one that opened the file, not the first one tried.
    EXPECT_EQ(h.doc.GetPassword(), "user-secret");
    EXPECT_FALSE(h.doc.GetSequentialObjects().empty());
  }
}

TEST_F(PdfViewReader, BadFilesEndCleanly) {
  {
    ViewHarness h;
    EXPECT_EQ(h.doc.Load(FixturePath("no-trailer.pdf")), CPDFViewDoc::kLoaded);
    EXPECT_EQ(h.messages, std::vector<std::string>{"T1600"});
    // T1139 stands alone here, without the T1188 line that opens the list of features found.
    EXPECT_EQ(h.doc.GetFeatureText(), "T1139");
    EXPECT_TRUE(h.doc.HasFeature(CPDFViewDoc::kLaunch));
  }
  for (const char* name : {"inflate-bomb.pdf", "kids-cycle.pdf", "nested.pdf", "truncated.pdf", "random.pdf"}) {
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    ViewHarness h;
    h.doc.Load(FixturePath(name));
    // What Load answers is left open for these files; the test asks only that it returns, and
    // within five seconds. The steady clock keeps a change of the system time out of the
    // measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

}  // namespace
