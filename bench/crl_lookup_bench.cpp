// Looking serials up in a revocation list of 100,000 entries: CqemCrl::CheckCertificate beside
// libcrypto's X509_CRL_get0_by_serial (the peer) on the same list, for serials on the list
// (hits) and serials not on it (misses). Both sides have the list loaded and indexed before the
// clock runs (libcrypto sorts its entries on the first look-up; our index is built on the
// first); each iteration asks one of 1024 serials spread over the list. The memory counters
// give the heap that loading and indexing took on each side (malloc's in-use bytes).
//
// The list is made once with the openssl command line (an index of revoked serials, each with
// a reason code, then `openssl ca -gencrl`) in a temporary folder that is removed at exit.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "bench/revocation_list_maker.h"
#include "core/base/byte_string.h"
#include "core/base/string_table.h"
#include "core/cert/certificate.h"
#include "core/revocation/crl.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kProbes = 1024;

// The list's folder; listed serials are 2, 4, ..., 2 * kEntries, odd serials are not listed.
struct ListFile {
  std::string dir;
  std::string path;
  bool ok = false;
  ListFile() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "qemcrllookup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    path = dir + "/crl.der";
    ok = qem::bench::MakeRevocationList(dir, kEntries, 2, 8);
  }
  ~ListFile() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

const ListFile& File() {
  static const ListFile file;
  return file;
}

// The serialNumber INTEGER element of a serial (DER: minimal, a 00 before a high bit).
std::string IntegerElement(unsigned long long value) {
  std::string content;
  do {
    content.insert(content.begin(), static_cast<char>(value & 0xFF));
    value >>= 8;
  } while (value);
  if (static_cast<unsigned char>(content[0]) & 0x80) content.insert(content.begin(), '\0');
  return std::string{'\x02', static_cast<char>(content.size())} + content;
}

unsigned long long Probe(int i, bool hit) {
  const unsigned long long step = kEntries / kProbes;
  const unsigned long long n = 1 + static_cast<unsigned long long>(i) * step;
  return hit ? 2 * n : 2 * n + 1;
}

// Small blocks and mapped ones (large blocks come from mmap).
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct Ours {
  CqemCrl crl;
  std::vector<CqemCertificate> probes[2];  // [0] misses, [1] hits
  double heapBytes = 0;
  bool ok = false;
  Ours() {
    if (!File().ok) return;
    const size_t before = HeapInUse();
    if (crl.LoadFile(File().path.c_str()) != 1) return;
    for (int hit = 0; hit < 2; ++hit) {
      probes[hit].resize(kProbes);
      for (int i = 0; i < kProbes; ++i) {
        const std::string serial = IntegerElement(Probe(i, hit == 1));
        (void)probes[hit][i].m_serialNumber.SetBytes(serial.data(),
                                                     static_cast<DWORD>(serial.size()));
      }
    }
    const size_t probesHeap = HeapInUse() - before;
    (void)crl.CheckCertificate(probes[1][0], nullptr);  // builds the index
    heapBytes = static_cast<double>(HeapInUse() - before - probesHeap);
    ok = true;
  }
};

struct Peer {
  X509_CRL* crl = nullptr;
  std::vector<ASN1_INTEGER*> probes[2];
  double heapBytes = 0;
  Peer() {
    if (!File().ok) return;
    std::ifstream in(File().path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string der = s.str();
    for (int hit = 0; hit < 2; ++hit)
      for (int i = 0; i < kProbes; ++i) {
        ASN1_INTEGER* serial = ASN1_INTEGER_new();
        ASN1_INTEGER_set_uint64(serial, Probe(i, hit == 1));
        probes[hit].push_back(serial);
      }
    const size_t before = HeapInUse();
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    if (!crl) return;
    X509_REVOKED* revoked = nullptr;
    (void)X509_CRL_get0_by_serial(crl, &revoked, probes[1][0]);  // sorts the entries
    heapBytes = static_cast<double>(HeapInUse() - before);
  }
  ~Peer() {
    X509_CRL_free(crl);
    for (auto& list : probes)
      for (ASN1_INTEGER* serial : list) ASN1_INTEGER_free(serial);
  }
};

Ours& GetOurs() {
  static Ours ours;
  return ours;
}
Peer& GetPeer() {
  static Peer peer;
  return peer;
}

void BM_QemCheckCertificate(benchmark::State& state) {
  Ours& ours = GetOurs();
  if (!ours.ok) return state.SkipWithError("no list (openssl failed or the list did not load)");
  const bool hit = state.range(0) == 1;
  const DWORD expected = hit ? 0x80000000u : 0;
  int i = 0;
  for (auto _ : state) {
    // Without a date yet, so every hit hands over date, extensions and reason.
    ours.probes[hit][i].m_revocationTime = CqemTime();
    if (ours.crl.CheckCertificate(ours.probes[hit][i], nullptr) != expected)
      return state.SkipWithError("unexpected look-up result");
    i = (i + 1) % kProbes;
  }
  state.counters["heap_MB"] = ours.heapBytes / 1e6;
}
BENCHMARK(BM_QemCheckCertificate)->Arg(1)->Arg(0)->Unit(benchmark::kNanosecond);

void BM_LibcryptoGet0BySerial(benchmark::State& state) {
  Peer& peer = GetPeer();
  if (!peer.crl) return state.SkipWithError("no list (openssl failed)");
  const bool hit = state.range(0) == 1;
  int i = 0;
  for (auto _ : state) {
    X509_REVOKED* revoked = nullptr;
    if ((X509_CRL_get0_by_serial(peer.crl, &revoked, peer.probes[hit][i]) == 1) != hit)
      return state.SkipWithError("unexpected look-up result");
    benchmark::DoNotOptimize(revoked);
    i = (i + 1) % kProbes;
  }
  state.counters["heap_MB"] = peer.heapBytes / 1e6;
}
BENCHMARK(BM_LibcryptoGet0BySerial)->Arg(1)->Arg(0)->Unit(benchmark::kNanosecond);

// Loading: our list read, parsed and indexed (the first look-up builds the index) beside
// d2i_X509_CRL and libcrypto's sort on its first look-up. The list is copied under more names
// than the process-wide index cache holds, so every load builds its index.
constexpr int kCopies = 9;

const std::vector<std::string>& Copies() {
  static const std::vector<std::string> copies = [] {
    std::vector<std::string> names;
    for (int i = 0; i < kCopies && File().ok; ++i) {
      names.push_back(File().dir + "/copy" + std::to_string(i) + ".der");
      std::filesystem::copy_file(File().path, names.back(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    return names;
  }();
  return copies;
}

void BM_QemLoadAndIndex(benchmark::State& state) {
  if (Copies().empty()) return state.SkipWithError("no list (openssl failed)");
  CqemCertificate probe;
  const std::string serial = IntegerElement(Probe(0, true));
  (void)probe.m_serialNumber.SetBytes(serial.data(), static_cast<DWORD>(serial.size()));
  // The turn goes on across the runs and repetitions of this benchmark: restarted at the first
  // copy, a run would find the last run's first copies still in the cache.
  static int next = 0;
  for (auto _ : state) {
    CqemCrl crl;
    if (crl.LoadFile(Copies()[next].c_str()) != 1 || crl.CheckCertificate(probe, nullptr) == 0)
      return state.SkipWithError("the list did not load");
    next = (next + 1) % kCopies;
  }
}
BENCHMARK(BM_QemLoadAndIndex)->Unit(benchmark::kMillisecond);

void BM_LibcryptoLoadAndSort(benchmark::State& state) {
  if (Copies().empty()) return state.SkipWithError("no list (openssl failed)");
  ASN1_INTEGER* probe = ASN1_INTEGER_new();
  ASN1_INTEGER_set_uint64(probe, Probe(0, true));
  int i = 0;
  for (auto _ : state) {
    std::ifstream in(Copies()[i], std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string der = s.str();
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    X509_REVOKED* revoked = nullptr;
    if (!crl || X509_CRL_get0_by_serial(crl, &revoked, probe) != 1) {
      X509_CRL_free(crl);
      return state.SkipWithError("the list did not load");
    }
    X509_CRL_free(crl);
    i = (i + 1) % kCopies;
  }
  ASN1_INTEGER_free(probe);
}
BENCHMARK(BM_LibcryptoLoadAndSort)->Unit(benchmark::kMillisecond);

// Listing: the revocation-list page's entry rows (serial, date, extensions) for every entry,
// read from the file, beside the in-process counterpart of `openssl crl -text -noout`:
// d2i_X509_CRL of the file and X509_CRL_print to a null BIO.
void BM_QemListEntries(benchmark::State& state) {
  Ours& ours = GetOurs();
  if (!ours.ok) return state.SkipWithError("no list (openssl failed or the list did not load)");
  for (auto _ : state) {
    CqemStringTable table;
    if (ours.crl.ListEntries(table) != QEM_S_OK || table.GetCount() != kEntries)
      return state.SkipWithError("the entries were not listed");
  }
}
BENCHMARK(BM_QemListEntries)->Unit(benchmark::kMillisecond);

void BM_LibcryptoCrlPrint(benchmark::State& state) {
  if (!File().ok) return state.SkipWithError("no list (openssl failed)");
  for (auto _ : state) {
    FILE* f = std::fopen(File().path.c_str(), "rb");
    X509_CRL* crl = f ? d2i_X509_CRL_fp(f, nullptr) : nullptr;
    if (f) std::fclose(f);
    BIO* out = BIO_new(BIO_s_null());
    const bool ok = crl && out && X509_CRL_print(out, crl) == 1;
    BIO_free(out);
    X509_CRL_free(crl);
    if (!ok) return state.SkipWithError("X509_CRL_print failed");
  }
}
BENCHMARK(BM_LibcryptoCrlPrint)->Unit(benchmark::kMillisecond);

QEM_BENCH_COMPARE("BM_QemListEntries", "BM_LibcryptoCrlPrint",
                  "listing a 100,000-entry list from its file, d2i_X509_CRL_fp and X509_CRL_print");
QEM_BENCH_COMPARE("BM_QemLoadAndIndex", "BM_LibcryptoLoadAndSort",
                  "100,000-entry list read, decoded and indexed: d2i_X509_CRL, first look-up");
QEM_BENCH_COMPARE("BM_QemCheckCertificate/1", "BM_LibcryptoGet0BySerial/1",
                  "hit on a 100,000-entry list, X509_CRL_get0_by_serial");
QEM_BENCH_COMPARE("BM_QemCheckCertificate/0", "BM_LibcryptoGet0BySerial/0",
                  "miss on a 100,000-entry list, X509_CRL_get0_by_serial");

}  // namespace

QEM_BENCH_MAIN()
