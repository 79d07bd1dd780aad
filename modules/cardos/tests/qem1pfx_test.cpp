// qem1pfx over a real soft token: the staged module bound through the binder, its host token
// interface a stand-in that records each request and passes it on, as the kernel does, to a
// private copy of qem0pfx holding erika.p12; signatures checked with openssl pkeyutl.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/module_token.h"
#include "modules/cardos/card_os_frame.h"
#include "modules/cardos/card_os_ids.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/variants.h"

namespace {

namespace fs = std::filesystem;

// An arbitrary handle value. Open sets it on each job and RequestIds expects it back as the key of
// each recorded request, so a module that lost or replaced the handle would fail.
constexpr LONG kToken = 9;

// One call as it reached the interface: the job id, the flags and the key's lVal. The value passed
// along is not kept, so PINs and hashes are checked only by their effect.
struct Request {
  DWORD id;
  LONG flags;
  LONG token;
};

// The host token interface: records, refuses an id when asked, passes the rest on.
struct TokenInterface {
  // Not owned. SetUp points it at the fixture's m_pfx and TearDown clears it; while it is null the
  // two callbacks answer by themselves instead of forwarding.
  CqemModule* tokenModule = nullptr;
  std::vector<Request> requests;
  // The one id to turn down, looked at by TokenSetData only; 0 stands for no refusal in these
  // tests.
  DWORD refuse = 0;
} g_token;

// The request is recorded before the refusal is decided, so a refused id still shows up in the
// list. A refusal goes out through plResult while the return value is 0.
DWORD TokenSetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG lFlags, LONG* plResult) {
  g_token.requests.push_back({static_cast<DWORD>(lJob), lFlags, vKey.lVal});
  if (static_cast<DWORD>(lJob) == g_token.refuse || !g_token.tokenModule) {
    *plResult = static_cast<LONG>(QEM_E_INVALID_PARAMETER);
    return 0;
  }
  return g_token.tokenModule->SetData(lJob, vKey, vValue, lFlags, plResult);
}

DWORD TokenGetData(LONG lJob, VARIANT vKey, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  g_token.requests.push_back({static_cast<DWORD>(lJob), lFlags, vKey.lVal});
  // The comma expression first stores 0 in *plResult and then returns 0, so an unconnected
  // interface reports nothing found.
  if (!g_token.tokenModule) return *plResult = 0, 0;
  return g_token.tokenModule->GetData(lJob, vKey, lFlags, pvValue, plResult);
}

// These modules are filled in by hand instead of by Load. They are global because the tokens made
// over them outlive each single fixture.
CqemModule g_tokenInterface;
CqemModule g_host;
// Made by the first SetUp and kept for the rest of the run. Being non-null also tells later SetUps
// that the callbacks are already in place.
CqemModuleToken* g_tokenInterfaceToken = nullptr;

// Answers a single question, the one for the token interface, with the token as VT_UI4 and result
// 1. Any other id gets result 0 and leaves pvValue untouched.
DWORD HostGetData(LONG lJob, VARIANT, LONG, VARIANT* pvValue, LONG* plResult) {
  if (static_cast<DWORD>(lJob) != QEMJOB_NP_HOST_TOKENINTERFACE) return *plResult = 0, 0;
  // Releases what the caller's variant may still hold before its type is overwritten; the variant
  // must therefore have been initialised.
  VariantClear(pvValue);
  pvValue->vt = VT_UI4;
  pvValue->ulVal = g_tokenInterfaceToken->Get();
  *plResult = 1;
  return 0;
}

using qem::testing::I4;

// The caller owns the returned array and must release it with VariantClear. An empty string gives
// an array of no elements, and the copy is skipped.
VARIANT Bytes(const std::string& bytes) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  void* data = nullptr;
  SafeArrayAccessData(v.parray, &data);
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(v.parray);
  return v;
}

std::string Narrow(const VARIANT& v) {
  if (v.vt != VT_BSTR || !v.bstrVal) return "<none>";
  return platform::Utf16ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)));
}

std::string Sha1Hex(const fs::path& file) { return qem::testing::Sha1HexOfFile(file.string()); }

// Each test gets freshly loaded modules: m_module is the one under test, m_pfx the token module
// behind it. A job goes from the test into m_module, out through TokenSetData or TokenGetData, and
// on into m_pfx. The tests look at both ends: the job's result and the list in g_token.requests.
class SoftTokenCardOs : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    // The token module: a private qem0pfx opening erika.p12 with its configured PIN.
    m_folder = qem::testing::TempPath("qem1pfx");
    // Leftovers of an earlier run must go first, because copy_file throws when its target already
    // exists.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder / "Data");
    fs::copy_file(stage / "qem0pfx.so", m_folder / "qem0pfx.so");
    m_p12 = m_folder / "Data" / "erika.p12";
    fs::copy_file(qem::testing::PkiFile(qem::testing::kSignerP12), m_p12);
    // The stream is a temporary, closed at the end of this statement, so the settings are on disk
    // before Load runs below.
    std::ofstream(m_folder / "qem0pfx.ini")
        << "[qem0pfx.dll]\nName=" << m_p12.string() << "\nPIN=" << qem::testing::TestPin() << "\n";
    ASSERT_EQ(m_pfx.Load((m_folder / "qem0pfx.so").c_str()), QEM_S_OK);
    LONG job = 0, result = 0;
    // These two jobs go straight to the token module, not through the callbacks, so they never
    // appear among the recorded requests.
    ASSERT_EQ(m_pfx.SetJob(I4(0x4101), 0, &job, &result), QEM_S_OK);
    ASSERT_EQ(m_pfx.DoJob(0x4102, I4(0), 0x40000000, &result), QEM_S_OK);
    // Replacing the whole record also drops requests and a refusal left by an earlier test.
    g_token = TokenInterface{&m_pfx, {}, 0};

    if (!g_tokenInterfaceToken) {
      g_tokenInterface.SetData = TokenSetData;
      g_tokenInterface.GetData = TokenGetData;
      g_tokenInterface.m_bLoaded = 1;
      g_tokenInterfaceToken = new CqemModuleToken(g_tokenInterface);
      g_host.GetData = HostGetData;
      g_host.m_bLoaded = 1;
    }
    // Static, so it is built once, after g_host has its callback, and the handle given to each
    // newly loaded module stays valid until the program ends.
    static CqemModuleToken hostToken(g_host);
    ASSERT_EQ(m_module.Load((stage / "qem1pfx.so").c_str()), QEM_S_OK);
    VARIANT host;
    VariantInit(&host);
    host.vt = VT_UI4;
    host.ulVal = hostToken.Get();
    ASSERT_EQ(m_module.SetData(0, I4(QEMJOB_NP_HOST_INTERFACE), host, 0, nullptr), QEM_S_OK);
  }
  // The connection is cut first, so nothing the module sends while unloading reaches m_pfx. The
  // module under test is then unloaded before the token module it depended on.
  void TearDown() override {
    g_token.tokenModule = nullptr;
    LONG result = 0;
    m_pfx.DoJob(0x4103, I4(0), 0x40000000, &result);
    m_module.Unload();
    m_pfx.Unload();
  }

  // Checks with EXPECT, since gtest's ASSERT macros need a function returning void. If SetJob
  // fails, the caller may get job 0.
  LONG Open(DWORD type) {
    LONG job = 0, status = 0;
    EXPECT_EQ(m_module.SetJob(I4(type), 0, &job, &status), QEM_S_OK);
    EXPECT_EQ(m_module.SetData(job, I4(QEMJOB_NP_TOKEN_HANDLE), I4(kToken), 0, nullptr), QEM_S_OK);
    return job;
  }
  // The string is freed right after SetData, though DoJob needs it later; the tests therefore rely
  // on the module holding its own copy.
  void Text(LONG job, DWORD id, const std::string& text) {
    VARIANT v;
    VariantInit(&v);
    const std::u16string wide = platform::Utf8ToUtf16(text);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    EXPECT_EQ(m_module.SetData(job, I4(id), v, 0, nullptr), QEM_S_OK) << std::hex << id;
    VariantClear(&v);
  }
  std::string Output(LONG job) {
    VARIANT out;
    VariantInit(&out);
    LONG status = 0;
    m_module.GetData(job, I4(QEMJOB_NP_OUTPUTDATA), 0, &out, &status);
    const std::string text = Narrow(out);
    VariantClear(&out);
    return text;
  }
  // Besides collecting the ids in order of arrival, this checks that each request carried the
  // flags 0x48000000 and the job's token handle.
  std::vector<DWORD> RequestIds() const {
    std::vector<DWORD> ids;
    for (const Request& r : g_token.requests) {
      EXPECT_EQ(r.flags, 0x48000000) << std::hex << r.id;
      EXPECT_EQ(r.token, kToken);
      ids.push_back(r.id);
    }
    return ids;
  }
  // The SHA-1 of the DER certificate as hex text. The signing and deciphering tests pass it as the
  // job's mode, which is how the module learns which key to use.
  std::string ErikaId() const {
    return Sha1Hex(qem::testing::PkiFile(qem::testing::kSignerCertDer));
  }

  fs::path m_folder, m_p12;
  CqemModule m_pfx;
  CqemModule m_module;
};

TEST_F(SoftTokenCardOs, RecognisesOnlyPfxStateBytesAndWritesNoOrder) {
  EXPECT_EQ(m_module.m_info.dwOrder, 0u) << "the binder's record stays as the host wrote it";
  const struct {
    // The explicit length 4 keeps the trailing zero, which a plain literal would lose. The cases
    // show that letter case does not matter and that "PF" is too short.
    std::string state;
    DWORD result;
  } cases[] = {{std::string("pfx\0", 4), QEM_S_OK},
               {std::string("PFX\0", 4), QEM_S_OK},
               {std::string("P11\0", 4), 0},
               {"PF", 0},
               {"MSCAPI", 0}};
  for (const auto& c : cases) {
    VARIANT state = Bytes(c.state);
    EXPECT_EQ(m_module.SetData(0, I4(QEMJOB_NP_SC_ATR), state, 0, nullptr), c.result) << c.state;
    VariantClear(&state);
  }
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"PFX");
  // The right letters in a BSTR are an invalid parameter, whereas a byte array with the wrong
  // letters merely gives 0.
  EXPECT_EQ(m_module.SetData(0, I4(QEMJOB_NP_SC_ATR), text, 0, nullptr), QEM_E_INVALID_PARAMETER);
  VariantClear(&text);
  // The handle belongs to a job: job 0 refuses it, while Open sets the same item on a real job
  // with success.
  EXPECT_EQ(m_module.SetData(0, I4(QEMJOB_NP_TOKEN_HANDLE), I4(kToken), 0, nullptr),
            QEM_E_NOT_SUPPORTED);
  VARIANT out;
  VariantInit(&out);
  LONG status = 0;
  m_module.GetData(0, I4(QEMJOB_NP_MODULE_NAME), 0, &out, &status);
  EXPECT_EQ(Narrow(out), "qem1pfx.dll");
  m_module.GetData(0, I4(QEMJOB_NP_MODULE_INFO), 0, &out, &status);
  EXPECT_EQ(Narrow(out), "PFX");
  // The serial number is the token module's: the file's SHA-1.
  EXPECT_EQ(m_module.GetData(static_cast<LONG>(QEMJOB_NP_SC_NAME), I4(kToken), 0x40000000,
                             &out, &status),
            QEM_S_OK);
  EXPECT_EQ(Narrow(out), Sha1Hex(m_p12));
  EXPECT_EQ(m_module.GetData(0x4200, I4(kToken), 0x40000000, &out, &status),
            QEM_E_INVALID_PARAMETER);
  VariantClear(&out);
  // Job data it does not take: the certificate and the APDU lists.
  const LONG job = Open(QEMJOB_JOB_SIGN);
  for (DWORD id : {QEMJOB_NP_TOKEN_CERTIFICATE, QEMJOB_NP_SIGN_PRECOMMANDS, QEMJOB_NP_PRECOMMANDS}) {
    VARIANT v = I4(0);
    EXPECT_EQ(m_module.SetData(job, I4(id), v, 0, nullptr), QEM_E_NOT_SUPPORTED) << std::hex << id;
  }
  EXPECT_EQ(m_module.CloseJob(job, 0, nullptr), 1u);
}

TEST_F(SoftTokenCardOs, VerifiesThePinAndAStarSendsNothing) {
  struct Case {
    const char* pin;
    DWORD rc;
    LONG status;
    std::vector<DWORD> requests;
  };
  // A wrong PIN sends the same two requests as the right one; the difference is the return code
  // and a status of 0. The star fails with the same code in both places, before any request.
  const Case cases[] = {
      {"*", QEM_E_NOT_SUPPORTED, static_cast<LONG>(QEM_E_NOT_SUPPORTED), {}},
      {"123456", QEM_S_OK, static_cast<LONG>(QEM_S_OK), {0x800010C3, QEMJOB_JOB_VERIFYPIN}},
      {"654321", QEM_E_EXCEPTION, 0, {0x800010C3, QEMJOB_JOB_VERIFYPIN}},
  };
  // The table has the right PIN written out, so it holds only while the token module is configured
  // with that value.
  ASSERT_EQ(qem::testing::TestPin(), "123456");
  for (const Case& c : cases) {
    g_token.requests.clear();
    const LONG job = Open(QEMJOB_JOB_VERIFYPIN);
    Text(job, QEMJOB_NP_PIN, c.pin);
    // Starting from -1 proves that DoJob wrote the status, as 0 is one of the expected values.
    LONG status = -1;
    EXPECT_EQ(m_module.DoJob(job, I4(0), 0, &status), c.rc) << c.pin;
    EXPECT_EQ(status, c.status) << c.pin;
    EXPECT_EQ(RequestIds(), c.requests) << c.pin;
    m_module.CloseJob(job, 0, nullptr);
  }
  const LONG job = Open(QEMJOB_JOB_CHANGEPIN);
  LONG status = -1;
  EXPECT_EQ(m_module.DoJob(job, I4(0), 0, &status), 0u) << "accepted, nothing to do";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(m_module.DoJob(job, I4(0), 0, nullptr), QEM_E_NULL_POINTER);
}

TEST_F(SoftTokenCardOs, SignsThroughTheTokenModuleAndOpensslVerifies) {
  // The length 15 is given because the header contains a zero byte, at which a plain literal would
  // end. With the 20 hash bytes the input comes to 35 bytes.
  std::string info("\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15);
  const std::string hash(20, '\x6B');
  info += hash;
  const LONG job = Open(QEMJOB_JOB_SIGN);
  Text(job, QEMJOB_NP_INPUTDATA,
       qem::cardos::Base64Of(reinterpret_cast<const BYTE*>(info.data()), info.size()));
  Text(job, QEMJOB_NP_SIGN_MODE, ErikaId());
  LONG status = 0;
  g_token.requests.clear();
  ASSERT_EQ(m_module.DoJob(job, I4(0), 0, &status), QEM_S_OK);
  EXPECT_EQ(status, static_cast<LONG>(QEM_S_OK));
  EXPECT_EQ(RequestIds(), (std::vector<DWORD>{0x800010C1, 0x800010C2, QEMJOB_JOB_SIGN}))
      << "no PIN with a signature";
  const std::vector<BYTE> signature = qem::cardos::BytesOfBase64(Output(job));
  // Must stop the test on a mismatch, since the write below reads exactly 256 bytes from this
  // buffer.
  ASSERT_EQ(signature.size(), 256u);
  // The bare hash is written, not the header before it: with digest:sha1, pkeyutl accounts for the
  // header itself.
  std::ofstream(m_folder / "hash.bin", std::ios::binary) << hash;
  std::ofstream(m_folder / "sig.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(signature.data()), 256);
  EXPECT_EQ(std::system(("openssl pkeyutl -verify -certin -inkey '" +
                         qem::testing::PkiFile(qem::testing::kSignerCert) + "' -pkeyopt digest:sha1 -in '" +
                         (m_folder / "hash.bin").string() + "' -sigfile '" +
                         (m_folder / "sig.bin").string() + "' >/dev/null 2>&1")
                            .c_str()),
            0);

  // A token module that refuses the identifier: no signature request.
  g_token.requests.clear();
  // The first request still passes and the second is refused, so the list must end there without
  // QEMJOB_JOB_SIGN.
  g_token.refuse = 0x800010C2;
  status = 0;
  EXPECT_EQ(m_module.DoJob(job, I4(0), 0, &status), QEM_E_EXCEPTION);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RequestIds(), (std::vector<DWORD>{0x800010C1, 0x800010C2}));
  g_token.refuse = 0;
  // An identifier of no certificate: the token module's failure ends the job.
  Text(job, QEMJOB_NP_SIGN_MODE, std::string(40, '0'));
  EXPECT_EQ(m_module.DoJob(job, I4(0), 0, &status), QEM_E_EXCEPTION);
  EXPECT_EQ(status, 0);
}

TEST_F(SoftTokenCardOs, DeciphersAnOpensslCryptogram) {
  std::ofstream(m_folder / "plain.bin") << "content-encryption key";
  ASSERT_EQ(std::system(("openssl pkeyutl -encrypt -certin -inkey '" +
                         qem::testing::PkiFile(qem::testing::kSignerCert) + "' -in '" +
                         (m_folder / "plain.bin").string() + "' -out '" +
                         (m_folder / "crypt.bin").string() + "'")
                            .c_str()),
            0);
  // The cryptogram is made with the public key from the certificate, so only the matching private
  // key in the token module can recover the text.
  const std::string cryptogram = qem::testing::ReadWholeFile(m_folder / "crypt.bin");
  const LONG job = Open(QEMJOB_JOB_DECIPHER);
  Text(job, QEMJOB_NP_INPUTDATA,
       qem::cardos::Base64Of(reinterpret_cast<const BYTE*>(cryptogram.data()), cryptogram.size()));
  Text(job, QEMJOB_NP_DECIPHER_MODE, ErikaId());
  LONG status = 0;
  ASSERT_EQ(m_module.DoJob(job, I4(0), 0, &status), QEM_S_OK);
  const std::vector<BYTE> plain = qem::cardos::BytesOfBase64(Output(job));
  // The output equals the 22 characters encrypted above, so the padding has been removed before
  // the data reaches the job's output.
  EXPECT_EQ(std::string(plain.begin(), plain.end()), "content-encryption key");
}

}  // namespace
