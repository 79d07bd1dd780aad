// The document against qpdf: every object qpdf lists resolves to the same kind, keys and
// stream length; pages and form fields match qpdf's lists; revisions, headers, versions; and
// malformed files end cleanly and quickly.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/document/indirect_object.h"
#include "pdf/document/new_item.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/stream.h"
#include "pdf/tests/pdf_test_support.h"
#include "pdf/document/trailer.h"
#include "pdf/document/xref.h"
#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using qem::pdf::test::ClassicPdf;
using qem::pdf::test::FixturePath;
using qem::pdf::test::WriteTempPdf;

// The fixtures qpdf reads without a password.
const char* const kReadable[] = {"classic.pdf", "objstm.pdf", "linearized.pdf", "hybrid.pdf", "revisions.pdf",
                                 "forms.pdf",   "forms-objstm.pdf", "xref-stream.pdf", "lower-1.3.pdf", "mixed.pdf",
                                 "revisions-105.pdf"};

// Exit code 3 means qpdf succeeded with warnings, which some fixtures may give. EXPECT is used
// because ASSERT can't stand in a function that returns a value; output that is no JSON gives an
// empty object.
QJsonObject Qpdf(const std::string& path) {
  const auto result = qem::testing::RunCommand(
      {"qpdf", "--no-warn", "--json=2", "--json-key=qpdf", "--json-key=pages", "--json-key=acroform", path});
  EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 3) << result.output;
  return QJsonDocument::fromJson(QByteArray::fromStdString(result.output)).object();
}

// "12 0 R" gives {12, 0}. A missing or non-numeric part gives 0 instead of failing, so empty text
// becomes {0, 0}.
std::pair<int, int> ParseReference(const QString& text) {
  const QStringList parts = text.split(' ');
  return {parts.value(0).toInt(), parts.value(1).toInt()};
}

// In version 2 of qpdf's JSON a PDF string carries a "u:" or "b:" prefix. The string (12 0 R)
// therefore arrives as "u:12 0 R" and can't be taken for a reference.
bool IsReference(const QJsonValue& v) {
  static const QRegularExpression pattern("^\\d+ \\d+ R$");
  return v.isString() && pattern.match(v.toString()).hasMatch();
}

// The kind our reader gives a value of qpdf's JSON.
int KindOf(const QJsonValue& v) {
  if (v.isObject()) return PDF_ITEM_DICTIONARY;
  if (v.isArray()) return PDF_ITEM_ARRAY;
  if (v.isDouble()) return PDF_ITEM_NUMERIC;
  if (v.isBool()) return PDF_ITEM_BOOLEAN;
  if (v.isNull()) return PDF_ITEM_NULL;
  // References and names are JSON strings too, so both have to be picked out before the rest
  // counts as a PDF string.
  if (IsReference(v)) return PDF_ITEM_INDIRECT;
  if (v.toString().startsWith('/')) return PDF_ITEM_NAME;
  return PDF_ITEM_STRING;
}

// Sets make the comparison independent of key order, which differs between a PDF dictionary and a
// JSON object. A key listed twice would count once.
std::set<std::string> Keys(CPDFvDictionary* d) {
  std::set<std::string> keys;
  for (int i = 0; i < d->GetCount(); ++i) keys.insert(d->GetKeyAt(i));
  return keys;
}

std::set<std::string> Keys(const QJsonObject& o) {
  std::set<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.insert(it.key().toStdString());
  return keys;
}

// Each entry of a dictionary has the kind qpdf gives it (nulls aside, which arrays drop).
void ExpectSameDictionary(CPDFvDictionary* ours, const QJsonObject& theirs) {
  // The key sets are compared first, so a key that only our reader has is reported too; the loop
  // below visits qpdf's keys alone.
  EXPECT_EQ(Keys(ours), Keys(theirs));
  for (auto it = theirs.begin(); it != theirs.end(); ++it) {
    // With false the value comes as it is written, so a reference stays a reference and matches
    // the kind KindOf gives "12 0 R". Resolving it here would compare the kind of the target
    // instead.
    CPDFvItem* value = ours->Get(it.key().toStdString().c_str(), false);
    ASSERT_NE(value, nullptr) << it.key().toStdString();
    EXPECT_EQ(value->ItemType(), KindOf(it.value())) << it.key().toStdString();
  }
}

// A length may be a number or a reference: "7 0 R" is looked up under "obj:7 0 R" and its value
// taken. The default of -1 keeps a missing number from passing as a length of 0.
int QpdfLength(const QJsonObject& objects, const QJsonValue& length) {
  if (!IsReference(length)) return length.toInt(-1);
  return objects.value("obj:" + length.toString()).toObject().value("value").toInt(-1);
}

TEST(PdfDocument, EveryObjectQpdfListsResolvesAlike) {
  for (const char* name : kReadable) {
    SCOPED_TRACE(name);
    const std::string path = FixturePath(name);
    const QJsonObject json = Qpdf(path);
    // The "qpdf" member is an array with a header at index 0 and the objects at index 1. Were it
    // missing, the object would be empty and the loop below would check nothing, hence the
    // assertion that follows.
    const QJsonObject objects = json.value("qpdf").toArray().at(1).toObject();
    ASSERT_FALSE(objects.isEmpty());
    CPDFDoc doc;
    ASSERT_TRUE(doc.Load(path.c_str()));
    int fromStreams = 0;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
      const std::string key = it.key().toStdString();
      if (!it.key().startsWith("obj:")) continue;  // the trailer
      SCOPED_TRACE(key);
      const auto [number, generation] = ParseReference(it.key().mid(4));
      CPDFvObject* object = CPDFDoc::NewReference(number, generation, &doc)->GetTarget();
      ASSERT_NE(object, nullptr);
      ASSERT_NE(object->GetValue(), nullptr);
      // Offset 0 means the object has no place of its own in the file but lies in an object
      // stream. The count shows at the end that fixtures meant to have such objects really
      // exercised that path.
      if (doc.GetObjectOffset(number, generation) == 0) ++fromStreams;
      const QJsonObject entry = it.value().toObject();
      CPDFvItem* value = object->GetValue();
      if (entry.contains("stream")) {
        ASSERT_EQ(value->ItemType(), PDF_ITEM_STREAM);
        auto* stream = static_cast<CPDFvStream*>(value);
        const QJsonObject dict = entry.value("stream").toObject().value("dict").toObject();
        ExpectSameDictionary(stream->GetDictionary(), dict);
        // GetInteger must give the number even where /Length is a reference, since QpdfLength
        // follows it on qpdf's side.
        EXPECT_EQ(stream->GetDictionary()->GetInteger("/Length"), QpdfLength(objects, dict.value("/Length")));
      } else {
        const QJsonValue v = entry.value("value");
        ASSERT_EQ(value->ItemType(), KindOf(v));
        if (v.isObject()) {
          ExpectSameDictionary(static_cast<CPDFvDictionary*>(value), v.toObject());
        }
        if (v.isDouble()) {
          EXPECT_DOUBLE_EQ(static_cast<CPDFvNumeric*>(value)->GetReal(), v.toDouble());
        }
        if (v.isArray()) {
          int members = 0;
          // Our arrays drop nulls, so [1 null 2] has three members in the JSON and must have two
          // here.
          for (const auto& m : v.toArray()) members += m.isNull() ? 0 : 1;
          EXPECT_EQ(static_cast<CPDFvArray*>(value)->GetCount(), members);
        }
      }
    }
    if (std::string(name).find("objstm") != std::string::npos || std::string(name) == "hybrid.pdf") {
      EXPECT_GT(fromStreams, 0) << "objects of object streams";
    }
  }
}

// The object stream and index the newest section that knows the object gives; 0 when none.
int Compressed(CPDFDoc& doc, int number, int generation, int& index) {
  // The order matters: the current section goes first and the older ones follow, newest first, so
  // that an update's entry hides the one it replaces.
  std::vector<CPDFvXref*> sections = {doc.GetXref()};
  sections.insert(sections.end(), doc.GetOlderXrefs().begin(), doc.GetOlderXrefs().end());
  for (CPDFvXref* xref : sections) {
    // A section may be null and is then skipped. A result of 0 moves the search to the next
    // section; object 0 is never an object stream, so 0 can stand for none.
    if (const int stream = xref ? xref->GetCompressed(number, generation, index) : 0) return stream;
  }
  return 0;
}

TEST(PdfDocument, CrossReferencesMatchQpdfShowXref) {
  // "4/0: uncompressed; offset = 512" fills groups 1, 2 and 4, and "7/0: compressed; stream = 3,
  // index = 2" fills 1, 2, 5 and 6. Whether group 4 matched therefore tells the two forms apart.
  const std::regex line(R"((\d+)/(\d+): (uncompressed; offset = (\d+)|compressed; stream = (\d+), index = (\d+)))");
  for (const char* name : kReadable) {
    SCOPED_TRACE(name);
    const std::string path = FixturePath(name);
    const auto check = qem::testing::RunCommand({"qpdf", "--check", path});
    EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 3) << check.output;
    const auto shown = qem::testing::RunCommand({"qpdf", "--no-warn", "--show-xref", path});
    CPDFDoc doc;
    ASSERT_TRUE(doc.Load(path.c_str()));
    int lines = 0;
    for (auto it = std::sregex_iterator(shown.output.begin(), shown.output.end(), line); it != std::sregex_iterator();
         ++it, ++lines) {
      const auto& m = *it;
      const int number = std::stoi(m[1]);
      const int generation = std::stoi(m[2]);
      SCOPED_TRACE(number);
      if (m[4].matched) {
        EXPECT_EQ(doc.GetObjectOffset(number, generation), std::stoll(m[4]));
      } else {
        // An index starts at 0 within its stream, so -1 makes a lookup that leaves it unset fail
        // instead of matching the first object.
        int index = -1;
        EXPECT_EQ(doc.GetObjectOffset(number, generation), 0);
        EXPECT_EQ(Compressed(doc, number, generation, index), std::stoi(m[5]));
        EXPECT_EQ(index, std::stoi(m[6]));
      }
    }
    // If qpdf's output no longer fitted the pattern, the loop would run zero times and the test
    // would pass without a comparison.
    EXPECT_GT(lines, 0);
  }
}

// The caller must have a trailer, since it is used without a check. A missing catalog, page tree
// root or /Kids gives null; Get with true follows references on the way.
CPDFvArray* RootKids(CPDFDoc& doc) {
  CPDFvDictionary* catalog = doc.AsDictionary(doc.GetTrailer()->GetDictionary()->Get("/Root", true));
  if (!catalog) return nullptr;
  CPDFvDictionary* pages = doc.AsDictionary(catalog->Get("/Pages", true));
  return pages ? doc.AsArray(pages->Get("/Kids", true)) : nullptr;
}

TEST(PdfDocument, PagesAndFieldsMatchQpdf) {
  for (const char* name : kReadable) {
    SCOPED_TRACE(name);
    const std::string path = FixturePath(name);
    const QJsonObject json = Qpdf(path);
    CPDFDoc doc;
    ASSERT_TRUE(doc.Load(path.c_str()));
    const QJsonArray pages = json.value("pages").toArray();
    const auto npages = qem::testing::RunCommand({"qpdf", "--no-warn", "--show-npages", path});
    EXPECT_EQ(doc.GetPageCount(), std::stoi(npages.output));
    // This one is an assertion because the loop below indexes qpdf's list and asks for the same
    // page in our document.
    ASSERT_EQ(doc.GetPageCount(), pages.size());
    CPDFvArray* kids = RootKids(doc);
    for (int i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE(i + 1);
      // Page numbers start at 1 while the JSON list starts at 0. The page one past the last is
      // asked for after the loop and must give null.
      CPDFvObject* page = doc.FindPage(i + 1, kids, 0);
      ASSERT_NE(page, nullptr);
      const auto [number, generation] = ParseReference(pages.at(i).toObject().value("object").toString());
      EXPECT_EQ(page->ObjectNumber(), number);
      EXPECT_EQ(page->Generation(), generation);
    }
    EXPECT_EQ(doc.FindPage(pages.size() + 1, kids, 0), nullptr);

    const QJsonObject acroform = json.value("acroform").toObject();
    EXPECT_EQ(doc.HasAcroForm(), acroform.value("hasacroform").toBool());
    if (!doc.HasAcroForm()) continue;
    CPDFvDictionary* catalog = doc.AsDictionary(doc.GetTrailer()->GetDictionary()->Get("/Root", true));
    CPDFvDictionary* form = doc.AsDictionary(catalog->Get("/AcroForm", true));
    CPDFvArray* fields = doc.AsArray(form->Get("/Fields", true));
    ASSERT_NE(fields, nullptr);
    CPDFitemList leaves;
    // Fields can nest, so each top-level field adds its leaves to one shared list. The comparison
    // below pairs by position, which requires the same order as qpdf's list.
    for (int i = 0; i < fields->GetCount(); ++i) doc.CollectFieldLeaves(fields->GetAt(i), leaves);
    const QJsonArray theirs = acroform.value("fields").toArray();
    ASSERT_EQ(leaves.GetCount(), theirs.size());
    for (int i = 0; i < theirs.size(); ++i) {
      const QJsonObject field = theirs.at(i).toObject();
      auto* leaf = static_cast<CPDFvDictionary*>(leaves.GetAt(i));
      const auto [number, generation] =
          ParseReference(field.value("annotation").toObject().value("object").toString());
      EXPECT_EQ(leaf->ObjectNumber(), number) << "widget " << i;
      EXPECT_EQ(leaf->Generation(), generation);
      // qpdf's "pageposfrom1" counts pages from 1, as GetFieldPageNumber does.
      EXPECT_EQ(doc.GetFieldPageNumber(leaf), field.value("pageposfrom1").toInt()) << "widget " << i;
    }
  }
}

// The numbers come in file order. In a file that grew by appended updates this is oldest first.
std::vector<PDFoffset> StartxrefNumbers(const std::string& bytes) {
  std::vector<PDFoffset> values;
  const std::regex pattern("startxref\\s+(\\d+)");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), pattern); it != std::sregex_iterator(); ++it) {
    values.push_back(std::stoll((*it)[1]));
  }
  return values;
}

TEST(PdfDocument, ThreeRevisionsNewestFirst) {
  const std::string path = FixturePath("revisions.pdf");
  const std::string bytes = qem::testing::ReadWholeFile(path);
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(path.c_str()));
  ASSERT_NE(doc.GetTrailer(), nullptr);
  // Each update is appended, so the newest trailer is the last one in the bytes.
  EXPECT_EQ(doc.GetTrailer()->Position(), static_cast<PDFoffset>(bytes.rfind("trailer")));
  ASSERT_EQ(doc.GetOlderTrailers().size(), 2u);
  const auto values = StartxrefNumbers(bytes);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(doc.GetStartxrefValues(), values);
  // The two lists run in opposite directions: startxref values oldest first, trailers newest
  // first. With three revisions the newest section stands at values[2], its /Prev names values[1],
  // and the next older trailer's /Prev names values[0]. The oldest trailer has no /Prev.
  EXPECT_EQ(doc.GetTrailer()->GetDictionary()->GetInteger("/Prev"), values[1]);
  EXPECT_EQ(doc.GetOlderTrailers()[0]->GetDictionary()->GetInteger("/Prev"), values[0]) << "newest first";
  EXPECT_FALSE(doc.GetOlderTrailers()[1]->GetDictionary()->HasKey("/Prev"));
  // Page 4 was rewritten by both updates: the newest offset wins.
  CPDFvDictionary* page = doc.AsDictionary(CPDFDoc::NewReference(4, 0, &doc));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetInteger("/Rotate"), 180);
  EXPECT_EQ(doc.GetSize(), 6);
  EXPECT_EQ(doc.AsDictionary(doc.GetTrailer()->GetDictionary()->Get("/Info", true))->GetString("/Title"),
            "Revision two");
}

TEST(PdfDocument, MoreThanAHundredRevisionsKeepTheNewest) {
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(FixturePath("revisions-105.pdf").c_str()));
  // The newest trailer is kept apart from the older ones, so 105 revisions give 104 older trailers
  // but 105 startxref values.
  EXPECT_EQ(doc.GetOlderTrailers().size(), 104u);
  EXPECT_EQ(doc.GetStartxrefCount(), 105);
  EXPECT_EQ(doc.AsDictionary(CPDFDoc::NewReference(4, 0, &doc))->GetInteger("/Revision"), 105);
  EXPECT_EQ(doc.GetPageCount(), 1);
}

// A cross-reference stream's dictionary serves as the trailer of its revision, recognized here by
// its /Type of /XRef. Streams and classic trailers must end up in one list, ordered by age and not
// by form.
TEST(PdfDocument, UpdatesWithCrossReferenceStreamsAreNewest) {
  const std::string path = FixturePath("mixed.pdf");
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(path.c_str()));
  ASSERT_NE(doc.GetTrailer(), nullptr);
  EXPECT_EQ(doc.GetTrailer()->GetDictionary()->GetType(), "/XRef");
  EXPECT_EQ(doc.GetTrailer()->GetDictionary()->GetInteger("/Size"), 9);
  ASSERT_EQ(doc.GetOlderTrailers().size(), 2u);
  EXPECT_EQ(doc.GetOlderTrailers()[0]->GetDictionary()->GetType(), "/XRef");
  EXPECT_FALSE(doc.GetOlderTrailers()[1]->GetDictionary()->HasKey("/Type")) << "the classic trailer last";
  EXPECT_EQ(doc.GetStartxrefCount(), 3);
  EXPECT_EQ(doc.AsDictionary(CPDFDoc::NewReference(4, 0, &doc))->GetInteger("/Rotate"), 270);
  EXPECT_EQ(doc.GetPageCount(), 1);
}

TEST(PdfDocument, AClassicUpdateBehindCrossReferenceStreamsKeepsTheirObjects) {
  // A classic revision appended to a file whose objects stand in object streams, as a signature
  // is: the catalog and pages are still found through the older stream.
  std::string bytes = qem::testing::ReadWholeFile(FixturePath("objstm.pdf"));
  std::smatch root, last;
  // The catalog may lie inside an object stream, but the dictionary that names it is plain text,
  // so its number can be read with a pattern.
  ASSERT_TRUE(std::regex_search(bytes, root, std::regex(R"(/Root (\d+) 0 R)")));
  std::string::const_iterator from = bytes.begin();
  std::string previous;
  // Each round continues behind the previous match, so the loop ends with the file's last
  // startxref number, which the new trailer takes as its /Prev.
  for (std::smatch m; std::regex_search(from, bytes.cend(), m, std::regex(R"(startxref\s+(\d+))")); from = m.suffix().first)
    previous = m[1];
  ASSERT_FALSE(previous.empty());
  // The appended text begins with an LF, so the object's first digit stands one byte past the old
  // end. The table's position is taken after the object was added and needs no such step.
  const std::size_t object = bytes.size() + 1;
  bytes += "\n900 0 obj\n<< /Marker true >>\nendobj\n";
  const std::size_t xref = bytes.size();
  char row[32];
  // A classic entry takes 20 bytes: ten digits, a blank, five digits, a blank, the letter, then a
  // blank and an LF. A row of another length would break readers that compute an entry's position.
  std::snprintf(row, sizeof row, "%010zu 00000 n \n", object);
  bytes += "xref\n900 1\n" + std::string(row) + "trailer\n<< /Size 901 /Root " + root[1].str() + " 0 R /Prev " +
           previous + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const std::string path = WriteTempPdf("objstm-update.pdf", bytes);
  CPDFDoc original, updated;
  ASSERT_TRUE(original.Load(FixturePath("objstm.pdf").c_str()));
  ASSERT_TRUE(updated.Load(path.c_str()));
  EXPECT_GT(original.GetPageCount(), 0);
  // The new section lists only object 900, so the catalog and the pages must be found by going
  // back through /Prev.
  EXPECT_EQ(updated.GetPageCount(), original.GetPageCount());
  EXPECT_NE(updated.GetPageObject(1), nullptr);
  EXPECT_EQ(updated.GetLastErrorCode(), 0u);
  EXPECT_NE(updated.AsDictionary(CPDFDoc::NewReference(900, 0, &updated)), nullptr);
  EXPECT_EQ(qem::testing::RunCommand({"qpdf", "--check", path}).exitCode, 0);
}

TEST(PdfDocument, PageLookupsSetTheirLastErrorCodes) {
  CPDFDoc fresh;
  EXPECT_EQ(fresh.GetLastErrorCode(), 0xFFFFFFFFu) << "never loaded";
  const std::string good = WriteTempPdf("codes.pdf", ClassicPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                                 "<< /Type /Page /Parent 2 0 R >>"}));
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(good.c_str()));
  EXPECT_EQ(doc.GetLastErrorCode(), 0u);
  EXPECT_EQ(doc.GetStatus(), 0);
  EXPECT_NE(doc.GetPageObject(1), nullptr);
  EXPECT_EQ(doc.GetPageObject(0), nullptr);
  EXPECT_EQ(doc.GetLastErrorCode(), 0x8041FFFFu);
  EXPECT_NE(doc.GetPageObject(1), nullptr);
  EXPECT_EQ(doc.GetLastErrorCode(), 0x8041FFFFu) << "a success leaves the failure in place";
  // A successful load resets the code to 0. Without it the next check could not tell a new failure
  // from the one still in place.
  ASSERT_TRUE(doc.Load(good.c_str()));
  EXPECT_EQ(doc.GetPageObject(2), nullptr);
  EXPECT_EQ(doc.GetLastErrorCode(), 0x8041FFFFu);

  const std::string noRoot = WriteTempPdf("no-root.pdf", ClassicPdf({"<< /Type /Pages /Kids [] /Count 0 >>"}, "", "1.4"));
  std::string text = qem::testing::ReadWholeFile(noRoot);
  // The 11 characters of the entry become as many blanks, so the file keeps its length and no byte
  // moves.
  text.replace(text.find("/Root 1 0 R"), 11, "           ");
  qem::testing::WriteWholeFile(noRoot, text);
  CPDFDoc rootless;
  ASSERT_TRUE(rootless.Load(noRoot.c_str()));
  EXPECT_EQ(rootless.GetPageObject(0), nullptr);
  // Page 0 would give 0x8041FFFF in a document with a root; the other code here shows that the
  // missing root is reported first.
  EXPECT_EQ(rootless.GetLastErrorCode(), 0x8041010Fu);
}

TEST(PdfDocument, HeadersVersionsAndBadFiles) {
  const std::string sparse = qem::testing::FreshTempPath("sparse.pdf").string();
  qem::testing::WriteWholeFile(sparse, "%PDF-1.4\n");
  // The header is valid, but the size is 2^31 bytes, one more than a signed 32-bit integer holds.
  // Growing the file this way needs no 2 GiB buffer in memory.
  std::filesystem::resize_file(sparse, std::uintmax_t{1} << 31);
  // The version is expected even where the load is refused: a 2.0 header is read and then turned
  // down, while the 2 GiB file reports 0 although it begins with a 1.4 header.
  struct Case {
    const char* name;
    std::string path;
    bool loads;
    double version;
    int pages;
  };
  const Case kCases[] = {
      {"byte order mark", FixturePath("bom-1.6.pdf"), true, 1.6, 1},
      {"lower-case header", FixturePath("lower-1.3.pdf"), true, 1.3, 3},
      {"version 2.0", FixturePath("header-2.0.pdf"), false, 2.0, 0},
      {"empty file", FixturePath("empty.pdf"), false, 0, 0},
      {"no trailer", FixturePath("no-trailer.pdf"), true, 1.4, 0},
      {"truncated", FixturePath("truncated.pdf"), true, 1.4, 0},
      {"random bytes", FixturePath("random.pdf"), true, 1.4, 0},
      {"2 GiB", sparse, false, 0, 0},
      {"missing", FixturePath("no-such-file.pdf"), false, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CPDFDoc doc;
    EXPECT_EQ(doc.Load(c.path.c_str()), c.loads);
    EXPECT_DOUBLE_EQ(doc.GetHeaderVersion(), c.version);
    EXPECT_EQ(doc.GetPageCount(), c.pages);
    EXPECT_EQ(doc.GetSize(), c.pages ? doc.GetSize() : 0);
    EXPECT_FALSE(doc.HasAcroForm());
  }
  // The file lies outside a TempFolder, so it is removed by hand. The loop uses EXPECT only, so a
  // failed case still gets here.
  std::filesystem::remove(sparse);
}

TEST(PdfDocument, CatalogVersionAndEnsureVersion14) {
  const std::string v13 = WriteTempPdf("v13.pdf", ClassicPdf({"<< /Type /Catalog /Version /1.5 /Pages 2 0 R >>",
                                                              "<< /Type /Pages /Kids [] /Count 0 >>"},
                                                             "", "1.3"));
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(v13.c_str()));
  // The header says 1.3 and the catalog 1.5. After the load both getters give 1.5, so
  // GetHeaderVersion is not always the number in the file's first line.
  EXPECT_DOUBLE_EQ(doc.GetVersion(), 1.5);
  EXPECT_DOUBLE_EQ(doc.GetHeaderVersion(), 1.5) << "the load keeps the catalog's version";

  CPDFDoc old;
  ASSERT_TRUE(old.Load(FixturePath("lower-1.3.pdf").c_str()));
  // True means that the document had to be changed: its catalog gained /Version /1.4 and was
  // queued as an update object. For the classic fixture below the answer is false and the queue
  // stays empty.
  EXPECT_TRUE(old.EnsureVersion14());
  ASSERT_EQ(old.GetUpdateObjectCount(), 1);
  auto* catalog = static_cast<CPDFvObject*>(old.GetUpdateObjects().GetAt(0));
  EXPECT_EQ(static_cast<CPDFvDictionary*>(catalog->GetValue())->GetName("/Version"), "/1.4");
  // Adding the queued catalog a second time leaves the count at 1, which keeps an update from
  // defining the same object twice.
  old.AddUpdateObject(catalog);
  EXPECT_EQ(old.GetUpdateObjectCount(), 1) << "each object number once";
  EXPECT_EQ(old.GetMaxUpdateObjectNumber(), catalog->ObjectNumber());

  CPDFDoc current;
  ASSERT_TRUE(current.Load(FixturePath("classic.pdf").c_str()));
  EXPECT_FALSE(current.EnsureVersion14());
  EXPECT_EQ(current.GetUpdateObjectCount(), 0);
}

TEST(PdfDocument, PageTreeCountsAndFieldPages) {
  // Root kids: node 3 (/Count 3: pages 4, 5, 6), page 7; the root claims 7 pages.
  const std::string path = WriteTempPdf("tree.pdf", ClassicPdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R 9 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 7 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 3 0 R >>", "<< /Type /Page /Parent 3 0 R >>", "<< /Type /Page /Parent 3 0 R >>",
      "<< /Type /Page /Parent 2 0 R >>",
      "<< /FT /Sig /T (A) /P 7 0 R >>",
      "<< /FT /Tx /T (B) /P 10 0 R >>",
      "<< /Type /Page >>",
  }, "/Info 11 0 R"));
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(path.c_str()));
  EXPECT_EQ(doc.GetPageCount(), 7) << "the root's /Count, whatever can be reached";
  EXPECT_EQ(doc.GetSize(), 10);
  CPDFvArray* kids = RootKids(doc);
  struct Case {
    int page;
    int object;  // 0: none
  };
  // Node 3 counts 3 pages, so page 4 is the first after it, object 7. The root claims 7 pages but
  // only 4 can be reached, so page 5 gives none, and so do 0 and a negative number.
  for (const Case c : {Case{1, 4}, Case{2, 5}, Case{3, 6}, Case{4, 7}, Case{5, 0}, Case{0, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.page);
    CPDFvObject* page = doc.FindPage(c.page, kids, 0);
    EXPECT_EQ(page ? page->ObjectNumber() : 0, c.object);
  }
  // Field 8 names page object 7 in its /P, which is the fourth page when the tree is counted in
  // order.
  EXPECT_EQ(doc.GetFieldPageNumber(doc.AsDictionary(CPDFDoc::NewReference(8, 0, &doc))), 4);
  EXPECT_EQ(doc.GetFieldPageNumber(doc.AsDictionary(CPDFDoc::NewReference(9, 0, &doc))), 1)
      << "a page without /Parent and /Kids is its own tree";
  EXPECT_EQ(doc.GetFieldPageNumber(nullptr), 0);
  // This first call fixes the answer, so it has to come before the entry is added below; asked for
  // the first time afterwards, the test would not show that the answer is kept.
  EXPECT_FALSE(doc.IsEncrypted());
  // The answer is kept: a trailer that gains /Encrypt later changes nothing.
  auto* encrypt = NewItem<CPDFvDictionary>(&doc, nullptr);
  doc.GetTrailer()->GetDictionary()->Add("/Encrypt", encrypt);
  EXPECT_FALSE(doc.IsEncrypted());
}

// Every object any section lists, resolved; every page; every field's page.
void WalkEverything(CPDFDoc& doc) {
  // This is a copy, so adding the current section leaves the document's own list as it was. The
  // order plays no part here, since each section is visited in full.
  std::vector<CPDFvXref*> sections = doc.GetOlderXrefs();
  if (doc.GetXref()) sections.push_back(doc.GetXref());
  for (CPDFvXref* xref : sections) {
    for (int i = 0; i < xref->GetEntryCount(); ++i) {
      const CPDFvXrefEntry& e = xref->GetEntry(i);
      // The targets are not checked: the walk is there to show that resolving whatever a damaged
      // table lists comes to an end.
      if (e.inUse) CPDFDoc::NewReference(e.objectNumber, e.generation, &doc)->GetTarget();
    }
  }
  // RootKids uses the trailer without a check, so a document without one has to stop here.
  if (!doc.GetTrailer()) return;
  CPDFvArray* kids = RootKids(doc);
  // The page count is the number the root claims, not the pages that exist, so a damaged file
  // could ask for billions of lookups. The cap keeps the time limit a measure of the reader and
  // not of that number.
  const int count = std::min(doc.GetPageCount(), 1000);
  for (int p = 1; p <= count; ++p) doc.FindPage(p, kids, 0);
  CPDFvDictionary* catalog = doc.AsDictionary(doc.GetTrailer()->GetDictionary()->Get("/Root", true));
  CPDFvDictionary* form = catalog ? doc.AsDictionary(catalog->Get("/AcroForm", true)) : nullptr;
  CPDFvArray* fields = form ? doc.AsArray(form->Get("/Fields", true)) : nullptr;
  CPDFitemList leaves;
  // Any step above may have given null, so the loop tests the array before it asks for the count.
  for (int i = 0; fields && i < fields->GetCount(); ++i) doc.CollectFieldLeaves(fields->GetAt(i), leaves);
  for (int i = 0; i < leaves.GetCount(); ++i) doc.GetFieldPageNumber(static_cast<CPDFvDictionary*>(leaves.GetAt(i)));
}

TEST(PdfDocument, MalformedFilesEndCleanlyWithinASecond) {
  struct Case {
    const char* name;
    int pages;
  };
  const Case kCases[] = {{"kids-cycle.pdf", 2}, {"self-length.pdf", 1}, {"nested.pdf", 0},
                         {"inflate-bomb.pdf", 0}, {"truncated.pdf", 0}, {"random.pdf", 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    CPDFDoc doc;
    // The result is ignored because some of these files are refused. A refused document must still
    // answer the calls below: the looping page tree reports its 2 pages although its load fails.
    doc.Load(FixturePath(c.name).c_str());
    EXPECT_EQ(doc.GetPageCount(), c.pages);
    WalkEverything(doc);
    // The limit covers the load and the whole walk, so a loop or an oversized stream met only
    // while resolving counts as well.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  CPDFDoc cycle;
  ASSERT_FALSE(cycle.Load(FixturePath("kids-cycle.pdf").c_str())) << "a looping page tree is refused";
  EXPECT_EQ(cycle.GetLastErrorCode(), qem::pdf::kErrorPageTreeLoop);
  // The lookups must end by themselves even though the load was refused, each with its empty
  // answer: no page, page number 0 and no leaves.
  EXPECT_EQ(cycle.FindPage(1, RootKids(cycle), 0), nullptr);
  CPDFvDictionary* field = cycle.AsDictionary(CPDFDoc::NewReference(5, 0, &cycle));
  EXPECT_EQ(cycle.GetFieldPageNumber(field), 0);
  CPDFitemList leaves;
  cycle.CollectFieldLeaves(field, leaves);
  EXPECT_EQ(leaves.GetCount(), 0);

  CPDFDoc lengths;
  ASSERT_TRUE(lengths.Load(FixturePath("self-length.pdf").c_str()));
  // Two outcomes are accepted for these objects: the reference finds nothing, or the value it
  // finds is not a stream.
  for (int n = 4; n <= 6; ++n) {
    CPDFvObject* object = CPDFDoc::NewReference(n, 0, &lengths)->GetTarget();
    EXPECT_TRUE(!object || object->GetValue()->ItemType() != PDF_ITEM_STREAM) << n;
  }
}

}  // namespace

namespace {

// A page tree that contains itself is refused by the load, whichever way it loops; trees that
// only look alike (a node shared by two parents, a deep chain) still load.
TEST(PdfDocument, APageTreeThatContainsItselfIsRefused) {
  for (const auto& c : qem::testing::LoopingPageTrees()) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTempPdf("looping.pdf", c.bytes);
    const auto info = qem::testing::RunCommand({"pdfinfo", path});
    const auto check = qem::testing::RunCommand({"qpdf", "--check", path});
    // Both tools report a loop that runs through /Kids but not one that only runs through /Parent.
    // The case's name tells which kind it is, while our load must refuse both.
    const bool throughKids = std::string(c.name).find("/Parent") == std::string::npos;
    EXPECT_EQ(info.output.find("Loop in Pages tree") != std::string::npos, throughKids) << info.output;
    EXPECT_EQ(check.output.find("Loop detected") != std::string::npos, throughKids) << check.output;
    CPDFDoc doc;
    EXPECT_FALSE(doc.Load(path.c_str()));
    EXPECT_EQ(doc.GetLastErrorCode(), qem::pdf::kErrorPageTreeLoop);
    EXPECT_NE(doc.GetStatus(), 0);
    // The second way to load must refuse the tree as well, not only Load.
    EXPECT_FALSE(doc.LoadReadable(path.c_str()));
  }
  std::vector<std::string> chain = {"<< /Type /Catalog /Pages 2 0 R >>"};
  constexpr int kLevels = 2000;
  for (int level = 0; level < kLevels; ++level) {
    // Object 1 is the catalog, so level 0 is object 2 and its kid object 3. Level 1999 is object
    // 2001 and points to the page, object 2002, whose /Parent is therefore kLevels + 1. Only the
    // root has no /Parent.
    const int self = level + 2;
    chain.push_back("<< /Type /Pages " + (level ? "/Parent " + std::to_string(self - 1) + " 0 R " : std::string()) +
                    "/Kids [" + std::to_string(self + 1) + " 0 R] /Count 1 >>");
  }
  chain.push_back("<< /Type /Page /Parent " + std::to_string(kLevels + 1) + " 0 R >>");
  // Meeting a node twice is not yet a loop. In the second tree the root lists node 4 twice and is
  // itself not below it, so a check that refused every repeated node would turn down a tree that
  // ends. The deep chain repeats nothing but would fail under a low depth limit.
  const struct {
    const char* name;
    std::string bytes;
  } kTrees[] = {
      {"one page", qem::testing::OnePagePdf()},
      {"a node shared by two parents",
       ClassicPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 4 0 R] /Count 2 >>",
                   "<< /Type /Page /Parent 4 0 R >>", "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>"})},
      {"2000 levels", ClassicPdf(chain)},
  };
  for (const auto& c : kTrees) {
    SCOPED_TRACE(c.name);
    CPDFDoc doc;
    EXPECT_TRUE(doc.Load(WriteTempPdf("tree-like.pdf", c.bytes).c_str()));
    // The code and the status are checked beside the result, so a load that succeeds but leaves a
    // loop error behind fails too.
    EXPECT_EQ(doc.GetLastErrorCode(), 0u);
    EXPECT_EQ(doc.GetStatus(), 0);
  }
}

}  // namespace
