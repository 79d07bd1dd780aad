// pelmodoc2.so and pelmocip2.so as their callers load them, against the openssl command line:
// two-step signing verified by `openssl cms -verify`, openssl's signatures through p7Verify,
// envelopes decrypted by `openssl cms -decrypt` and openssl's envelopes decrypted here, the
// cipher against `openssl enc`.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tender/libs/doc/pelmo_doc.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::PkiFile;
using qem::testing::ReadPkiText;
using qem::testing::ReadWholeFile;
using qem::testing::RunCommand;
using qem::testing::TempPath;
using qem::testing::WriteWholeFile;

// Runs the document and cipher libraries against openssl in both directions: what one side makes,
// the other has to read. open and lib() load the libraries; StringInput and FileInput feed octets
// in, the sinks collect what comes out, and Doc and Cert hold a reference for as long as a test
// needs the object. twoStepSign follows the required order of skeleton, certificate, preparation,
// outside signature and signer info. Verification goes through verify, which gathers the
// callback's records in a Collector for the tests to compare field by field.
void* open(const char* name) {
  const char* stage = std::getenv("QEM_STAGE_DIR");
  return dlopen((std::string(stage ? stage : ".") + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

struct Libraries {
  P7Handle (*createP7)() = nullptr;
  CipherHandle (*createCipher)(PelmoOid_C, int) = nullptr;
  void (*initRandom)(const void*, int) = nullptr;
  CertHandle (*parseCert)(PelmoBuffer_C) = nullptr;
  // A library that fails to load leaves its pointer null, and the tests assert on the pointers
  // before using them.
  Libraries() {
    void* doc = open("pelmodoc2.so");
    void* cs = open("pelmocs2.so");
    if (doc) createP7 = reinterpret_cast<decltype(createP7)>(dlsym(doc, "createPelmoP7"));
    if (cs) parseCert = reinterpret_cast<decltype(parseCert)>(dlsym(cs, "pelmoParseCert"));
  }
  // The cipher library only where its tests need it.
  void openCipher() {
    // May be called by each cipher test: once the pointer is set, further calls do nothing.
    if (createCipher) return;
    if (void* cip = open("pelmocip2.so")) {
      createCipher = reinterpret_cast<decltype(createCipher)>(dlsym(cip, "pelmoCreateCipher"));
      initRandom = reinterpret_cast<decltype(initRandom)>(dlsym(cip, "cipherFuncInitRandom"));
    }
  }
};
Libraries& lib() {
  static Libraries l;
  return l;
}

void append(void* context, const char* data, int length) { static_cast<std::string*>(context)->append(data, length); }
// Slot 0 holds append and the other slots are null. Being static, the table outlives each sink
// that points to it.
const void* const kSink[4] = {reinterpret_cast<const void*>(&append), nullptr, nullptr, nullptr};
PelmoOutput_C sinkFor(std::string& s) { return {&s, kSink}; }

// An input over a string the test keeps.
struct StringInput {
  std::string bytes;
  static unsigned size(void* o) { return static_cast<unsigned>(static_cast<StringInput*>(o)->bytes.size()); }
  static unsigned read(void* o, unsigned offset, void* buffer, unsigned length) {
    const std::string& b = static_cast<StringInput*>(o)->bytes;
    // Has to precede the subtraction below, which is unsigned and would wrap to a huge count for
    // an offset past the end.
    if (offset >= b.size()) return 0;
    // A read over the end is cut short: 10 octets, offset 8 and length 4 give 2. With a null
    // buffer the count is returned and nothing is copied.
    const unsigned n = std::min<unsigned>(length, static_cast<unsigned>(b.size() - offset));
    if (buffer) std::memcpy(buffer, b.data() + offset, n);
    return n;
  }
  // Counts nothing: the test owns the input, so taking or dropping a reference has no effect on
  // its life.
  static void ref(void*) {}
  PelmoInput_C handle() {
    // Size and read come first, then the two reference slots, both filled with the empty ref. The
    // handle points to this object, which therefore must not move or die while the library may
    // still read.
    static const void* const table[4] = {reinterpret_cast<const void*>(&size), reinterpret_cast<const void*>(&read),
                                         reinterpret_cast<const void*>(&ref), reinterpret_cast<const void*>(&ref)};
    return {this, table};
  }
};

PelmoBuffer_C buf(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), static_cast<uint32_t>(s.size())};
}
const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Callers pass the number of components by hand with these arrays: 6 for SHA-1 and triple DES, 9
// for SHA-256, 7 for the data content type.
const unsigned kSha1[] = {1, 3, 14, 3, 2, 26};
const unsigned kSha256[] = {2, 16, 840, 1, 101, 3, 4, 2, 1};
const unsigned kDes3[] = {1, 2, 840, 113549, 3, 7};
const unsigned kData[] = {1, 2, 840, 113549, 1, 7, 1};

// One P7 object held for a test.
struct Doc {
  P7Handle h;
  // A member rather than a local of load, so the octets stay in place until after the destructor's
  // release has run.
  StringInput input;
  // A fresh object starts with no reference counted. Taking one here pairs with the release in the
  // destructor.
  Doc() : h(lib().createP7()) { h.functions->addRef(h.object); }
  ~Doc() { h.functions->release(h.object); }
  // The arrow leads to the library's function table, so d->load is the library's function taking
  // the object first, while d.load is the helper below.
  const P7Functions* operator->() const { return h.functions; }
  void* o() const { return h.object; }
  bool load(const std::string& der) {
    input.bytes = der;
    return h.functions->load(h.object, input.handle());
  }
};

struct Cert {
  CertHandle h;
  // The holder adds the first reference of a fresh handle.
  explicit Cert(const std::string& name) : h(lib().parseCert(buf(ReadPkiText(name + ".der")))) {
    if (h.object) h.functions->addRef(h.object);
  }
  // A parse that failed left a null object and took no reference, so there is nothing to give
  // back.
  ~Cert() {
    if (h.object) h.functions->release(h.object);
  }
};

std::string oidText(PelmoOid_C o) {
  std::string s;
  // Puts a dot before each component but the first: {1, 2, 840} gives 1.2.840, and a count of 0
  // gives an empty string.
  for (unsigned i = 0; i < o.count; ++i) s += (i ? "." : "") + std::to_string(o.components[i]);
  return s;
}

// Leaves the binary digest in a file beside the input and returns it, 20 octets for SHA-1 or 32
// for SHA-256. An openssl failure gives an empty string.
std::string sha(const char* which, const std::string& file) {
  const auto r = RunCommand({"openssl", "dgst", which, "-binary", "-out", file + ".dgst", file});
  return r.exitCode == 0 ? ReadWholeFile(file + ".dgst") : "";
}

// What p7Verify reported, copied out of the call.
struct Report {
  int certificateNotFound, signatureInvalid, digestMismatch, reserved, noSigningCertificate, signingCertificateMismatch;
  std::string digestAlgorithm, contentType;
  DateTime signingTime;
};
struct Collector {
  std::vector<Report> reports;
  CertHandle fallback{nullptr, nullptr};
  // Copies the flags and turns the OIDs into text while the record is at hand, so the tests need
  // not rely on its pointers after the call.
  static void report(void* c, const void* r) {
    const auto* p = static_cast<const P7SignerRecord*>(r);
    static_cast<Collector*>(c)->reports.push_back({p->certificateNotFound, p->signatureInvalid, p->digestMismatch,
                                                   p->reserved, p->noSigningCertificate, p->signingCertificateMismatch,
                                                   oidText(p->digestAlgorithm), oidText(p->contentType), p->signingTime});
  }
  // Answers the library's search for a signer's certificate. Whatever is asked for, it returns the
  // test's fallback; a null handle means there is none.
  static CertHandle find(void* c, const char*, int, const char*, int) { return static_cast<Collector*>(c)->fallback; }
};
const P7SignerVisitorFunctions kVisitor = {&Collector::report, &Collector::find};

std::vector<Report> verify(Doc& d, const std::string& digest, CertHandle fallback = {nullptr, nullptr}) {
  Collector c;
  c.fallback = fallback;
  // An empty digest is passed as a null pointer, which makes the library hash the attached content
  // itself.
  d->verify(d.o(), &c, &kVisitor, digest.empty() ? nullptr : bytes(digest), static_cast<int>(digest.size()));
  return c.reports;
}

// Leaves noSigningCertificate out on purpose: signatures made by openssl in these tests lack that
// attribute and still count as good.
bool good(const Report& r) {
  return !r.certificateNotFound && !r.signatureInvalid && !r.digestMismatch && !r.reserved && !r.signingCertificateMismatch;
}

// Signs in two steps with `openssl pkeyutl -sign` standing in for the card; the document
// after p7AddSignerInfo, still to be written.
void twoStepSign(Doc& d, const std::string& digest, const unsigned* algorithm, unsigned count, const char* key = "erika") {
  // The skeleton has to exist before a certificate or signer can go in.
  ASSERT_TRUE(d->newSignedData(d.o()));
  Cert signer(key);
  ASSERT_TRUE(signer.h.object);
  ASSERT_TRUE(d->addCertificate(d.o(), signer.h));
  // The preparation yields two pieces: the signer info to be handed back later, and the octets the
  // key has to sign.
  std::string signerInfo, toBeSigned;
  ASSERT_TRUE(d->prepareSigner(d.o(), sinkFor(signerInfo), sinkFor(toBeSigned), signer.h, bytes(digest),
                               static_cast<int>(digest.size()), {algorithm, count}));
  const std::string tbs = TempPath("tbs.bin"), sig = TempPath("sig.bin");
  WriteWholeFile(tbs, toBeSigned);
  // Without a digest option pkeyutl pads its input as it stands and does no hashing, so toBeSigned
  // must already contain the encoded digest.
  ASSERT_EQ(RunCommand({"openssl", "pkeyutl", "-sign", "-inkey", PkiFile(std::string(key) + ".key"), "-in", tbs, "-out", sig})
                .exitCode,
            0);
  const std::string signature = ReadWholeFile(sig);
  // Takes the same signer info the preparation wrote, now together with its signature; a piece
  // from another preparation would not match it.
  ASSERT_TRUE(d->addSignerInfo(d.o(), bytes(signerInfo), static_cast<int>(signerInfo.size()), bytes(signature),
                               static_cast<int>(signature.size())));
}

int cmsVerify(const std::string& document, const std::string& content) {
  // -binary keeps openssl from converting line ends, which would change the digest. -purpose any
  // lifts the check for a mail signing certificate. The content goes to verified.out, which a
  // later test reads.
  std::vector<std::string> args = {"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", document,
                                   "-CAfile", PkiFile("chain_rsa.pem"), "-purpose", "any", "-out", TempPath("verified.out")};
  // A detached signature needs its content named; an empty name means the document carries the
  // content itself.
  if (!content.empty()) {
    args.push_back("-content");
    args.push_back(content);
  }
  const auto r = RunCommand(args);
  if (r.exitCode != 0) ADD_FAILURE() << r.output;
  return r.exitCode;
}

TEST(PelmoCipher, TableNamesLengthsAndRefusals) {
  lib().openCipher();
  ASSERT_TRUE(lib().createCipher) << dlerror();
  struct Case {
    std::vector<unsigned> oid;
    int direction;
    const char* name;  // nullptr: no object
    // Tells two refusals apart: a known algorithm in an unsupported direction still gives the
    // function table with a null object, an unknown algorithm gives neither.
    bool table;
    int info[5];
  };
  // Direction 0 encrypts, 1 decrypts, and 2 is refused. The third info value is the key size in
  // octets: 24 for triple DES, 5 for 40-bit RC2, and 16 when the RC2 OID carries a further
  // component. The fourth is the block size, 8 throughout.
  const Case cases[] = {
      {{1, 2, 840, 113549, 3, 7}, 1, "CBC_DED_EDE3::Decryption", true, {24, 24, 24, 8, 0}},
      {{1, 2, 840, 113549, 3, 7}, 0, "CBC_DED_EDE3::Encryption", true, {24, 24, 24, 8, 0}},
      {{1, 2, 840, 113549, 1, 12, 1, 3}, 0, "CBC_DED_EDE3::Encryption", true, {24, 24, 24, 8, 0}},
      {{1, 2, 840, 113549, 3, 2}, 1, "RC2_CBC_40::Decryption", true, {1, 128, 5, 8, 0}},
      {{1, 2, 840, 113549, 3, 2, 1234}, 1, "RC2_CBC ::Decryption", true, {1, 128, 16, 8, 0}},
      // No RC2 encryption: a 40-bit key protects nothing.
      {{1, 2, 840, 113549, 3, 2}, 0, nullptr, true, {}},
      {{1, 2, 840, 113549, 3, 7}, 2, nullptr, true, {}},
      {{2, 16, 840, 1, 101, 3, 4, 1, 2}, 0, nullptr, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.oid.size()) + (c.name ? c.name : "null"));
    const CipherHandle h = lib().createCipher({c.oid.data(), static_cast<unsigned>(c.oid.size())}, c.direction);
    EXPECT_EQ(h.functions != nullptr, c.table);
    if (!c.name) {
      EXPECT_EQ(h.object, nullptr);
      if (h.functions) {
        // The table comes without an object here, so name has to cope with null and answer an
        // empty string.
        EXPECT_STREQ(h.functions->name(h.object), "");
      }
      continue;
    }
    ASSERT_TRUE(h.object);
    EXPECT_STREQ(h.functions->name(h.object), c.name);
    for (int what = 0; what < 5; ++what) EXPECT_EQ(h.functions->info(h.object, what), c.info[what]) << what;
    h.functions->destroy(h.object);
  }
  // Twenty components match no known algorithm, so not even a table comes back.
  std::vector<unsigned> longOid(20, 1);
  EXPECT_EQ(lib().createCipher({longOid.data(), 20}, 0).functions, nullptr);
}

TEST(PelmoCipher, DesEde3MatchesOpensslEncAndRefusesShortKeys) {
  lib().openCipher();
  ASSERT_TRUE(lib().createCipher) << dlerror();
  // The key has 24 characters, three DES keys of 8, and the start value has 8, one block.
  const std::string key = "0123456789abcdefABCDEFGH", iv = "ivivivi!";
  std::string plain(64, '\0');
  for (int i = 0; i < 64; ++i) plain[i] = static_cast<char>(i * 7);
  const CipherHandle enc = lib().createCipher({kDes3, 6}, 0);
  // Two keys' worth of octets is refused, not stretched to three. The same object must still
  // accept the full key on the next line.
  EXPECT_FALSE(enc.functions->setKeyWithIV(enc.object, bytes(key), 16, bytes(iv)));
  ASSERT_TRUE(enc.functions->setKeyWithIV(enc.object, bytes(key), 24, bytes(iv)));
  std::string cipher = plain;
  // Works in place on whole blocks. The text goes through as two calls of 32 octets, and the
  // second must start from the last cipher block of the first, or the comparison with openssl's
  // single run fails.
  enc.functions->process(enc.object, reinterpret_cast<unsigned char*>(cipher.data()), 32);
  enc.functions->process(enc.object, reinterpret_cast<unsigned char*>(cipher.data()) + 32, 32);  // chain goes on
  enc.functions->destroy(enc.object);
  const std::string in = TempPath("des_plain.bin"), out = TempPath("des_cipher.bin");
  WriteWholeFile(in, plain);
  auto hex = [](const std::string& s) {
    std::string h;
    for (unsigned char c : s) h += "0123456789abcdef"[c >> 4], h += "0123456789abcdef"[c & 15];
    return h;
  };
  // The library's cipher adds no padding. Without -nopad openssl would append a block and give 72
  // octets instead of 64.
  ASSERT_EQ(RunCommand({"openssl", "enc", "-des-ede3-cbc", "-nopad", "-K", hex(key), "-iv", hex(iv), "-in", in, "-out", out})
                .exitCode,
            0);
  EXPECT_EQ(cipher, ReadWholeFile(out));
  const CipherHandle dec = lib().createCipher({kDes3, 6}, 1);
  ASSERT_TRUE(dec.functions->setKeyWithIV(dec.object, bytes(key), 24, bytes(iv)));
  // Takes in one call what was encrypted in two: how the octets are split must not show in the
  // result.
  dec.functions->process(dec.object, reinterpret_cast<unsigned char*>(cipher.data()), 64);
  EXPECT_EQ(cipher, plain);
  dec.functions->destroy(dec.object);
  // Caller bytes only add to the pool; any amount, even none, is accepted.
  lib().initRandom("pixels", 6);
  lib().initRandom(nullptr, 0);
}

TEST(PelmoP7, FreshObjectDefaultsAndSkeleton) {
  ASSERT_TRUE(lib().createP7 && lib().parseCert) << dlerror();
  {
    // Held without a Doc, so no reference is added and the single release at the end of the block
    // destroys it.
    const P7Handle h = lib().createP7();
    EXPECT_EQ(h.functions->getContentType(h.object).count, 0u);
    EXPECT_EQ(h.functions->getContentLength(h.object), 0);
    EXPECT_FALSE(h.functions->addCertificate(h.object, {nullptr, nullptr}));
    std::string a, b;
    // No skeleton, no prepare.
    EXPECT_FALSE(h.functions->prepareSigner(h.object, sinkFor(a), sinkFor(b), {nullptr, nullptr}, bytes("x"), 1, {kSha1, 6}));
    EXPECT_TRUE(a.empty() && b.empty());
    h.functions->release(h.object);  // count 0 before: destroyed
  }
  // Serves only to get at the function table, whose load and addRef are then called with a null
  // object and have to refuse it.
  const P7Handle spare = lib().createP7();
  const P7Functions* null = spare.functions;
  EXPECT_FALSE(null->load(nullptr, {nullptr, nullptr}));
  EXPECT_EQ(null->addRef(nullptr), nullptr);
  spare.functions->release(spare.object);

  Doc d;
  ASSERT_TRUE(d->newSignedData(d.o()));
  EXPECT_EQ(oidText(d->getContentType(d.o())), "1.2.840.113549.1.7.2");
  EXPECT_EQ(oidText(d->getInnerContentType(d.o())), "1.2.840.113549.1.7.1");
  // The skeleton names SHA-1 before a signer has chosen a digest.
  EXPECT_EQ(oidText(d->getDigestAlgorithm(d.o())), "1.3.14.3.2.26");
  std::string out;
  d->writeDetached(d.o(), sinkFor(out), nullptr, 0);
  // The outer 30 30 covers 48 octets: 11 for the type and 37 for A0 23 with its content. Inside,
  // version 3, digest set 13, content type 13, empty certificates 2 and empty signer set 2 add up
  // to 33, 21 hex. The size of 50 must be passed because the text contains zeros.
  const std::string expected(
      "\x30\x30\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02\xa0\x23\x30\x21\x02\x01\x01\x31\x0b\x30\x09\x06\x05\x2b\x0e"
      "\x03\x02\x1a\x05\x00\x30\x0b\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x01\xa0\x00\x31\x00",
      50);
  EXPECT_EQ(out, expected);
  // No digest and no content: nothing to sign.
  Cert erika("erika");
  std::string a, b;
  EXPECT_FALSE(d->prepareSigner(d.o(), sinkFor(a), sinkFor(b), erika.h, nullptr, 0, {kSha256, 9}));
  // Two certificates come back in call order.
  Cert max("max");
  ASSERT_TRUE(d->addCertificate(d.o(), erika.h));
  ASSERT_TRUE(d->addCertificate(d.o(), max.h));
  std::string certs;
  d->writeCertificates(d.o(), sinkFor(certs));
  // Both files are compared as a plain run of DER, so the writer must add no wrapper or separator.
  EXPECT_EQ(certs, ReadPkiText("erika.der") + ReadPkiText("max.der"));
}

TEST(PelmoP7, TwoStepDetachedSignatureVerifiesWithOpenssl) {
  const std::string content = TempPath("bid.txt");
  WriteWholeFile(content, "the bid of Erika Mustermann\n");
  struct Case {
    const char* name;
    const unsigned* oid;
    unsigned count;
  };
  for (const Case& c : {Case{"-sha256", kSha256, 9}, Case{"-sha1", kSha1, 6}}) {
    SCOPED_TRACE(c.name);
    Doc d;
    // The six values all differ, so two swapped fields would show in the comparison further down.
    // The time is set before the signer is prepared.
    const DateTime fixed{5, 4, 3, 2, 1, 2026};
    d->setSigningTime(d.o(), fixed);
    const std::string digest = sha(c.name, content);
    twoStepSign(d, digest, c.oid, c.count);
    std::string out;
    d->writeDetached(d.o(), sinkFor(out), bytes(digest), static_cast<int>(digest.size()));
    const std::string file = TempPath("detached.p7s");
    WriteWholeFile(file, out);
    // openssl hashes the content file itself, so the digest handed to the library has to agree
    // with the real content.
    EXPECT_EQ(cmsVerify(file, content), 0);
    // And read back here: one good signer with our signing-certificate attribute and time.
    Doc back;
    ASSERT_TRUE(back.load(out));
    const auto reports = verify(back, digest);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(good(reports[0]));
    EXPECT_EQ(reports[0].noSigningCertificate, 0);
    EXPECT_EQ(reports[0].contentType, "1.2.840.113549.1.7.1");
    EXPECT_EQ(std::memcmp(&reports[0].signingTime, &fixed, sizeof fixed), 0);
    // The digest of an unrelated file, made with the same algorithm, has the right length and
    // fails on its value alone.
    const std::string other = sha(c.name, PkiFile("erika.der"));
    EXPECT_EQ(verify(back, other)[0].digestMismatch, 1);
  }
}

// An input over a file (read with pread) and a sink appending to a file: 3 MB pass through
// without being held in memory.
struct FileInput {
  int fd;
  // A failed open leaves -1: the destructor then closes nothing, and size and read both answer 0.
  explicit FileInput(const std::string& path) : fd(::open(path.c_str(), O_RDONLY)) {}
  ~FileInput() {
    if (fd >= 0) ::close(fd);
  }
  static unsigned size(void* o) {
    struct stat st{};
    return fstat(static_cast<FileInput*>(o)->fd, &st) == 0 ? static_cast<unsigned>(st.st_size) : 0;
  }
  static unsigned read(void* o, unsigned offset, void* buffer, unsigned length) {
    if (!buffer) return length;
    // pread takes an absolute offset and leaves the file position alone, so the library may read
    // in whatever order it likes. An error and the end of the file both come back as 0.
    const ssize_t n = pread(static_cast<FileInput*>(o)->fd, buffer, length, offset);
    return n > 0 ? static_cast<unsigned>(n) : 0;
  }
  static void ref(void*) {}
  PelmoInput_C handle() {
    static const void* const table[4] = {reinterpret_cast<const void*>(&size), reinterpret_cast<const void*>(&read),
                                         reinterpret_cast<const void*>(&ref), reinterpret_cast<const void*>(&ref)};
    return {this, table};
  }
};
void appendToFile(void* context, const char* data, int length) { std::fwrite(data, 1, static_cast<std::size_t>(length), static_cast<std::FILE*>(context)); }
const void* const kFileSink[4] = {reinterpret_cast<const void*>(&appendToFile), nullptr, nullptr, nullptr};

TEST(PelmoP7, ThreeMegabytesWithContentVerifyWithOpenssl) {
  const std::string file = TempPath("big.bin");
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    // 3145733 octets. The 5 extra ones make the size odd, so whatever even piece size is used, the
    // last piece is a partial one.
    for (std::size_t i = 0; i < 3 * 1024 * 1024 + 5; ++i) std::fputc(static_cast<int>((i * 131) >> 3) & 0xFF, f);
    std::fclose(f);
  }
  Doc d;
  const std::string digest = sha("-sha256", file);
  twoStepSign(d, digest, kSha256, 9);
  const std::string signedFile = TempPath("attached.p7m");
  {
    // The block closes both files before openssl reads the result; octets still buffered by stdio
    // would otherwise not be in the file.
    FileInput content(file);
    std::FILE* out = std::fopen(signedFile.c_str(), "wb");
    ASSERT_TRUE(out);
    d->writeWithContent(d.o(), {out, kFileSink}, content.handle());
    std::fclose(out);
  }
  EXPECT_EQ(cmsVerify(signedFile, ""), 0);
  // verified.out was written by the cmsVerify call just above, so the order of these two lines
  // matters.
  EXPECT_EQ(sha("-sha256", TempPath("verified.out")), digest);
  Doc back;
  FileInput signedInput(signedFile);
  // Goes through the function table because the load helper of Doc takes a string, which would
  // pull the whole file into memory.
  ASSERT_TRUE(back->load(back.o(), signedInput.handle()));
  EXPECT_EQ(back->getContentLength(back.o()), 3 * 1024 * 1024 + 5);
  const auto reports = verify(back, "");  // the attached content is hashed
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(good(reports[0]));
}

TEST(PelmoP7, VerifiesOpensslSignatures) {
  const std::string content = TempPath("signed.txt");
  WriteWholeFile(content, "content signed by openssl cms\n");
  const std::string flipped = TempPath("flipped.txt");
  // Differs from the signed text in its last letter alone, so the length stays the same and just
  // the digest changes.
  WriteWholeFile(flipped, "content signed by openssl cmt\n");
  const std::string base64 = TempPath("b64.p7s");
  // Signs the same content with each case's options added at the end, and returns the DER.
  auto sign = [&](std::vector<std::string> extra) {
    const std::string out = TempPath("openssl.p7s");
    std::vector<std::string> args = {"openssl", "cms", "-sign", "-binary", "-in", content, "-signer", PkiFile("erika.pem"),
                                     "-inkey", PkiFile("erika.key"), "-outform", "DER", "-out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunCommand(args).exitCode, 0);
    return ReadWholeFile(out);
  };
  Cert max("max");
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* digestOf;  // file whose SHA-256 is passed; nullptr: none
    bool fallbackMax;
    int reports;
    int expected[6];  // certificateNotFound, signatureInvalid, digestMismatch, reserved, noSigningCertificate, mismatch
  };
  // noSigningCertificate is 1 in each row because openssl adds no such attribute here. With signed
  // attributes a changed content is a digest mismatch and the signature still holds. Without them
  // the signature covers the content's digest directly, so the same change makes the signature
  // itself invalid. When no certificate is found, the signature is not reported as invalid too.
  const Case cases[] = {
      {"good sha256", {"-md", "sha256"}, "signed", false, 1, {0, 0, 0, 0, 1, 0}},
      {"flipped content", {"-md", "sha256"}, "flipped", false, 1, {0, 0, 1, 0, 1, 0}},
      {"attached, no digest", {"-md", "sha256", "-nodetach"}, nullptr, false, 1, {0, 0, 0, 0, 1, 0}},
      {"no certificate", {"-md", "sha256", "-nocerts"}, "signed", false, 1, {1, 0, 0, 0, 1, 0}},
      {"foreign certificate", {"-md", "sha256", "-nocerts"}, "signed", true, 1, {0, 1, 0, 0, 1, 0}},
      {"without attributes", {"-md", "sha256", "-noattr"}, "signed", false, 1, {0, 0, 0, 0, 1, 0}},
      {"without attributes, flipped", {"-md", "sha256", "-noattr"}, "flipped", false, 1, {0, 1, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string der = sign(c.options);
    Doc d;
    ASSERT_TRUE(d.load(der));
    // "signed" picks the true content and any other name the flipped one. A null gives an empty
    // digest, so the attached content is hashed.
    const std::string digest = c.digestOf ? sha("-sha256", c.digestOf == std::string("signed") ? content : flipped) : "";
    const auto reports = verify(d, digest, c.fallbackMax ? max.h : CertHandle{nullptr, nullptr});
    ASSERT_EQ(static_cast<int>(reports.size()), c.reports);
    const Report& r = reports[0];
    // Lists the flags in the order of the expected array; the index printed on a failure refers to
    // this order.
    const int got[6] = {r.certificateNotFound, r.signatureInvalid, r.digestMismatch, r.reserved, r.noSigningCertificate,
                        r.signingCertificateMismatch};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.expected[i]) << i;
    EXPECT_EQ(r.digestAlgorithm, "2.16.840.1.101.3.4.2.1");
    if (!c.digestOf) {
      // The attached content comes out as it went in.
      std::string written;
      d->writeContent(d.o(), sinkFor(written), {nullptr, nullptr});
      EXPECT_EQ(written, ReadWholeFile(content));
      EXPECT_EQ(d->getContentLength(d.o()), static_cast<int>(written.size()));
    }
  }
  // A SignedData carrying revocation lists ([1]) reads; its certificates come out.
  {
    const std::string file = TempPath("crls.p7b");
    // crl2pkcs7 builds a SignedData with certificates and revocation lists but no signer, which is
    // why the verification below yields no report at all.
    ASSERT_EQ(RunCommand({"openssl", "crl2pkcs7", "-in", PkiFile("ca1_revoked_crl.pem"), "-certfile", PkiFile("erika.pem"),
                          "-outform", "DER", "-out", file})
                  .exitCode,
              0);
    Doc d;
    ASSERT_TRUE(d.load(ReadWholeFile(file)));
    std::string certs;
    d->writeCertificates(d.o(), sinkFor(certs));
    EXPECT_EQ(certs, ReadPkiText("erika.der"));
    EXPECT_TRUE(verify(d, "").empty());
  }
  // Base64 text of a document reads like its DER.
  const std::string der = sign({"-md", "sha1"});
  WriteWholeFile(base64, der);
  // openssl breaks its base64 text into lines, so the loader has to skip line ends as well as
  // decode.
  ASSERT_EQ(RunCommand({"openssl", "base64", "-in", base64, "-out", base64 + ".txt"}).exitCode, 0);
  Doc d;
  ASSERT_TRUE(d.load(ReadWholeFile(base64 + ".txt")));
  const auto reports = verify(d, sha("-sha1", content));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(good(reports[0]));
  EXPECT_EQ(reports[0].digestAlgorithm, "1.3.14.3.2.26");
}

// Appends the encrypted keys to keys in document order and returns the records. The records are
// copied as they are, pointers included, so the key octets are copied into strings during the
// callback.
std::vector<RecipientRecord> recipientsOf(Doc& d, std::vector<std::string>& keys) {
  struct State {
    std::vector<RecipientRecord> records;
    std::vector<std::string>* keys;
  } s{{}, &keys};
  // The lambda captures nothing, so it converts to the plain callback type and gets its state
  // through the context pointer.
  d->queryRecipients(d.o(), &s, [](void* c, const RecipientRecord* r) {
    auto* st = static_cast<State*>(c);
    st->records.push_back(*r);
    st->keys->emplace_back(reinterpret_cast<const char*>(r->encryptedKey.data), r->encryptedKey.length);
  });
  return s.records;
}

// Unwraps a content key with the recipient's private key, outside the library. An empty result
// means openssl failed, which the callers catch by checking the length.
std::string rsaDecrypt(const std::string& encrypted, const char* key) {
  const std::string in = TempPath("ek.bin"), out = TempPath("k.bin");
  WriteWholeFile(in, encrypted);
  const auto r = RunCommand({"openssl", "pkeyutl", "-decrypt", "-inkey", PkiFile(std::string(key) + ".key"), "-in", in, "-out", out});
  return r.exitCode == 0 ? ReadWholeFile(out) : "";
}

TEST(PelmoP7, DumpListsTheNodeTree) {
  Doc d;
  ASSERT_TRUE(d.load(ReadPkiText("cms_detached.p7s")));
  ::testing::internal::CaptureStdout();
  d->dump(d.o(), "openssl's detached signature");
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string der = ReadPkiText("cms_detached.p7s");
  // Title, then one line per node: tag, value size, name, a leaf's value (an OID's name).
  EXPECT_EQ(out.substr(0, out.find("  EOC[a0]")),
            "openssl's detached signature\nSEQUENCE[30][" + std::to_string(der.size() - 4) +
                "] : ContentInfo\n  OBJECT_IDENTIFIER[6][9] : ContentTypepkcs7_signedData\n")
      << out;
  EXPECT_NE(out.find("\n      INTEGER[2][1] : Version01 \n      SET[31][13] : DigestAlgorithmIdentifiers\n"
                     "        SEQUENCE[30][11] : DigestAlgorithmIdentifier\n          OBJECT_IDENTIFIER[6][9] : Oidid_sha256\n"),
            std::string::npos)
      << out;
  // A long value goes on a line of its own; past 1024 octets it is cut.
  // CA 1's certificate, carried in the signature: its size and first octets from the PKI's file.
  const std::string ca1 = ReadPkiText("ca1.der");
  std::string head;
  // Skips the certificate's own 4-octet header and takes the nine octets after it. Each one prints
  // as two digits and a blank, 3 characters and a terminator, which fills octet exactly.
  for (std::size_t i = 4; i < 13 && i < ca1.size(); ++i) {
    char octet[4];
    std::snprintf(octet, sizeof octet, "%02x ", static_cast<unsigned char>(ca1[i]));
    head += octet;
  }
  EXPECT_NE(out.find("        SEQUENCE[30][" + std::to_string(ca1.size() - 4) + "] : Certificate\n" + head), std::string::npos)
      << out;
  EXPECT_NE(out.find(" ...\n      SET[31]["), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
  // A document that never loaded prints the title alone.
  Doc empty;
  ::testing::internal::CaptureStdout();
  empty->dump(empty.o(), "none");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "none\n\n");
}

TEST(PelmoP7, EnvelopesForTwoRecipientsOpenWithOpenssl) {
  Cert erika("erika"), max("max");
  std::string previousKey;
  // The sizes try both kinds of padding for 8-octet blocks: 1, 17 and 65537 each leave one octet
  // over and need 7 of padding, while 3 MB is a whole number of blocks and needs a full block of
  // 8.
  for (std::size_t size : {std::size_t{1}, std::size_t{17}, std::size_t{65537}, std::size_t{3 * 1024 * 1024}}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 29 + 3);
    Doc d;
    // The order counts: the first recipient's key comes back as keys[0], the second's as keys[1].
    d->addRecipient(d.o(), erika.h);
    d->addRecipient(d.o(), max.h);
    StringInput input{content};
    std::string out;
    ASSERT_TRUE(d->encrypt(d.o(), sinkFor(out), input.handle(), {kData, 7}, {nullptr, nullptr}));
    const std::string file = TempPath("envelope.p7m");
    WriteWholeFile(file, out);
    for (const char* who : {"erika", "max"}) {
      const std::string plain = TempPath("plain.out");
      // -recip picks the recipient entry by certificate, so both entries are tried on the same
      // file, each with its own key.
      EXPECT_EQ(RunCommand({"openssl", "cms", "-decrypt", "-binary", "-inform", "DER", "-in", file, "-recip",
                            PkiFile(std::string(who) + ".pem"), "-inkey", PkiFile(std::string(who) + ".key"), "-out", plain})
                    .exitCode,
                0)
          << who;
      EXPECT_EQ(ReadWholeFile(plain), content) << who;
    }
    // Two runs never share a key: each envelope's key comes from the generator anew.
    Doc back;
    ASSERT_TRUE(back.load(out));
    std::vector<std::string> keys;
    const auto records = recipientsOf(back, keys);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].version, 0);
    const std::string key = rsaDecrypt(keys[0], "erika");
    ASSERT_EQ(key.size(), 24u);
    // One content key is wrapped once per recipient, so both unwrap to the same 24 octets of
    // triple DES key.
    EXPECT_EQ(rsaDecrypt(keys[1], "max"), key);
    EXPECT_NE(key, previousKey);
    previousKey = key;
    std::string plain;
    // The key is passed as its first octet and the one past its last.
    EXPECT_TRUE(back->decrypt(back.o(), sinkFor(plain), bytes(key), bytes(key) + key.size(), {nullptr, nullptr}));
    EXPECT_EQ(plain, content);
  }
  Doc empty;
  StringInput nothing;
  std::string out;
  // With no recipient nobody could open the envelope, so the call has to fail before it writes
  // anything.
  EXPECT_FALSE(empty->encrypt(empty.o(), sinkFor(out), nothing.handle(), {kData, 7}, {nullptr, nullptr}));
  EXPECT_TRUE(out.empty());
}

TEST(PelmoP7, OpensslEnvelopesDecryptAndBadPaddingIsReported) {
  const std::string content(1000, 'q');
  const std::string in = TempPath("env_in.bin"), file = TempPath("openssl_env.p7m");
  WriteWholeFile(in, content);
  ASSERT_EQ(RunCommand({"openssl", "cms", "-encrypt", "-des3", "-binary", "-in", in, "-outform", "DER", "-out", file,
                        PkiFile("erika.pem"), PkiFile("max.pem")})
                .exitCode,
            0);
  std::string der = ReadWholeFile(file);
  Doc d;
  ASSERT_TRUE(d.load(der));
  EXPECT_EQ(oidText(d->getContentType(d.o())), "1.2.840.113549.1.7.3");
  std::vector<std::string> keys;
  ASSERT_EQ(recipientsOf(d, keys).size(), 2u);
  // openssl lists recipients in the order of its arguments, so max, named second, has the key at
  // index 1.
  const std::string key = rsaDecrypt(keys[1], "max");
  ASSERT_EQ(key.size(), 24u);
  std::string plain;
  EXPECT_TRUE(d->decrypt(d.o(), sinkFor(plain), bytes(key), bytes(key) + key.size(), {nullptr, nullptr}));
  EXPECT_EQ(plain, content);
  // The whole RSA block (00 02 ... 00 key) works like the bare key.
  const std::string block = std::string("\x00\x02", 2) + std::string(40, '\x5a') + std::string(1, '\0') + key;
  // The sink appends, so plain has to be emptied before each further decryption.
  plain.clear();
  EXPECT_TRUE(d->decrypt(d.o(), sinkFor(plain), bytes(block), bytes(block) + block.size(), {nullptr, nullptr}));
  EXPECT_EQ(plain, content);
  // 1000 bytes end in a padding of 8 octets 08 in a block of their own; the last octet of the
  // block before it changes that padding's last octet to 09.
  const std::size_t last = der.size() - 9;
  der[last] = static_cast<char>(der[last] ^ 1);
  Doc tampered;
  ASSERT_TRUE(tampered.load(der));
  plain.clear();
  EXPECT_FALSE(tampered->decrypt(tampered.o(), sinkFor(plain), bytes(key), bytes(key) + key.size(), {nullptr, nullptr}));
  EXPECT_NE(plain, content);
  // A wrong key is refused the same way (the padding decides), never handed on whole.
  std::string wrong = key;
  wrong[0] ^= 0x55;
  plain.clear();
  Doc again;
  ASSERT_TRUE(again.load(ReadWholeFile(file)));
  const bool accepted = again->decrypt(again.o(), sinkFor(plain), bytes(wrong), bytes(wrong) + wrong.size(), {nullptr, nullptr});
  // By chance a wrong key can leave a valid ending, such as a single 01, about once in 256 keys.
  // An accepted result is therefore allowed as long as it is not the real content.
  EXPECT_TRUE(!accepted || plain != content);
}

// A reply of `openssl ts -reply` for the file's SHA-256, by the test TSA.
std::string timeStampReply(const std::string& data, bool tsaName, const std::string& serial) {
  // openssl takes its settings from a file, so the serial number, the configuration, the query and
  // the reply each get a temporary one.
  const std::string cnf = TempPath("ts.cnf"), serialFile = TempPath("ts_serial"), query = TempPath("q.tsq"),
                    reply = TempPath("r.tsr");
  WriteWholeFile(serialFile, serial + "\n");
  WriteWholeFile(cnf, "[tsa]\ndefault_tsa = t\n[t]\nserial = " + serialFile + "\nsigner_cert = " + PkiFile("tsa.pem") +
                          "\ncerts = " + PkiFile("ca1.pem") + "\nsigner_key = " + PkiFile("tsa.key") +
                          "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\ndigests = sha256, sha1\n"
                          "accuracy = secs:1\nordering = yes\ness_cert_id_alg = sha256\ntsa_name = " +
                          (tsaName ? "yes" : "no") + "\n");
  // -cert asks for the signer's certificate in the reply. The verification further down depends on
  // it, since its visitor offers no lookup.
  EXPECT_EQ(RunCommand({"openssl", "ts", "-query", "-data", data, "-sha256", "-cert", "-out", query}).exitCode, 0);
  const auto r = RunCommand({"openssl", "ts", "-reply", "-config", cnf, "-queryfile", query, "-out", reply});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return ReadWholeFile(reply);
}

std::string field(const std::string& text, const std::string& name) {
  const std::size_t at = text.find(name + ": ");
  if (at == std::string::npos) return "";
  const std::size_t begin = at + name.size() + 2;
  return text.substr(begin, text.find('\n', begin) - begin);
}

struct TSReports {
  std::vector<TSSignerRecord> records;
  // Copies the record itself but not what its pointers lead to, so the tests read just the flags
  // afterwards.
  static void report(void* c, const void* r) { static_cast<TSReports*>(c)->records.push_back(*static_cast<const TSSignerRecord*>(r)); }
};
// With a null search function the token has to carry its signer's certificate.
const P7SignerVisitorFunctions kTSVisitor = {&TSReports::report, nullptr};

TEST(PelmoTS, TokenValuesEqualOpensslsTextAndSignersAreChecked) {
  // createPelmoTS is not among the pointers in Libraries. Opening the library again gives the copy
  // already loaded, with one more reference.
  auto* createTS = reinterpret_cast<TSHandle (*)()>(dlsym(open("pelmodoc2.so"), "createPelmoTS"));
  ASSERT_TRUE(createTS);
  const std::string data = TempPath("stamped.txt");
  WriteWholeFile(data, "a bid worth a time stamp\n");
  const std::string hash = sha("-sha256", data);
  for (bool tsaName : {true, false}) {
    SCOPED_TRACE(tsaName ? "with tsa" : "without tsa");
    // The two rounds vary the optional tsa field and the length of the serial number, which is
    // read as raw octets below.
    const std::string reply = timeStampReply(data, tsaName, tsaName ? "0A1B" : "07");
    const std::string replyFile = TempPath("reply.tsr");
    WriteWholeFile(replyFile, reply);
    const std::string text = RunCommand({"openssl", "ts", "-reply", "-in", replyFile, "-text"}).output;
    TSHandle h = createTS();
    h.functions->addRef(h.object);
    // Holds its own copy of the reply and stays in scope until after the release at the end of the
    // round.
    StringInput input{reply};
    ASSERT_TRUE(h.functions->load(h.object, input.handle()));
    ::testing::internal::CaptureStdout();
    h.functions->dump(h.object, "token");
    const std::string dumped = ::testing::internal::GetCapturedStdout();
    // "token" with its newline is 6 characters and "SEQUENCE[30][" is 13, hence 19.
    EXPECT_EQ(dumped.substr(0, 19), "token\nSEQUENCE[30][") << dumped;
    EXPECT_NE(dumped.find("OBJECT_IDENTIFIER[6][9] : "), std::string::npos) << dumped;
    EXPECT_GT(std::count(dumped.begin(), dumped.end(), '\n'), 20);
    EXPECT_EQ(oidText(h.functions->getPolicy(h.object)), field(text, "Policy OID"));
    const PelmoBuffer_C serial = h.functions->getSerialNumber(h.object);
    std::string serialHex = "0x";
    for (uint32_t i = 0; i < serial.length; ++i) {
      char two[3];
      // Two digits per octet, leading zero kept, as in openssl's text; the third char is for the
      // terminator.
      std::snprintf(two, sizeof two, "%02X", serial.data[i]);
      serialHex += two;
    }
    EXPECT_EQ(serialHex, field(text, "Serial number"));
    const DateTime t = h.functions->getTime(h.object);
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char when[64];
    // Rebuilds openssl's form, such as "Jan  2 03:04:05 2026 GMT", with the day padded by a blank.
    // A month outside 1 to 12 prints as a question mark, so a bad value fails the comparison and
    // does not index past the table.
    std::snprintf(when, sizeof when, "%s %2d %02d:%02d:%02d %d GMT", t.month >= 1 && t.month <= 12 ? months[t.month - 1] : "?",
                  t.day, t.hour, t.minute, t.second, t.year);
    EXPECT_EQ(when, field(text, "Time stamp"));
    const PelmoBuffer_C imprint = h.functions->getMessageImprint(h.object);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(imprint.data), imprint.length), hash);

    TSReports good;
    h.functions->verify(h.object, &good, &kTSVisitor, bytes(hash), static_cast<int>(hash.size()));
    ASSERT_EQ(good.records.size(), 1u);
    const TSSignerRecord& r = good.records[0];
    // A sum of 0 covers the six flags in one check.
    EXPECT_EQ(r.certificateNotFound + r.signatureInvalid + r.imprintMismatch + r.tstInfoDigestMismatch +
                  r.statusNotGranted + r.signerNotTimeStamping,
              0);
    std::string wrong = hash;
    // Changes one bit of the digest passed in, not of the token. So just the imprint may disagree,
    // and the token's signature must still hold.
    wrong[5] ^= 1;
    TSReports bad;
    h.functions->verify(h.object, &bad, &kTSVisitor, bytes(wrong), static_cast<int>(wrong.size()));
    ASSERT_EQ(bad.records.size(), 1u);
    EXPECT_EQ(bad.records[0].imprintMismatch, 1);
    EXPECT_EQ(bad.records[0].signatureInvalid, 0);
    h.functions->release(h.object);
  }
  // A fresh object answers empty values.
  TSHandle h = createTS();
  // Nothing was loaded, so the getters must answer with a count of 0 and a null pointer. The
  // release then destroys the object without a reference ever having been added.
  EXPECT_EQ(h.functions->getPolicy(h.object).count, 0u);
  EXPECT_EQ(h.functions->getSerialNumber(h.object).data, nullptr);
  h.functions->release(h.object);
}

}  // namespace
