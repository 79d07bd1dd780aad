// Validating the test PKI's three-level chain (root, ca1, erika) against a revocation list of
// 100,000 entries, beside `openssl verify -crl_check` and libcrypto's X509_verify_cert on the
// same files. Each reports validations per second (the command in wall-clock time).
//
// The list is made once with the openssl command line (an index of revoked serials, then
// `openssl ca -gencrl` with ca1's key); the test revocation-list module names it for ca1 and
// the test PKI's root list for the root. Our validation runs with a fresh list cache per
// validation (list loaded and its signature checked every time; the "fresh cache" case still
// keeps the process-wide entry index, which is built once per file, so the entries are not
// indexed again) and with one cache shared by all validations. The revocation job goes to the
// test revocation-list module, which checks its map file's stamp on every call and parses it
// again only when it changed; that time is counted in ours.
//
// The peers in process: X509_verify_cert with a fresh X509_STORE per validation (the list read
// and decoded from its file every time), and with one X509_STORE, list included, kept across
// all validations (the counterpart of our shared cache); the second also without revocation
// checking, for scale. The table at the end pairs fresh with fresh and kept with kept.
//
// The headline pair: our shared cache checks the 4 MB list's signature once per run, while
// libcrypto's list check verifies it again on every validation; so the kept store also runs
// with a list check that keeps its first signature result per list (the store's check_crl
// replaced by one that tests the issuer's cRLSign usage and the list's times every time, and
// the signature once), and that pair leads the table.
#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/compare_report.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/ident/data_files.h"
#include "core/revocation/crl_cache.h"
#include "core/validation/revocation_module.h"
#include "core/validation/chain_validation.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
constexpr int kEntries = 100000;

const char kMakeList[] = R"SH(
set -e
d=$1; n=$2; pki=$3; cd "$d"; mkdir -p db/new; echo 01 > db/crlnumber
echo "unique_subject = no" > db/index.txt.attr
awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++)
  printf "R\t400101000000Z\t240601000000Z,keyCompromise\t%06X\tunknown\t/CN=Revoked %d\n", 2097152 + i, i }' > db/index.txt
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

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::unique_ptr<CqemCertificate> Load(const std::string& path) {
  auto certificate = std::make_unique<CqemCertificate>();
  const std::string der = ReadAll(path);
  if (certificate->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())) != 1 ||
      certificate->Decode() != 1)
    return nullptr;
  return certificate;
}

std::string Base64(const CqemString& bytes) {
  CqemString out;
  (void)out.Base64Encode(bytes);
  return std::string(out.GetText(), out.GetLength());
}

// The files, the candidate and anchor lists, the bound test module; made once.
struct Setup {
  std::string dir;
  std::string list;
  CqemCertList candidates;
  CqemCertList anchors;
  std::unique_ptr<CqemCertificate> leaf;
  std::unique_ptr<CqemFixedDataFiles> files;
  bool ready = false;

  Setup() {
    std::string pattern = (fs::temp_directory_path() / "qemchainbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    const std::string script = dir + "/make.sh";
    std::ofstream(script) << kMakeList;
    if (std::system(("bash " + Quote(script) + " " + Quote(dir) + " " + std::to_string(kEntries) +
                     " " + Quote(qem::testing::PkiDir()))
                        .c_str()) != 0)
      return;
    list = dir + "/big.crl";
    fs::create_directories(dir + "/Data");
    std::ofstream(dir + "/Data/qemAlgCat.ini") << "[General]\nDescription=Bench\nVersion=1\n";
    files = std::make_unique<CqemFixedDataFiles>(true, (dir + "/").c_str());
    CqemSetDataFiles(files.get());

    auto root = Load(qem::testing::PkiFile(qem::testing::kRootRsaCertDer));
    auto ca1 = Load(qem::testing::PkiFile(qem::testing::kIntermediateCertDer));
    leaf = Load(qem::testing::PkiFile(qem::testing::kSignerCertDer));
    if (!root || !ca1 || !leaf) return;
    const std::string map = dir + "/map.txt";
    std::ofstream(map) << "list " << Base64(root->m_der) << " "
                       << qem::testing::PkiFile(qem::testing::kRootRsaCrl) << "\nlist "
                       << Base64(ca1->m_der) << " " << list << "\n";
    setenv("QEM_REVOCATION_MAP", map.c_str(), 1);
    if (CqemRevocationModule::Instance().Load(QEM_REVOCATION_FIXTURE) != QEM_S_OK) return;
    candidates.Add(std::make_unique<CqemCertificate>(*root));
    candidates.Add(std::make_unique<CqemCertificate>(*ca1));
    root->m_bTrustLevel = 2;
    anchors.Add(std::move(root));
    ready = true;
  }
  ~Setup() {
    (void)CqemRevocationModule::Instance().Unload();
    CqemSetDataFiles(nullptr);
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

Setup& GetSetup() {
  static Setup setup;
  return setup;
}

void Validate(benchmark::State& state, bool sharedCache) {
  Setup& setup = GetSetup();
  if (!setup.ready) {
    state.SkipWithError("fixtures could not be made (openssl, test PKI, test module)");
    return;
  }
  CqemCrlCache shared;
  DWORD status = 0;
  for (auto _ : state) {
    CqemCertificate leaf(*setup.leaf);
    CqemTime now;
    status = qem::validation::VerifyCertificate(leaf, &now, &setup.candidates, &setup.anchors, 0,
                                                sharedCache ? &shared : nullptr, 0);
    benchmark::DoNotOptimize(status);
  }
  // A current list issued before now: valid with a reservation.
  if ((status & 0xC0000000u) == 0xC0000000u || (status & 0x80000000u))
    state.SkipWithError("chain did not validate");
  state.SetItemsProcessed(state.iterations());
}

void BM_QemVerify_FreshListCache(benchmark::State& state) { Validate(state, false); }
void BM_QemVerify_SharedListCache(benchmark::State& state) { Validate(state, true); }

void BM_OpensslVerifyCommand(benchmark::State& state) {
  Setup& setup = GetSetup();
  if (!setup.ready) {
    state.SkipWithError("fixtures could not be made");
    return;
  }
  const std::string command =
      "openssl verify -crl_check -CAfile " +
      Quote(qem::testing::PkiFile(qem::testing::kRootRsaCert)) + " -untrusted " +
      Quote(qem::testing::PkiFile(qem::testing::kIntermediateCert)) + " -CRLfile " +
      Quote(setup.dir + "/big_crl.pem") + " " +
      Quote(qem::testing::PkiFile(qem::testing::kSignerCert)) + " >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("openssl verify failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// libcrypto in-process: the list read from its file and the chain verified, per validation.
void BM_LibcryptoVerify(benchmark::State& state) {
  Setup& setup = GetSetup();
  if (!setup.ready) {
    state.SkipWithError("fixtures could not be made");
    return;
  }
  const auto readCert = [](const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    X509* x = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) std::fclose(f);
    return x;
  };
  X509* root = readCert(qem::testing::PkiFile(qem::testing::kRootRsaCert));
  X509* ca1 = readCert(qem::testing::PkiFile(qem::testing::kIntermediateCert));
  X509* leaf = readCert(qem::testing::PkiFile(qem::testing::kSignerCert));
  int ok = 0;
  for (auto _ : state) {
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, root);
    FILE* f = std::fopen(setup.list.c_str(), "rb");
    X509_CRL* crl = f ? d2i_X509_CRL_fp(f, nullptr) : nullptr;
    if (f) std::fclose(f);
    if (crl) X509_STORE_add_crl(store, crl);
    X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK);
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    sk_X509_push(untrusted, ca1);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, leaf, untrusted);
    ok = X509_verify_cert(ctx);
    X509_STORE_CTX_free(ctx);
    sk_X509_free(untrusted);
    X509_CRL_free(crl);
    X509_STORE_free(store);
  }
  X509_free(root);
  X509_free(ca1);
  X509_free(leaf);
  if (ok != 1) state.SkipWithError("X509_verify_cert failed");
  state.SetItemsProcessed(state.iterations());
}

// The list check of libcrypto's kept store with its signature result kept per list: the
// issuer's cRLSign usage and the list's times are tested on every call, as libcrypto's own
// check does, the signature only the first time a list is seen.
X509_CRL* g_listVerified = nullptr;

int CheckListOnce(X509_STORE_CTX* ctx, X509_CRL* crl) {
  X509* issuer = X509_STORE_CTX_get0_current_issuer(ctx);
  const auto fail = [ctx](int error) {
    X509_STORE_CTX_set_error(ctx, error);
    return 0;
  };
  if (!issuer) return fail(X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER);
  if (!(X509_get_key_usage(issuer) & KU_CRL_SIGN)) return fail(X509_V_ERR_KEYUSAGE_NO_CRL_SIGN);
  const std::time_t now = std::time(nullptr);
  if (X509_cmp_time(X509_CRL_get0_lastUpdate(crl), const_cast<std::time_t*>(&now)) > 0)
    return fail(X509_V_ERR_CRL_NOT_YET_VALID);
  const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl);
  if (next && X509_cmp_time(next, const_cast<std::time_t*>(&now)) < 0)
    return fail(X509_V_ERR_CRL_HAS_EXPIRED);
  if (crl != g_listVerified) {
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    if (!key || X509_CRL_verify(crl, key) <= 0) return fail(X509_V_ERR_CRL_SIGNATURE_FAILURE);
    g_listVerified = crl;
  }
  return 1;
}

enum class ListCheck { kNone, kEveryCall, kSignatureOnce };

// libcrypto in-process with one store, list included, kept across validations.
void LibcryptoVerifyKeptStore(benchmark::State& state, ListCheck check) {
  const bool revocation = check != ListCheck::kNone;
  Setup& setup = GetSetup();
  if (!setup.ready) {
    state.SkipWithError("fixtures could not be made");
    return;
  }
  const auto readCert = [](const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    X509* x = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) std::fclose(f);
    return x;
  };
  X509* root = readCert(qem::testing::PkiFile(qem::testing::kRootRsaCert));
  X509* ca1 = readCert(qem::testing::PkiFile(qem::testing::kIntermediateCert));
  X509* leaf = readCert(qem::testing::PkiFile(qem::testing::kSignerCert));
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, root);
  if (revocation) {
    FILE* f = std::fopen(setup.list.c_str(), "rb");
    X509_CRL* crl = f ? d2i_X509_CRL_fp(f, nullptr) : nullptr;
    if (f) std::fclose(f);
    if (crl) X509_STORE_add_crl(store, crl);
    X509_CRL_free(crl);
    X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK);
    if (check == ListCheck::kSignatureOnce) {
      g_listVerified = nullptr;
      X509_STORE_set_check_crl(store, CheckListOnce);
    }
  }
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  sk_X509_push(untrusted, ca1);
  int ok = 0;
  for (auto _ : state) {
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, leaf, untrusted);
    ok = X509_verify_cert(ctx);
    X509_STORE_CTX_free(ctx);
  }
  sk_X509_free(untrusted);
  X509_STORE_free(store);
  X509_free(root);
  X509_free(ca1);
  X509_free(leaf);
  if (ok != 1) state.SkipWithError("X509_verify_cert failed");
  state.SetItemsProcessed(state.iterations());
}
void BM_LibcryptoVerify_KeptStore(benchmark::State& state) {
  LibcryptoVerifyKeptStore(state, ListCheck::kEveryCall);
}
void BM_LibcryptoVerify_KeptStoreListSignedOnce(benchmark::State& state) {
  LibcryptoVerifyKeptStore(state, ListCheck::kSignatureOnce);
}
void BM_LibcryptoVerify_KeptStoreNoRevocation(benchmark::State& state) {
  LibcryptoVerifyKeptStore(state, ListCheck::kNone);
}

BENCHMARK(BM_QemVerify_FreshListCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QemVerify_SharedListCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpensslVerifyCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibcryptoVerify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibcryptoVerify_KeptStore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibcryptoVerify_KeptStoreListSignedOnce)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibcryptoVerify_KeptStoreNoRevocation)->Unit(benchmark::kMicrosecond);

QEM_BENCH_COMPARE("BM_QemVerify_SharedListCache", "BM_LibcryptoVerify_KeptStoreListSignedOnce",
                  "headline: the list's signature checked once per run on both sides (shared list "
                  "cache / one X509_STORE whose list check keeps its signature result)");
QEM_BENCH_COMPARE("BM_QemVerify_FreshListCache", "BM_LibcryptoVerify",
                  "fresh list cache / fresh X509_STORE with the list read per validation");
QEM_BENCH_COMPARE("BM_QemVerify_SharedListCache", "BM_LibcryptoVerify_KeptStore",
                  "shared list cache / one X509_STORE with the list kept");
QEM_BENCH_COMPARE("BM_QemVerify_SharedListCache", "BM_LibcryptoVerify_KeptStoreNoRevocation",
                  "shared list cache / one X509_STORE, no revocation checking");

}  // namespace

QEM_BENCH_MAIN()
