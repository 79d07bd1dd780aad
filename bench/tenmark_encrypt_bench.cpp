// encryptPackage of a 200 MB package (20 entries of 10 MB) on the staged road: the card library's
// envelope calls through the recipient dialog (answered by the road's dialog script) and the
// kernel's envelope job with AES-256-CBC, beside openssl cms -encrypt -aes256 -binary for the
// same recipients (the two openers and the bidder's own encryption certificate, which the dialog
// puts on the recipients' side), in one run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "tender/libs/util/pelmo_c.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/main_window.h"
#include "testing/pki/test_pki.h"

// Times the signer's encryptPackage against the openssl command on one generated package. The
// first benchmark to call TheWorld builds the shared world: a private installation, the road, the
// trusted openers, then the package, opened in a MainWindow. A step that fails leaves ok false and
// its reason in error, and both benchmarks then skip. main drops the world itself before
// returning, because the teardown needs a fixed order and state that belongs to the main thread.
extern "C" CertStoreHandle pelmoCreateZipStore(const char* name, const char* archivePath,
                                               int flags);
extern "C" void pelmoAddCertStore(const char* path, const char* name, int flags);

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;

constexpr int kDocuments = 20;
// 10 MiB, or 10,485,760 bytes; twenty of them make 209,715,200 bytes of documents.
constexpr std::size_t kDocumentSize = 10u << 20;
// The recipient dialog's cipher and mode: AES-256 in CBC, as openssl's -aes256.
constexpr DWORD kOptionCipher = 0x51, kOptionMode = 0x52, kAes256 = 1332, kCbc = 1402;
constexpr unsigned kUserCategory = 2, kIntermediateCategory = 4, kRootCategory = 8;

// The constructor turns exceptions into error instead of letting them out, so even a half-built
// world is a complete object whose destructor runs and removes what was made. The destructor must
// therefore cope with members that were never set.
struct World {
  bool ok = false;
  std::string error, folder, package;
  std::unique_ptr<qem::testing::PrivateInstallation> installation;
  std::unique_ptr<qem::testing::StagedRoad> road;
  std::unique_ptr<QApplication> app;
  std::unique_ptr<MainWindow> window;
  // The same lock object is passed to opening, encrypting and closing the package.
  ALock operation{"bench"};

  World() {
    char pattern[] = "/tmp/qemencryptbench-XXXXXX";
    // mkdtemp writes the final name into the array, so it cannot be a string literal. On failure
    // folder stays empty, and the destructor then removes nothing.
    if (!mkdtemp(pattern)) {
      error = "mkdtemp failed";
      return;
    }
    folder = pattern;
    try {
      // The application first: the road's apartment then serves the kernel's calls back into
      // the job object while this thread waits for a job.
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
      // QApplication keeps references to argc and argv for its whole life, so they must outlive
      // this constructor.
      static int argc = 1;
      static char name[] = "tenmark_encrypt_bench";
      static char* argv[] = {name, nullptr};
      app = std::make_unique<QApplication>(argc, argv);
      installation =
          std::make_unique<qem::testing::PrivateInstallation>(QEM_BENCH_STAGE, folder + "/installation");
      const std::string install = installation->Folder();
      fs::copy_file(QEM_BENCH_ENCR_CERTS, install + "/qemEncrCerts.so");
      setenv("QEM_ENCR_CERTS", PkiFile("tender_ext.der").c_str(), 1);
      std::ofstream(install + "/qem0pfx.ini")
          << "[qem0pfx.dll]\r\nName=" << PkiFile(qem::testing::kEncryptionP12) << "\r\nPIN="
          << qem::testing::TestPin() << "\r\n";
      // The stream above is a temporary and closes at the end of its statement, so the file is
      // complete here. It holds a PIN, hence access for the owner alone.
      fs::permissions(install + "/qem0pfx.ini", fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::replace);
      road = std::make_unique<qem::testing::StagedRoad>(
          install, folder + "/road",
          std::vector<std::pair<DWORD, DWORD>>{{kOptionCipher, kAes256}, {kOptionMode, kCbc}});
      if (road->SoftTokenContainer().empty()) {
        error = "the soft token's key never appeared";
        return;
      }
      if (!trustOpeners()) return;
      // The last step: ok becomes true only when everything before it has succeeded too.
      ok = makePackage();
    } catch (const std::exception& e) {
      error = e.what();
    }
  }

  // The certificate manager checks every opener's chain: the test root, ca1 and the openers in
  // a store of the run's own.
  bool trustOpeners() {
    const std::string archive = folder + "/openers_store.zip";
    CertStoreHandle store = pelmoCreateZipStore("encryption", archive.c_str(), 0);
    if (!store.store) {
      error = "the certificate store could not be made";
      return false;
    }
    // This reference is held while the certificates are added and given back by release below,
    // before the archive is registered by its path.
    store.functions->addRef(store.store);
    const std::pair<const char*, unsigned> certificates[] = {{"root_rsa.der", kRootCategory},
                                                             {"ca1.der", kIntermediateCategory},
                                                             {"opener_a.der", kUserCategory},
                                                             {"opener_b.der", kUserCategory}};
    for (const auto& [file, category] : certificates) {
      const std::string der = qem::testing::ReadPkiText(file);
      // DER is binary and may contain zero bytes, so the length is passed along instead of relying
      // on a terminator.
      store.functions->addCertificate(store.store, reinterpret_cast<const unsigned char*>(der.data()),
                                      static_cast<unsigned>(der.size()), category);
    }
    store.functions->release(store.store);
    pelmoAddCertStore(archive.c_str(), "encryption", 0);
    return true;
  }

  // Builds the content table and the packer's arguments side by side; the names in both must
  // agree. For i = 0 the table gets doc0.bin under heftung2, and the arguments get
  // heftung2/doc0.bin=@ followed by the path of the file just written.
  bool makePackage() {
    package = folder + "/P.tenmark";
    std::string table =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content><common></common><structure>"
        "<file><name>heftung1</name><file><name>Eröffnungsberechtigte</name><folder>true</folder>"
        "<dattyp>103</dattyp><file><name>opener_a.crt</name><dattyp>102</dattyp></file>"
        "<file><name>opener_b.crt</name><dattyp>102</dattyp></file></file></file>"
        "<file><name>heftung2</name>";
    std::vector<std::string> args{QEM_MAKE_PACKAGE, package, "--content", folder + "/content.xml",
                                  "heftung1/Eröffnungsberechtigte/opener_a.crt=@" + PkiFile("opener_a.der"),
                                  "heftung1/Eröffnungsberechtigte/opener_b.crt=@" + PkiFile("opener_b.der")};
    std::vector<char> bytes(kDocumentSize);
    // Seed of a xorshift generator. It must not be zero, as zero would stay zero for ever. x is
    // carried on from one document to the next, so the documents differ from each other but are
    // the same in every run, and their bytes hardly compress.
    unsigned x = 0x2545F491u;
    for (int i = 0; i < kDocuments; ++i) {
      for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
      }
      const std::string document = folder + "/doc" + std::to_string(i) + ".bin";
      // The temporary stream is closed at the end of the statement, so the packer later reads a
      // complete file.
      std::ofstream(document, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      table += "<file><name>doc" + std::to_string(i) + ".bin</name></file>";
      args.push_back("heftung2/doc" + std::to_string(i) + ".bin=@" + document);
    }
    table += "</file></structure></content>\n";
    std::ofstream(folder + "/content.xml") << table;
    QStringList arguments;
    for (const std::string& arg : args) arguments << QString::fromStdString(arg);
    // Waits for the script to end. No shell is involved, so the paths need no quoting; a script
    // that cannot be started or crashes gives a negative value and counts as a failure too.
    if (QProcess::execute("python3", arguments) != 0) {
      error = "make_package.py failed";
      return false;
    }
    // The documents are now inside the package, so the loose copies would only take the same 200
    // MB on disk again.
    for (int i = 0; i < kDocuments; ++i) fs::remove(folder + "/doc" + std::to_string(i) + ".bin");
    window = std::make_unique<MainWindow>();
    window->resize(800, 600);
    window->show();
    if (!window->openFile(operation, QString::fromStdString(package), false)) {
      error = "the package did not open";
      return false;
    }
    return true;
  }

  // The order matters: the window goes while the application still exists, the package is closed
  // before the road shuts down, and the folder goes last because the installation and the road
  // live in it. The application itself is a member and is destroyed after this body.
  ~World() {
    window.reset();
    tenmark::TenMarkFile::instance().close(&operation);
    if (road) {
      if (!road->Shutdown()) std::fprintf(stderr, "tenmark_encrypt_bench: servers stopped\n");
      road.reset();
    }
    installation.reset();
    // With an error code a failed removal is ignored instead of throwing out of a destructor.
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

// Hands out the pointer itself, so that main can destroy the world at a time of its choosing
// instead of leaving it to static destruction.
std::unique_ptr<World>& WorldSlot() {
  static std::unique_ptr<World> world;
  return world;
}

// Built on the first call, which both benchmarks make before their timed loop, so the setup is in
// neither figure. A world that failed is kept and not tried again.
World& TheWorld() {
  if (!WorldSlot()) WorldSlot() = std::make_unique<World>();
  return *WorldSlot();
}

void BM_EncryptPackage(benchmark::State& state) {
  World& world = TheWorld();
  if (!world.ok) {
    state.SkipWithError(world.error.c_str());
    return;
  }
  const std::string target = world.folder + "/P.psp7";
  for (auto _ : state) {
    // Made anew for each iteration, so nothing the call may do to the string reaches the next one.
    QString chosen = QString::fromStdString(target);
    if (!world.window->encryptPackage(world.operation, world.window.get(), false, chosen,
                                      static_cast<int>(world.window->winId())))
      state.SkipWithError("encryptPackage failed");
    // Removing the result is not timed, and each iteration starts without a target file.
    state.PauseTiming();
    fs::remove(target);
    state.ResumeTiming();
  }
  // Counts the size of the input package, not of the encrypted output; the openssl benchmark does
  // the same, so the two rates can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(world.package)));
}
BENCHMARK(BM_EncryptPackage)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_OpensslCmsEncrypt(benchmark::State& state) {
  World& world = TheWorld();
  if (!world.ok) {
    state.SkipWithError(world.error.c_str());
    return;
  }
  const std::string target = world.folder + "/openssl.p7m";
  // Without -binary, openssl would convert line ends in the input. The three certificates at the
  // end are the recipients.
  const std::string command = "openssl cms -encrypt -aes256 -binary -outform DER -in '" + world.package +
                              "' -out '" + target + "' '" + PkiFile("opener_a.pem") + "' '" +
                              PkiFile("opener_b.pem") + "' '" + PkiFile("erika_enc.pem") + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("openssl cms -encrypt failed");
  // Later iterations overwrite the file, so one removal after the loop is enough.
  fs::remove(target);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(world.package)));
}
// Real time is needed here: openssl runs in a child process, whose work does not show in this
// thread's processor time.
BENCHMARK(BM_OpensslCmsEncrypt)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

QEM_BENCH_COMPARE("BM_EncryptPackage", "BM_OpensslCmsEncrypt",
                  "200 MB package, openssl cms -encrypt -aes256 -binary for the same three recipients");

}  // namespace

int main(int argc, char** argv) {
  // Kept until after the teardown, so the exit code is still that of the comparison.
  const int result = qem::bench::RunAndCompare(argc, argv);
  // The road ends here, while this thread's per-thread caches (the registry's folders) still
  // exist: they are gone before static objects are destroyed.
  WorldSlot().reset();
  return result;
}
