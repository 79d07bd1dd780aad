// The file signing job 0x2000, detached and without the confirmation, over a large file with the
// soft token in the kernel's lists (qem0pfx with erika.p12, qem1pfx, qem2pfx), beside
// `openssl cms -sign -binary -md sha256` with erika's key over the same file (the peer, a process
// per signature, so both are compared by wall-clock time). The ratio's goal is 1.2x: the job
// reads the file once (its own SHA-256 for the caller, the content digest and the shown-data
// check share that read), as openssl does. The counter "passes" is the bytes this process read
// during one job divided by the file's size.
//
// The size is 256 MB unless --size_mb=N is given (1024 for the 1 GB figure).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "core/config/options_client.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_entry.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/jobs/workflow_job.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/text.h"

namespace {

namespace fs = std::filesystem;

// In megabytes of 1,000,000 bytes. main sets it before the benchmarks run; World reads it once
// while it is built, so a later change would not alter the file.
long long g_sizeMb = 256;

VARIANT Number(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// SysAllocStringLen allocates the string, so whoever ends up with the VARIANT has to release it
// with VariantClear.
VARIANT Text(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

// Bytes this process has read so far (rchar of /proc/self/io).
long long BytesRead() {
  // rchar counts the bytes passed to read calls, also those served from the page cache, so a file
  // already in memory still counts. Memory-mapped access does not show up in it. The 6 skips
  // "rchar:", and atoll skips the blank after it.
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);)
    if (line.rfind("rchar:", 0) == 0) return std::atoll(line.c_str() + 6);
  return 0;
}

// Holds the kernel state and files that both benchmarks share. The constructor fills the folder,
// loads the modules, finds the soft token and identifies it, which yields the container name that
// SignOnce passes to the job. Any early return leaves ok false and the reason in error.
struct World {
  fs::path folder;
  std::string file, container, pki;
  long long bytes = 0;
  std::unique_ptr<CqemIdentifyThread> identify;
  bool ok = false;
  std::string error;

  World() {
    const char* stage = std::getenv("QEM_STAGE_DIR");
    // QEM_STAGE_DIR, if set, takes precedence over the path built into the program.
    const fs::path stageDir = stage ? stage : QEM_BENCH_STAGE;
    pki = QEM_BENCH_TEST_PKI;
    // The process id keeps the folders of simultaneous runs apart.
    folder = fs::temp_directory_path() / ("qem_sign_file_bench." + std::to_string(getpid()));
    fs::create_directories(folder / "Data");
    fs::create_directories(folder / "options");
    fs::create_directories(folder / "certificates");
    for (const char* name : {"qem0pfx.so", "qem1pfx.so", "qem2pfx.so"}) fs::copy_file(stageDir / name, folder / name);
    fs::copy_file(fs::path(QEM_BENCH_CARD_MODULES) / "qemRegCert.so", folder / "qemRegCert.so");
    fs::copy_file(fs::path(pki) / "erika.p12", folder / "Data" / "erika.p12");
    // The PIN is the rest of the line after the four characters "pin="; if there were several such
    // lines, the last would count.
    std::string pin;
    std::ifstream pins(fs::path(pki) / "test_pin.conf");
    for (std::string line; std::getline(pins, line);)
      if (line.rfind("pin=", 0) == 0) pin = line.substr(4);
    // The settings are written and closed before the modules are loaded from the same folder
    // further down.
    std::ofstream(folder / "qem0pfx.ini")
        << "[qem0pfx.dll]\nName=" << (folder / "Data" / "erika.p12").string() << "\nPIN=" << pin << "\n";

    bytes = g_sizeMb * 1000 * 1000;
    file = (folder / "large.bin").string();
    // bytes is g_sizeMb times 1,000,000, so the default 256 asks head for 256,000,000 random
    // bytes.
    const std::string make = "head -c " + std::to_string(bytes) + " /dev/urandom > '" + file + "'";
    if (std::system(make.c_str()) != 0) {
      error = "the file could not be made";
      return;
    }

    CqemKernel().m_dwOsVersion = 500;
    if (!CqemKernelMainWindow().Create()) {
      error = "no kernel window";
      return;
    }
    const std::string modules = folder.string() + "/";
    CqemKernelTokenModules().LoadTokenModules(modules.c_str());
    CqemKernelCardOsModules().LoadCardOsModules(modules.c_str());
    CqemKernelCardAppModules().LoadCardAppModules(modules.c_str());
    // The host interface token is handed over only after all three lists are loaded, and before
    // the token list is.
    for (CqemModuleList* list : {&CqemKernelTokenModules(), &CqemKernelCardOsModules(), &CqemKernelCardAppModules()})
      list->HandOver(CqemHostInterfaceToken(0xF0010001u));
    CqemKernelTokenList().Load(CqemKernelMainWindow().GetHandle());
    CqemKernelTokenList().StartWatching();
    CqemKernel().m_strCertBasePath.SetText((folder.string() + "/certificates/").c_str());
    std::shared_ptr<CqemTokenEntry> entry;
    LONG index = 0;
    // Handles count from 1, so index 0 can mean "not found yet": it ends the loop at the first
    // match and is tested afterwards.
    for (DWORD i = 1; i <= CqemKernelTokenList().GetCount() && !index; ++i)
      if (CqemKernelTokenList().FindByHandle(i, entry) == QEM_S_OK && entry &&
          std::string("Soft-Slot") == entry->m_strReaderName.GetText())
        index = static_cast<LONG>(i);
    if (!index) {
      error = "the soft token is not listed";
      return;
    }
    const std::string library = (folder / "options").string() + "/";
    // The options file holds only its header line and exists before the client connects to that
    // folder.
    std::ofstream(library + "qemOptions.reg") << "Windows Registry Editor Version 5.00\n\n";
    CqemOptionsPlaces places;
    places.libraryFolder.SetText(library.c_str());
    places.programFile.SetText((library + "qemSEMx").c_str());
    CqemOptionsClient client(places);
    static_cast<void>(client.ConnectWithMode(-1));
    identify = std::make_unique<CqemIdentifyThread>();
    identify->m_lIndex = index;
    identify->ReadOptions(client);
    identify->m_strInstallFolder.SetText(modules.c_str());
    // The order matters: the thread is started, then stopped, and only then is its result read.
    // The || chain ends at the first step that fails.
    if (identify->Start() != 0 || identify->Stop(0) != 0 || identify->GetResult() != QEM_S_OK) {
      error = "the soft token was not identified";
      return;
    }
    // The container of erika's key as the card list holds it: "reader;container;certificate id".
    for (const auto& card : CqemKernelCardLayer().Cards())
      if (card->m_keys.GetCount() > 0 && container.empty())
        container = std::string(card->m_strAtrText.GetText()) + ";" + card->m_strCardName.GetText() + ";" +
                    card->m_keys.GetAt(0)->m_strSelectPath.GetText();
    // The loop above keeps the first card that has a key; without one, container stays empty and
    // the benchmarks are skipped.
    ok = !container.empty();
    if (!ok) error = "no key registered";
  }

  // Teardown runs largely against the order of setup: identification ends first, the token list
  // stops watching before it is cleared, the card entries go before the modules, and the window
  // goes last. The folder with the copied modules is removed only after the module lists are
  // emptied.
  ~World() {
    identify.reset();
    CqemKernelIdentifyTable().StopAll();
    CqemKernelTokenList().StopWatching();
    CqemKernelTokenList().Clear();
    CqemKernelCardLayer().Clear();
    CqemKernelCardAppModules().DeleteAll();
    CqemKernelCardOsModules().DeleteAll();
    CqemKernelTokenModules().DeleteAll();
    CqemKernelMainWindow().Destroy();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

World& TheWorld() {
  // Built by whichever benchmark runs first, before its timed loop, and destroyed at program exit.
  static World world;
  return world;
}

// One job 0x2000 over the file: format 1 (detached), no confirmation.
bool SignOnce(World& w) {
  // A new job and a new worker each time, so no item or state of one signature carries over to the
  // next.
  CqemWrapIqemJob job;
  for (const auto& [id, value] :
       std::vector<std::pair<DWORD, VARIANT>>{{QEMJOB_NP_INPUTFILENAME, Text(w.file)},
                                              {QEMJOB_NP_FILETYPE, Number(1)},
                                              {QEMJOB_NP_SIGNATUREFORMAT, Number(1)},
                                              {QEMJOB_NP_TOKEN_CONTAINER, Text(w.container)}}) {
    // The list holds const VARIANTs, while VariantClear needs one it can change. Copying the
    // struct does not duplicate the string, so this one VariantClear frees it, right after AddItem
    // returns.
    VARIANT copy = value;
    static_cast<void>(job.AddItem(id, copy));
    VariantClear(&copy);
  }
  CqemFileJob worker(6, CqemKernel());
  worker.m_dwDoJobFlags = 0x80000000u;
  return worker.Run(&job) == QEM_S_OK;
}

void BM_SignFileJobDetached(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError(w.error.c_str());
  long long read = 0;
  for (auto _ : state) {
    // Taking the difference around each job keeps the reads of the setup out of the count; reading
    // /proc/self/io itself adds only a little.
    const long long before = BytesRead();
    if (!SignOnce(w)) return state.SkipWithError("job 0x2000 failed");
    read += BytesRead() - before;
  }
  // Total bytes read, divided by file size and by iterations: 768,000,000 bytes over 3 jobs on a
  // 256,000,000-byte file give 1.0, one pass per job.
  state.counters["passes"] = static_cast<double>(read) / static_cast<double>(w.bytes) /
                             static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * w.bytes);
}
BENCHMARK(BM_SignFileJobDetached)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_OpensslCmsSignDetached(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError(w.error.c_str());
  // The output goes beside the input, is overwritten by each iteration and disappears with the
  // World's folder.
  const std::string command = "openssl cms -sign -binary -md sha256 -outform DER -in '" + w.file + "' -signer '" +
                              w.pki + "/erika.pem' -inkey '" + w.pki + "/erika.key' -out '" + w.file +
                              ".openssl.p7s' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError("openssl cms -sign failed");
  state.SetBytesProcessed(state.iterations() * w.bytes);
}
BENCHMARK(BM_OpensslCmsSignDetached)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

QEM_BENCH_COMPARE("BM_SignFileJobDetached", "BM_OpensslCmsSignDetached",
                  "job 0x2000 detached against openssl cms -sign with the same key (goal: within 1.2x)");

}  // namespace

// Takes --size_mb out of the arguments, since the benchmark library does not know it, and passes
// the others on in their order, the program name included.
int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size_mb=", 10) == 0)
      g_sizeMb = std::atoll(argv[i] + 10);
    else
      rest.push_back(argv[i]);
  }
  // atoll returns 0 for text that is not a number, so "--size_mb=abc" ends up at 256, as do zero
  // and negative sizes.
  if (g_sizeMb <= 0) g_sizeMb = 256;
  // Counted before the closing null pointer is added, as argv has it: argv[argc] is null and not
  // part of argc.
  int count = static_cast<int>(rest.size());
  rest.push_back(nullptr);
  return ::qem::bench::RunAndCompare(count, rest.data());
}
