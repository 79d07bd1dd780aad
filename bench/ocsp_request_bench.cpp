// An OCSP response for erika's certificate (job 0x2021) through the staged front qem4OCSP0 and
// transport qem4OCSP to `openssl ocsp` on loopback, beside `openssl ocsp -url` asking the same
// responder: the responder is what any client pays, so the ratio shows what the front, the
// module binding, the worker and the exchange add. And qem4CER0's request for the pool: the
// first load of every source beside a request whose pool is unchanged (DE1.zip as it was).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/compare_report.h"
#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/config/module.h"
#include "core/trust/trust_anchors.h"
#include "platform/automation/variant.h"
#include "testing/bytes.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;

constexpr LONG kGetOcsp = 0x2021;
// The item ids have the top bit set, which a signed 32-bit LONG cannot hold as a positive number,
// hence the cast from an unsigned literal: 0x80000010 becomes -2147483632 with the same bits.
constexpr LONG kCertificate = static_cast<LONG>(0x80000010u);
constexpr LONG kIssuer = static_cast<LONG>(0x80000040u);
constexpr LONG kUrl = static_cast<LONG>(0x80000080u);
constexpr LONG kResponse = static_cast<LONG>(0x80000110u);

// The responder and a private installation with copies of the staged modules.
struct OcspWorld {
  OcspWorld() {
    folder = fs::temp_directory_path() / ("ocsp_request_bench_" + std::to_string(getpid()));
    // A folder left by an earlier process with the same id has to go first, because the copies
    // below throw when their target already exists.
    fs::remove_all(folder);
    fs::create_directories(folder / "Data" / "PKDs");
    // The final 0 keeps a QEM_TEST_TMP that the caller has already set; this folder is only the
    // default.
    setenv("QEM_TEST_TMP", folder.c_str(), 0);
    responder = std::make_unique<qem::testing::LoopbackServer>(qem::testing::StartOcspResponder());
    for (const char* module : {"qem4OCSP0.so", "qem4OCSP.so", "qem4CER0.so"})
      fs::copy_file(fs::path(QEM_BENCH_STAGE_DIR) / module, folder / module);
    // The certificate supply's folders: the test PKI's CA certificates and an archive.
    qem::testing::WriteWholeFile(
        folder / "qemOptions.reg",
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000031]\n\"Type\"=dword:00000008\n"
        "\"Value\"=\"" + (folder / "Data" / "PKDs").string() + "\"\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x80000000]\n\"Value\"=dword:00000001\n\n");
    // Only the file name is kept, so certificates from different folders of the test PKI land side
    // by side in PKDs; two with the same name would make copy_file throw.
    for (const std::string_view der : {qem::testing::kRootRsaCertDer, qem::testing::kIntermediateCertDer,
                                       qem::testing::kRootEcCertDer})
      fs::copy_file(qem::testing::PkiFile(der), folder / "Data" / "PKDs" / fs::path(std::string(der)).filename());
    // The smallest valid zip: the 4-byte end-of-directory signature and 18 zero bytes make the
    // 22-byte end record of an archive with no entries.
    qem::testing::WriteWholeFile(folder / "Data" / "PKDs" / "DE1.zip",
                                 std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  }
  ~OcspWorld() {
    // Members are destroyed only after this body has run, so without the explicit reset the folder
    // would be deleted while the responder still exists.
    responder.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
  std::unique_ptr<qem::testing::LoopbackServer> responder;
};

// Built at the first call and shared by the benchmarks that ask for it. Each calls it before its
// timing loop, so the setup is not timed, and it is destroyed at program exit.
OcspWorld& TheOcspWorld() {
  static OcspWorld world;
  return world;
}

// A VT_I4 owns no memory, so callers can pass the result as a temporary without VariantClear.
VARIANT Number(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// Reads the file anew at each call, so the timed loop of BM_FrontGetOcsp includes two small file
// reads per request. The variant's array is released here once SetData has returned.
void SetBytes(CqemModule& module, LONG job, LONG id, std::string_view file) {
  VARIANT v;
  CqemBytesToVariant(&v, qem::testing::Bytes(qem::testing::ReadWholeFile(qem::testing::PkiFile(file))));
  LONG r = 0;
  module.SetData(job, Number(id), v, 0, &r);
  VariantClear(&v);
}

void BM_FrontGetOcsp(benchmark::State& state) {
  OcspWorld& world = TheOcspWorld();
  CqemModule front;
  // Loading happens once, outside the loop, so the figure is for requests to a module that is
  // already in memory.
  if (front.Load((world.folder / "qem4OCSP0.so").c_str()) != QEM_S_OK) {
    state.SkipWithError("qem4OCSP0 does not load");
    return;
  }
  const std::string url = world.responder->url();
  for (auto _ : state) {
    LONG job = 0, r = 0;
    front.SetJob(Number(kGetOcsp), 0, &job, &r);
    SetBytes(front, job, kCertificate, qem::testing::kSignerCertDer);
    SetBytes(front, job, kIssuer, qem::testing::kIntermediateCertDer);
    VARIANT v;
    CqemTextToVariant(url.c_str(), static_cast<DWORD>(url.size()), &v);
    front.SetData(job, Number(kUrl), v, 0, &r);
    VariantClear(&v);
    VARIANT none;
    VariantInit(&none);
    LONG result = 0;
    front.DoJob(job, none, 0, &result);
    VARIANT response;
    // Starting as VT_EMPTY means that a GetData which delivers nothing fails the type check below.
    VariantInit(&response);
    front.GetData(job, Number(kResponse), 0, &response, &r);
    // Success of the job alone is not enough: the response must also be a byte array, VT_ARRAY |
    // VT_UI1 = 0x2000 | 0x11 = 0x2011.
    if (!CqemSucceeded(static_cast<DWORD>(result)) || response.vt != (VT_ARRAY | VT_UI1))
      state.SkipWithError("no response");
    VariantClear(&response);
    front.CloseJob(job, 0, &r);
  }
  front.Unload();
}
// Real time is what counts, since the work is largely waiting for a responder whose processor time
// is not this thread's.
BENCHMARK(BM_FrontGetOcsp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpensslAsksTheResponder(benchmark::State& state) {
  OcspWorld& world = TheOcspWorld();
  // Each pass starts a shell and a fresh openssl, which the front does not have to do, so the
  // ratio compares whole requests and not just the exchanges. The answer file lies in the world's
  // folder and is removed with it.
  const std::string command =
      "openssl ocsp -issuer " + qem::testing::PkiFile(qem::testing::kIntermediateCert) + " -cert " +
      qem::testing::PkiFile(qem::testing::kSignerCert) + " -no_nonce -noverify -url " +
      world.responder->url() + " -respout " + (world.folder / "answer.der").string() + " >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("openssl ocsp failed");
}
BENCHMARK(BM_OpensslAsksTheResponder)->Unit(benchmark::kMillisecond)->UseRealTime();

QEM_BENCH_COMPARE("BM_FrontGetOcsp", "BM_OpensslAsksTheResponder",
                  "the same question to the same responder by openssl ocsp -url");

// One pool request of qem4CER0 (no certificate: the whole pool).
void AskPool(CqemModule& supply) {
  // Each request gets its own empty list, so nothing accumulates between passes. The module is
  // handed only the token's number, so list and token have to live until the job is closed.
  CqemCertList pool;
  const CqemCertListToken token(pool);
  LONG job = 0, r = 0;
  supply.SetJob(Number(0), 0, &job, &r);
  supply.SetData(job, Number(1), Number(static_cast<LONG>(token.Get())), 0, &r);
  supply.SetData(job, Number(2), Number(0), 0, &r);
  VARIANT none;
  VariantInit(&none);
  LONG result = 0;
  supply.DoJob(job, none, 0, &result);
  supply.CloseJob(job, 0, &r);
}

void BM_CertSupplyFirstLoad(benchmark::State& state) {
  OcspWorld& world = TheOcspWorld();
  for (auto _ : state) {
    CqemModule supply;  // a fresh module: its pool loads on the first request
    if (supply.Load((world.folder / "qem4CER0.so").c_str()) != QEM_S_OK) {
      state.SkipWithError("qem4CER0 does not load");
      return;
    }
    // Loading and unloading the module are timed along with the request.
    AskPool(supply);
    supply.Unload();
  }
}
BENCHMARK(BM_CertSupplyFirstLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CertSupplyPoolUnchanged(benchmark::State& state) {
  OcspWorld& world = TheOcspWorld();
  CqemModule supply;
  if (supply.Load((world.folder / "qem4CER0.so").c_str()) != QEM_S_OK) {
    state.SkipWithError("qem4CER0 does not load");
    return;
  }
  // This untimed request fills the pool; the module then stays loaded, so the timed ones find it
  // already there.
  AskPool(supply);
  for (auto _ : state) AskPool(supply);
  supply.Unload();
}
BENCHMARK(BM_CertSupplyPoolUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

QEM_BENCH_COMPARE("BM_CertSupplyPoolUnchanged", "BM_CertSupplyFirstLoad",
                  "qem4CER0's first load of the pool");

}  // namespace
QEM_BENCH_MAIN()
