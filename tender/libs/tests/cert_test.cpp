// pelmocs2.so as its callers load it: certificates from the test PKI, openssl as the peer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tender/libs/util/pelmo_c.h"
#include "testing/bytes.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::Hex;
using qem::testing::PkiFile;
using qem::testing::ReadPkiText;
using qem::testing::RunCommand;
using qem::testing::Tlv;

// Loads the certificate library at run time and calls its parser, signature check and name
// functions through pointers. lib() resolves the three entry points once and shares them among the
// tests; buf and sinkFor wrap strings for calls into the library, str copies a result back. A
// parse yields an object and its function table, and the tests go through that table until they
// release the object. The name test builds its own DER with attribute and gathers what the
// callbacks report in Calls.
struct Library {
  void* handle = nullptr;
  CertHandle (*parse)(PelmoBuffer_C) = nullptr;
  int (*parseName)(PelmoBuffer_C, PelmoStringFn, void*, PelmoStringFn, void*, PelmoStringFn, void*) = nullptr;
  int (*namesEqual)(PelmoBuffer_C, PelmoBuffer_C) = nullptr;
  Library() {
    const char* stage = std::getenv("QEM_STAGE_DIR");
    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call. After a failed
    // load the pointers stay null, which the first test asserts on.
    handle = dlopen((std::string(stage ? stage : ".") + "/pelmocs2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    // dlsym matches the name alone, so the field's type has to agree with the library's function
    // by hand.
    parse = reinterpret_cast<decltype(parse)>(dlsym(handle, "pelmoParseCert"));
    parseName = reinterpret_cast<decltype(parseName)>(dlsym(handle, "pelmoParseCertName"));
    namesEqual = reinterpret_cast<decltype(namesEqual)>(dlsym(handle, "pelmoCertNamesEqual"));
  }
};

Library& lib() {
  static Library l;
  return l;
}

// A view, not a copy: the string has to live through the call. A temporary argument does, since it
// lasts to the end of the full expression.
PelmoBuffer_C buf(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), static_cast<uint32_t>(s.size())};
}
std::string str(PelmoBuffer_C b) { return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : ""; }

void append(void* context, const char* data, int length) { static_cast<std::string*>(context)->append(data, length); }
// Slot 0 is the append callback. The table is static because the output struct keeps a pointer to
// it.
const void* const kSink[4] = {reinterpret_cast<const void*>(&append), nullptr, nullptr, nullptr};
PelmoOutput_C sinkFor(std::string& s) { return {&s, kSink}; }

std::string hexText(const std::string& bytes) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  // High half first: the octet C3 gives d[12] and d[3], "C3". The unsigned loop variable keeps
  // octets from 80 up from turning into negative indexes. Capitals match openssl's modulus line.
  for (unsigned char c : bytes) s += std::string{d[c >> 4], d[c & 15]};
  return s;
}

const char* const kRsaCerts[] = {"root_rsa", "ca1", "erika", "max", "tsa", "ocsp", "package_ca"};

TEST(PelmoParseCert, PemBase64AndDerGiveTheSameImageAndKey) {
  ASSERT_TRUE(lib().parse) << dlerror();
  for (const char* name : kRsaCerts) {
    SCOPED_TRACE(name);
    const std::string der = ReadPkiText(std::string(name) + ".der");
    const std::string pem = ReadPkiText(std::string(name) + ".pem");
    // Takes the text between the BEGIN line and the END marker, line breaks included. With a
    // 27-character BEGIN line the newline is at 27, so the text starts at 28; an END at 1000 gives
    // 1000 - 27 - 1 = 972 characters.
    const std::string bare = pem.substr(pem.find('\n') + 1, pem.find("-----END") - pem.find('\n') - 1);
    for (const std::string* input : {&der, &pem, &bare}) {
      CertHandle h = lib().parse(buf(*input));
      ASSERT_TRUE(h.object);
      EXPECT_EQ(str(h.functions->getBuffer(h.object, 12)), der);
      h.functions->release(h.object);
    }
    CertHandle h = lib().parse(buf(der));
    std::string modulus, exponent;
    // 0 means success. The modulus may start with zero octets, as a DER INTEGER does when its top
    // bit is set; openssl prints none, so the loop below turns 00 C1 ... into C1 ... before
    // comparing.
    ASSERT_EQ(h.functions->getPublicKey(h.object, sinkFor(modulus), sinkFor(exponent)), 0);
    while (!modulus.empty() && modulus[0] == 0) modulus.erase(0, 1);
    const auto x509 = RunCommand({"openssl", "x509", "-noout", "-modulus", "-in", PkiFile(std::string(name) + ".pem")});
    EXPECT_EQ("Modulus=" + hexText(modulus) + "\n", x509.output);
    // Looks at data directly, because str would turn a null buffer and an empty one into the same
    // string.
    for (int type : {3, 4, 8, 20}) EXPECT_EQ(h.functions->getBuffer(h.object, type).data, nullptr);
    h.functions->release(h.object);
  }
}

TEST(PelmoParseCert, GarbageAndTruncationsGiveNull) {
  const std::string der = ReadPkiText("erika.der");
  // Tries each proper prefix, from no octets to one short of the whole. A refusal must leave both
  // halves of the handle null, so a caller may test either.
  for (std::size_t n = 0; n < der.size(); ++n) {
    const CertHandle h = lib().parse(buf(der.substr(0, n)));
    EXPECT_EQ(h.object, nullptr) << n;
    EXPECT_EQ(h.functions, nullptr) << n;
  }
  EXPECT_EQ(lib().parse(buf("not a certificate at all")).object, nullptr);
  EXPECT_EQ(lib().parse(buf(ReadPkiText("bad_cert_tag.der"))).object, nullptr);
}

TEST(PelmoParseCert, VerifyDataAgainstOpensslSignatures) {
  const std::string data = "signed by openssl dgst";
  const std::string dataFile = qem::testing::TempPath("data.txt");
  qem::testing::WriteWholeFile(dataFile, data);
  // The text is a temporary that is gone after this statement while h serves the whole test, so
  // the object must not depend on the caller's octets.
  CertHandle h = lib().parse(buf(ReadPkiText("erika.der")));
  ASSERT_TRUE(h.object);
  struct Case { const char* digest; std::vector<unsigned> oid; std::vector<unsigned> signatureOid; };
  // The hash may be named by its own OID or by that of the RSA signature algorithm containing it;
  // both have to select the same digest.
  const Case cases[] = {{"-sha1", {1, 3, 14, 3, 2, 26}, {1, 2, 840, 113549, 1, 1, 5}},
                        {"-sha256", {2, 16, 840, 1, 101, 3, 4, 2, 1}, {1, 2, 840, 113549, 1, 1, 11}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digest);
    const std::string sigFile = qem::testing::TempPath("sig.bin");
    ASSERT_EQ(RunCommand({"openssl", "dgst", c.digest, "-sign", PkiFile("erika.key"), "-out", sigFile, dataFile}).exitCode, 0);
    std::string sig = qem::testing::ReadWholeFile(sigFile);
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    // With hashFirst 1 the octets are the data and get hashed, with 0 they are the finished
    // digest. sig is captured by reference, so the bit flipped further down reaches the last call.
    auto verify = [&](const std::vector<unsigned>& oid, const unsigned char* bytes, unsigned n, int hashFirst) {
      return h.functions->verifyData(h.object, {oid.data(), static_cast<unsigned>(oid.size())}, bytes, n, hashFirst,
                                     reinterpret_cast<const unsigned char*>(sig.data()), static_cast<unsigned>(sig.size()));
    };
    EXPECT_EQ(verify(c.oid, d, static_cast<unsigned>(data.size()), 1), 0);
    EXPECT_EQ(verify(c.signatureOid, d, static_cast<unsigned>(data.size()), 1), 0);
    const auto dgst = RunCommand({"openssl", "dgst", c.digest, "-binary", "-out", sigFile + ".d", dataFile});
    ASSERT_EQ(dgst.exitCode, 0);
    const std::string digest = qem::testing::ReadWholeFile(sigFile + ".d");
    const auto* dd = reinterpret_cast<const unsigned char*>(digest.data());
    EXPECT_EQ(verify(c.oid, dd, static_cast<unsigned>(digest.size()), 0), 0);
    // One octet short, 19 for SHA-1 or 31 for SHA-256, must be refused and not padded out.
    EXPECT_EQ(verify(c.oid, dd, static_cast<unsigned>(digest.size()) - 1, 0), -1);
    EXPECT_EQ(verify({1, 2, 840, 113549, 2, 5}, d, static_cast<unsigned>(data.size()), 1), -1);
    std::vector<unsigned> twenty(20, 1);
    EXPECT_EQ(verify(twenty, d, static_cast<unsigned>(data.size()), 1), -1);
    // Comes last in the round because it spoils sig; the next round signs afresh.
    sig[sig.size() / 2] ^= 0x01;
    EXPECT_EQ(verify(c.oid, d, static_cast<unsigned>(data.size()), 1), -1);
  }
  h.functions->release(h.object);
}

struct Calls {
  std::vector<std::string> values, names;
  std::string primary;
  bool primaryCalled = false;
};
// A null text is stored as empty, so primaryCalled is what tells an empty primary name from a
// callback that was not made.
void onPrimary(void* c, const unsigned char* t, int n, int) {
  static_cast<Calls*>(c)->primary = t ? std::string(reinterpret_cast<const char*>(t), n) : "";
  static_cast<Calls*>(c)->primaryCalled = true;
}
void onValue(void* c, const unsigned char* t, int n, int) { static_cast<Calls*>(c)->values.emplace_back(reinterpret_cast<const char*>(t), n); }
void onName(void* c, const unsigned char* t, int n, int) { static_cast<Calls*>(c)->names.emplace_back(reinterpret_cast<const char*>(t), n); }

// One SET holding one SEQUENCE of OID and value. For "550403", 0C and "Erika" the OID takes 5
// octets and the value 7, giving 30 0C inside 31 0E, 16 octets in all.
std::string attribute(const std::string& oid, unsigned type, const std::string& value) {
  return Tlv(0x31, Tlv(0x30, Tlv(0x06, Hex(oid)) + Tlv(type, value)));
}

TEST(PelmoNames, CallbackOrderPrimaryAndComparison) {
  const std::string o = attribute("55040a", 0x13, "Firma"), cn = attribute("550403", 0x0C, "Erika"),
                    ou = attribute("55040b", 0x13, "Unit"), cn2 = attribute("550403", 0x0C, "Zweite"),
                    pseudo = attribute("550441", 0x0C, "Pseudo");
  struct Case { const char* name; std::string der; std::string primary; std::vector<std::string> names; };
  // Names arrive last attribute first, while the primary name is the first CN in the encoding:
  // "Erika", not "Zweite". A pseudonym alone gives neither.
  const Case cases[] = {
      {"O, CN, OU", Tlv(0x30, o + cn + ou), "Erika", {"OU", "CN", "O"}},
      {"two CNs", Tlv(0x30, cn + cn2), "Erika", {"CN", "CN"}},
      {"pseudonym only", Tlv(0x30, pseudo), "", {}},
      {"empty", Tlv(0x30, ""), "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Calls calls;
    ASSERT_EQ(lib().parseName(buf(c.der), onPrimary, &calls, onValue, &calls, onName, &calls), 1);
    EXPECT_TRUE(calls.primaryCalled);
    EXPECT_EQ(calls.primary, c.primary);
    EXPECT_EQ(calls.names, c.names);
  }
  const std::string dc1 = Tlv(0x30, attribute("0992268993f22c640119", 0x16, "de")),
                    dc2 = Tlv(0x30, attribute("0992268993f22c640119", 0x16, "com"));
  EXPECT_EQ(lib().namesEqual(buf(dc1), buf(dc2)), 0);
  EXPECT_EQ(lib().namesEqual(buf(dc1), buf(dc1)), 1);
  // The same attributes in another order make a different name.
  EXPECT_EQ(lib().namesEqual(buf(Tlv(0x30, o + cn)), buf(Tlv(0x30, cn + o))), 0);
  // The string type does not count: a PrintableString and a UTF8String with the same text are
  // equal.
  EXPECT_EQ(lib().namesEqual(buf(Tlv(0x30, attribute("550403", 0x13, "Erika"))), buf(Tlv(0x30, cn))), 1);
  // onPrimary would write through the null context, so the refusal has to come before any
  // callback.
  EXPECT_EQ(lib().parseName(buf("\x31\x00"), onPrimary, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
