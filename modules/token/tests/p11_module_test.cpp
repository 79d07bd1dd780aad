// qem0p11 as a host sees it: a copy of the staged module (with its qem0p11.ini beside it)
// through the core binder, over copies of the PKCS#11 shim that forward to a SoftHSM2 token in
// this program's temporary folder holding erika's key and certificate. A window's queue collects
// the reader messages; the shim's control files take the token out, refuse logins and rename
// it, and its trace shows the calls the module made.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/module_token.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qem::testing::RunCommand;

constexpr DWORD kInserted = 0x8080, kRemoved = 0x808B, kAttached = 0x8097;
constexpr DWORD kTokenData = 0x800010C1u, kTokenCertId = 0x800010C2u, kTokenPin = 0x800010C3u;
constexpr DWORD kVerifyPin = 0x01000202u, kSign = 0x01000208u, kDecipher = 0x01000209u;
constexpr DWORD kSerialNumber = 0x80001230u, kCertificate = 0x80001320u;
constexpr DWORD kCertIdLast = 0x80001321u, kSetting = 0x80001322u, kDefaultDigest = 0x80001323u;
constexpr LONG kModuleCall = 0x48000000;
constexpr const char* kPin = "246810";
constexpr const char* kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

VARIANT Number(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// A VARIANT that frees what it holds when it goes.
struct Value {
  VARIANT v;
  Value() { VariantInit(&v); }
  Value(const Value&) = delete;
  ~Value() { VariantClear(&v); }
};

std::string Text(const VARIANT& v) {
  if (v.vt != VT_BSTR) return "<not text>";
  return platform::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(v.bstrVal), SysStringLen(v.bstrVal)));
}

std::string BytesOf(const VARIANT& v) {
  CqemString bytes;
  if (CqemVariantToBytes(v, bytes) != QEM_S_OK) return "<not bytes>";
  return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
}

std::string FileText(const fs::path& path) { return qem::testing::ReadFileOrEmpty(path); }

// The SHA-1 fingerprint of erika's certificate, as openssl prints it, without the colons.
std::string ErikaCertificateId() {
  const auto r = RunCommand({"openssl", "x509", "-inform", "der", "-in",
                             qem::testing::PkiFile(qem::testing::kSignerCertDer), "-noout",
                             "-fingerprint", "-sha1"});
  std::string id;
  for (char c : r.output.substr(r.output.find('=') + 1))
    if (std::isxdigit(static_cast<unsigned char>(c))) id += c;
  return id;
}

// The SHA-256 DigestInfo of the text.
std::string Sha256DigestInfo(const std::string& text, const fs::path& scratch) {
  qem::testing::WriteWholeFile(scratch, text);
  const auto r = RunCommand({"openssl", "dgst", "-sha256", "-binary", "-out",
                             scratch.string() + ".sha", scratch.string()});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  static const unsigned char prefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48,
                                         0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04,
                                         0x20};
  return std::string(reinterpret_cast<const char*>(prefix), sizeof prefix) +
         qem::testing::ReadWholeFile(scratch.string() + ".sha");
}

// A stand-in for the kernel's host job interface: job 0x3201 answers state bit 0x2 (a card is
// present) for the PC/SC reader named "Busy Reader". Each stand-in counts from zero (the counts
// are the process's, and a program may repeat its cases).
struct KernelStandIn : CqemModule {
  static inline std::string s_reader;
  static inline int s_opened = 0, s_closed = 0;
  KernelStandIn() {
    s_reader.clear();
    s_opened = s_closed = 0;
    m_bLoaded = 1;
    SetJob = [](VARIANT type, LONG, LONG* job, LONG* result) -> DWORD {
      *result = type.vt == VT_I4 && type.lVal == 0x3201 ? static_cast<LONG>(QEM_S_OK) : 0;
      *job = 7;
      ++s_opened;
      return 0;
    };
    SetData = [](LONG, VARIANT key, VARIANT value, LONG, LONG* result) -> DWORD {
      if (key.lVal == static_cast<LONG>(0x80001110u)) s_reader = Text(value);
      *result = static_cast<LONG>(QEM_S_OK);
      return 0;
    };
    DoJob = [](LONG, VARIANT, LONG, LONG* result) -> DWORD {
      *result = static_cast<LONG>(QEM_S_OK);
      return 0;
    };
    GetData = [](LONG, VARIANT key, LONG, VARIANT* out, LONG* result) -> DWORD {
      out->vt = VT_I4;
      out->lVal = key.lVal == static_cast<LONG>(0x80001130u) && s_reader == "Busy Reader" ? 0x6 : 0x4;
      *result = static_cast<LONG>(QEM_S_OK);
      return 0;
    };
    CloseJob = [](LONG, LONG, LONG* result) -> DWORD {
      ++s_closed;
      *result = static_cast<LONG>(QEM_S_OK);
      return 0;
    };
  }
};

class P11Module : public ::testing::Test {
 protected:
  // One SoftHSM2 token for the whole program: erika's key pair imported, her certificate
  // written beside it under the same CKA_ID.
  static void SetUpTestSuite() {
    const fs::path store = qem::testing::TestTempDir() / "softhsm";
    fs::create_directories(store / "tokens");
    std::ofstream(store / "softhsm2.conf") << "directories.tokendir = " << (store / "tokens").string()
                                           << "\nobjectstore.backend = file\nlog.level = ERROR\n";
    setenv("SOFTHSM2_CONF", (store / "softhsm2.conf").c_str(), 1);
    if (fs::exists(store / "filled")) return;
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"softhsm2-util", "--init-token", "--free", "--label", "erika", "--pin", kPin,
              "--so-pin", "13579111"},
             {"softhsm2-util", "--import", qem::testing::PkiFile(qem::testing::kSignerKey),
              "--token", "erika", "--label", "erika", "--id", "01", "--pin", kPin},
             {"pkcs11-tool", "--module", kSoftHsm, "--token-label", "erika", "--login", "--pin",
              kPin, "--write-object", qem::testing::PkiFile(qem::testing::kSignerCertDer),
              "--type", "cert", "--id", "01", "--label", "erika"}}) {
      const auto r = RunCommand(command);
      ASSERT_EQ(r.exitCode, 0) << command[0] << ": " << r.output;
    }
    std::ofstream(store / "filled") << "";
  }

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->name());
    for (char& c : name)
      if (c == '/') c = '_';
    m_folder = std::make_unique<qem::testing::TempFolder>("p11-" + name);
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    fs::copy_file(stage / "qem0p11.so", Folder() / "qem0p11.so");
    for (const char* shim : {"shimA.so", "shimB.so"}) {
      fs::copy_file(fs::path(QEM_P11SHIM_DIR) / "libqemp11shim.so", Folder() / shim);
      Control(shim, {});
    }
    for (MSG message; PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);) {
    }
    WNDCLASSA type{};
    type.lpfnWndProc = DefWindowProcA;
    type.lpszClassName = "QemP11TestWindow";
    RegisterClassA(&type);
    m_window = CreateWindowExA(0, "QemP11TestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
  }

  void TearDown() override {
    if (m_module.m_bLoaded) {
      LONG result = 0;
      m_module.DoJob(0x4103, Number(0), 0x40000000, &result);
    }
    m_module.Unload();
    DestroyWindow(m_window);
  }

  fs::path Folder() const { return m_folder->path(); }
  std::string Shim(const char* name) const { return (Folder() / name).string(); }
  fs::path Trace(const char* shim) const { return Folder() / (std::string(shim) + ".trace"); }

  // The shim's control lines; each copy traces into <copy>.trace.
  void Control(const char* shim, std::map<std::string, std::string> lines) {
    lines.emplace("trace", Trace(shim).string());
    std::ofstream out(Folder() / (std::string(shim) + ".ctl"));
    for (const auto& [key, value] : lines) out << key << '=' << value << '\n';
  }

  void Ini(const std::string& text) { std::ofstream(Folder() / "qem0p11.ini") << text; }

  void Load() {
    ASSERT_EQ(m_module.Load((Folder() / "qem0p11.so").c_str()), QEM_S_OK);
    EXPECT_EQ(m_module.m_info.dwOrder, 0x305u);
    LONG result = 0;
    ASSERT_EQ(m_module.SetData(0, Number(0x80001010), Number(static_cast<LONG>(
                                   reinterpret_cast<std::uintptr_t>(m_window))), 0, &result),
              QEM_S_OK);
  }

  // Opens every reader job as the kernel does: reader index i + 1, token handle 100 + i.
  std::vector<LONG> OpenAll() {
    std::vector<LONG> jobs;
    for (;;) {
      LONG job = 0, result = 0;
      const DWORD rc = m_module.SetJob(Number(0x4101), 0, &job, &result);
      if (rc == 0) break;
      EXPECT_EQ(rc, QEM_S_OK);
      EXPECT_EQ(result, static_cast<LONG>(QEM_S_OK));
      const LONG i = static_cast<LONG>(jobs.size());
      EXPECT_EQ(m_module.SetData(job, Number(0xF0020002), Number(100 + i), 0, &result), QEM_S_OK);
      EXPECT_EQ(m_module.SetData(job, Number(0x80001140), Number(i + 1), 0, &result), QEM_S_OK);
      jobs.push_back(job);
      if (jobs.size() > 20) break;
    }
    return jobs;
  }

  std::string NameOf(LONG job) {
    Value out;
    LONG result = 0;
    EXPECT_EQ(m_module.GetData(job, Number(0x80001110), 0, &out.v, &result), QEM_S_OK);
    return Text(out.v);
  }

  void Start() {
    LONG result = 0;
    ASSERT_EQ(m_module.DoJob(0x4102, Number(0), 0x40000000, &result), QEM_S_OK);
  }

  // A token input, as the soft-token card-OS module hands it over through the kernel.
  DWORD Input(DWORD id, LONG token, const std::string& bytes) {
    Value value;
    CqemString b;
    EXPECT_EQ(b.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
    EXPECT_EQ(CqemBytesToVariant(&value.v, b), QEM_S_OK);
    LONG result = 0;
    const DWORD rc = m_module.SetData(static_cast<LONG>(id), Number(token), value.v, kModuleCall,
                                      &result);
    EXPECT_EQ(static_cast<LONG>(rc), result);
    return rc;
  }

  // A token request: its result; the answer's bytes go to *answer ("<none>" without a value).
  DWORD Request(DWORD id, LONG token, std::string* answer = nullptr) {
    Value out;
    LONG result = 0;
    const DWORD rc = m_module.GetData(static_cast<LONG>(id), Number(token), kModuleCall, &out.v,
                                      &result);
    EXPECT_EQ(static_cast<LONG>(rc), result);
    if (answer) *answer = out.v.vt == VT_EMPTY ? "<none>" : BytesOf(out.v);
    return rc;
  }

  void Drain() {
    MSG message;
    while (PeekMessageA(&message, m_window, 0, 0, PM_REMOVE))
      if (message.message >= 0x8000 && message.message < 0x8100)
        m_messages.emplace_back(message.message - 0x8000, static_cast<DWORD>(message.lParam));
  }

  // The codes posted for one reader index so far, waiting until there are count of them.
  std::vector<DWORD> Codes(UINT index, std::size_t count, std::chrono::milliseconds limit = 6000ms) {
    std::vector<DWORD> codes;
    for (auto end = std::chrono::steady_clock::now() + limit;;) {
      Drain();
      codes.clear();
      for (const auto& [n, code] : m_messages)
        if (n == index) codes.push_back(code);
      if (codes.size() >= count || std::chrono::steady_clock::now() > end) return codes;
      std::this_thread::sleep_for(50ms);
    }
  }

  std::unique_ptr<qem::testing::TempFolder> m_folder;
  HWND m_window = nullptr;
  CqemModule m_module;
  std::vector<std::pair<UINT, DWORD>> m_messages;
};

// The ini variants and the readers they publish, with what a reader job answers of its own.
TEST_F(P11Module, IniVariantsPublishTheirReaders) {
  struct Case {
    const char* what;
    std::string ini;
    std::vector<std::string> names;
  };
  const std::string a = Shim("shimA.so"), b = Shim("shimB.so");
  const std::vector<Case> cases = {
      {"no drivers", "[qem0p11.dll]\n", {}},
      {"two drivers without slot share one reader",
       "[qem0p11.dll]\ndrivers=one;two\n[one]\npath=" + a + "\n[two]\npath=" + b + "\n",
       {"PKCS#11-Slot"}},
      {"a slot name", "[qem0p11.dll]\ndrivers=one\n[one]\npath=" + a + "\nslot=Erika's Reader\n",
       {"Erika's Reader"}},
      {"slot descriptions, each a reader",
       "[qem0p11.dll]\ndrivers=one;two\n[one]\npath=" + a +
           "\nslot1=Qem Test Reader\nslot3=Other Reader\n[two]\npath=" + b + "\nslot=Second\n",
       {"Qem Test Reader", "Other Reader", "Second"}},
      {"a library that does not load is left out",
       "[qem0p11.dll]\ndrivers=gone;one\n[gone]\npath=" + (Folder() / "none.so").string() +
           "\nslot=Gone\n[one]\npath=" + a + "\nslot=Here\n",
       {"Here"}},
      {"a bare name goes through the library search",
       "[qem0p11.dll]\ndrivers=one\n[one]\npath=qemshimbare.so\nslot=Search\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ini(c.ini);
    Load();
    const std::vector<LONG> jobs = OpenAll();
    std::vector<std::string> names;
    for (LONG job : jobs) names.push_back(NameOf(job));
    EXPECT_EQ(names, c.names);
    LONG job = 77, result = 66;
    EXPECT_EQ(m_module.SetJob(Number(0x4101), 0, &job, &result), 0u);
    EXPECT_EQ(job, 77) << "no reader left: nothing stored";
    EXPECT_EQ(result, 66);
    m_module.Unload();
  }

  // The bare name found once its folder is in the platform's library search.
  fs::create_directories(Folder() / "lib");
  fs::copy_file(Folder() / "shimA.so", Folder() / "lib" / "qemshimbare.so");
  SetDllDirectoryA((Folder() / "lib").c_str());
  Load();
  const std::vector<LONG> jobs = OpenAll();
  SetDllDirectoryA(nullptr);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(NameOf(jobs[0]), "Search");

  Value out;
  LONG result = 0;
  EXPECT_EQ(m_module.GetData(jobs[0], Number(0x4200), 0, &out.v, &result), QEM_S_OK);
  EXPECT_EQ(BytesOf(out.v), std::string("P11\0", 4)) << "the marker in place of an ATR";
  EXPECT_EQ(m_module.GetData(jobs[0], Number(0x80001160), 0, &out.v, &result), QEM_S_OK);
  EXPECT_EQ(BytesOf(out.v), std::string("cryptographic token interface\0", 30));
  EXPECT_EQ(m_module.GetData(0, Number(0xC0000003), 0, &out.v, &result), 0u);
  EXPECT_EQ(Text(out.v), "PKCS#11");
  EXPECT_EQ(m_module.GetData(0, Number(0xC0000002), 0, &out.v, &result), 0u);
  EXPECT_EQ(Text(out.v), "qem0p11.dll");
  for (const DWORD id : {0x4201u, 0x4203u})
    EXPECT_EQ(m_module.GetData(jobs[0], Number(static_cast<LONG>(id)), 0, &out.v, &result),
              QEM_E_NOT_SUPPORTED);
  VARIANT apdu = Number(0);
  for (const DWORD id : {0x4201u, 0x4203u, 0x4104u})
    EXPECT_EQ(m_module.SetData(jobs[0], Number(static_cast<LONG>(id)), apdu, 0, &result),
              QEM_E_NOT_SUPPORTED) << "no APDUs";
  EXPECT_EQ(m_module.SetData(jobs[0], Number(0x4202), apdu, 0, &result), QEM_S_OK);
  LONG other = 0;
  EXPECT_EQ(m_module.SetJob(Number(0x4100), 0, &other, &result), QEM_E_EXCEPTION);
  EXPECT_EQ(m_module.CloseJob(jobs[0], 0, &result), QEM_S_OK);
  EXPECT_EQ(m_module.CloseJob(jobs[0], 0, &result), QEM_E_BAD_HANDLE);
  EXPECT_EQ(m_module.DoJob(jobs[0], Number(0), 0, &result), QEM_E_INVALID_PARAMETER);
  const std::vector<LONG> again = OpenAll();
  ASSERT_EQ(again.size(), 1u) << "a host that closed its jobs gets the reader again";
  EXPECT_EQ(NameOf(again[0]), "Search");
}

// A library whose C_Initialize fails makes initialize answer 0, so the host drops the module;
// the libraries already started are finalised. Unloading finalises them too.
TEST_F(P11Module, ALibraryThatFailsToStartDropsTheModule) {
  Ini("[qem0p11.dll]\ndrivers=one;two\n[one]\npath=" + Shim("shimA.so") + "\nslot=A\n[two]\npath=" +
      Shim("shimB.so") + "\nslot=B\n");
  Control("shimB.so", {{"initialize", "6"}});
  EXPECT_EQ(m_module.Load((Folder() / "qem0p11.so").c_str()), 0u);
  EXPECT_FALSE(m_module.m_bLoaded);
  EXPECT_EQ(FileText(Trace("shimA.so")), "C_Initialize 0\nC_Finalize\n");
  EXPECT_EQ(FileText(Trace("shimB.so")), "C_Initialize 6\n");

  fs::remove(Trace("shimA.so"));
  fs::remove(Trace("shimB.so"));
  Control("shimB.so", {});
  Load();
  EXPECT_EQ(OpenAll().size(), 2u);
  m_module.Unload();
  EXPECT_EQ(FileText(Trace("shimA.so")), "C_Initialize 0\nC_Finalize\n");
  EXPECT_EQ(FileText(Trace("shimB.so")), "C_Initialize 0\nC_Finalize\n");
}

// The watch thread follows the shim's token: in, out, back, and renamed to an unsupported card;
// a reader bound to a slot no library has, and a slot set to "ignore", never see a token.
TEST_F(P11Module, WatchPostsInsertedAndRemovedAsTheTokenComesAndGoes) {
  const std::string a = Shim("shimA.so"), b = Shim("shimB.so");
  Control("shimB.so", {{"description", "Hidden Reader"}});
  Ini("[qem0p11.dll]\ndrivers=one;two\n[one]\npath=" + a +
      "\nslot1=Qem Test Reader\nslot2=Other Reader\n[two]\npath=" + b + "\nslot=Hidden\n[" + b +
      "]\nHidden Reader=ignore\n");
  Load();
  ASSERT_EQ(OpenAll().size(), 3u);
  Start();
  EXPECT_EQ(Codes(1, 3), (std::vector<DWORD>{kAttached, kInserted, kAttached}));

  Control("shimA.so", {{"token", "absent"}});
  EXPECT_EQ(Codes(1, 5), (std::vector<DWORD>{kAttached, kInserted, kAttached, kRemoved, kAttached}));
  Control("shimA.so", {});
  EXPECT_EQ(Codes(1, 7).size(), 7u);
  Control("shimA.so", {{"label", "Unsupported Smartcard (x)"}});
  const std::vector<DWORD> codes = Codes(1, 9);
  EXPECT_EQ(codes, (std::vector<DWORD>{kAttached, kInserted, kAttached, kRemoved, kAttached,
                                       kInserted, kAttached, kRemoved, kAttached}));
  EXPECT_EQ(Codes(2, 2, 0ms), std::vector<DWORD>{kAttached}) << "no token in that slot";
  EXPECT_EQ(Codes(3, 2, 0ms), std::vector<DWORD>{kAttached}) << "an ignored slot";

  LONG result = 0;
  EXPECT_EQ(m_module.DoJob(0x4103, Number(0), 0x40000000, &result), QEM_S_OK);
  Control("shimA.so", {});
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(Codes(1, 10, 0ms).size(), 9u) << "nothing after the stop";
}

// Two libraries without a slot of their own serve through one reader, which follows whichever
// showed a usable token last (the traces show which library served a PIN check).
TEST_F(P11Module, SharedReaderFollowsTheLastLibraryWithAToken) {
  Ini("[qem0p11.dll]\ndrivers=one;two\n[one]\npath=" + Shim("shimA.so") + "\n[two]\npath=" +
      Shim("shimB.so") + "\n");
  Control("shimA.so", {{"token", "absent"}});
  Load();
  ASSERT_EQ(OpenAll().size(), 1u);
  std::string serial;
  EXPECT_EQ(Request(kSerialNumber, 100, &serial), QEM_E_EXCEPTION) << "no library yet";
  ASSERT_EQ(Input(kTokenPin, 100, kPin), QEM_S_OK);
  Start();
  // The first pass finds the entry without a library; the shared pass then binds it to B.
  EXPECT_EQ(Codes(1, 3), (std::vector<DWORD>{kAttached, kInserted, kAttached}));
  EXPECT_EQ(Request(kSerialNumber, 100, &serial), QEM_S_OK);
  EXPECT_EQ(serial.size(), 16u);
  EXPECT_EQ(Request(kVerifyPin, 100), QEM_S_OK);
  EXPECT_NE(FileText(Trace("shimB.so")).find("C_Login 0"), std::string::npos);
  EXPECT_EQ(FileText(Trace("shimA.so")).find("C_Login"), std::string::npos);

  // B's token goes and A's comes: the reader's token goes with B, then comes with A.
  Control("shimA.so", {});
  Control("shimB.so", {{"token", "absent"}});
  EXPECT_EQ(Codes(1, 7), (std::vector<DWORD>{kAttached, kInserted, kAttached, kRemoved, kAttached,
                                             kInserted, kAttached}));
  ASSERT_EQ(Input(kTokenPin, 100, kPin), QEM_S_OK) << "the PIN went with the token";
  EXPECT_EQ(Request(kVerifyPin, 100), QEM_S_OK);
  EXPECT_NE(FileText(Trace("shimA.so")).find("C_Login 0"), std::string::npos);
  EXPECT_EQ(Request(kSerialNumber, 100, &serial), QEM_S_OK);
}

// A slot set to "ignore" in the section of its library is not used by the shared reader either.
TEST_F(P11Module, AnIgnoredSlotServesNoReader) {
  Ini("[qem0p11.dll]\ndrivers=one\n[one]\npath=" + Shim("shimA.so") + "\n[" + Shim("shimA.so") +
      "]\nQem Test Reader=ignore\n");
  Load();
  ASSERT_EQ(OpenAll().size(), 1u);
  Start();
  EXPECT_EQ(Codes(1, 2, 2500ms), std::vector<DWORD>{kAttached});
  std::string serial;
  EXPECT_EQ(Request(kSerialNumber, 100, &serial), QEM_E_EXCEPTION);
}

// C_Login's answers and the kernel's results; a session that logged in logs out before it closes.
TEST_F(P11Module, LoginAnswersGiveTheKernelsResults) {
  Ini("[qem0p11.dll]\ndrivers=one\n[one]\npath=" + Shim("shimA.so") + "\nslot=R\n");
  Load();
  ASSERT_EQ(OpenAll().size(), 1u);
  struct Case {
    const char* login;
    const char* pin;
    DWORD result;
  };
  for (const Case& c : {Case{"", kPin, QEM_S_OK}, Case{"", "999999", 0xE1401001u},
                        Case{"a4", kPin, 0xE1401002u}, Case{"50", kPin, 0xE100FFF5u},
                        Case{"a3", kPin, 0xE1401000u}, Case{"a2", kPin, 0xE1401001u},
                        Case{"5", kPin, QEM_E_EXCEPTION}}) {
    SCOPED_TRACE(std::string(c.login) + " " + c.pin);
    fs::remove(Trace("shimA.so"));
    Control("shimA.so", c.login[0] ? std::map<std::string, std::string>{{"login", c.login}}
                                   : std::map<std::string, std::string>{});
    EXPECT_EQ(Input(kTokenPin, 100, c.pin), QEM_S_OK);
    EXPECT_EQ(Request(kVerifyPin, 100), c.result);
    const std::string trace = FileText(Trace("shimA.so"));
    if (c.result == QEM_S_OK)
      EXPECT_EQ(trace, "C_OpenSession 0\nC_Login 0\nC_Logout\nC_CloseSession\n");
    else
      EXPECT_EQ(trace.substr(trace.find("C_Login")).find("C_Logout"), std::string::npos) << trace;
    EXPECT_NE(trace.find("C_CloseSession"), std::string::npos);
  }
  EXPECT_EQ(Request(kVerifyPin, 555), QEM_E_BAD_HANDLE) << "a token handle no reader job holds";
  EXPECT_EQ(Input(kTokenPin, 555, kPin), QEM_E_BAD_HANDLE);
  Value text;
  text.v.vt = VT_BSTR;
  text.v.bstrVal = SysAllocString(u"246810");
  LONG result = 0;
  EXPECT_EQ(m_module.SetData(static_cast<LONG>(kTokenPin), Number(100), text.v, kModuleCall, &result),
            QEM_E_INVALID_PARAMETER) << "only bytes";
}

// The inputs belong to the token handle they were given with, and go with their token.
TEST_F(P11Module, TokenInputsBelongToTheirTokenHandle) {
  Control("shimB.so", {{"description", "Reader B"}});
  Ini("[qem0p11.dll]\ndrivers=one;two\n[one]\npath=" + Shim("shimA.so") +
      "\nslot1=Qem Test Reader\n[two]\npath=" + Shim("shimB.so") + "\nslot1=Reader B\n");
  Load();
  ASSERT_EQ(OpenAll().size(), 2u);
  EXPECT_EQ(Input(kTokenPin, 100, kPin), QEM_S_OK);
  EXPECT_EQ(Input(kTokenPin, 101, "111111"), QEM_S_OK);
  EXPECT_EQ(Request(kVerifyPin, 100), QEM_S_OK);
  EXPECT_EQ(Request(kVerifyPin, 101), 0xE1401001u);
  EXPECT_EQ(Request(kVerifyPin, 100), QEM_S_OK) << "the other token's PIN did not replace it";

  Start();
  EXPECT_EQ(Codes(1, 3).size(), 3u);
  Control("shimA.so", {{"token", "absent"}});
  EXPECT_EQ(Codes(1, 5).size(), 5u);
  Control("shimA.so", {});
  EXPECT_EQ(Codes(1, 7).size(), 7u);
  EXPECT_NE(Request(kVerifyPin, 100), QEM_S_OK) << "the PIN went with the token";
}

// Enumeration: erika's certificate and its identifier, then the end, then again from the start;
// the driver's settings.
TEST_F(P11Module, EnumerationReturnsTheCertificateAndItsIdentifier) {
  Ini("[qem0p11.dll]\ndrivers=one;two\n[one]\npath=" + Shim("shimA.so") +
      "\nslot=R\npin=*\nTOKEN_DEFAULTALGDIGEST=SHA256\n[two]\npath=" + Shim("shimB.so") +
      "\nslot=S\n");
  Load();
  ASSERT_EQ(OpenAll().size(), 2u);
  const std::string der = qem::testing::ReadWholeFile(qem::testing::PkiFile(qem::testing::kSignerCertDer));
  const std::string id = ErikaCertificateId();
  ASSERT_EQ(id.size(), 40u);
  for (int round = 0; round < 2; ++round) {
    std::string answer;
    EXPECT_EQ(Request(kCertificate, 100, &answer), QEM_S_OK);
    EXPECT_EQ(answer, der);
    EXPECT_EQ(Request(kCertIdLast, 100, &answer), QEM_S_OK);
    EXPECT_EQ(answer, id);
    EXPECT_EQ(Request(kCertificate, 100, &answer), 0u) << "none left";
    EXPECT_EQ(answer, "<none>");
  }
  std::string answer;
  EXPECT_EQ(Request(kSetting, 100, &answer), QEM_S_OK);
  EXPECT_EQ(answer, "*");
  EXPECT_EQ(Request(kDefaultDigest, 100, &answer), QEM_S_OK);
  EXPECT_EQ(answer, "SHA256");
  EXPECT_EQ(Request(kDefaultDigest, 101, &answer), QEM_S_OK);
  EXPECT_EQ(answer, "SHA1");
  EXPECT_EQ(Request(kCertIdLast, 101, &answer), QEM_S_OK);
  EXPECT_EQ(answer, "") << "the other token enumerated nothing yet";
  Control("shimA.so", {{"token", "absent"}});
  EXPECT_EQ(Request(kCertificate, 100, &answer), QEM_E_EXCEPTION);
}

// A SHA-256 DigestInfo signed with CKM_RSA_PKCS verifies with openssl and equals pkcs11-tool's
// signature of the same bytes; the signature is sized by C_Sign's own length answer. A
// certificate identifier that matches no certificate fails and signs nothing. An openssl
// cryptogram deciphers.
TEST_F(P11Module, SignsAndDeciphersWithTheTokensKey) {
  Ini("[qem0p11.dll]\ndrivers=one\n[one]\npath=" + Shim("shimA.so") + "\nslot=R\n");
  Load();
  ASSERT_EQ(OpenAll().size(), 1u);
  const fs::path data = Folder() / "data.txt";
  const std::string digestInfo = Sha256DigestInfo("Angebot Los 3", data);
  qem::testing::WriteWholeFile(Folder() / "digestinfo.bin", digestInfo);
  ASSERT_EQ(Input(kTokenPin, 100, kPin), QEM_S_OK);
  ASSERT_EQ(Input(kTokenData, 100, digestInfo), QEM_S_OK);

  ASSERT_EQ(Input(kTokenCertId, 100, std::string(40, 'A')), QEM_S_OK);
  std::string signature;
  EXPECT_EQ(Request(kSign, 100, &signature), QEM_E_EXCEPTION);
  EXPECT_EQ(FileText(Trace("shimA.so")).find("C_Sign"), std::string::npos) << "nothing signed";
  EXPECT_NE(FileText(Trace("shimA.so")).find("C_Logout\nC_CloseSession"), std::string::npos);

  fs::remove(Trace("shimA.so"));
  ASSERT_EQ(Input(kTokenCertId, 100, ErikaCertificateId()), QEM_S_OK);
  ASSERT_EQ(Request(kSign, 100, &signature), QEM_S_OK);
  EXPECT_EQ(signature.size(), 256u);
  EXPECT_EQ(FileText(Trace("shimA.so")),
            "C_OpenSession 0\nC_Login 0\nC_Sign length\nC_Sign 256\nC_Logout\nC_CloseSession\n");
  qem::testing::WriteWholeFile(Folder() / "signature.bin", signature);
  auto r = RunCommand({"openssl", "pkeyutl", "-verify", "-certin", "-inkey",
                       qem::testing::PkiFile(qem::testing::kSignerCert), "-in",
                       (Folder() / "digestinfo.bin").string(), "-sigfile",
                       (Folder() / "signature.bin").string()});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Signature Verified Successfully"), std::string::npos) << r.output;
  r = RunCommand({"pkcs11-tool", "--module", Shim("shimA.so"), "--login", "--pin", kPin, "--sign",
                  "--mechanism", "RSA-PKCS", "--id", "01", "--input-file",
                  (Folder() / "digestinfo.bin").string(), "--output-file",
                  (Folder() / "tool.bin").string()});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(qem::testing::ReadWholeFile(Folder() / "tool.bin"), signature);

  const std::string secret = "session key 0123456789abcdef";
  qem::testing::WriteWholeFile(Folder() / "secret.bin", secret);
  r = RunCommand({"openssl", "pkeyutl", "-encrypt", "-certin", "-inkey",
                  qem::testing::PkiFile(qem::testing::kSignerCert), "-in",
                  (Folder() / "secret.bin").string(), "-out", (Folder() / "cryptogram.bin").string()});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(Input(kTokenData, 100, qem::testing::ReadWholeFile(Folder() / "cryptogram.bin")), QEM_S_OK);
  std::string plain;
  EXPECT_EQ(Request(kDecipher, 100, &plain), QEM_S_OK);
  EXPECT_EQ(plain, secret);

  ASSERT_EQ(Input(kTokenPin, 100, "000000"), QEM_S_OK);
  EXPECT_EQ(Request(kSign, 100, &signature), 0xE1401001u);
}

// The shim as OpenSC's pkcs11-tool sees it: the description the test sets, the token taken out,
// a refused login.
TEST_F(P11Module, ShimReportsWhatTheTestSets) {
  Control("shimA.so", {{"description", "Kartenleser 7"}});
  auto r = RunCommand({"pkcs11-tool", "--module", Shim("shimA.so"), "--list-slots"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Kartenleser 7"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("token label        : erika"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("uninitialized"), std::string::npos) << "only the filled token";
  Control("shimA.so", {{"token", "absent"}});
  r = RunCommand({"pkcs11-tool", "--module", Shim("shimA.so"), "--list-slots"});
  EXPECT_NE(r.output.find("(empty)"), std::string::npos) << r.output;
  Control("shimA.so", {{"login", "a4"}});
  r = RunCommand({"pkcs11-tool", "--module", Shim("shimA.so"), "--login", "--pin", kPin,
                  "--list-objects"});
  EXPECT_NE(r.output.find("CKR_PIN_LOCKED"), std::string::npos) << r.output;
}

// A removable reader slot not bound to a description is left alone while the kernel already
// serves a card in the PC/SC reader of that name; a bound slot is not asked about.
TEST_F(P11Module, ASlotTheKernelServesAsPcscReaderIsSkipped) {
  Control("shimA.so", {{"description", "Busy Reader"}});
  Control("shimB.so", {{"description", "Busy Reader"}});
  Ini("[qem0p11.dll]\ndrivers=one;two\n[one]\npath=" + Shim("shimA.so") + "\nslot=R\n[two]\npath=" +
      Shim("shimB.so") + "\nslot1=Busy Reader\n");
  Load();
  ASSERT_EQ(OpenAll().size(), 2u);
  KernelStandIn kernel;
  CqemModuleToken token(kernel);
  LONG result = 0;
  ASSERT_EQ(m_module.SetData(0, Number(static_cast<LONG>(0xF0010001u)),
                             Number(static_cast<LONG>(token.Get())), 0, &result), QEM_S_OK);
  std::string serial;
  EXPECT_EQ(Request(kSerialNumber, 100, &serial), QEM_E_EXCEPTION) << "the kernel serves it";
  EXPECT_EQ(KernelStandIn::s_reader, "Busy Reader");
  EXPECT_EQ(Request(kSerialNumber, 101, &serial), QEM_S_OK) << "a bound slot";
  Control("shimA.so", {{"description", "Free Reader"}});
  EXPECT_EQ(Request(kSerialNumber, 100, &serial), QEM_S_OK);
  EXPECT_EQ(KernelStandIn::s_reader, "Free Reader");
  EXPECT_EQ(KernelStandIn::s_opened, 2);
  EXPECT_EQ(KernelStandIn::s_closed, 2) << "every kernel job closed";
  ASSERT_EQ(m_module.SetData(0, Number(static_cast<LONG>(0xF0010001u)), Number(0), 0, &result),
            QEM_S_OK);
}

}  // namespace
