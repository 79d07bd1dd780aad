// Filling the revocation-list sheet's entries page for a list of 100,000 entries and sorting it
// by date, beside `openssl crl -text -noout` printing the same list (wall-clock time).
//
// The list is made once as chain_validation_bench makes it (an index of revoked serials, then
// `openssl ca -gencrl` with ca1's key). The page runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/revocation/crl.h"
#include "kernel/dialogs/crl_sheet.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
constexpr int kEntries = 100000;

// Entry i gets serial 0x200000 + i and a revocation date with year 10 + i % 14 and month 1 + i %
// 12: i = 0 gives 100101000000Z, i = 13 gives 230201000000Z. The dates don't rise with the serials
// and take 84 distinct values, so the sort has real work and many ties. The CNF heredoc is
// unquoted: the shell fills in $d and $pki, while \$dir is left for openssl to expand. With set -e
// a failing step ends the script with a non-zero status.
const char kMakeList[] = R"SH(
set -e
d=$1; n=$2; pki=$3; cd "$d"; mkdir -p db/new; echo 01 > db/crlnumber
echo "unique_subject = no" > db/index.txt.attr
awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++)
  printf "R\t400101000000Z\t%02d%02d01000000Z,keyCompromise\t%06X\tunknown\t/CN=Revoked %d\n", 10 + i % 14, 1 + i % 12, 2097152 + i, i }' > db/index.txt
cat > ca.cnf <<CNF
[ca]
default_ca = ca1
[ca1]
dir = $d/db
database = \$dir/index.txt
crlnumber = \$dir/crlnumber
certificate = $pki/ca1.pem
private_key = $pki/ca1.key
default_md = sha256
CNF
openssl ca -batch -config ca.cnf -gencrl -crl_lastupdate 240602000000Z -crl_nextupdate 400101000000Z -out big_crl.pem 2>/dev/null
openssl crl -in big_crl.pem -outform DER -out big.crl
)SH";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct Setup {
  std::string dir;
  std::string list;
  bool ready = false;
  // mkdtemp writes the final name into pattern. If it fails, dir stays empty and ready stays
  // false, so the destructor has nothing to remove.
  Setup() {
    std::string pattern = (fs::temp_directory_path() / "qemcrlsheetbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    const std::string script = dir + "/make.sh";
    // The unnamed stream closes at the end of this statement, so the script is fully written
    // before bash reads it.
    std::ofstream(script) << kMakeList;
    ready = std::system(("bash " + Quote(script) + " " + Quote(dir) + " " +
                         std::to_string(kEntries) + " " + Quote(qem::testing::PkiDir()))
                            .c_str()) == 0;
    list = dir + "/big.crl";
  }
  ~Setup() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

Setup& Files() {
  static Setup setup;
  return setup;
}

QApplication& Application() {
  // QApplication keeps references to argc and argv, so they are static and outlive the call.
  static int argc = 1;
  static char name[] = "crl_sheet_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication app(argc, argv);
  return app;
}

void BM_EntriesPageFillAndDateSort(benchmark::State& state) {
  if (!Files().ready) return state.SkipWithError("the list could not be made");
  Application();
  for (auto _ : state) {
    // Loading is timed too, since the openssl command also reads and parses the file on each run.
    CqemCrl crl;
    if (crl.LoadFile(Files().list.c_str()) != 1) return state.SkipWithError("list not read");
    CqemCrlEntriesPage page(crl, nullptr);
    page.Fill();
    page.SortBy(1);
    if (page.Entries().size() != static_cast<std::size_t>(kEntries))
      return state.SkipWithError("entries missing");
  }
}
BENCHMARK(BM_EntriesPageFillAndDateSort)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpensslCrlText(benchmark::State& state) {
  if (!Files().ready) return state.SkipWithError("the list could not be made");
  const std::string command =
      "openssl crl -inform DER -in " + Quote(Files().list) + " -text -noout > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError("openssl failed");
}
// The work happens in a child process, whose CPU time this process's clock would miss.
BENCHMARK(BM_OpensslCrlText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
