// verifySignatures over a package with 20 signature entries, each covering one 10 MB document
// (200 MB), on the staged road with the soft token, beside sequential openssl cms -verify
// -binary -content over the same signed parts, in one run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <QByteArray>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "platform/contract/result_codes.h"
#include "connector/tests/staged_road.h"
#include "tender/libs/card/pkavr.h"
#include "tender/signer/bid/signature_checks.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/lib/mime/mime_writer.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/sign_item_proxy.h"
#include "tender/signer/ui/smime_reader.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSignatures = 20;
constexpr std::size_t kDocumentSize = 10u << 20;
// The kernel's certificate choice takes the soft token's single certificate without showing it.
constexpr DWORD kOptionTakeSingleCertificate = 0x3;

// Output callback in the form MimeWriter expects: context is the QByteArray given to setOutput,
// and a length of zero or less appends nothing.
void appendBytes(void* context, const char* data, int length) {
  if (length > 0) static_cast<QByteArray*>(context)->append(data, length);
}
// setOutput takes a table of function addresses next to the context pointer; this table has the
// single entry for appending.
const void* const kBytesTable[] = {reinterpret_cast<const void*>(&appendBytes)};

const unsigned char* bytesOf(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }

// What the reader hands the connector for each signature (DigestInfo text, signature text),
// taken once so the connector's share can be timed alone.
std::vector<std::pair<std::string, std::string>>& capturedCalls() {
  // Filled once by World::sign() and from then on only read, by BM_ConnectorVerify.
  static std::vector<std::pair<std::string, std::string>> calls;
  return calls;
}
// Has the same parameters as PKAVR_verifySignature so that it can be installed in its place. It
// copies both texts, then passes the call on and returns the real result, so the verification
// itself is unchanged.
std::int32_t captureVerify(std::int32_t window, const char* digest, const char* signature, std::int32_t unused,
                           std::int32_t silent, const char* text1, const char* text2, const char* text3) {
  capturedCalls().emplace_back(digest, signature);
  return PKAVR_verifySignature(window, digest, signature, unused, silent, text1, text2, text3);
}

// Everything the benchmarks share, built in order: folder, road with the soft token, QApplication,
// package opened in a window, stored signatures. Any step that fails leaves ok false and a text in
// error, which each benchmark reports when it skips.
struct World {
  bool ok = false;
  std::string error, folder;
  std::vector<std::string> entities, signatures;
  std::unique_ptr<qem::testing::StagedRoad> road;
  std::unique_ptr<QApplication> app;
  std::unique_ptr<MainWindow> window;
  ALock operation{"bench"};

  World() {
    char pattern[] = "/tmp/qemverifybench-XXXXXX";
    if (!mkdtemp(pattern)) {
      error = "mkdtemp failed";
      return;
    }
    folder = pattern;
    try {
      road = std::make_unique<qem::testing::StagedRoad>(QEM_BENCH_STAGE, folder + "/road",
                                                        std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 1}});
      // Without a key in the token nothing can be signed, so setup stops here before any window or
      // package is made.
      if (road->SoftTokenContainer().empty()) {
        error = "the soft token's key never appeared";
        return;
      }
      static int argc = 1;
      static char name[] = "tenmark_verify_bench";
      static char* argv[] = {name, nullptr};
      app = std::make_unique<QApplication>(argc, argv);
      // sign() needs the package that makePackage() opened, so the order matters. Each of them has
      // already set error when it returns false.
      if (!makePackage() || !sign()) return;
      ok = true;
    } catch (const std::exception& e) {
      // An exception during setup becomes the text the benchmarks report, instead of ending the
      // program.
      error = e.what();
    }
  }

  // Builds content.xml and the packaging script's arguments side by side, so that each listed name
  // has an entry of the same path, then opens the result in the window. sign() later works on that
  // open package.
  bool makePackage() {
    std::string table = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content><structure><file><name>heftung1</name>"
                        "<file><name>note.txt</name></file></file><file><name>heftung2</name>";
    std::vector<std::string> args{"python3", QEM_MAKE_PACKAGE, folder + "/P.tenmark", "--content", folder + "/content.xml",
                                  "heftung1/note.txt=n"};
    std::vector<char> bytes(kDocumentSize);
    // Xorshift state with a fixed start, so each run has the same documents. It carries over from
    // one document to the next, which makes all twenty differ, and it must not be zero, since zero
    // would only ever produce zero.
    unsigned x = 0x2545F491u;
    for (int i = 0; i < kSignatures; ++i) {
      for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
      }
      const std::string document = folder + "/doc" + std::to_string(i) + ".bin";
      // The temporary stream closes at the end of the statement, so the document is fully on disk
      // before the script reads it.
      std::ofstream(document, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      table += "<file><name>doc" + std::to_string(i) + ".bin</name></file>";
      args.push_back("heftung2/doc" + std::to_string(i) + ".bin=@" + document);
    }
    table += "</file></structure><signature><file><name>heftung2</name>";
    // Signature entries count from 1 and documents from 0: sig.1 covers doc0.bin and sig.20 covers
    // doc19.bin.
    for (int i = 0; i < kSignatures; ++i)
      table += "<file><name>sig." + std::to_string(i + 1) + "</name><dattyp>101</dattyp></file>";
    table += "</file></signature></content>\n";
    std::ofstream(folder + "/content.xml") << table;
    // The signatures are stored after opening; a placeholder entry keeps each listed one present.
    for (int i = 0; i < kSignatures; ++i) args.push_back("signature/heftung2/sig." + std::to_string(i + 1) + "=x");
    QStringList arguments;
    for (std::size_t i = 1; i < args.size(); ++i) arguments << QString::fromStdString(args[i]);
    // The arguments go to the process as a list, without a shell, so they need no quoting. A
    // process that cannot start or crashes gives a negative result, which this test also catches.
    if (QProcess::execute(QString::fromStdString(args[0]), arguments) != 0) {
      error = "make_package.py failed";
      return false;
    }
    window = std::make_unique<MainWindow>();
    window->resize(800, 600);
    window->show();
    if (!window->openFile(operation, QString::fromStdString(folder + "/P.tenmark"), false)) {
      error = "the package did not open";
      return false;
    }
    return true;
  }

  // Signs each document into its signature entry, then takes two things from the result: the files
  // openssl needs for the same check, and the connector calls of one full verification. It returns
  // false with error set as soon as a step fails.
  bool sign() {
    tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
    for (int i = 0; i < kSignatures; ++i) {
      QByteArray message;
      {
        // The writer lives only in this block and is gone before message is stored.
        tenmark::MimeWriter writer(file.tempFolder().toStdString(), 0);
        writer.setOutput(&message, kBytesTable);
        writer.setText(pelmo::ByteString("Bid"), pelmo::ByteString("utf-8"));
        // The document's bytes come from the open package through this hook, with the operation as
        // its context; addFile below gets the entry's path, not a path on disk.
        writer.setFileHook({&tenmark::readPackageEntry, &operation});
        const std::string path = "heftung2/doc" + std::to_string(i) + ".bin";
        writer.addFile(pelmo::ByteString(path.c_str()), pelmo::ByteString(path.c_str()));
        if (CqemFailed(static_cast<DWORD>(writer.finish()))) {
          error = "signing failed";
          return false;
        }
      }
      const std::string entry = "signature/heftung2/sig." + std::to_string(i + 1);
      // The content is given as a start and an end pointer. The entry name is the one listed in
      // content.xml, so the signed message takes the place of what was stored there.
      file.addOrReplaceFile(&operation, entry.c_str(), bytesOf(message), bytesOf(message) + message.size());
    }
    // The peer's inputs: each signed entity with its file filled in, and its signature.
    const auto items = tenmark::collectSignatures(*window);
    // The files written below and the byte counts reported later assume exactly one item for each
    // document.
    if (items.size() != kSignatures) {
      error = "the signature items are missing";
      return false;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      QByteArray expanded;
      items[i]->readData(operation, expanded);
      // The outer delimiter is the first line after the headers that begins with "--".
      const qsizetype headersEnd = expanded.indexOf("\r\n\r\n") + 4;
      // The search starts two characters early so that the line break ending the headers can also
      // be the one before the delimiter. With the blank line at 100, headersEnd is 104, the search
      // starts at 102 and a delimiter that follows at once is found at 104.
      const qsizetype delimiterAt = expanded.indexOf("\r\n--", headersEnd - 2) + 2;
      const qsizetype open = expanded.indexOf("\r\n", delimiterAt) + 2;
      // The delimiter is kept with its leading dashes but without its line break. For "--ab" at
      // 104, open is 110 and the length is 110 - 2 - 104 = 4.
      const QByteArray delimiter = expanded.mid(delimiterAt, open - 2 - delimiterAt);
      // The line break before a MIME delimiter belongs to the delimiter, so the signed entity ends
      // at close, before it. Matching the whole line keeps the delimiters of a nested multipart,
      // and longer ones with the same beginning, from ending it early.
      const qsizetype close = expanded.indexOf("\r\n" + delimiter + "\r\n", open);
      const qsizetype body = expanded.indexOf("\r\n\r\n", expanded.indexOf("smime.p7s")) + 4;
      // The base64 text of the signature ends at the next blank line.
      const qsizetype end = expanded.indexOf("\r\n\r\n", body);
      // A failed search gives -1, so open would be 1 and body 3; a successful one gives at least 2
      // and 4. That is why the limits differ from the plain tests for a negative value.
      if (open < 2 || close < 0 || body < 4 || end < 0) {
        error = "a stored message has no signed part";
        return false;
      }
      const std::string entity = folder + "/entity" + std::to_string(i), signature = folder + "/sig" + std::to_string(i);
      // Written in binary, byte for byte, because the signature covers these exact bytes; one
      // changed line end would make openssl reject it.
      std::ofstream(entity, std::ios::binary).write(expanded.constData() + open, close - open);
      // fromBase64 skips the line breaks inside the encoded text.
      const QByteArray der = QByteArray::fromBase64(expanded.mid(body, end - body));
      std::ofstream(signature, std::ios::binary).write(der.constData(), der.size());
      entities.push_back(entity);
      signatures.push_back(signature);
    }
    // The capturing function is in place for this one pass only. The timed passes run without it,
    // so they neither copy texts nor lengthen the list.
    tenmark::SMimeReader::useVerifyFunction(&captureVerify);
    tenmark::verifySignatures(*window, operation);
    tenmark::SMimeReader::useVerifyFunction(nullptr);
    QApplication::processEvents();
    if (capturedCalls().size() != kSignatures) {
      error = "the connector was not asked for every signature";
      return false;
    }
    return true;
  }

  // The window goes first, while the package it shows is still open, then the package is closed,
  // then the servers are shut down, and the folder is deleted last. It also runs after a setup
  // that stopped halfway, hence the tests for a missing road and an empty folder name.
  ~World() {
    window.reset();
    tenmark::TenMarkFile::instance().close(&operation);
    if (road) {
      if (!road->Shutdown()) std::fprintf(stderr, "tenmark_verify_bench: servers stopped\n");
      road.reset();
    }
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

// Kept apart from TheWorld() so that main can destroy the world without creating one when no
// benchmark asked for it.
std::unique_ptr<World>& WorldSlot() {
  static std::unique_ptr<World> world;
  return world;
}

World& TheWorld() {
  // The first benchmark to run pays for the setup, before its timed loop. A failed world stays in
  // the slot, so the others skip with the same error rather than try again.
  if (!WorldSlot()) WorldSlot() = std::make_unique<World>();
  return *WorldSlot();
}

void BM_VerifySignatures(benchmark::State& state) {
  World& world = TheWorld();
  if (!world.ok) {
    state.SkipWithError(world.error.c_str());
    return;
  }
  for (auto _ : state) {
    tenmark::verifySignatures(*world.window, world.operation);
    // Window events queued by the verification are handled inside the timed loop, so their cost
    // counts too.
    QApplication::processEvents();
  }
  if (tenmark::lastSignatureState() == 2) state.SkipWithError("a signature was invalid");
  // Two iterations over twenty documents of 10,485,760 bytes make 419,430,400 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSignatures * static_cast<int64_t>(kDocumentSize));
}
BENCHMARK(BM_VerifySignatures)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Where the time goes: the entries read from the package, the messages expanded and hashed, and
// the connector's verification alone.
void BM_ReadDocuments(benchmark::State& state) {
  World& world = TheWorld();
  if (!world.ok) {
    state.SkipWithError(world.error.c_str());
    return;
  }
  for (auto _ : state)
    for (int i = 0; i < kSignatures; ++i) {
      // A new array for each document keeps one read from reusing the buffer of the one before.
      QByteArray bytes;
      tenmark::TenMarkFile::instance().readFile(&world.operation, ("heftung2/doc" + std::to_string(i) + ".bin").c_str(),
                                                bytes, false);
    }
}
BENCHMARK(BM_ReadDocuments)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ExpandMessages(benchmark::State& state) {
  World& world = TheWorld();
  if (!world.ok) {
    state.SkipWithError(world.error.c_str());
    return;
  }
  // The items are collected once, outside the loop, so that only readData is timed.
  const auto items = tenmark::collectSignatures(*world.window);
  for (auto _ : state)
    for (SignItemProxy* item : items) {
      QByteArray expanded;
      item->readData(world.operation, expanded);
    }
}
BENCHMARK(BM_ExpandMessages)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The connector's share: each signature's verification job through the bridge (bound and
// released per call) to the kernel, without reading or hashing anything here.
void BM_ConnectorVerify(benchmark::State& state) {
  World& world = TheWorld();
  if (!world.ok) {
    state.SkipWithError(world.error.c_str());
    return;
  }
  // Calls PKAVR_verifySignature directly and not through captureVerify, which would append to the
  // very list this loop walks. The list holds twenty calls, since ok would otherwise be false.
  for (auto _ : state)
    for (const auto& [digest, signature] : capturedCalls())
      if (CqemFailed(static_cast<DWORD>(PKAVR_verifySignature(0, digest.c_str(), signature.c_str(), 0, 1, "", "", ""))))
        state.SkipWithError("the connector's verification failed");
}
BENCHMARK(BM_ConnectorVerify)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_OpensslCmsVerify(benchmark::State& state) {
  World& world = TheWorld();
  if (!world.ok) {
    state.SkipWithError(world.error.c_str());
    return;
  }
  const std::string pki = QEM_BENCH_TEST_PKI;
  for (auto _ : state)
    for (std::size_t i = 0; i < world.entities.size(); ++i) {
      // A new openssl process runs for each document, and its start is part of the time. The
      // signature is detached, so -content supplies the signed bytes; -CAfile names the root and
      // -certfile adds the intermediate certificate. With all output discarded, only the exit
      // status tells of a failure.
      const std::string command = "openssl cms -verify -binary -inform DER -in '" + world.signatures[i] + "' -content '" +
                                  world.entities[i] + "' -CAfile '" + pki + "/root_rsa.pem' -certfile '" + pki +
                                  "/ca1.pem' -purpose any -out /dev/null 2>/dev/null";
      if (std::system(command.c_str()) != 0) state.SkipWithError("openssl cms -verify failed");
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSignatures * static_cast<int64_t>(kDocumentSize));
}
BENCHMARK(BM_OpensslCmsVerify)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

QEM_BENCH_COMPARE("BM_VerifySignatures", "BM_OpensslCmsVerify",
                  "20 signature entries over 200 MB, sequential openssl cms -verify -binary -content");

}  // namespace

int main(int argc, char** argv) {
  const int result = qem::bench::RunAndCompare(argc, argv);
  // Sends the report out before the teardown, so it is not held back in the buffer while servers
  // stop.
  std::fflush(stdout);
  // The window, the package and the road end here, while this thread's apartment and caches
  // still stand (the road would otherwise end itself at the thread's end, before the window).
  WorldSlot().reset();
  return result;
}
