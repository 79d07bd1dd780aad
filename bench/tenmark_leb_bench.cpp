// One 20 MB service-entry sheet sent to the loopback service by the client's putLeb worker
// (Base64, gSOAP over TLS), beside curl posting the same SOAP envelope to the same service.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/compare_report.h"
#include "tender/signer/lib/util/base64_codec.h"
#include "tender/signer/service/lerf_state.h"
#include "tender/signer/service/lerf_workers.h"
#include "testing/command.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace {

// Times PutLebThread sending one raw sheet against curl posting the same sheet already encoded
// inside a SOAP envelope. The first call of World starts the loopback service, logs in, fills the
// sheet and writes envelope.xml; the login has to come before the envelope, which carries the
// session id. Both benchmarks share that world and delete the sheets the service recorded outside
// the timing.
constexpr std::size_t kSheetBytes = 20u * 1024u * 1024u;
constexpr int kIterations = 5;

std::string Pki(std::string_view name) { return qem::testing::PkiDir() + "/" + std::string(name); }

struct LebWorld {
  // The process id in the name keeps two runs at the same time out of each other's folder.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tenmark_leb_bench_" + std::to_string(getpid()));
  std::unique_ptr<qem::testing::LoopbackServer> service;
  QByteArray sheet;
  std::string envelope;
  std::string endpoint;

  LebWorld() {
    std::filesystem::create_directories(folder);
    // OpenSSL reads its default trusted roots from this file, so it is set before the login makes
    // the first connection. curl gets the same root through --cacert.
    setenv("SSL_CERT_FILE", Pki(qem::testing::kRootRsaCert).c_str(), 1);
    service = std::make_unique<qem::testing::LoopbackServer>(std::vector<std::string>{
        LERF_SERVICE, "--port", "{port}", "--cert", Pki(qem::testing::kTlsLocalhostCert), "--key",
        Pki(qem::testing::kTlsLocalhostKey), "--chain", Pki(qem::testing::kRsaChain), "--record", folder.string(),
        "--users", "bieter:geheim"});
    endpoint = "https://127.0.0.1:" + std::to_string(service->port()) + "/eV2_soap/tenmark/soap_tenmark_srv_base.php";
    tenmark::setLerfEntryPoint(QString::fromStdString(endpoint));
    tenmark::LoginThread login;
    login.setCredentials("bieter", "geheim");
    login.runRequest();
    // The fixed seed gives the same sheet in every run; each byte is the low eight bits of one
    // number.
    std::mt19937 random(42);
    sheet.resize(static_cast<qsizetype>(kSheetBytes));
    for (char& byte : sheet) byte = static_cast<char>(random());
    tenmark::Base64Codec codec;
    // Base64 makes four characters of every three bytes: 20,971,520 bytes become 27,962,028
    // characters, not counting any line breaks.
    codec.encode(sheet.constData(), kSheetBytes);
    envelope =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:lerf=\"" LERF_NAMESPACE_URI "\"><SOAP-ENV:Body "
        "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><lerf:putLeb><sessionId>" +
        tenmark::lerfSessionId().toStdString() + "</sessionId><importId>IMP_7</importId><leb>" +
        std::string(codec.text(), codec.textLength()) + "</leb></lerf:putLeb></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
    std::ofstream(folder / "envelope.xml", std::ios::binary) << envelope;
  }
  ~LebWorld() {
    // The service records into the folder, so it is stopped before the folder is removed.
    service.reset();
    std::filesystem::remove_all(folder);
  }
  // The service keeps each sheet it got; only the latest is needed.
  void dropRecordedSheets() const {
    // Only .bin files go: envelope.xml lies in the same folder and curl still needs it.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".bin") std::filesystem::remove(entry.path());
  }
};

// Built once, on the first call, which comes before the timed loop; destroyed at program exit.
LebWorld& World() {
  static LebWorld world;
  return world;
}

void BM_PutLebWorker(benchmark::State& state) {
  LebWorld& world = World();
  tenmark::PutLebThread worker;
  for (auto _ : state) {
    // Ownership of the request passes to the worker, so each iteration makes a new one around the
    // same sheet.
    worker.setCurrent(std::make_unique<tenmark::LebUploadRequest>(tenmark::LebUploadRequest{"IMP_7", world.sheet, nullptr}));
    worker.runRequest();
    if (worker.resultCode() != 0) state.SkipWithError(worker.faultString().toStdString().c_str());
    state.PauseTiming();
    world.dropRecordedSheets();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSheetBytes));
}
BENCHMARK(BM_PutLebWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void BM_CurlPostEnvelope(benchmark::State& state) {
  LebWorld& world = World();
  const std::string envelope = (world.folder / "envelope.xml").string();
  for (auto _ : state) {
    // The body is thrown away and -w prints just the status, so a good run outputs exactly 200.
    // Both checks are needed, since curl also exits with 0 when the server answers with an HTTP
    // error. --data-binary sends the file unchanged, where plain -d would drop its line breaks.
    const auto result = qem::testing::RunCommand({"curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "--cacert",
                                                  Pki(qem::testing::kRootRsaCert), "-H", "Content-Type: text/xml; charset=utf-8",
                                                  "-H", "SOAPAction: \"putleb\"", "--data-binary", "@" + envelope,
                                                  world.endpoint});
    if (result.exitCode != 0 || result.output != "200") state.SkipWithError(result.output.c_str());
    state.PauseTiming();
    world.dropRecordedSheets();
    state.ResumeTiming();
  }
  // Counts the raw sheet as the worker's benchmark does, although the envelope sent is about a
  // third larger.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSheetBytes));
}
BENCHMARK(BM_CurlPostEnvelope)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

QEM_BENCH_COMPARE("BM_PutLebWorker", "BM_CurlPostEnvelope", "target: at most 1.5x");

}  // namespace

QEM_BENCH_MAIN()
