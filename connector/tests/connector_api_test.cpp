// qemCnn.so loaded by path, with the job server registered by its own DllRegisterServer: the
// job layer's rules and the jobs the connector runs itself, checked against openssl.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"
#include "platform/suite/jobserver/job_interface.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/variants.h"

namespace {

using qem::testing::PkiFile;
using qem::testing::RunCommand;
using qem::testing::TempPath;

// The flat calls report through a LONG, so the codes with the top bit set are cast to the negative
// numbers they arrive as.
constexpr LONG kOk = 0x21000001;
constexpr LONG kNotAllowed = static_cast<LONG>(0xE100FFF1u);
constexpr LONG kNoJobServer = static_cast<LONG>(0xE100FFF2u);
constexpr LONG kBadParameter = static_cast<LONG>(0xE100FFFCu);
// Flag of a job that the connector runs itself. SetJob and DoJob must agree on it: a job opened
// without it refuses a DoJob that has it.
constexpr LONG kLocal = 0x40000000;

using SetJobFn = LONG (*)(VARIANT, LONG, LONG*);
using SetDataFn = LONG (*)(VARIANT, VARIANT, LONG, LONG*);
using DoJobFn = LONG (*)(VARIANT, LONG, LONG*);
using GetDataFn = LONG (*)(VARIANT, LONG, VARIANT*, LONG*);
using CloseJobFn = LONG (*)(LONG, LONG*);
using CallerGetDataFn = DWORD (*)(LONG, VARIANT, LONG, VARIANT*, LONG*);

using qem::testing::I4;

// A VT_BSTR the caller frees with VariantClear.
VARIANT Text(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(platform::Utf8ToUtf16(text).c_str());
  return v;
}

// Takes the length from the BSTR and not from a terminator, so embedded zeros survive. Any other
// type, or a null string, gives an empty text. The VARIANT stays the caller's to clear.
std::string TextOf(const VARIANT& v) {
  if (v.vt != VT_BSTR || !v.bstrVal) return {};
  return platform::Utf16ToUtf8(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)));
}

// The bytes go to openssl through a file, and -A keeps the result on one line, without the line
// breaks openssl would otherwise insert.
std::string Base64(const std::string& bytes) {
  const std::string path = TempPath("b64.in");
  qem::testing::WriteWholeFile(path, bytes);
  const auto r = RunCommand({"openssl", "base64", "-A", "-in", path});
  EXPECT_EQ(r.exitCode, 0);
  return r.output;
}

// The decoded bytes are read back from an output file and not from the captured output, since they
// may be arbitrary binary data.
std::string Unbase64(const std::string& text) {
  const std::string path = TempPath("b64.txt");
  qem::testing::WriteWholeFile(path, text);
  const auto r = RunCommand({"openssl", "base64", "-d", "-A", "-in", path, "-out", path + ".bin"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return qem::testing::ReadWholeFile(path + ".bin");
}

// Lower-case digits, to compare directly with what openssl prints. The loop variable is unsigned
// because a negative char would index outside the digits: 0xAB gives 10 and 11, so "ab".
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// openssl's digest of a file as hex.
std::string OpensslDigest(const char* name, const std::string& path) {
  // With -r the digest comes first and the file name after a space, so the text before the first
  // space is the digest.
  const auto r = RunCommand({"openssl", "dgst", std::string("-") + name, "-r", path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return r.output.substr(0, r.output.find(' '));
}

// Calls the connector through function pointers looked up by name. The small wrappers return the
// result written through the last parameter, not the function's own return value. All cases share
// one loaded connector unless a case asks for its own copy, so a case must close its job or the
// next SetJob is refused.
class Connector : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const HMODULE server = LoadLibraryA(QEM_JOBSERVER_PATH);
    ASSERT_TRUE(server);
    // Kept for SetUp, which registers the server again before each case.
    s_register = reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllRegisterServer"));
    ASSERT_TRUE(s_register);
    s_cnn = LoadLibraryA(QEM_CONNECTOR_PATH);
    ASSERT_TRUE(s_cnn);
  }
  // Every case starts with the job server registered as installed: the registration cases
  // change its keys.
  void SetUp() override {
    // Still null if the suite's setup stopped early; the call below would then go through a null
    // pointer.
    ASSERT_TRUE(s_register);
    ASSERT_EQ(s_register(), S_OK);
  }
  template <class F>
  static F Bind(const char* name, HMODULE module = s_cnn) {
    // A missing export is recorded as a failure and returned as null. A fatal assertion cannot be
    // used here because the function returns a value.
    const auto f = reinterpret_cast<F>(GetProcAddress(module, name));
    EXPECT_TRUE(f) << name;
    return f;
  }
  // The case's calls go to a copy of the connector of its own: a fresh instance, with no job,
  // installation folder or component kept from earlier cases. Unloaded with the fixture.
  void UseOwnConnector() {
    // The counter gives every copy a path of its own. Loading the original path again would only
    // return the library already loaded, together with its state.
    static int copies = 0;
    const std::string folder = TempPath("connector-" + std::to_string(++copies));
    std::filesystem::create_directories(folder);
    const std::string copy = folder + "/qemCnn.so";
    std::filesystem::copy_file(QEM_CONNECTOR_PATH, copy);
    m_own = LoadLibraryA(copy.c_str());
    ASSERT_TRUE(m_own);
    ASSERT_NE(m_own, s_cnn);
    // The member initializers bound these pointers to the shared connector, so all six have to be
    // bound again; one left out would mix the state of two connectors.
    SetJob_ = Bind<SetJobFn>("KAVR_SetJob", m_own);
    SetData_ = Bind<SetDataFn>("KAVR_SetData", m_own);
    DoJob_ = Bind<DoJobFn>("KAVR_DoJob", m_own);
    GetData_ = Bind<GetDataFn>("KAVR_GetData", m_own);
    CloseJob_ = Bind<CloseJobFn>("KAVR_CloseJob", m_own);
    CallerGetData_ = Bind<CallerGetDataFn>("GetData", m_own);
  }
  void TearDown() override {
    // The rebound pointers lead into this library, so nothing may be called through them after
    // this.
    if (m_own) FreeLibrary(m_own);
  }

  LONG SetJob(DWORD id, LONG flags = 0) {
    LONG r = 0;
    SetJob_(I4(id), flags, &r);
    return r;
  }
  // Takes over the value and clears it after the call. That is why callers can pass Text(...)
  // directly, and why they must not use a VARIANT again once it was handed in.
  LONG SetData(DWORD id, VARIANT value, LONG flags = 0) {
    LONG r = 0;
    SetData_(I4(id), value, flags, &r);
    VariantClear(&value);
    return r;
  }
  LONG DoJob(LONG flags = 0) {
    LONG r = 0;
    VARIANT none;
    VariantInit(&none);
    DoJob_(none, flags, &r);
    return r;
  }
  // The value belongs to the caller, who clears it before it is used for the next read.
  LONG GetData(DWORD id, VARIANT* value, LONG flags = 0) {
    LONG r = 0;
    GetData_(I4(id), flags, value, &r);
    return r;
  }
  LONG CloseJob() {
    LONG r = 0;
    CloseJob_(0, &r);
    return r;
  }

  // These two are shared by all cases of the suite, while the members below are new for each case,
  // since the framework builds a fixture object per case.
  static inline HMODULE s_cnn = nullptr;
  static inline HRESULT (*s_register)() = nullptr;
  HMODULE m_own = nullptr;
  // Initialised when the fixture object is built, which happens after SetUpTestSuite has loaded
  // s_cnn.
  SetJobFn SetJob_ = Bind<SetJobFn>("KAVR_SetJob");
  SetDataFn SetData_ = Bind<SetDataFn>("KAVR_SetData");
  DoJobFn DoJob_ = Bind<DoJobFn>("KAVR_DoJob");
  GetDataFn GetData_ = Bind<GetDataFn>("KAVR_GetData");
  CloseJobFn CloseJob_ = Bind<CloseJobFn>("KAVR_CloseJob");
  CallerGetDataFn CallerGetData_ = Bind<CallerGetDataFn>("GetData");
};

TEST_F(Connector, ASecondSetJobIsRefusedAndTheFirstJobStaysOpen) {
  ASSERT_EQ(SetJob(0x2100), kOk);
  // The refusal does not depend on the job: the same id is refused like a different one.
  EXPECT_EQ(SetJob(0x2100), kNoJobServer);
  EXPECT_EQ(SetJob(0x2000), kNoJobServer);
  ASSERT_EQ(SetData(0x80001030, Text("doc.txt")), kOk) << "the first job is still open";
  // Reading the item back shows that the first job kept its data as well as its place.
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(GetData(0x80001030, &value), kOk);
  EXPECT_EQ(TextOf(value), "doc.txt");
  VariantClear(&value);
  EXPECT_EQ(CloseJob(), kOk);
  EXPECT_EQ(SetJob(0x2000), kOk) << "open again after CloseJob";
  EXPECT_EQ(CloseJob(), kOk);
}

TEST_F(Connector, EveryCallFromAnotherThreadAnswersJobServerNotAvailable) {
  ASSERT_EQ(SetJob(0x2100), kOk);
  std::vector<LONG> answers;
  std::thread other([&] {
    // The thread initialises COM for itself, so a refusal cannot be put down to a missing
    // apartment.
    CoInitialize(nullptr);
    answers.push_back(SetData(0x80001030, Text("doc.txt")));
    answers.push_back(DoJob());
    VARIANT value;
    VariantInit(&value);
    answers.push_back(GetData(0x80001030, &value));
    answers.push_back(CloseJob());
    answers.push_back(SetJob(0x2100));
    CoUninitialize();
  });
  // The vector is read only after the join, so the two threads never use it at the same time.
  other.join();
  for (LONG a : answers) EXPECT_EQ(a, kNoJobServer);
  EXPECT_EQ(SetData(0x80001030, Text("doc.txt")), kOk) << "the owner thread still works";
  EXPECT_EQ(CloseJob(), kOk);
}

TEST_F(Connector, FilteredIdsAndTheAuthenticationDigestLength) {
  ASSERT_EQ(SetJob(0x2100), kOk);
  EXPECT_EQ(SetData(0x80001310, Text("container")), kNotAllowed) << "not settable for 0x2100";
  EXPECT_EQ(SetData(0x88000001, Text("any")), kOk) << "bit 0x08000000: any job";
  EXPECT_EQ(SetData(0x90000005, Text("session")), kOk);
  EXPECT_EQ(CloseJob(), kOk);

  ASSERT_EQ(SetJob(0x200F), kOk);
  // The two neighbours of the accepted length come first, so the last round also shows that a
  // refused value leaves the item settable.
  for (size_t length : {35u, 37u, 36u}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(SetData(0x800010C0, Text(Base64(std::string(length, 'a')))),
              length == 36 ? kOk : kNotAllowed);
  }
  VARIANT bytes;
  VariantInit(&bytes);
  bytes.vt = VT_I4;  // another type passes unchecked
  bytes.lVal = 5;
  EXPECT_EQ(SetData(0x800010C0, bytes), kOk);
  EXPECT_EQ(CloseJob(), kOk);

  // No CloseJob follows, because a refused SetJob opens nothing.
  EXPECT_EQ(SetJob(0x1234), kNotAllowed) << "not offered to callers";
}

// What the connector keeps instead of handing on: job 0x2000's data to sign, joined and sent
// as one item when the job runs, and the split flags of jobs 0x2100 and 0x2202.
TEST_F(Connector, DataToSignGoesOnWhenTheJobRunsAndSplitFlagsStayInTheConnector) {
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(SetJob(0x2000), kOk);
  // The first part is 7 bytes long, so its base64 text ends in padding. Putting the two texts end
  // to end would not give one valid base64 text; the parts have to be joined as bytes. The
  // negative flags ask for appending.
  EXPECT_EQ(SetData(0x800010C0, Text(Base64("Los 3, ")), -1), kOk);
  EXPECT_EQ(SetData(0x800010C0, Text(Base64("Rohbau")), -1), kOk);
  // An item the connector keeps for itself cannot be read back through GetData, so a failed read
  // proves that it has not been handed on yet.
  EXPECT_NE(GetData(0x800010C0, &value), kOk) << "at the job server before the job ran";
  VariantClear(&value);
  (void)DoJob();  // no kernel host here: only what reached the job server counts
  // After DoJob the two parts are found at the job server as one item, even though the job itself
  // could not run.
  ASSERT_EQ(GetData(0x800010C0, &value), kOk);
  EXPECT_EQ(Unbase64(TextOf(value)), "Los 3, Rohbau");
  VariantClear(&value);
  EXPECT_EQ(CloseJob(), kOk);

  for (DWORD job : {0x2100u, 0x2202u}) {
    SCOPED_TRACE(job);
    ASSERT_EQ(SetJob(job), kOk);
    // SetData succeeds and the read after it fails: together they show that the flags were
    // accepted but kept in the connector.
    EXPECT_EQ(SetData(0x80001060, I4(3)), kOk);
    EXPECT_NE(GetData(0x80001060, &value), kOk) << "handed to the job server";
    VariantClear(&value);
    EXPECT_EQ(SetData(0x80001030, Text("/tmp/x.pdf")), kOk) << "kept and handed on";
    ASSERT_EQ(GetData(0x80001030, &value), kOk);
    EXPECT_EQ(TextOf(value), "/tmp/x.pdf");
    VariantClear(&value);
    EXPECT_EQ(CloseJob(), kOk);
  }
}

TEST_F(Connector, TheJobServerReadsTheNonceBackUntilCloseJob) {
  VARIANT value;
  VariantInit(&value);
  // Starts at -1 so that the 0 expected below proves the call wrote the result.
  LONG r = -1;
  EXPECT_EQ(CallerGetData_(0, I4(0x90030009), 0, &value, &r), 0u) << "no nonce before SetJob";
  EXPECT_EQ(r, 0);
  EXPECT_EQ(value.vt, VT_EMPTY);

  ASSERT_EQ(SetJob(0x2100), kOk);
  ASSERT_EQ(GetData(0x90030009, &value), kOk) << "the challenge the job object received";
  const std::string sent = TextOf(value);
  VariantClear(&value);
  // Base64 turns 20 bytes into 7 groups of 4 characters, 28 in all. The last group carries only 2
  // bytes and so ends in a single "=".
  EXPECT_EQ(sent.size(), 28u);
  EXPECT_EQ(sent.back(), '=');
  EXPECT_EQ(Unbase64(sent).size(), 20u);
  ASSERT_EQ(GetData(0x9003000A, &value), kOk) << "the caller module";
  EXPECT_EQ(value.vt, VT_I4);
  VariantClear(&value);

  // The exported GetData, which the job server calls, must give the same text that the job object
  // was sent.
  EXPECT_EQ(CallerGetData_(0, I4(0x90030009), 0, &value, &r), 0x21000001u);
  EXPECT_EQ(TextOf(value), sent);
  VariantClear(&value);
  // Another id is answered with 0 even while a job is open.
  EXPECT_EQ(CallerGetData_(0, I4(0x90030001), 0, &value, &r), 0u) << "only the challenge";

  EXPECT_EQ(CloseJob(), kOk);
  // The nonce goes with the job: after CloseJob the export answers as it did before the first
  // SetJob.
  EXPECT_EQ(CallerGetData_(0, I4(0x90030009), 0, &value, &r), 0u);
  EXPECT_EQ(value.vt, VT_EMPTY);

  ASSERT_EQ(SetJob(0x2100), kOk);
  ASSERT_EQ(GetData(0x90030009, &value), kOk);
  EXPECT_NE(TextOf(value), sent) << "a new connection makes a new nonce";
  VariantClear(&value);
  EXPECT_EQ(CloseJob(), kOk);
}

// The job server's own Quillbox.Job asks the connector's GetData for the nonce on DoJob: the
// connector's answer passes (no kernel here, so the job goes no further), another text set on
// the job object is refused.
TEST_F(Connector, TheJobServerChecksTheNonceThroughTheConnectorOnDoJob) {
  ASSERT_EQ(SetJob(0x2100), kOk);
  // The two outcomes differ by code: a passed check goes on and ends at the absent kernel with
  // kNoJobServer, while a failed check ends with kNotAllowed.
  EXPECT_EQ(DoJob(), kNoJobServer) << "the check passed";
  VARIANT object;
  VariantInit(&object);
  ASSERT_EQ(GetData(0xF0030000, &object), kOk);
  ASSERT_EQ(object.vt, VT_DISPATCH);
  IqemJob* job = nullptr;
  // QueryInterface adds a reference of its own, so the VARIANT can be cleared at once while job
  // stays valid until its Release.
  ASSERT_EQ(object.pdispVal->QueryInterface(IID_IqemJob, reinterpret_cast<void**>(&job)), S_OK);
  VariantClear(&object);
  VARIANT other;
  other.vt = VT_BSTR;
  // Has the length and the final "=" of a real nonce, so only its content can be the reason for
  // the refusal.
  other.bstrVal = SysAllocString(u"Zm9vYmFyZm9vYmFyZm9vYmFyYmE=");
  LONG r = 0;
  // Set on the job object directly and not through the connector, which therefore goes on
  // answering with its own nonce.
  ASSERT_EQ(job->SetData(I4(0x90030009), other, 0, &r), S_OK);
  VariantClear(&other);
  job->Release();
  EXPECT_EQ(DoJob(), kNotAllowed) << "the connector answers another nonce";
  EXPECT_EQ(CloseJob(), kOk);
}

// {452F36D4-4865-474E-9239-C4BB557A3230}
constexpr CLSID kClsidJob = {
    0x452F36D4, 0x4865, 0x474E, {0x92, 0x39, 0xC4, 0xBB, 0x55, 0x7A, 0x32, 0x30}};

// A null value name addresses the key's default value. The size passed includes the terminating
// zero, as REG_SZ data is stored with it.
void WriteDefault(const char* key, const char* text) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           static_cast<DWORD>(std::string(text).size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

// Quillbox.Job registered completely, served by the fixture; how often it was asked for in this
// process (the fixture stays loaded, so cases compare against the count they started with).
int (*RegisterJobClass())() {
  EXPECT_EQ(platform::RegisterInprocServer(kClsidJob, "Quillbox.Job", QEM_JOB_CLASS_FIXTURE_PATH,
                                           "fixture"),
            S_OK);
  // Completes the chain from the plain name through CurVer to the versioned name and its class.
  // The case below that deletes CurVer from the other name shows that a chain without it is not
  // connected.
  WriteDefault("Quillbox.Job\\CurVer", "Quillbox.Job.1");
  WriteDefault("Quillbox.Job.1\\CLSID", "{452F36D4-4865-474E-9239-C4BB557A3230}");
  // Never freed, so the returned function pointer stays valid and its counter keeps running from
  // case to case.
  const HMODULE fixture = LoadLibraryA(QEM_JOB_CLASS_FIXTURE_PATH);
  EXPECT_TRUE(fixture);
  return reinterpret_cast<int (*)()>(GetProcAddress(fixture, "FixtureClassRequests"));
}

TEST_F(Connector, AJob1ChainWithoutCurVerIsNotConnectedThoughQuillboxJobIsComplete) {
  const auto requests = RegisterJobClass();
  ASSERT_TRUE(requests);
  const int before = requests();
  // Only this one key goes and the rest of the Quillbox.Job1 registration stays. SetUp registers
  // the server again before the next case.
  ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Quillbox.Job1\\CurVer"), ERROR_SUCCESS);
  EXPECT_EQ(SetJob(0x2100), kNoJobServer);
  EXPECT_EQ(SetJob(0x2100), kNoJobServer) << "the refused job id is forgotten";
  // An unchanged counter is the real proof here: the answer of SetJob alone would not tell whether
  // the other class had been tried.
  EXPECT_EQ(requests(), before) << "no fallback to Quillbox.Job once Quillbox.Job1 named its class";
}

TEST_F(Connector, WithOnlyQuillboxJobRegisteredThatClassIsUsed) {
  const auto requests = RegisterJobClass();
  ASSERT_TRUE(requests);
  const int before = requests();
  // Both the plain and the versioned name have to go, so that nothing of Quillbox.Job1 is left to
  // connect to.
  ASSERT_EQ(platform::UnregisterServer(CLSID_QuillboxJob1, "Quillbox.Job1"), S_OK);
  ASSERT_EQ(platform::UnregisterServer(CLSID_QuillboxJob1, "Quillbox.Job1.1"), S_OK);
  ASSERT_EQ(SetJob(0x2100), kOk);
  EXPECT_GT(requests(), before);
  EXPECT_EQ(CloseJob(), kOk);
}

TEST_F(Connector, QuillboxJobIsCreatedFirstWhenBothAreRegistered) {
  const auto requests = RegisterJobClass();
  ASSERT_TRUE(requests);
  const int before = requests();
  ASSERT_EQ(SetJob(0x2100), kOk);
  // SetUp has registered Quillbox.Job1 as well, so SetJob would succeed either way; only the risen
  // counter shows which class was asked.
  EXPECT_GT(requests(), before);
  EXPECT_EQ(CloseJob(), kOk);
}

TEST_F(Connector, DigestOfDataFollowsTheChosenHashAndTheWrapping) {
  const std::string abc = TempPath("abc");
  qem::testing::WriteWholeFile(abc, "abc");
  // The expected digests come from openssl, so the connector is not measured against its own code.
  const std::string sha256 = OpensslDigest("sha256", abc);
  const std::string sha1 = OpensslDigest("sha1", abc);
  // The wrapped results put a DigestInfo header before the digest; it ends in 0420 for the 32
  // bytes of SHA-256 and in 0414 for the 20 of SHA-1. The lower-case name is refused and leaves
  // the default, SHA-1, in force, just as no choice does.
  struct Case {
    const char* name;  // null: no choice
    LONG nameAnswer;
    bool wrapOff;
    std::string expected;
  } cases[] = {
      {"SHA256", kOk, false, "3031300d060960864801650304020105000420" + sha256},
      {"SHA256", kOk, true, sha256},
      {"sha256", kBadParameter, false, "3021300906052b0e03021a05000414" + sha1},
      {nullptr, 0, false, "3021300906052b0e03021a05000414" + sha1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(none)");
    ASSERT_EQ(SetJob(0x1101, kLocal), kOk);
    if (c.name) {
      EXPECT_EQ(SetData(0x80000300, Text(c.name), kLocal), c.nameAnswer);
    }
    // Without the wrapping the result is the bare digest, as the second row expects.
    if (c.wrapOff) {
      EXPECT_EQ(SetData(0x80004010, I4(0xFFFFFFFF), kLocal), kOk);
    }
    // Flags that are not negative replace earlier data. Had the second call appended, the digest
    // would be that of "ababc".
    EXPECT_EQ(SetData(0x800010C0, Text(Base64("ab")), kLocal), kOk);
    EXPECT_EQ(SetData(0x800010C0, Text(Base64("abc")), kLocal), kOk) << "replaces";
    EXPECT_EQ(DoJob(kLocal), kOk);
    VARIANT value;
    VariantInit(&value);
    // Read with flags 0 although the job is local; unlike DoJob, this read does not need the flag.
    ASSERT_EQ(GetData(0x800010A0, &value), kOk);
    EXPECT_EQ(Hex(Unbase64(TextOf(value))), c.expected);
    VariantClear(&value);
    CloseJob();
  }

  // Appended with negative flags: "a" + "bc".
  ASSERT_EQ(SetJob(0x1101, kLocal), kOk);
  EXPECT_EQ(SetData(0x800010C0, Text(Base64("a")), kLocal), kOk);
  // The value is the sign bit together with kLocal (0x80000000 + 0x40000000): negative, so it
  // appends, and still meant for the local job.
  EXPECT_EQ(SetData(0x800010C0, Text(Base64("bc")), static_cast<LONG>(0xC0000000u)), kOk);
  EXPECT_EQ(DoJob(kLocal), kOk);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(GetData(0x800010A0, &value), kOk);
  EXPECT_EQ(Hex(Unbase64(TextOf(value))), "3021300906052b0e03021a05000414" + sha1);
  VariantClear(&value);
  CloseJob();

  // SetJob accepts the id without the local flag; the mismatch is reported only by DoJob.
  EXPECT_EQ(SetJob(0x1101, 0), kOk);
  EXPECT_EQ(DoJob(kLocal), kBadParameter) << "opened in the other mode";
  CloseJob();
}

// 0x4001 from the signer's certificate and a signature openssl made over the document's digest.
TEST_F(Connector, AssembledPkcs7PassesOpensslCmsVerify) {
  const std::string doc = TempPath("doc.txt");
  qem::testing::WriteWholeFile(doc, "The document to be signed.\n");
  const std::string certificate =
      Base64(qem::testing::ReadWholeFile(PkiFile(qem::testing::kSignerCertDer)));
  // The empty name stands for no choice: item 0x80000300 is then not set, and openssl signs with
  // SHA-1, the connector's default.
  for (const char* hash : {"", "SHA256", "SHA512"}) {
    SCOPED_TRACE(hash);
    std::string digestName = *hash ? hash : "SHA1";
    // Only openssl gets the lower-case name; the connector is given the upper-case one, since it
    // refuses the other.
    for (char& ch : digestName) ch = static_cast<char>(std::tolower(ch));
    const std::string digest = TempPath("doc.dgst");
    auto r = RunCommand({"openssl", "dgst", "-" + digestName, "-binary", "-out", digest, doc});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string signature = TempPath("doc.sig");
    // The input is already a digest. The digest option tells openssl which hash it belongs to, so
    // that it is wrapped accordingly and not hashed again.
    r = RunCommand({"openssl", "pkeyutl", "-sign", "-inkey", PkiFile(qem::testing::kSignerKey),
                    "-pkeyopt", "digest:" + digestName, "-in", digest, "-out", signature});
    ASSERT_EQ(r.exitCode, 0) << r.output;

    ASSERT_EQ(SetJob(0x4001, kLocal), kOk);
    if (*hash) {
      EXPECT_EQ(SetData(0x80000300, Text(hash), kLocal), kOk);
    }
    EXPECT_EQ(SetData(0x80000010, Text(certificate), kLocal), kOk);
    EXPECT_EQ(SetData(0x800000A0, Text(Base64(qem::testing::ReadWholeFile(signature))), kLocal),
              kOk);
    EXPECT_EQ(DoJob(kLocal), kOk);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(GetData(0x800000B0, &value), kOk);
    const std::string p7s = TempPath("doc.p7s");
    qem::testing::WriteWholeFile(p7s, Unbase64(TextOf(value)));
    VariantClear(&value);
    CloseJob();

    // The PKCS#7 is checked as a detached signature, with the document given by -content. Without
    // -binary openssl would turn the document's line end into CRLF and the digest would no longer
    // match.
    r = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", p7s,
                    "-content", doc, "-CAfile", PkiFile(qem::testing::kRsaChain), "-purpose",
                    "any", "-out", "/dev/null"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Verification successful"), std::string::npos) << r.output;
  }
}

}  // namespace

namespace {

// The program's one installation folder, which holds every case's modules: the connector keeps
// the folder it read first for the life of the process (an installation does not move under a
// running caller), so cases in one program must not each name a folder of their own.
std::string InstallFolder() {
  const std::string folder = TempPath("install");
  std::filesystem::create_directories(folder);
  return folder;
}

// Copies the module into the installation folder as name; kept when there (it may be loaded).
void Install(const std::string& module, const std::string& name) {
  std::filesystem::copy_file(module, InstallFolder() + "/" + name,
                             std::filesystem::copy_options::skip_existing);
}

// A missing key means there is nothing to remove, so it is no failure. Only the value is deleted
// and the key stays.
void RemoveInstallDir() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox", 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, "InstallDir");
  RegCloseKey(key);
}

// The setting outlives the case that wrote it, so a case that needs none has to call
// RemoveInstallDir first.
void SetInstallDir(const std::string& folder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "InstallDir", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>(folder.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Job 0x100E reads the kernel's file version from the installation folder. The connector keeps
// the version it read for the life of the process: the case runs in a connector of its own.
TEST_F(Connector, KernelInformationNamesTheKernelVersionAndTheFolder) {
  UseOwnConnector();
  // An earlier case may have left the setting behind, and the first part needs an installation
  // that cannot be found.
  RemoveInstallDir();
  ASSERT_EQ(SetJob(0x100E, kLocal), kOk);
  // The answer is a plain 0, neither success nor one of the error codes, and the version reads as
  // an empty text.
  EXPECT_EQ(DoJob(kLocal), 0) << "no installation yet";
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(GetData(0x80000210, &value), kOk);
  EXPECT_EQ(TextOf(value), "");
  VariantClear(&value);
  CloseJob();

  const std::string install = InstallFolder();
  const char* stage = std::getenv("QEM_STAGE_DIR");
  ASSERT_TRUE(stage);
  Install(std::string(stage) + "/qemSEMk.so", "qemSEMk.so");
  // Given with a separator at its end, so that the folder read below shows that no second one is
  // added.
  SetInstallDir(install + "/");
  // The same connector now finds the installation, so the earlier miss was not kept.
  ASSERT_EQ(SetJob(0x100E, kLocal), kOk);
  EXPECT_EQ(DoJob(kLocal), kOk);
  ASSERT_EQ(GetData(0x80000210, &value), kOk);
  EXPECT_EQ(TextOf(value), std::to_string(QEM_PROJECT_MAJOR) + "." +
                               std::to_string(QEM_PROJECT_MINOR) + "." +
                               std::to_string(QEM_PROJECT_PATCH) + ".0");
  VariantClear(&value);
  ASSERT_EQ(GetData(0x800010D0, &value), kOk);
  EXPECT_EQ(TextOf(value), install + "/") << "one trailing separator";
  VariantClear(&value);
  EXPECT_EQ(GetData(0x80001030, &value), kBadParameter);
  CloseJob();
}

// The verification module is taken only by a bare name from the installation folder; it gets
// the job object after the job server's DoJob, whose answers the caller keeps.
TEST_F(Connector, TheExtraVerificationModuleComesOnlyFromTheInstallationFolder) {
  const std::string install = InstallFolder();
  Install(QEM_VERIFY_MODULE_FIXTURE_PATH, "qemVerifyT.so");
  SetInstallDir(install);
  const std::string marker = TempPath("verify.marker");
  // Names the file from which the loop below reads the calls the module received; it has to be set
  // before the module runs.
  setenv("QEM_VERIFY_MARKER", marker.c_str(), 1);

  // An empty calls text means that the module must not be called at all.
  struct Case {
    std::string name;
    const char* calls;
  } cases[] = {
      {"qemVerifyT.DLL", "SetJob SetData(job) DoJob CloseJob"},
      {install + "/qemVerifyT.dll", ""},  // a path is ignored
      {"qemVerifyT.so", ""},              // not a module name: passed on, nothing kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the calls of the row before would still be there. A missing file reads as
    // empty, which is what the last two rows expect.
    std::filesystem::remove(marker);
    ASSERT_EQ(SetJob(0x2100), kOk);
    // All three names are accepted alike, so only the read below and the marker file tell them
    // apart.
    const LONG set = SetData(0x80008282, Text(c.name));
    EXPECT_EQ(set, kOk);
    VARIANT value;
    VariantInit(&value);
    // The first row counts as kept by its calls, the second by the slash in its name. The third
    // has neither and must be readable at the job server.
    const bool kept = std::string(c.calls).size() > 0 || c.name.find('/') != std::string::npos;
    EXPECT_EQ(GetData(0x80008282, &value) == kOk, !kept) << "a kept name is not passed on";
    VariantClear(&value);
    // Also holds for the first row, where the module did run: its result does not replace the job
    // server's.
    EXPECT_EQ(DoJob(), kNoJobServer) << "the job server's answer, whatever the module did";
    EXPECT_EQ(qem::testing::ReadFileOrEmpty(marker), c.calls);
    EXPECT_EQ(CloseJob(), kOk);
  }
}

}  // namespace

namespace {

// The connector keeps the component it loaded for the life of the process: this case runs in a
// connector of its own, over an installation of its own.
TEST_F(Connector, TheXmlJobWithoutItsComponentAnswersJobServerNotAvailable) {
  UseOwnConnector();
  const std::string install = TempPath("install-without-xml");
  // Clears what an interrupted earlier run may have left, since a component still lying there
  // would make the first DoJob succeed.
  std::filesystem::remove_all(install);
  std::filesystem::create_directories(install);
  SetInstallDir(install);
  // Opening the job does not need the component; its absence shows only when DoJob tries to load
  // it.
  ASSERT_EQ(SetJob(0x5003), kOk);
  EXPECT_EQ(SetData(0x80001030, Text("<a/>")), kOk);
  EXPECT_EQ(DoJob(), kNoJobServer);
  EXPECT_EQ(DoJob(), kNoJobServer) << "still none";
  std::filesystem::copy_file(QEM_XML_COMPONENT_FIXTURE_PATH, install + "/qemXMLsig.so");
  // The job and its document are still the ones set before the failures, so a failed DoJob costs
  // the caller nothing but the call.
  EXPECT_EQ(DoJob(), kOk) << "the load is tried again";
  CloseJob();
  // The folder is deleted next, and the setting must not go on pointing to it.
  RemoveInstallDir();
  std::filesystem::remove_all(install);
}

TEST_F(Connector, TheXmlJobReturnsTheComponentsBytesAsBase64) {
  const std::string install = InstallFolder();
  Install(QEM_XML_COMPONENT_FIXTURE_PATH, "qemXMLsig.so");
  SetInstallDir(install);
  LONG r = 0;

  ASSERT_EQ(SetJob(0x5003), kOk);
  EXPECT_EQ(SetData(0x80001030, Text("doc.xml")), kOk);
  EXPECT_EQ(SetData(0x80000520, Text("#sig")), kOk);
  EXPECT_EQ(SetData(0x80000521, Text("x")), kBadParameter);
  EXPECT_EQ(DoJob(), kOk);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(GetData(0x80000500, &value), kOk);
  // The component's answer holds both items, which shows that each of them reached it. The refused
  // 0x80000521 left no trace.
  EXPECT_EQ(Unbase64(TextOf(value)), "doc.xml|#sig");
  VariantClear(&value);
  EXPECT_EQ(GetData(0x80000501, &value), kBadParameter);
  CloseJob_(0, &r);
}

}  // namespace

namespace {

// The Visual Basic twins, found by name as a caller finds them: each forwards to its flat call.
TEST_F(Connector, EachVisualBasicTwinForwardsToItsFlatCall) {
  const auto initialize = Bind<LONG (*)(const char*)>("KAVR_VBInitializeAPI");
  const auto release = Bind<LONG (*)()>("KAVR_VBReleaseAPI");
  const auto clear = Bind<LONG (*)(VARIANT, LONG, LONG*)>("KAVR_VBClearData");
  ASSERT_TRUE(initialize && release && clear);
  // A null argument is accepted by the initialisation.
  EXPECT_EQ(initialize(nullptr), kOk);
  EXPECT_EQ(release(), kOk);
  // The two calls are compared with each other, both the return value and the result, without
  // fixing what ClearData should answer here.
  LONG flatCleared = 0, twinCleared = 0;
  const LONG flatClear = Bind<LONG (*)(VARIANT, LONG, LONG*)>("KAVR_ClearData")(I4(0), 0, &flatCleared);
  EXPECT_EQ(clear(I4(0), 0, &twinCleared), flatClear);
  EXPECT_EQ(twinCleared, flatCleared);

  // A local digest through the flat calls, then through the twins: the same answers.
  const auto digest = [&] {
    // The elements of a braced list are evaluated from left to right, so the job is opened, filled
    // and run in this order. The same calls as function arguments would have no fixed order.
    std::vector<LONG> answers = {SetJob(0x1101, kLocal), SetData(0x80000300, Text("SHA256"), kLocal),
                                 SetData(0x800010C0, Text(Base64("abc")), kLocal), DoJob(kLocal)};
    VARIANT value;
    VariantInit(&value);
    answers.push_back(GetData(0x800010A0, &value, kLocal));
    // The digest text goes in as a hash value, so that one vector of numbers can hold every answer
    // to compare.
    answers.push_back(static_cast<LONG>(std::hash<std::string>{}(TextOf(value))));
    VariantClear(&value);
    answers.push_back(CloseJob());
    return answers;
  };
  const std::vector<LONG> flat = digest();
  // The wrappers call through these pointers, so swapping them sends the same lambda through the
  // twins.
  SetJob_ = Bind<SetJobFn>("KAVR_VBSetJob");
  SetData_ = Bind<SetDataFn>("KAVR_VBSetData");
  DoJob_ = Bind<DoJobFn>("KAVR_VBDoJob");
  GetData_ = Bind<GetDataFn>("KAVR_VBGetData");
  CloseJob_ = Bind<CloseJobFn>("KAVR_VBCloseJob");
  ASSERT_TRUE(SetJob_ && SetData_ && DoJob_ && GetData_ && CloseJob_);
  EXPECT_EQ(digest(), flat);
  // Index 3 is the answer of DoJob. Without this check the comparison would also pass if both ways
  // failed alike.
  EXPECT_EQ(flat[3], kOk);
}

}  // namespace

namespace {

// openssl x509's print of one field of a certificate file.
std::string X509Field(const std::string& pem, const char* option) {
  const auto r = RunCommand({"openssl", "x509", "-in", pem, "-noout", option});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Keeps what follows the first "=", so "serial=01F4" gives "01F4". If there is none, npos + 1
  // wraps to 0 and the whole text is kept.
  std::string out = r.output.substr(r.output.find('=') + 1);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string BytesOfHex(const std::string& hex) {
  std::string out;
  // Takes two digits at a time; a single digit left at the end is dropped. std::stoi throws if a
  // pair does not start with a hex digit.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Job 0x3203 in local mode: the fields by name (in any case) against openssl x509.
TEST_F(Connector, CertificateInformationFieldsMatchOpenssl) {
  const std::string pem = PkiFile(qem::testing::kSignerCert);
  ASSERT_EQ(SetJob(0x3203, kLocal), kOk);
  // A number is refused as the certificate, but the job stays open for the text that follows.
  EXPECT_EQ(SetData(0x80000010, I4(1), kLocal), kBadParameter);
  EXPECT_EQ(SetData(0x80000010, Text(qem::testing::ReadWholeFile(pem)), kLocal), kOk);
  EXPECT_EQ(DoJob(kLocal), kOk);
  // Calls the function pointer directly because the id here is a field name in a VT_BSTR, while
  // the GetData wrapper takes only numeric ids. Both VARIANTs are cleared inside, and the status
  // is passed on only to callers that ask for it.
  const auto field = [&](const char* name, LONG* status = nullptr) {
    VARIANT value;
    VariantInit(&value);
    LONG r = 0;
    VARIANT id = Text(name);
    GetData_(id, kLocal, &value, &r);
    VariantClear(&id);
    if (status) *status = r;
    const std::string text = TextOf(value);
    VariantClear(&value);
    return text;
  };
  EXPECT_EQ(field("CN"), "Erika Mustermann");
  EXPECT_EQ(field("subject"), field("SUBJECT"));
  EXPECT_NE(field("Subject").find("Erika Mustermann"), std::string::npos);
  EXPECT_EQ(field("VERSION"), "3");
  // The serial: decimal up to four bytes, else "0x" and upper-case hex (openssl prints hex).
  const std::string serial = X509Field(pem, "-serial");
  const std::string ours = field("SERIAL");
  // Eight hex digits are the four bytes that are still shown in decimal. A serial of "01F4" would
  // be expected as "500".
  if (serial.size() > 8) {
    EXPECT_EQ(ours, "0x" + serial);
  } else {
    EXPECT_EQ(ours, std::to_string(std::stoul(serial, nullptr, 16)));
  }
  // The modulus without its leading 0, then the exponent 65537.
  const std::string modulus = X509Field(pem, "-modulus");
  // openssl prints the modulus in hex without a leading zero byte, so its bytes can be encoded as
  // they are.
  std::string expected = Base64(BytesOfHex(modulus));
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(field("RSAMODULUSEXPONENT"), expected + ";AQAB");
  // The validity dates name openssl's years.
  const std::string notAfter = X509Field(pem, "-enddate");
  // openssl's date ends like "2030 GMT", eight characters of which the first four are the year.
  // Only the year is compared, so the connector's own date format does not matter.
  EXPECT_NE(field("NOTAFTER").find(notAfter.substr(notAfter.size() - 8, 4)), std::string::npos)
      << field("NOTAFTER") << " / " << notAfter;
  EXPECT_FALSE(field("NOTBEFORE").empty());
  EXPECT_NE(field("ISSUERDN").find("Quillbox Test Qualified CA 1"), std::string::npos) << field("ISSUERDN");
  LONG status = 0;
  // Only the status counts: the field must be known, whatever its text is for this certificate.
  field("QUALITY", &status);
  EXPECT_EQ(status, kOk);
  field("NOSUCHFIELD", &status);
  EXPECT_EQ(status, kBadParameter);
  CloseJob();

  // Text that does not decode; and no certificate object once the job is closed.
  ASSERT_EQ(SetJob(0x3203, kLocal), kOk);
  // SetData accepts any text, and only DoJob reports that it is no certificate.
  EXPECT_EQ(SetData(0x80000010, Text("no certificate"), kLocal), kOk);
  EXPECT_EQ(DoJob(kLocal), kBadParameter);
  CloseJob();
  // A job of another kind is opened so that the read meets an open job; it must still not find the
  // certificate of the jobs closed before.
  EXPECT_EQ(SetJob(0x1101, kLocal), kOk);
  field("SUBJECT", &status);
  EXPECT_NE(status, kOk);
  CloseJob();
}

}  // namespace
