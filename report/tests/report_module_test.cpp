// The staged qemVReport through its seven exports: a fresh copy of the module per test, so each
// starts before initialize.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/module.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "report/tests/pdf_checks.h"
#include "report/tests/property_job.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::NumberVariant;
using qem::testing::PropertyJob;
using qem::testing::TextVariant;

// Names the statuses that the module's exports answer; the tests drive them in the order
// initialize, SetJob for a handle, SetData for the input, DoJob for the report, GetData and
// CloseJob. Success is not one single value: CloseJob answers 1, some SetData items answer 0, and
// DoJob answers 0 for a PDF made from XML. Compare with the value a call is documented to give by
// its test, not with kOk in general.
constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kNotSupported = 0xE100FFF0u;
constexpr DWORD kNotInitialized = 0xE100FFF1u;
constexpr DWORD kNullPointer = 0xE100FFF9u;
constexpr DWORD kMemory = 0xE100FFFAu;
constexpr DWORD kBadParameter = 0xE100FFFCu;
constexpr DWORD kBadHandle = 0xE100FFFEu;
constexpr DWORD kException = 0xE100FFFFu;

// Loads the module, binds its entry points and wraps the variant handling of the calls. SetUp does
// not initialize it; a test calls Start for that.
class ReportModule : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = qem::testing::FreshTempPath("qemVReport");
    const fs::path copy = m_folder / "qemVReport.so";
    // A library loaded twice from one path is the same instance and shares its globals. The copy
    // in a fresh folder gives the test its own state, and a folder without language modules.
    qem::testing::ReplaceWithCopy(fs::path(std::getenv("QEM_STAGE_DIR")) / "qemVReport.so", copy);
    m_library = LoadLibraryA(copy.c_str());
    ASSERT_NE(m_library, nullptr);
    Bind(m.initialize, "initialize");
    Bind(m.finalize, "finalize");
    Bind(m.SetJob, "SetJob");
    Bind(m.SetData, "SetData");
    Bind(m.DoJob, "DoJob");
    Bind(m.GetData, "GetData");
    Bind(m.CloseJob, "CloseJob");
  }
  void TearDown() override {
    // The handle is null if loading failed, since TearDown runs after a failed SetUp too.
    if (m_library) FreeLibrary(m_library);
  }
  template <class F>
  void Bind(F& entry, const char* name) {
    // The function type comes from the field passed in, so the cast is as right as the field's
    // declaration: the compiler cannot compare it with the export.
    entry = reinterpret_cast<F>(GetProcAddress(m_library, name));
    ASSERT_NE(entry, nullptr) << name;
  }
  void Start() {
    // The first field is the record's size. With 20 the module also writes the order field, which
    // it leaves alone for a record of 16.
    tagSqemModuleInfo info{20, 0, 0, 0, 0};
    ASSERT_EQ(m.initialize(&info), kOk);
  }
  // EXPECT is used because ASSERT cannot leave a function that returns a value; a failed call
  // therefore shows as a failure plus the handle 0.
  LONG Open(DWORD type = 0x2100) {
    LONG handle = 0, result = 0;
    EXPECT_EQ(m.SetJob(NumberVariant(static_cast<LONG>(type)), 0, &handle, &result), kOk);
    return handle;
  }
  // Takes over the variant and clears it after the call, so a caller must not use or clear its own
  // copy again. The table in EntryTable relies on each of its values being passed once.
  DWORD Set(LONG handle, DWORD id, VARIANT value, LONG flags = 0) {
    LONG result = 0;
    const DWORD status = m.SetData(handle, NumberVariant(static_cast<LONG>(id)), value, flags, &result);
    VariantClear(&value);
    return status;
  }
  DWORD Run(LONG handle, LONG flags = 0x20000000) {
    VARIANT empty;
    VariantInit(&empty);
    LONG result = 0;
    return m.DoJob(handle, empty, flags, &result);
  }

  // A report of a job object that holds these properties: its XML.
  std::string Report(const platform::ComPtr<PropertyJob>& job) {
    // With this value the run hands its XML to the job object; with an empty one it writes a PDF,
    // as XmlReachesTheJobObjectAndThePdfItsFolder shows.
    job->SetText(0x80008000u, "XMLTXT");
    const LONG handle = Open();
    VARIANT dispatch;
    VariantInit(&dispatch);
    dispatch.vt = VT_DISPATCH;
    // The variant borrows the pointer without adding a reference. It must not be cleared, as that
    // would release a reference it does not own.
    dispatch.pdispVal = static_cast<IqemJob*>(job.Get());
    LONG result = 0;
    EXPECT_EQ(m.SetData(handle, NumberVariant(0xF0030000), dispatch, 0, &result), kOk);
    EXPECT_EQ(Run(handle), kOk);
    // Closing the handle lets the next report of the same test start with a new job record.
    EXPECT_EQ(m.CloseJob(handle, 0, &result), 1u);
    return job->Text(0x8000800Fu);
  }

  fs::path m_folder;
  HMODULE m_library = nullptr;
  CqemModule m;  // only its entry-point fields: never loaded through it
};

TEST_F(ReportModule, EveryExportWaitsForInitialize) {
  // Both start at 7, a value the call would change if it wrote to them.
  LONG handle = 7, result = 7;
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(m.SetJob(NumberVariant(0x2100), 0, &handle, &result), kNotInitialized);
  EXPECT_EQ(handle, 7) << "out-parameters are not written";
  EXPECT_EQ(m.SetData(1, NumberVariant(0x80008100), empty, 0, &result), kNotInitialized);
  EXPECT_EQ(m.DoJob(1, empty, 0, &result), kNotInitialized);
  EXPECT_EQ(m.GetData(0, NumberVariant(0x80008282), 0, &empty, &result), kNotInitialized);
  EXPECT_EQ(m.CloseJob(1, 0, &result), kNotInitialized);
  // The null record is refused and the module stays startable: the next call succeeds.
  EXPECT_EQ(m.initialize(nullptr), kNullPointer);
  tagSqemModuleInfo small{16, 5, 0, 0, 0};
  EXPECT_EQ(m.initialize(&small), kOk) << "no language module in the folder: still started";
  EXPECT_EQ(small.dwOrder, 5u) << "a short record keeps its order";
  tagSqemModuleInfo info{20, 0, 0, 0, 0};
  // A second initialize is accepted while the module is already running.
  EXPECT_EQ(m.initialize(&info), kOk);
  EXPECT_EQ(info.dwOrder, 0x9001u);
  EXPECT_EQ(m.finalize(), kOk);
  // One finalize is enough although initialize succeeded twice, so the calls are not counted.
  EXPECT_EQ(m.SetJob(NumberVariant(0x2100), 0, &handle, &result), kNotInitialized);
}

// Walks through accepted and refused arguments of SetJob, SetData, GetData, DoJob and CloseJob in
// one session; later steps use the handles opened first.
TEST_F(ReportModule, EntryTable) {
  Start();
  LONG handle = 0, result = 0;
  // 8448 is 0x2100 in decimal: 2 * 4096 + 256.
  VARIANT jobType = TextVariant("8448");
  const DWORD set = m.SetJob(jobType, 0, &handle, &result);
  // Cleared before the check, because a failing ASSERT would leave the test with the text still
  // allocated.
  VariantClear(&jobType);
  ASSERT_EQ(set, kOk) << "a BSTR job type is converted first";
  EXPECT_NE(handle, 0);
  LONG other = 0;
  EXPECT_EQ(m.SetJob(NumberVariant(5), 0, &other, &result), kBadParameter);
  EXPECT_EQ(m.SetJob(NumberVariant(0x2100), 0, nullptr, &result), kNullPointer) << "no record nobody can name";
  // This handle is of the XML-to-PDF type and stays without input until the run near the end.
  EXPECT_EQ(m.SetJob(NumberVariant(static_cast<LONG>(0x8001000Fu)), 0, &other, &result), kOk);
  struct Case {
    const char* name;
    LONG handle;
    DWORD id;
    VARIANT value;
    LONG flags;
    DWORD expected;
  };
  // Handle 0 addresses the module itself, so its items differ from those of a job: an item unknown
  // there is kNotSupported, not kBadHandle. A zero for the signature result or job object is
  // accepted with 0, while an unknown nonzero token is kBadHandle. The flag 0x40000000 is looked
  // at before the handle and the item, so even a dead handle answers 0.
  const Case cases[] = {
      {"module item ignored", 0, 0x80001010u, NumberVariant(1), 0, kOk},
      {"host interface", 0, 0xF0010001u, NumberVariant(0x1234), 0, kOk},
      {"host interface no number", 0, 0xF0010001u, TextVariant("x"), 0, kBadParameter},
      {"module unknown", 0, 0x80008100u, TextVariant("x"), 0, kNotSupported},
      {"item text", handle, 0x80008140u, TextVariant("a.pdf"), 0, kOk},
      {"item of another type", handle, 0x80008140u, NumberVariant(1), 0, kBadParameter},
      {"no such item", handle, 0x80008120u, TextVariant("x"), 0, kNotSupported},
      {"XML of another type", handle, 0x8000800Fu, NumberVariant(1), 0, kBadParameter},
      {"XML", handle, 0x8000800Fu, TextVariant("<protocol/>"), 0, kOk},
      {"signature result 0", handle, 0x80008003u, NumberVariant(0), 0, 0},
      {"signature result unknown token", handle, 0x80008003u, NumberVariant(0x4711), 0, kBadHandle},
      {"job object unknown token", handle, 0x80008002u, NumberVariant(0x4711), 0, kBadHandle},
      {"job object null", handle, 0x80008002u, NumberVariant(0), 0, 0},
      {"XML result unknown token", handle, 0x80008004u, NumberVariant(0x4711), 0, kBadHandle},
      {"job interface of another type", handle, 0xF0030000u, NumberVariant(1), 0, kBadParameter},
      {"host flag: nothing done", handle, 0x80008120u, TextVariant("x"), 0x40000000, 0},
      {"host flag on a dead handle", 0x7777, 0x80008140u, TextVariant("x"), 0x40000000, 0},
      {"dead handle", 0x7777, 0x80008140u, TextVariant("x"), 0, kBadHandle},
  };
  for (const Case& c : cases) EXPECT_EQ(Set(c.handle, c.id, c.value, c.flags), c.expected) << c.name;

  VARIANT value;
  VariantInit(&value);
  // The location belongs to the module and is asked for with handle 0. Before a report it is an
  // empty BSTR, not an empty variant.
  ASSERT_EQ(m.GetData(0, NumberVariant(0x80008282), 0, &value, &result), kOk);
  EXPECT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(value.bstrVal), 0u) << "no report yet";
  VariantClear(&value);
  EXPECT_EQ(m.GetData(0, NumberVariant(0xC0000002), 0, &value, &result), kOk);
  EXPECT_EQ(m.GetData(0, NumberVariant(0x80008282), 0, nullptr, &result), 0u) << "nothing to write into";
  EXPECT_EQ(m.GetData(0, NumberVariant(0x80008100), 0, &value, &result), kNotSupported);
  EXPECT_EQ(m.GetData(0x7777, NumberVariant(0x80008282), 0, &value, &result), kBadHandle);

  // With 0x40000000 the number is not looked up as a handle: neither value comes from SetJob here,
  // yet neither is refused with kBadParameter. The failure inside the builder comes back as a
  // status and does not leave the module as an exception.
  EXPECT_EQ(Run(0x2100, 0x40000000), kException) << "the builder without a job record";
  EXPECT_EQ(Run(0x1234, 0x40000000), kOk);
  EXPECT_EQ(Run(other), kMemory) << "a PDF from XML without XML or path: no file";
  EXPECT_EQ(m.CloseJob(handle, 0, &result), 1u);
  // Closing twice is harmless but distinguishable: the second answer has all bits set.
  EXPECT_EQ(m.CloseJob(handle, 0, &result), 0xFFFFFFFFu);
  EXPECT_EQ(Run(handle), kBadParameter) << "a closed handle";
  // A closed handle gives different errors: DoJob says kBadParameter and SetData says kBadHandle.
  EXPECT_EQ(Set(handle, 0x80008140u, TextVariant("x")), kBadHandle);
}

TEST_F(ReportModule, XmlReachesTheJobObjectAndThePdfItsFolder) {
  Start();
  const auto job = PropertyJob::Make();
  job->SetText(0x80008000u, "XMLTXT");
  job->SetText(0x80008140u, "/tmp/A<B & C>ä.p7m");
  const LONG handle = Open();
  // The text would show up in the protocol if it were kept; its absence is checked after the run.
  EXPECT_EQ(Set(handle, 0x80008140u, TextVariant("not stored"), 0x40000000), 0u);
  VARIANT dispatch;
  VariantInit(&dispatch);
  dispatch.vt = VT_DISPATCH;
  dispatch.pdispVal = static_cast<IqemJob*>(job.Get());
  LONG result = 0;
  ASSERT_EQ(m.SetData(handle, NumberVariant(0xF0030000), dispatch, 0, &result), kOk);
  // A DoJob started while one runs (here from inside the job object's answer) is refused.
  DWORD nested = 0;
  // Reading the format property happens in the middle of the run, which makes it a place to start
  // a second one. The test for 0 keeps later reads from starting another.
  job->m_onGet = [&](DWORD id) {
    if (id == 0x80008000u && nested == 0) nested = Run(handle);
  };
  EXPECT_EQ(Run(handle), kOk);
  EXPECT_EQ(nested, kBadParameter);
  // The callback refers to local variables, so it is taken off before the job object is used
  // again.
  job->m_onGet = nullptr;
  const std::string xml = job->Text(0x8000800Fu);
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u) << xml;
  EXPECT_EQ(xml.find("</?xml>"), std::string::npos) << "handed back without its end mark";
  EXPECT_NE(xml.find("A&lt;B &amp; C&gt;ä.p7m"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("not stored"), std::string::npos) << "SetData with the host flag stores nothing";

  job->SetText(0x80008000u, "");
  // The test does not create this folder; the run has to do it.
  const fs::path out = m_folder / "out";
  job->SetText(0x80008282u, out.string());
  EXPECT_EQ(Run(handle), kOk) << "the PDF is written into the folder 0x80008282 names";
  // The PDF is named after the document without its path: "<" and ">" become "_", while "&", the
  // blanks and the letter "ä" stay, and ".pdf" is added to the whole name, including ".p7m".
  const std::string report = qem::testing::ReadFileOrEmpty(out / "A_B & C_ä.p7m.pdf");
  EXPECT_EQ(report.rfind("%PDF-1.4", 0), 0u);
  VARIANT location;
  VariantInit(&location);
  ASSERT_EQ(m.GetData(0, NumberVariant(0x80008282), 0, &location, &result), kOk);
  EXPECT_EQ(SysStringLen(location.bstrVal), 0u) << "a written report empties the location";
  VariantClear(&location);
  EXPECT_EQ(m.CloseJob(handle, 0, &result), 1u);
}

// Job 0x8001000F: a hand-written protocol of three chapters and one link, rendered to a
// valid PDF/A-1b file; the result letter chooses the status parts; no XML writes nothing.
TEST_F(ReportModule, XmlToPdfJob) {
  Start();
  // The link in the first chapter points to the label of the third. The second has neither label
  // nor bookmark, so both have to be optional.
  const std::string chapters =
      "<chapter><caption>Eins</caption><label>one</label><bookmark>Eins</bookmark><text>Siehe "
      "#LINK#three#Kapitel drei#LINK#.</text></chapter>"
      "<chapter><caption>Zwei</caption><text>Zweiter Text</text></chapter>"
      "<chapter><caption>Drei</caption><label>three</label><bookmark>Drei</bookmark><text>Ende</text></chapter>";
  // Each letter is recognised by the size of an image in the file. An empty result is a case of
  // its own and not an error.
  const struct {
    const char* result;
    const char* size;
  } cases[] = {{"y", "/Width 485 /Height 478"}, {"n", "/Width 472 /Height 477"}, {"", "/Width 89 /Height 515"}};
  for (const auto& c : cases) {
    const LONG handle = Open(0x8001000Fu);
    const fs::path file = m_folder / (std::string("xml_") + c.result + ".pdf");
    // Here the property holds the full path of the file, whereas the job object in the test above
    // names a folder.
    ASSERT_EQ(Set(handle, 0x80008282u, TextVariant(file.string())), kOk);
    // The protocol is given without the end mark, so this job does not depend on it.
    ASSERT_EQ(Set(handle, 0x8000800Fu,
                  TextVariant(std::string("<?xml version=\"1.0\"?><protocol><result>") + c.result + "</result>" +
                              chapters + "</protocol>")),
              kOk);
    EXPECT_EQ(Run(handle), 0u) << "success answers 0";
    const std::string bytes = qem::testing::ReadFileOrEmpty(file);
    // The bytes are searched directly, which works because these dictionaries stand uncompressed
    // in the file.
    EXPECT_NE(bytes.find(c.size), std::string::npos) << c.result;
    EXPECT_NE(bytes.find("/Subtype/Link"), std::string::npos);
    // The outside checks run for one file of the three; the destinations listed by pdfinfo show
    // that named link targets were written.
    if (*c.result == 'y') {
      const auto preflight = report_test::RunPreflight(file.string());
      EXPECT_EQ(preflight.exitCode, 0) << preflight.output;
      const auto dests = qem::testing::RunCommand({"pdfinfo", "-dests", file.string()});
      EXPECT_NE(dests.output.find("section.2"), std::string::npos) << dests.output;
    }
    LONG result = 0;
    EXPECT_EQ(m.CloseJob(handle, 0, &result), 1u);
  }
  // A path alone must neither succeed nor leave an empty file behind.
  const LONG empty = Open(0x8001000Fu);
  ASSERT_EQ(Set(empty, 0x80008282u, TextVariant((m_folder / "none.pdf").string())), kOk);
  EXPECT_EQ(Run(empty), kMemory) << "no protocol";
  EXPECT_FALSE(fs::exists(m_folder / "none.pdf"));
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Two signatures as the kernel publishes them: the single properties and the property list.
platform::ComPtr<PropertyJob> TwoSignatures(VARIANT count) {
  const auto job = PropertyJob::Make();
  // The count comes first; the properties of a single signature lie at a base id plus its index,
  // so the second holder is 0x80002091.
  job->SetNumber(0x80002002u, 2);
  job->SetNumber(0x80002004u, 0x21002FFF);
  // The list gets a plain copy of the caller's count, whose text, if it has one, is then freed
  // with the other entries below. The caller gives it up.
  std::vector<std::pair<DWORD, VARIANT>> list{{0x80002002u, count}};
  for (DWORD n = 0; n < 2; ++n) {
    const std::string holder = n == 0 ? "Erika Mustermann" : "Max Muster";
    job->SetText(0x80002090u + n, holder);
    job->SetText(0x80002010u + n, n == 0 ? "20260101100000Z" : "20260202100000Z");
    // The suffix tells a record taken from the list from one taken from the single properties.
    list.emplace_back(0x80002090u + n, TextVariant(holder + " (list)"));
  }
  job->SetList(list);
  for (auto& entry : list) VariantClear(&entry.second);
  return job;
}

// Two records from the single properties and two from the list give four numbered captions. If the
// list's count is a text, its records are left out while the single ones remain: two.
TEST_F(ReportModule, SinglePropertiesAndThePropertyListEachGiveTheirRecords) {
  Start();
  const std::string both = Report(TwoSignatures(NumberVariant(2)));
  EXPECT_EQ(Count(both, "<caption>Informationen zur Signatur("), 4u) << both;
  EXPECT_NE(both.find("Max Muster (list)"), std::string::npos);
  EXPECT_NE(both.find("<result>y</result>"), std::string::npos) << "0x21002FFF";
  const std::string textCount = Report(TwoSignatures(TextVariant("2")));
  EXPECT_EQ(Count(textCount, "<caption>Informationen zur Signatur("), 2u) << "a count that is no number adds none";
  EXPECT_EQ(textCount.find("(list)"), std::string::npos);
}

TEST_F(ReportModule, ResultLettersOfTheOverallStatus) {
  Start();
  const struct { LONG status; const char* letter; } cases[] = {
      {0x21002FFF, "y"}, {static_cast<LONG>(0xE1002002u), "n"}, {static_cast<LONG>(0xE1002004u), "n"},
      {static_cast<LONG>(0xA1002005u), "c"}, {static_cast<LONG>(0xE1002001u), "c"}};
  for (const auto& c : cases) {
    // A new job object for each status, so the XML of an earlier report cannot satisfy the search.
    const auto job = PropertyJob::Make();
    // One signature is announced without holder or time; the report has to be built all the same.
    job->SetNumber(0x80002002u, 1);
    job->SetNumber(0x80002004u, c.status);
    EXPECT_NE(Report(job).find(std::string("<result>") + c.letter + "</result>"), std::string::npos) << std::hex << c.status;
  }
}

}  // namespace
