// A detached PKCS#7 signature over 100 MB: pelmodoc2's p7Verify, with the content hashed by
// pelmover2's SHA-256 as the installation verifier does, beside `openssl cms -verify -binary`
// on the same files. Both read the content from the page cache; both wall-clock (openssl runs
// as a process). Needs the test PKI (Erika's key signs).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "tender/libs/doc/pelmo_doc.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;

// On first use this writes the content and has openssl sign it into a DER file, and both
// benchmarks then read that one pair. The library side streams the content through a hash from one
// shared object, then gives the finished digest and the signature bytes to a P7 object from
// another, which reports signers to a visitor that counts the good ones. The openssl side runs one
// shell command per iteration. A missing signature skips both sides, a missing library function
// only the first.
struct Files {
  std::string content, signature;
  bool ok = false;
  Files() {
    // The process id keeps two runs at the same time out of each other's folder, which the
    // destructor removes whole.
    const fs::path dir = fs::temp_directory_path() / ("p7_verify_bench." + std::to_string(getpid()));
    fs::create_directories(dir);
    content = (dir / "content.bin").string();
    signature = (dir / "content.p7s").string();
    std::ofstream out(content, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
    // The same 1 MiB block goes out 100 times with only its first byte changed, 0 to 99, so the
    // file reaches 104857600 bytes without being held in memory.
    for (int i = 0; i < 100; ++i) {
      block[0] = static_cast<char>(i);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    out.close();
    // Without -nodetach the content stays out of the signature, so a verifier must be given the
    // content or its digest; -binary keeps openssl from translating line ends.
    const std::string sign = "openssl cms -sign -binary -md sha256 -outform DER -in " + content + " -signer " +
                             qem::testing::PkiFile("erika.pem") + " -inkey " + qem::testing::PkiFile("erika.key") +
                             " -out " + signature + " >/dev/null 2>&1";
    ok = std::system(sign.c_str()) == 0;
  }
  ~Files() { fs::remove_all(fs::path(content).parent_path()); }
};
Files& files() {
  static Files f;
  return f;
}

std::string stage(const char* name) {
  const char* dir = std::getenv("QEM_STAGE_DIR");
  return std::string(dir ? dir : QEM_STAGE) + "/" + name;
}

// The dlopen handles are never closed, so the function pointers stay valid until exit. A library
// or symbol that is not found leaves its pointer null, which the benchmark checks before its loop.
struct Libraries {
  P7Handle (*createP7)() = nullptr;
  HashHandle (*createHash)(PelmoOid_C) = nullptr;
  Libraries() {
    if (void* doc = dlopen(stage("pelmodoc2.so").c_str(), RTLD_NOW | RTLD_LOCAL))
      createP7 = reinterpret_cast<decltype(createP7)>(dlsym(doc, "createPelmoP7"));
    if (void* ver = dlopen(stage("pelmover2.so").c_str(), RTLD_NOW | RTLD_LOCAL))
      createHash = reinterpret_cast<decltype(createHash)>(dlsym(ver, "pelmoCreateHash"));
  }
};

// Gives the P7 object random access to the signature bytes. A read is cut at the end: with 1000
// bytes, offset 900 and length 200 it returns 100, and from offset 1000 on it returns 0. A null
// buffer gets the count without a copy.
struct FileInput {
  std::string bytes;
  static unsigned size(void* o) { return static_cast<unsigned>(static_cast<FileInput*>(o)->bytes.size()); }
  static unsigned read(void* o, unsigned offset, void* buffer, unsigned length) {
    const std::string& b = static_cast<FileInput*>(o)->bytes;
    if (offset >= b.size()) return 0;
    const unsigned n = std::min<unsigned>(length, static_cast<unsigned>(b.size() - offset));
    if (buffer) std::memcpy(buffer, b.data() + offset, n);
    return n;
  }
  // Nothing to count: the input is a local of the loop body and outlives the P7 calls that use it.
  static void ref(void*) {}
};

void BM_P7VerifyDetached100MB(benchmark::State& state) {
  static Libraries lib;
  if (!files().ok || !lib.createP7 || !lib.createHash) {
    state.SkipWithError("no signature or libraries");
    return;
  }
  static const unsigned sha256[] = {2, 16, 840, 1, 101, 3, 4, 2, 1};
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    HashHandle h = lib.createHash({sha256, 9});
    std::FILE* f = std::fopen(files().content.c_str(), "rb");
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;)
      h.functions->update(h.holder, buffer.data(), static_cast<unsigned>(n));
    std::fclose(f);
    unsigned char digest[32];
    h.functions->final(h.holder, digest);
    h.functions->release(h.holder);

    std::ifstream in(files().signature, std::ios::binary);
    FileInput input{std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
    static const void* const table[4] = {reinterpret_cast<const void*>(&FileInput::size),
                                         reinterpret_cast<const void*>(&FileInput::read),
                                         reinterpret_cast<const void*>(&FileInput::ref),
                                         reinterpret_cast<const void*>(&FileInput::ref)};
    P7Handle p7 = lib.createP7();
    p7.functions->addRef(p7.object);
    int good = 0;
    if (p7.functions->load(p7.object, {&input, table})) {
      // The lambda captures nothing, so it converts to a plain function pointer; the counter
      // reaches it as the context pointer, the &good passed to verify.
      static const P7SignerVisitorFunctions visitor = {
          [](void* c, const void* r) {
            const auto* s = static_cast<const P7SignerRecord*>(r);
            if (!s->certificateNotFound && !s->signatureInvalid && !s->digestMismatch && !s->signingCertificateMismatch)
              ++*static_cast<int*>(c);
          },
          nullptr};
      p7.functions->verify(p7.object, &good, &visitor, digest, 32);
    }
    p7.functions->release(p7.object);
    // A failed load leaves 0 and a second good signer would make 2, so both end the run like a bad
    // signature.
    if (good != 1) {
      state.SkipWithError("signature not good");
      return;
    }
  }
}
BENCHMARK(BM_P7VerifyDetached100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_OpensslCmsVerifyDetached100MB(benchmark::State& state) {
  if (!files().ok) {
    state.SkipWithError("no signature");
    return;
  }
  const std::string command = "openssl cms -verify -binary -inform DER -in " + files().signature + " -content " +
                              files().content + " -CAfile " + qem::testing::PkiFile("chain_rsa.pem") +
                              " -purpose any -out /dev/null >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("openssl cms -verify failed");
      return;
    }
  }
}
// Real time is what counts here, since the work is done in a child process whose CPU time is not
// this one's.
BENCHMARK(BM_OpensslCmsVerifyDetached100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

QEM_BENCH_COMPARE("BM_P7VerifyDetached100MB", "BM_OpensslCmsVerifyDetached100MB", "limit 1.5x");

}  // namespace

QEM_BENCH_MAIN()
