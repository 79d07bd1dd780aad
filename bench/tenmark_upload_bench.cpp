// A 50 MB offer through UploadAdapter::upload to the loopback offer-upload service over TLS,
// beside `curl --data-binary` posting the same envelope to the same service in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QFile>

#include "tender/signer/exe/tenmark/upload/upload_adapter.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kOfferSize = 50u * 1024 * 1024;
constexpr char kPath[] = "/dispatcher.php?plugin=OfferUploadServicePlugin&action=handle";

// Both benchmarks share one instance. Its folder holds the certificate, the offer and later the
// envelope, and the server runs for as long as the instance lives. The adapter's benchmark must
// run first, because it fills envelope.
struct Service {
  // The process id in the name keeps two simultaneous runs from sharing a folder.
  fs::path folder = fs::temp_directory_path() / ("tenmark_upload_bench_" + std::to_string(getpid()));
  std::unique_ptr<qem::testing::LoopbackServer> server;
  std::string endpoint;
  std::string envelope;  // the adapter's request body, once it has sent one

  Service() {
    fs::create_directories(folder);
    fs::copy_file(qem::testing::PkiFile(qem::testing::kRsaChain), folder / "cacerts.pem");
    std::string offer(kOfferSize, '\0');
    // Gives a varied but repeatable content: the bytes start 7, 138, 13 (2 * 131 + 7 = 269, less
    // 256) and repeat after 256.
    for (std::size_t i = 0; i < offer.size(); ++i) offer[i] = static_cast<char>(i * 131 + 7);
    qem::testing::WriteWholeFile(folder / "offer.psp7", offer);
    server = std::make_unique<qem::testing::LoopbackServer>(std::vector<std::string>{
        OFFER_UPLOAD_SERVICE, "--port", "{port}", "--cert",
        qem::testing::PkiFile(qem::testing::kTlsLocalhostCert), "--key",
        qem::testing::PkiFile(qem::testing::kTlsLocalhostKey)});
    // The port comes from the server object, so the endpoint can be put together only after the
    // server is constructed.
    endpoint = "https://127.0.0.1:" + std::to_string(server->port()) + kPath;
  }
  ~Service() {
    // The server is stopped before the folder is deleted.
    server.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // The body of the latest recorded request, kept for curl.
  void keepEnvelope() {
    // Takes the greatest path in sort order, starting from an empty path that sorts before any
    // other. This is the latest request only as long as the recorded names sort by arrival.
    fs::path latest;
    for (const auto& entry : fs::directory_iterator(fs::path(server->work_dir()) / "requests"))
      if (entry.path() > latest) latest = entry.path();
    const std::string request = qem::testing::ReadWholeFile(latest);
    // The first blank line ends the HTTP headers; skipping its four characters leaves exactly the
    // body.
    envelope = request.substr(request.find("\r\n\r\n") + 4);
    qem::testing::WriteWholeFile(folder / "envelope.xml", envelope);
    for (const auto& entry : fs::directory_iterator(fs::path(server->work_dir()) / "requests"))
      fs::remove(entry.path());
  }
};

Service& TheService() {
  static Service service;
  return service;
}

void BM_AdapterUpload(benchmark::State& state) {
  Service& service = TheService();
  UploadAdapter adapter(QString::fromStdString(service.endpoint), nullptr, nullptr, {},
                        QString::fromStdString(service.folder.string()));
  QFile file(QString::fromStdString((service.folder / "offer.psp7").string()));
  for (auto _ : state) adapter.upload({1, &file, "offer.psp7"});
  service.keepEnvelope();
  // Counts the offer's bytes, not the larger request's, here and in the curl benchmark, so the two
  // throughputs compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOfferSize));
}
// Benchmarks run in the order they are registered, which puts this one before BM_CurlPost.
BENCHMARK(BM_AdapterUpload)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CurlPost(benchmark::State& state) {
  Service& service = TheService();
  // A filter that selects only the curl benchmark leaves the envelope empty, and there is then
  // nothing to post.
  if (service.envelope.empty()) {
    state.SkipWithError("the adapter's run gives the envelope");
    return;
  }
  // --fail turns an HTTP error status into a nonzero exit, which the loop checks, and
  // --data-binary sends the file without altering its line ends.
  const std::string command =
      "curl --silent --show-error --fail --output /dev/null --cacert '" +
      (service.folder / "cacerts.pem").string() + "' -H 'Content-Type: text/xml; charset=utf-8' " +
      "--data-binary @'" + (service.folder / "envelope.xml").string() + "' '" + service.endpoint + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOfferSize));
}
BENCHMARK(BM_CurlPost)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
