// Finding the signature file beside a document, in folders laid out per case.
#include "core/cms/signature_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cms/content_type.h"
#include "core/cms/tests/cms_fixtures.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;

// Where each file's bytes come from.
std::string Source(const std::string& kind) {
  // Three kind words pick a file of the test PKI; other words, "pdf" among them, fall through to
  // the fixture document.
  if (kind == "detached") return PkiFile(qem::testing::kCmsDetached);
  if (kind == "attached") return PkiFile(qem::testing::kCmsAttached);
  if (kind == "token") return PkiFile(qem::testing::kTsToken);
  return qem::cms::test::Fixture("doc.pdf");
}

// The name is the one the copy gets in the case's folder, and the kind is the word passed to
// Source, so a file's extension and its content can be set against each other.
struct File {
  const char* name;
  const char* kind;
};

// The expected name is relative to the document's folder. The expected kind counts only in rows
// that name a file; the 0 in the other rows is not compared.
struct SignatureFileCase {
  const char* name;
  const char* document;
  std::vector<File> files;
  const char* expected;  // null: none found
  LONG kind;
};

// The rows fix the order of the search: the full document name plus an extension wins over the
// stem, and a candidate must also have the right content. An attached signature under a.pdf.p7m is
// passed over and the search goes on to a.p7s.
TEST(SignatureFile, FindsTheSignatureBesideTheDocument) {
  const SignatureFileCase cases[] = {
      {"document plus extension comes first",
       "a.pdf",
       {{"a.pdf", "pdf"}, {"a.p7s", "detached"}, {"a.pdf.p7s", "detached"}},
       "a.pdf.p7s",
       kCqemCmsDetachedSignature},
      {"failing that, the stem plus extension",
       "a.pdf",
       {{"a.pdf", "pdf"}, {"a.p7s", "detached"}},
       "a.p7s",
       kCqemCmsDetachedSignature},
      {"a time-stamp token beside the document",
       "a.pdf",
       {{"a.pdf", "pdf"}, {"a.pdf.tst", "token"}},
       "a.pdf.tst",
       kCqemCmsTimeStampToken},
      {"an attached signature is no signature file",
       "a.pdf",
       {{"a.pdf", "pdf"}, {"a.pdf.p7m", "attached"}, {"a.p7s", "detached"}},
       "a.p7s",
       kCqemCmsDetachedSignature},
      {"a token under the stem does not count",
       "a.pdf",
       {{"a.pdf", "pdf"}, {"a.tst", "token"}},
       nullptr,
       0},
      {"a longer name belongs to another document",
       "a.pdf",
       {{"a.pdf", "pdf"}, {"a.pdf.old.p7s", "detached"}},
       nullptr,
       0},
      {"no stem search for a .p7m document",
       "a.P7M",
       {{"a.P7M", "attached"}, {"a.p7s", "detached"}},
       nullptr,
       0},
      {"no stem search for a .tsr document",
       "a.tsr",
       {{"a.tsr", "pdf"}, {"a.p7s", "detached"}},
       nullptr,
       0},
      {"the document itself never counts", "a.p7s", {{"a.p7s", "detached"}}, nullptr, 0},
      {"nothing beside the document", "a.pdf", {{"a.pdf", "pdf"}}, nullptr, 0},
  };
  int n = 0;
  for (const SignatureFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder of its own keeps one case's files from being found by the next. It must also start
    // without them, because copy_file fails when the target exists.
    const fs::path dir = fs::path(qem::cms::test::FixtureDir()) / ("find" + std::to_string(n++));
    fs::create_directories(dir);
    for (const File& f : c.files) fs::copy_file(Source(f.kind), dir / f.name);

    // Backslashes in the document's path must work as well as slashes.
    std::string document = (dir / c.document).string();
    // n was already raised above, so the second, fourth and further even cases get the backslash.
    // Only the last separator changes: the second case asks for ".../find1\a.pdf".
    if (n % 2 == 0) document.replace(document.rfind('/'), 1, "\\");
    // Both outputs start with values the search would not produce, so the checks below can tell
    // whether they were written.
    CqemString found("stale");
    LONG kind = -7;
    const DWORD rc = CqemFindSignatureFile(CqemString(document.c_str()), found, &kind);
    if (c.expected) {
      EXPECT_EQ(rc, QEM_S_OK);
      // Swaps just the file name at the end of the document's path, so the result must keep the
      // separator it was given: "find1\a.pdf" leads to "find1\a.p7s".
      const std::string expected =
          document.substr(0, document.size() - std::string(c.document).size()) + c.expected;
      EXPECT_STREQ(found.GetText(), expected.c_str());
      EXPECT_EQ(kind, c.kind);
    } else {
      // Finding nothing is reported as 0. The path is cleared, so "stale" must be gone, but the
      // kind is left untouched and still holds -7.
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(found.GetLength(), 0u);
      EXPECT_EQ(kind, -7);
    }
  }
}

}  // namespace
