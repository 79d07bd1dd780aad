// pdfsealer as the viewer binds it: the staged pdfsealer.so through the module binder, its job
// records, named variables and data ids, and the answers of every failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "platform/os/library.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// The answers are spelled out as numbers, so the tests hold the module to these exact values. An
// answer of plain 0 also occurs below and is a third kind, neither this success code nor one of
// the errors.
constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kNotSupported = 0xE100FFF0u, kInvalid = 0xE100FFFCu, kBadHandle = 0xE100FFFEu;
constexpr DWORD kNull = 0xE100FFF9u, kException = 0xE100FFFFu;
// The kit's code is a negative number, while the module's answers are compared as DWORD: -10034
// becomes 0xFFFFD8CE.
constexpr DWORD kKitMissing = static_cast<DWORD>(-10034);
// The top bit is set, so the casts turn these into negative LONG values with the same bits, as a
// VT_I4 variant carries a signed number.
constexpr LONG kSignature = static_cast<LONG>(0x80010000u), kPrepare = static_cast<LONG>(0x80010001u),
               kEncode = static_cast<LONG>(0x8001000Fu);

// Owns nothing, so the result can be passed as a temporary and needs no VariantClear.
VARIANT I4(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// A BSTR that frees itself.
class Text {
 public:
  // Expects UTF-8. A null pointer makes a VT_BSTR whose string is null, which is not the same as
  // an empty variant: the module is tested with both.
  explicit Text(const char* text) {
    VariantInit(&m_value);
    if (text) {
      const std::u16string wide = platform::Utf8ToUtf16(text);
      m_value.vt = VT_BSTR;
      // The length is passed along, so the string does not depend on a terminating zero.
      m_value.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    } else {
      m_value.vt = VT_BSTR;
      m_value.bstrVal = nullptr;
    }
  }
  ~Text() { VariantClear(&m_value); }
  // A copy would hold the same BSTR, and the two destructors would free it twice.
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  // The reference is good for as long as the Text lives. A temporary, as in *Text("x"), lives
  // until the end of the full expression and so covers the call it is passed to.
  const VARIANT& operator*() const { return m_value; }

 private:
  VARIANT m_value;
};

std::string TextOf(const VARIANT& value) {
  if (value.vt != VT_BSTR || !value.bstrVal) return "<none>";
  return platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
}

// Loads the module for each test and wraps its calls. The wrappers check that the returned code
// and the code written through the result pointer agree, so the tests can compare the return value
// alone.
class PdfSealerModule : public testing::Test {
 protected:
  // The staged module, beside the kit's libraries.
  virtual std::string ModulePath() { return std::string(std::getenv("QEM_STAGE_DIR")) + "/pdfsealer.so"; }
  // Asks the virtual ModulePath for the file, so a derived fixture can load the module from
  // another place. A failed load is fatal and the test body does not run.
  void SetUp() override {
    const std::string path = ModulePath();
    tagSqemModuleInfo info{};
    info.cbSize = sizeof info;
    info.dwOrder = 7;
    ASSERT_EQ(m_module.Load(path.c_str()), kOk);
  }

  // Returns the new job's handle. When a failure is expected, job starts as 0 and keeps that value
  // unless the module writes to it.
  LONG Open(LONG type, DWORD expected = kOk) {
    LONG job = 0, result = 0;
    EXPECT_EQ(m_module.SetJob(I4(type), 0, &job, &result), expected);
    EXPECT_EQ(static_cast<DWORD>(result), expected);
    return job;
  }
  DWORD Set(LONG job, const VARIANT& key, const VARIANT& value) {
    LONG result = 0;
    const DWORD answer = m_module.SetData(job, key, value, 0, &result);
    EXPECT_EQ(static_cast<DWORD>(result), answer);
    return answer;
  }
  // The module writes its answer into the caller's variant. The caller can fill it beforehand,
  // which is how a test sees whether a call left it alone.
  DWORD Get(LONG job, const VARIANT& key, platform::OwnedVariant& out) {
    LONG result = 0;
    const DWORD answer = m_module.GetData(job, key, 0, out.Ptr(), &result);
    EXPECT_EQ(static_cast<DWORD>(result), answer);
    return answer;
  }
  DWORD Run(LONG job, const VARIANT& parameter, LONG flags = 0) {
    LONG result = 0;
    const DWORD answer = m_module.DoJob(job, parameter, flags, &result);
    EXPECT_EQ(static_cast<DWORD>(result), answer);
    return answer;
  }
  // Returns the answer unchecked, because the tests also close handles that are already closed.
  DWORD Close(LONG job) {
    LONG result = 0;
    return m_module.CloseJob(job, 0, &result);
  }

  CqemModule m_module;
};

TEST_F(PdfSealerModule, InitializeAndTheModulesOwnTexts) {
  tagSqemModuleInfo info{};
  info.cbSize = sizeof info;
  info.dwOrder = 7;
  info.dwFlags = 9;
  // The order goes from 7 to 0 while the flags keep their 9, so the call writes into the caller's
  // record selectively.
  EXPECT_EQ(m_module.initialize(&info), kOk);
  EXPECT_EQ(info.dwOrder, 0u);
  EXPECT_EQ(info.dwFlags, 9u) << "the flags are the host's";
  // The record now claims to be 12 bytes long. The call still succeeds, but the order stays 7, as
  // the claimed size decides whether it is written.
  info.cbSize = 12;
  info.dwOrder = 7;
  EXPECT_EQ(m_module.initialize(&info), kOk);
  EXPECT_EQ(info.dwOrder, 7u) << "a short record is not written";
  EXPECT_EQ(m_module.initialize(nullptr), kNull);

  platform::OwnedVariant name, info2;
  // Handle 0 addresses the module itself instead of a job.
  EXPECT_EQ(Get(0, I4(static_cast<LONG>(0xC0000002u)), name), kOk);
  // A fixed text with the ending .dll, although the file loaded here is pdfsealer.so.
  EXPECT_EQ(TextOf(*name.Ptr()), "pdfsealer.dll");
  EXPECT_EQ(Get(0, I4(static_cast<LONG>(0xC0000003u)), info2), kOk);
  EXPECT_EQ(TextOf(*info2.Ptr()), "PDF signature library");
  platform::OwnedVariant other;
  EXPECT_EQ(Get(0, I4(0x1234), other), kNotSupported);
}

TEST_F(PdfSealerModule, JobTypesHandlesAndTheirFailures) {
  LONG job = 0, result = 0;
  Text named("PDF");
  // The answer is 0, neither success nor an error code, so a caller has to look at the handle to
  // learn that no job was made.
  EXPECT_EQ(m_module.SetJob(*named, 0, &job, &result), 0u) << "a BSTR job type makes no job";
  EXPECT_EQ(job, 0);
  EXPECT_EQ(m_module.SetJob(I4(kSignature), 0, nullptr, &result), kNull);
  EXPECT_EQ(m_module.SetJob(I4(kSignature), 0, &job, nullptr), kNull);
  // The number right after the prepare type is no job type. The same number given to DoJob as a
  // step is answered with a different code, kInvalid.
  Open(static_cast<LONG>(0x80010002u), kNotSupported);

  // The three job types have to behave alike: a nonzero handle, one successful close, and from
  // then on a refusal from each entry. A nonzero handle is needed because 0 stands for the module.
  for (LONG type : {kSignature, kPrepare, kEncode}) {
    const LONG handle = Open(type);
    EXPECT_NE(handle, 0);
    EXPECT_EQ(Close(handle), kOk);
    EXPECT_EQ(Close(handle), kBadHandle) << "closed twice";
    platform::OwnedVariant out;
    EXPECT_EQ(Get(handle, I4(static_cast<LONG>(0x80001040u)), out), kBadHandle);
    EXPECT_EQ(Set(handle, I4(static_cast<LONG>(0x80001030u)), *Text("x.pdf")), kBadHandle);
    EXPECT_EQ(Run(handle, I4(kPrepare)), kInvalid) << "DoJob answers a bad handle with 0xE100FFFC";
  }
  // Host notifications in place of a handle.
  EXPECT_EQ(Run(0x4102, I4(0), 0x40000000), kOk);
  // The flag makes DoJob read its first argument as a notification number. 0x4102 and 0x4103 are
  // accepted and the next number, 0x4104, is not.
  EXPECT_EQ(Run(0x4103, I4(0), 0x40000000), kOk);
  EXPECT_EQ(Run(0x4104, I4(0), 0x40000000), kInvalid);
}

TEST_F(PdfSealerModule, DataOfAJob) {
  // Without a job one id is accepted and the input file's id is not supported; a name as the key
  // is invalid whatever its value.
  EXPECT_EQ(Set(0, I4(static_cast<LONG>(0x80001010u)), *Text("any")), kOk);
  EXPECT_EQ(Set(0, I4(static_cast<LONG>(0x80001030u)), *Text("a.pdf")), kNotSupported);
  EXPECT_EQ(Set(0, *Text("x"), I4(1)), kInvalid);

  const LONG job = Open(kSignature);
  // A second live job, needed as the value of the prepare job entry in the table below and closed
  // near the end to show that the reference is checked anew.
  const LONG other = Open(kPrepare);
  struct SetCase {
    const char* what;
    VARIANT key;
    VARIANT value;
    DWORD expected;
  };
  // These own the strings. The table copies the VARIANT structures and with them just the
  // pointers, so the owners have to be declared before it and outlive it.
  Text page("PAGE"), lowerPage("page"), unknown("WHATEVER"), inputName("INPUTFILENAME"), file("/in/a.pdf");
  Text nullText(nullptr), mode("SIG_CREATION_MODE"), invisible("SIGNCREATION_CREATEINVISIBLE"), hash("ABCD");
  // The rows run in order on one job. An unknown name answers kInvalid and an unknown id
  // kNotSupported; a value of the wrong type for the input file is accepted with kOk but ignored.
  const SetCase cases[] = {
      {"PAGE as a number", *page, I4(3), kOk},
      {"names are case-sensitive", *lowerPage, I4(3), kInvalid},
      {"unknown name", *unknown, *file, kInvalid},
      {"input file by id", I4(static_cast<LONG>(0x80001030u)), *file, kOk},
      {"input file by id, a number: ignored", I4(static_cast<LONG>(0x80001030u)), I4(5), kOk},
      {"creation mode", *mode, *invisible, kOk},
      {"window", I4(static_cast<LONG>(0x80001020u)), I4(42), kOk},
      {"hash", I4(static_cast<LONG>(0x800010A0u)), *hash, kOk},
      {"prepare job, live", I4(static_cast<LONG>(0x80000700u)), I4(other), kOk},
      {"prepare job, no job", I4(static_cast<LONG>(0x80000700u)), I4(12345), kBadHandle},
      {"unknown id", I4(static_cast<LONG>(0x80001050u)), I4(1), kNotSupported},
  };
  for (const SetCase& c : cases) EXPECT_EQ(Set(job, c.key, c.value), c.expected) << c.what;

  // Fields not yet written answer 0 and leave the value alone; the reserved result always.
  for (DWORD id : {0x80001310u, 0x80001320u, 0x800010B0u, 0x80001040u}) {
    // The value 77 is a mark: if it is still there after the call, the answer 0 really wrote
    // nothing.
    platform::OwnedVariant out;
    out.Ptr()->vt = VT_I4;
    out.Ptr()->lVal = 77;
    EXPECT_EQ(Get(job, I4(static_cast<LONG>(id)), out), 0u) << std::hex << id;
    EXPECT_EQ(out.Ptr()->lVal, 77);
  }
  platform::OwnedVariant out;
  // The input file can be set by this id, as the table has shown, but not read back.
  EXPECT_EQ(Get(job, I4(static_cast<LONG>(0x80001030u)), out), kInvalid) << "not answered";
  EXPECT_EQ(Get(other, I4(static_cast<LONG>(0x80001310u)), out), kInvalid) << "only a signature job has it";
  EXPECT_EQ(Get(other, *mode, out), kInvalid) << "the proposal only on a signature job";
  EXPECT_EQ(Get(job, *Text("OTHER"), out), kInvalid);

  // A null BSTR empties the name's field; the prepare job closed meanwhile is refused.
  EXPECT_EQ(Set(job, *inputName, *nullText), kOk);
  EXPECT_EQ(Close(other), kOk);
  // The same call answered kOk in the table while the other job was open, so the handle is looked
  // up when it is set.
  EXPECT_EQ(Set(job, I4(static_cast<LONG>(0x80000700u)), I4(other)), kBadHandle);
  EXPECT_EQ(Close(job), kOk);
}

TEST_F(PdfSealerModule, StepsOfASignatureJob) {
  const LONG job = Open(kSignature);
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(Run(job, empty), kOk) << "an empty parameter runs nothing";
  // As a step this number is invalid; as a job type SetJob answers kNotSupported for it.
  EXPECT_EQ(Run(job, I4(static_cast<LONG>(0x80010002u))), kInvalid);
  EXPECT_EQ(Close(job), kOk);
}

// A private installation of the module without the kit's libraries.
class PdfSealerWithoutKit : public PdfSealerModule {
 protected:
  // Copies the module alone into an empty folder, so that the kit's libraries are not beside it.
  // The check for an existing copy allows repeated calls, as copy_file fails when its target
  // exists.
  std::string ModulePath() override {
    const fs::path copy = m_installation.path() / "pdfsealer.so";
    if (!fs::exists(copy)) fs::copy_file(std::string(std::getenv("QEM_STAGE_DIR")) + "/pdfsealer.so", copy);
    return copy.string();
  }
  // Created with the fixture object and therefore ready when SetUp asks for the path.
  qem::testing::TempFolder m_installation{"sealer-private"};
};

// Without the kit the time-stamp form answers -10034 after the folders are set up: the job
// made its own private temporary folder, which CloseJob takes away again. Without a job server
// the signer choice of the PKCS#7 form fails first.
TEST_F(PdfSealerWithoutKit, PrepareWithoutTheKit) {
  qem::testing::TempFolder folder("sealer-prepare");
  qem::testing::TempFolder systemTemp("sealer-prepare-tmp");
  // Has to precede the jobs: they make their temporary folders under this path, and the empty
  // folder lets the test count them.
  setenv("TMPDIR", systemTemp.path().c_str(), 1);
  const std::string input = folder.File("doc.pdf");
  qem::testing::WriteWholeFile(input, std::string("%PDF-1.4\n"));
  struct Case {
    const char* subFilter;
    DWORD expected;
  };
  // The sub-filter is compared with regard to case. The upper-case form gets as far as the missing
  // kit, while the lower-case form takes the same road as PKCS#7 and fails at the signer choice.
  for (const Case& c : {Case{"ETSI.RFC3161", kKitMissing}, Case{"adbe.pkcs7.detached", kException},
                        Case{"etsi.rfc3161", kException}}) {
    SCOPED_TRACE(c.subFilter);
    const LONG job = Open(kSignature);
    ASSERT_EQ(Set(job, I4(static_cast<LONG>(0x80001030u)), *Text(input.c_str())), kOk);
    ASSERT_EQ(Set(job, *Text("SUBFILTER"), *Text(c.subFilter)), kOk);
    EXPECT_EQ(Run(job, I4(kPrepare)), c.expected);
    // Exactly one entry: the current job's folder, and nothing left over from the case before,
    // which closed its job.
    ASSERT_EQ(std::distance(fs::directory_iterator(systemTemp.path()), fs::directory_iterator()), 1);
    // The path is kept as a copy, because the check after the close needs it when the job no
    // longer exists.
    const fs::path own = fs::directory_iterator(systemTemp.path())->path();
    EXPECT_EQ(own.filename().string().substr(0, 3), "qem");
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all) << "a private folder";
    platform::OwnedVariant out;
    // The answer 0 marks a field that has not been written; the failed prepare stopped before a
    // token was known.
    EXPECT_EQ(Get(job, I4(static_cast<LONG>(0x80001310u)), out), 0u) << "no token was chosen";
    EXPECT_EQ(Close(job), kOk);
    EXPECT_FALSE(fs::exists(own)) << "CloseJob takes the job's own folder away";
  }
  // Each job made its folder "qem..." in the system's temporary folder; none is left.
  EXPECT_TRUE(fs::is_empty(systemTemp.path()));
  unsetenv("TMPDIR");
}

// The proposal for a document without fields (the kit counts none): the template's [Global]
// visible decides, and without it the user is asked (the dialog script answers Yes).
TEST_F(PdfSealerModule, CreationModeProposal) {
  qem::testing::TempFolder folder("sealer-proposal");
  const std::string script = folder.File("dialogs.txt");
  // The process loads the script once: steps enough for repeated runs.
  std::string steps;
  for (int i = 0; i < 16; ++i) steps += "[*]\nbutton=IDYES\n";
  qem::testing::WriteWholeFile(script, steps);
  setenv("QEM_DIALOG_SCRIPT", script.c_str(), 1);
  // Looked up by name in the loaded module, as the batch functions are plain exports and not part
  // of the job interface.
  const auto setVariable =
      reinterpret_cast<BYTE (*)(const char*, const char*)>(GetProcAddress(m_module.m_hInstance, "setSignatureVariable"));
  ASSERT_NE(setVariable, nullptr);
  struct Case {
    const char* templateText;
    const char* expected;
  };
  // No input document is set yet, so the template decides. The second row shows that section and
  // key names ignore case, the third that a text search without a document falls back to [Global].
  // "maybe" is neither true nor false, so the user is asked and the script's Yes gives the visible
  // form.
  const Case cases[] = {
      {"[Global]\nvisible=true\n", "SIGNCREATION_CREATEVISIBLE"},
      {"[global]\nVisible=false\n", "SIGNCREATION_CREATEINVISIBLE"},
      {"[Auto]\nsearch=true\nText=Unterschrift\n[Global]\nvisible=false\n", "SIGNCREATION_CREATEINVISIBLE"},
      {"[Global]\nvisible=maybe\n", "SIGNCREATION_CREATEVISIBLE"},
  };
  // One job serves all the cases, so each proposal has to come from the present template and input
  // file and not from an earlier answer.
  const LONG job = Open(kSignature);
  Text mode("SIG_CREATION_MODE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateText);
    qem::testing::WriteWholeFile(folder.File("qemSignature.cfg"), std::string(c.templateText));
    ASSERT_EQ(setVariable("SIG_TEMPLATE_FILE", folder.File("qemSignature.cfg").c_str()), 1);
    platform::OwnedVariant out;
    EXPECT_EQ(Get(job, *mode, out), kOk);
    EXPECT_EQ(TextOf(*out.Ptr()), c.expected);
  }
  // The template's text found in a document without fields (the extract library beside the
  // module): fill a field made there.
  const std::string words = "BT /F1 12 Tf 72 700 Td (Unterschrift) Tj ET";
  // /Length is computed from the text, so the words can be changed without breaking the stream.
  const std::string pdf =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] "
      "/Count 1 >>\nendobj\n3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
      "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>\nendobj\n"
      "4 0 obj\n<< /Length " + std::to_string(words.size()) + " >>\nstream\n" + words + "\nendstream\nendobj\n"
      "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  qem::testing::WriteWholeFile(folder.File("words.pdf"), pdf);
  ASSERT_EQ(Set(job, I4(static_cast<LONG>(0x80001030u)), *Text(folder.File("words.pdf").c_str())), kOk);
  // Finding the text proposes a fill although [Global] says invisible. "Unterschri" is just the
  // beginning of the word and does not count as found, and search=yes is not taken for true; both
  // fall back to [Global].
  for (const Case& c : {Case{"[Auto]\nsearch=true\nText=Unterschrift\n[Global]\nvisible=false\n", "SIGNCREATION_FILLVISIBLE"},
                        Case{"[Auto]\nsearch=true\nText=Unterschri\n[Global]\nvisible=false\n", "SIGNCREATION_CREATEINVISIBLE"},
                        Case{"[Auto]\nsearch=yes\nText=Unterschrift\n[Global]\nvisible=false\n", "SIGNCREATION_CREATEINVISIBLE"}}) {
    SCOPED_TRACE(c.templateText);
    // The file is rewritten under the same name and the variable is not set again, yet the answers
    // change: the template is read anew for each proposal.
    qem::testing::WriteWholeFile(folder.File("qemSignature.cfg"), std::string(c.templateText));
    platform::OwnedVariant out;
    EXPECT_EQ(Get(job, *mode, out), kOk);
    EXPECT_EQ(TextOf(*out.Ptr()), c.expected);
  }
  // A document with an empty signature field (counted through the kit): fill it, whatever the
  // template says.
  const std::string field =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>\nendobj\n2 0 obj\n"
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 "
      "200] /Annots [4 0 R] >>\nendobj\n4 0 obj\n<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift) /Rect "
      "[10 10 110 60] /P 3 0 R >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  qem::testing::WriteWholeFile(folder.File("field.pdf"), field);
  // Replaces the document on the same job, so the next proposal looks at the field instead of the
  // words.
  ASSERT_EQ(Set(job, I4(static_cast<LONG>(0x80001030u)), *Text(folder.File("field.pdf").c_str())), kOk);
  // Says invisible and has no text search, so the expected fill can come from the field alone.
  qem::testing::WriteWholeFile(folder.File("qemSignature.cfg"), std::string("[Global]\nvisible=false\n"));
  {
    platform::OwnedVariant out;
    EXPECT_EQ(Get(job, *mode, out), kOk);
    EXPECT_EQ(TextOf(*out.Ptr()), "SIGNCREATION_FILLVISIBLE");
  }
  LONG result = 0;
  EXPECT_EQ(m_module.GetData(job, *mode, 0, nullptr, &result), kInvalid) << "a proposal needs a value";
  EXPECT_EQ(Close(job), kOk);
  unsetenv("QEM_DIALOG_SCRIPT");
}

// An embed job of its own on the road without the kit: the batch signer embeds the document
// the job names into the job's output folder; a document that was not prepared answers 0.
TEST_F(PdfSealerWithoutKit, EmbedJobOnTheBatchSignersRoad) {
  const auto bind = [&](const char* name) { return GetProcAddress(m_module.m_hInstance, name); };
  const auto setTemp = reinterpret_cast<BYTE (*)(const char*)>(bind("setTempFileDir"));
  const auto setOut = reinterpret_cast<BYTE (*)(const char*)>(bind("setOutputFileDir"));
  const auto reset = reinterpret_cast<void (*)()>(bind("reset"));
  ASSERT_TRUE(setTemp && setOut && reset);
  qem::testing::TempFolder temp("sealer-embed-temp"), out("sealer-embed-out");
  // The setters take no job handle, so the folders hold for the module and not for one job. That
  // is why the test begins and ends with a reset.
  reset();
  setTemp(temp.path().c_str());
  setOut(out.path().c_str());
  const LONG job = Open(kEncode);
  // The test does not create this file. Its name is what the batch signer looks for in the
  // temporary folder, and that folder is new and empty.
  ASSERT_EQ(Set(job, I4(static_cast<LONG>(0x80001030u)), *Text("/documents/a.pdf")), kOk);
  ASSERT_EQ(Set(job, *Text("OUTPUTPATH"), *Text(out.path().c_str())), kOk);
  EXPECT_EQ(Run(job, I4(0)), 0u) << "nothing prepared under that name";
  platform::OwnedVariant output;
  // The output file counts as not written, so this agrees with the step's own answer of 0.
  EXPECT_EQ(Get(job, I4(static_cast<LONG>(0x80001040u)), output), 0u);
  EXPECT_EQ(Close(job), kOk);
  reset();
}

// A form with the empty signature fields named, with its cross-reference table.
std::string FieldsForm(const std::vector<std::string>& names) {
  // Two names give "4 0 R 5 0 R ". The list goes into both /Fields and /Annots, and the numbers
  // start at 4 because catalog, page list and page take 1 to 3.
  std::string refs;
  for (std::size_t i = 0; i < names.size(); ++i) refs += std::to_string(4 + i) + " 0 R ";
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs + "] >> >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [" + refs + "] >>"};
  // The fields are stacked without overlap: the first spans 10 to 60 in height, the second 80 to
  // 130, and four fit on the page of 300 points. Names go into literal strings unescaped, so they
  // must not contain parentheses or backslashes.
  for (std::size_t i = 0; i < names.size(); ++i)
    objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Sig /T (" + names[i] + ") /Rect [10 " +
                      std::to_string(10 + 70 * i) + " 110 " + std::to_string(60 + 70 * i) + "] /F 4 /P 3 0 R >>");
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  // The position is noted before the object is appended, and the table below depends on that
  // order.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

// A fill prepare names the first free field the kit finds (SIG_FIELDNAME, before the signer
// choice, which fails here without a job server); the batch signer then fills that field of a
// document that has it, not the first free one.
TEST_F(PdfSealerModule, FillPrepareNamesTheFieldTheBatchSignerFills) {
  qem::testing::TempFolder folder("sealer-fieldname"), temp("sealer-fieldname-temp"), out("sealer-fieldname-out");
  const std::string first = folder.File("first.pdf");
  // This document has just "Feld B", so that is the name the prepare step finds and leaves behind.
  qem::testing::WriteWholeFile(first, FieldsForm({"Feld B"}));
  const LONG job = Open(kSignature);
  ASSERT_EQ(Set(job, I4(static_cast<LONG>(0x80001030u)), *Text(first.c_str())), kOk);
  ASSERT_EQ(Set(job, *Text("SIG_CREATION_MODE"), *Text("SIGNCREATION_FILLVISIBLE")), kOk);
  // The failure is expected and does no harm to the test: the field's name has been stored before
  // the signer choice. It also outlasts the job, which is closed before the batch signer starts.
  EXPECT_EQ(Run(job, I4(kPrepare)), kException) << "no job server for the signer choice";
  EXPECT_EQ(Close(job), kOk);

  const auto bind = [&](const char* name) { return GetProcAddress(m_module.m_hInstance, name); };
  const auto setIn = reinterpret_cast<BYTE (*)(const char*)>(bind("setInputFileDir"));
  const auto setTemp = reinterpret_cast<BYTE (*)(const char*)>(bind("setTempFileDir"));
  const auto setOut = reinterpret_cast<BYTE (*)(const char*)>(bind("setOutputFileDir"));
  const auto setVariable = reinterpret_cast<BYTE (*)(const char*, const char*)>(bind("setSignatureVariable"));
  const auto prepare = reinterpret_cast<BYTE (*)(const char*, const char*)>(bind("prepareDocuments"));
  const auto reset = reinterpret_cast<void (*)()>(bind("reset"));
  ASSERT_TRUE(setIn && setTemp && setOut && setVariable && prepare && reset);
  // "Feld A" comes first here, so a signer that took the first free field would pick the wrong one
  // and the two checks at the end would tell.
  const std::string form = FieldsForm({"Feld A", "Feld B"});
  qem::testing::WriteWholeFile(folder.File("second.pdf"), form);
  // The drawn line refers to a variable by name; SIGNERNAME is set further down, before the
  // documents are prepared.
  qem::testing::WriteWholeFile(temp.File("visible.cfg"),
                               std::string("[global]\nvisible=true\n[text]\nvisible=true\nline1=#SIGNERNAME#\n"));
  setIn(folder.path().c_str());
  setTemp(temp.path().c_str());
  setOut(out.path().c_str());
  setVariable("SIG_TEMPLATE_FILE", temp.File("visible.cfg").c_str());
  setVariable("SIGNERNAME", "Erika Mustermann");
  ASSERT_EQ(prepare("second.pdf", nullptr), 1);
  // The temporary file begins with the original document, so cutting off its length leaves the
  // update. If nothing had been written, substr would throw and the test would fail here.
  const std::string update = qem::testing::ReadFileOrEmpty(temp.File("second.pdf.tmp")).substr(form.size());
  // The field's name as the update writes it: hex of "Feld B", not of "Feld A".
  EXPECT_NE(update.find("/T <46656c642042>"), std::string::npos) << update;
  EXPECT_EQ(update.find("/T <46656c642041>"), std::string::npos) << update;
  reset();
}

}  // namespace
