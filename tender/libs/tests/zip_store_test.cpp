// The ZIP certificate store: its names and map table in-process, the store itself through
// pelmoCreateZipStore of the staged library, checked with `unzip`, Python's zipfile and a second
// process changing the archive.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tender/libs/cs/zip_store.h"
#include "testing/attribute_certificate.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::PkiFile;
using qem::testing::ReadPkiText;
using qem::testing::RunCommand;
using qem::testing::TempFolder;
using qem::testing::WriteWholeFile;

// These calls need neither the staged library nor an archive. The category numbers are single
// bits: 1 attr, 2 user, 4 inter, 8 root.
TEST(ZipStoreNames, FoldersNamesAndSerials) {
  using namespace pelmo::zipstore;
  EXPECT_STREQ(folderOf(8), "root/");
  EXPECT_STREQ(folderOf(4), "inter/");
  EXPECT_STREQ(folderOf(2), "user/");
  EXPECT_STREQ(folderOf(1), "attr/");
  EXPECT_STREQ(folderOf(16), "misc/");
  // 3 is user and attr together. It matches neither folder, so folderOf compares the whole value
  // instead of testing bits, and a combined mask ends in "misc/" as 16 does.
  EXPECT_STREQ(folderOf(3), "misc/");
  // The reverse direction goes by a case-sensitive folder prefix, so "Root/x.crt" gives 0. So does
  // "misc/x": a name there has no bit that a search mask could select. Empty and null names are
  // accepted and also give 0.
  const std::pair<const char*, unsigned> names[] = {{"attr/1.atz", 1}, {"user/x.crt", 2}, {"inter/x", 4}, {"root/", 8},
                                                    {"Root/x.crt", 0}, {"misc/x", 0},      {"", 0},        {nullptr, 0}};
  for (const auto& [name, category] : names) EXPECT_EQ(categoryOfName(name), category) << (name ? name : "null");
  // Control bytes go; "/" and "\" become "_", so no subject adds a level or climbs out.
  EXPECT_EQ(flatName("Anna\tB\nC"), "AnnaBC");
  // The dots stay and each slash turns into one underscore, so "../x/" keeps its five characters
  // as ".._x_" but no longer has a path separator.
  EXPECT_EQ(flatName("../x/"), ".._x_");
  // 0x7f and the bytes above it pass unchanged, which keeps a UTF-8 subject such as the two-byte
  // letter here intact.
  EXPECT_EQ(flatName("a\\..\\b\x7f\xc3\xa4"), "a_.._b\x7f\xc3\xa4");
  // Serials are big-endian octets. The explicit length is needed because the literal starts with a
  // NUL, which would otherwise end the string at once.
  EXPECT_EQ(decimalSerial(std::string("\x00\xff", 2)), "255");
  EXPECT_EQ(decimalSerial(""), "0");
  EXPECT_EQ(decimalSerial(std::string(3, '\0')), "0");
  // A one followed by eight zero octets is 2^64, one more than a 64-bit integer holds, so the
  // conversion must not go through a machine integer.
  EXPECT_EQ(decimalSerial(std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00", 9)), "18446744073709551616");

  // The full name counts, extension included: "user/Anna.rec" does not block "user/Anna.crt". The
  // test never adds to the list itself, so the _0 and _1 results below show that a call remembers
  // the name it hands out.
  std::vector<std::string> taken = {"user/Anna.rec"};
  EXPECT_EQ(uniqueName(taken, "user/Anna", ".crt"), "user/Anna.crt");
  EXPECT_EQ(uniqueName(taken, "user/Anna", ".crt"), "user/Anna_0.crt");
  EXPECT_EQ(uniqueName(taken, "user/Anna", ".crt"), "user/Anna_1.crt");
}

// Pins the byte layout of the table: little-endian numbers without padding, and a two-byte length
// before each string. The Python script further down builds the same layout independently, so a
// change here has to be made there too.
TEST(ZipStoreNames, NameTableBytes) {
  using namespace pelmo;
  using namespace pelmo::zipstore;
  EXPECT_EQ(writeNameTable({}), std::string("\0\0", 2));
  IndexRecord r;
  r.index = 0x01020304;
  r.crc = 0xA1B2C3D4;
  r.category = 8;
  // Seconds, minutes, hours and day take one byte each, month and year two bytes each. 2026 is
  // 0x07EA and is therefore written as ea 07.
  r.modified = DateTime{9, 8, 7, 6, 5, 2026};
  r.subject = "CA";
  r.serial = "\x30\x01";
  r.letter = 'r';
  const std::string one = writeNameTable({r});
  // The literal is split because a hex escape takes every hex digit that follows: "\x00CA" in one
  // piece would swallow the C and the A. The length 29 keeps the embedded zero bytes: 2 for the
  // count, 18 of fixed fields, 4 for the subject, 4 for the serial and 1 for the letter.
  EXPECT_EQ(one, std::string("\x01\x00"
                             "\x04\x03\x02\x01"
                             "\xd4\xc3\xb2\xa1"
                             "\x08\x00"
                             "\x09\x08\x07\x06\x05\x00\xea\x07"
                             "\x02\x00"
                             "CA"
                             "\x02\x00\x30\x01"
                             "r",
                             29));
  std::vector<IndexRecord> back;
  ASSERT_TRUE(readNameTable(one, back));
  ASSERT_EQ(back.size(), 1u);
  // Writing the record again and comparing bytes checks all its fields at once, without a
  // comparison operator for IndexRecord.
  EXPECT_EQ(writeNameTable(back), one);
  // One byte short, one byte over, a length running past the end: refused.
  EXPECT_FALSE(readNameTable(one.substr(0, one.size() - 1), back));
  EXPECT_FALSE(readNameTable(one + "x", back));
  std::string overlong = one;
  // Offset 24 is the low byte of the serial's length, after the count (2), the fixed fields (18)
  // and the subject with its length (4). The length grows from 2 to 64 while three bytes follow
  // it.
  overlong[24] = '\x40';
  EXPECT_FALSE(readNameTable(overlong, back));
  // The vector held a record after the successful read above, so a refused table must also clear
  // what was there before.
  EXPECT_TRUE(back.empty());
}

// The staged library's store factory and certificate parser.
struct Library {
  // Never closed: function pointers taken from the library stay valid until the process ends.
  void* handle = nullptr;
  CertStoreHandle (*create)(const char*, const char*, int) = nullptr;
  CertHandle (*parse)(PelmoBuffer_C) = nullptr;
  Library() {
    const char* stage = std::getenv("QEM_STAGE_DIR");
    // RTLD_NOW resolves the symbols here, so a missing dependency shows up as a null handle and
    // not in the middle of a later call. Both function pointers then stay null.
    handle = dlopen((std::string(stage ? stage : ".") + "/pelmocs2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    create = reinterpret_cast<decltype(create)>(dlsym(handle, "pelmoCreateZipStore"));
    parse = reinterpret_cast<decltype(parse)>(dlsym(handle, "pelmoParseCert"));
  }
};
// The static local loads the library on the first call and gives the tests one shared instance.
// The name tests above never trigger the load.
Library& library() {
  static Library lib;
  return lib;
}

// Holds one reference to a store for the length of a scope, so a failed ASSERT that leaves the
// test early still releases it.
struct Store {
  // Both pointers start as null. A null store after construction means that creation failed, and
  // the destructor then does nothing.
  CertStoreHandle h{nullptr, nullptr};
  Store(const std::string& path, int flags = 0) {
    h = library().create("test store", path.c_str(), flags);
    if (h.store) h.functions->addRef(h.store);
  }
  ~Store() {
    if (h.store) h.functions->release(h.store);
  }
  // Returns the library's code unchanged. The tests below expect 0 for added, 1 for already
  // present in that folder and 2 for refused.
  int add(const std::string& bytes, unsigned category) {
    return h.functions->addCertificate(h.store, reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<unsigned>(bytes.size()), category);
  }
  // Copies of the values a search reports, so that they can be examined after the callback has
  // returned.
  struct Hit {
    std::string subject;
    int trust;
    unsigned category;
    int recovery;
  };
  // An empty subject or serial is passed as a null pointer with length 0 and does not restrict the
  // search. find("", 15) therefore asks for everything in the four searchable folders.
  std::vector<Hit> find(const std::string& subject, unsigned mask, const std::string& serial = "") {
    std::vector<Hit> hits;
    const CertSearchCriteria q{subject.empty() ? nullptr : reinterpret_cast<const unsigned char*>(subject.data()),
                               static_cast<unsigned>(subject.size()),
                               serial.empty() ? nullptr : reinterpret_cast<const unsigned char*>(serial.data()),
                               static_cast<unsigned>(serial.size()), serial.empty() ? 0 : 1, mask};
    // The lambda captures nothing, because the C interface takes a plain function pointer. The
    // vector travels through the context pointer instead.
    h.functions->findCertificates(h.store, &hits, [](void* c, const FoundCertInfo* f) {
      const EncodedString s = f->cert.functions->encodedString(f->cert.object, 2);
      static_cast<std::vector<Hit>*>(c)->push_back(
          {std::string(reinterpret_cast<const char*>(s.text), s.length), f->trust, f->category, f->recoveryState});
    }, q);
    return hits;
  }
};

// The same ownership scheme as Store, for a parsed certificate. Removing and marking take the
// object together with its function table, which is why the handle keeps both.
struct Cert {
  CertHandle h{nullptr, nullptr};
  explicit Cert(const std::string& der) {
    h = library().parse({reinterpret_cast<const unsigned char*>(der.data()), static_cast<uint32_t>(der.size())});
    if (h.object) h.functions->addRef(h.object);
  }
  ~Cert() {
    if (h.object) h.functions->release(h.object);
  }
};

// unzip -Z1 prints one name per line in directory order, so comparing the text checks the order of
// the entries as well as their names.
std::string entryNames(const std::string& archive) {
  return RunCommand({"unzip", "-Z1", archive}).output;
}
// unzip -t unpacks the entries and checks their CRCs, which shows damage that a mere listing would
// miss.
void expectArchiveTests(const std::string& archive) {
  const auto t = RunCommand({"unzip", "-t", archive});
  EXPECT_EQ(t.exitCode, 0) << t.output;
}

// A self-signed certificate of the subject, DER, with the key usage given.
std::string selfSigned(const TempFolder& dir, const std::string& file, const std::string& subject, const char* usage) {
  // Each call makes a new key, so two certificates with the same subject still differ. -nodes
  // leaves the key unencrypted; otherwise openssl would ask for a passphrase.
  const auto r = RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.File(file + ".key"),
                             "-subj", subject, "-days", "30", "-addext", std::string("keyUsage=") + usage, "-outform", "DER",
                             "-out", dir.File(file)});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return qem::testing::ReadWholeFile(dir.File(file));
}

TEST(ZipStore, AddFindRemoveKeepTheArchiveWhole) {
  ASSERT_TRUE(library().create) << dlerror();
  TempFolder dir("zipstore");
  const std::string archive = dir.File("certs.zip");
  Store store(archive);
  ASSERT_TRUE(store.h.store);
  EXPECT_STREQ(store.h.functions->location(store.h.store), archive.c_str());
  EXPECT_STREQ(store.h.functions->name(store.h.store), "test store");
  // The archive does not exist yet. Searching then is no error and finds nothing.
  EXPECT_TRUE(store.find("", 15).empty());
  // Not a certificate: refused before the archive is touched.
  EXPECT_EQ(store.add("no certificate", 2), 2);
  EXPECT_FALSE(std::filesystem::exists(archive));

  const std::string erika = ReadPkiText("erika.der"), ca1 = ReadPkiText("ca1.der"), root = ReadPkiText("root_rsa.der");
  struct Add {
    const std::string* der;
    unsigned category;
    int result;
  };
  // Duplicates are judged per folder: the second add of erika to user/ gives 1, while the same
  // certificate goes into root/ with 0. Category 16 has no folder of its own and ends in misc/.
  const Add adds[] = {{&erika, 2, 0}, {&erika, 2, 1}, {&erika, 8, 0}, {&ca1, 4, 0}, {&root, 8, 0}, {&root, 16, 0}};
  for (const Add& a : adds) {
    EXPECT_EQ(store.add(*a.der, a.category), a.result);
    expectArchiveTests(archive);
  }
  // Six adds leave five entries, since the duplicate wrote none. The order is that of adding.
  EXPECT_EQ(entryNames(archive),
            "user/Erika Mustermann.crt\nroot/Erika Mustermann.crt\ninter/Quillbox Test Qualified CA 1.crt\n"
            "root/Quillbox Test Root RSA.crt\nmisc/Quillbox Test Root RSA.crt\n");

  // By subject in all folders (the later entry first), by folder, by serial with leading zeros.
  auto hits = store.find("Erika Mustermann", 15);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].category, 8u);
  // Trust follows the folder and not the certificate: the same erika gets 3 from root/ and 0 from
  // user/. An entry in inter/ gets 1, as checked below.
  EXPECT_EQ(hits[0].trust, 3);
  EXPECT_EQ(hits[1].category, 2u);
  EXPECT_EQ(hits[1].trust, 0);
  EXPECT_EQ(store.find("Erika Mustermann", 2).size(), 1u);
  EXPECT_TRUE(store.find("Erika Mustermann", 0).empty());
  // Without a subject only the serial restricts the search. The leading zero octet must not count,
  // so 00 30 01 has to match a serial stored as 30 01.
  hits = store.find("", 15, std::string("\x00\x30\x01", 3));
  ASSERT_EQ(hits.size(), 2u);
  hits = store.find("Quillbox Test Qualified CA 1", 15);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].trust, 1);
  // "misc/" holds the root's copy, which searches never report.
  EXPECT_EQ(store.find("Quillbox Test Root RSA", 15).size(), 1u);

  {
    Cert e(erika);
    // The mask limits the removal. erika has no copy in inter/, so 4 gives 1 and changes nothing,
    // while 8 removes the root/ copy. A null certificate gives 2.
    EXPECT_EQ(store.h.functions->removeCertificate(store.h.store, e.h.object, e.h.functions, 4), 1);
    EXPECT_EQ(store.h.functions->removeCertificate(store.h.store, e.h.object, e.h.functions, 8), 0);
    expectArchiveTests(archive);
    EXPECT_EQ(store.h.functions->removeCertificate(store.h.store, nullptr, nullptr, 15), 2);
  }
  hits = store.find("Erika Mustermann", 15);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].category, 2u);
  EXPECT_EQ(entryNames(archive).find("root/Erika"), std::string::npos);
}

TEST(ZipStore, NamesStayFlatAndRecoveryMarksRename) {
  TempFolder dir("zipstore_names");
  const std::string archive = dir.File("certs.zip");
  Store store(archive, 2);
  // In -subj a slash separates name parts, so the backslashes escape it. The common name in the
  // certificate becomes "../x/".
  const std::string climbing = selfSigned(dir, "climb.der", "/CN=..\\/x\\/", "digitalSignature");
  const std::string twin1 = selfSigned(dir, "t1.der", "/CN=Twin", "keyEncipherment");
  const std::string twin2 = selfSigned(dir, "t2.der", "/CN=Twin", "keyEncipherment");
  EXPECT_EQ(store.add(climbing, 2), 0);
  EXPECT_EQ(store.add(twin1, 4), 0);
  EXPECT_EQ(store.add(twin2, 4), 0);
  // The twins share a subject but not a key, so the second is no duplicate. It is stored beside
  // the first with _0 added.
  EXPECT_EQ(entryNames(archive), "user/.._x_.crt\ninter/Twin.crt\ninter/Twin_0.crt\n");
  // The search compares the subject from the certificate, not the flattened entry name, so the
  // original spelling finds it.
  EXPECT_EQ(store.find("../x/", 15).size(), 1u);

  Cert signing(climbing), encryption(twin2);
  // The mark is refused for the certificate that has only digitalSignature and accepted for the
  // one with keyEncipherment. Setting a mark that is already set returns false as well.
  EXPECT_FALSE(store.h.functions->setRecoveryFlag(store.h.store, signing.h.object, signing.h.functions, 1));
  EXPECT_TRUE(store.h.functions->setRecoveryFlag(store.h.store, encryption.h.object, encryption.h.functions, 1));
  EXPECT_FALSE(store.h.functions->setRecoveryFlag(store.h.store, encryption.h.object, encryption.h.functions, 1));
  expectArchiveTests(archive);
  // The mark is kept as the extension: .crt becomes .rec and the entry keeps its place. Only
  // Twin_0 changes although both twins have the same subject, so the certificate itself selects
  // the entry.
  EXPECT_EQ(entryNames(archive), "user/.._x_.crt\ninter/Twin.crt\ninter/Twin_0.rec\n");
  // After the reload the mark is read from the name (flags 2: state 2).
  auto hits = store.find("Twin", 15);
  ASSERT_EQ(hits.size(), 2u);
  // The sum does not depend on which twin is reported first: the marked one gives 2, the other 0.
  EXPECT_EQ(hits[0].recovery + hits[1].recovery, 2);
  EXPECT_TRUE(store.h.functions->setRecoveryFlag(store.h.store, encryption.h.object, encryption.h.functions, 0));
  EXPECT_EQ(entryNames(archive), "user/.._x_.crt\ninter/Twin.crt\ninter/Twin_0.crt\n");
}

TEST(ZipStore, AttributeCertificatesByHolderSerial) {
  TempFolder dir("zipstore_attr");
  const std::string archive = dir.File("certs.zip");
  Store store(archive);
  using qem::testing::Tlv;
  const std::string first = qem::testing::AttributeCertificate(Tlv(0x30, ""), Tlv(0x02, std::string("\x00\xff", 2)), "\x01");
  // The lone octet ff would be a negative INTEGER in DER, yet it is read as unsigned. Both serials
  // become 255 and the second entry needs the suffix _0.
  const std::string second = qem::testing::AttributeCertificate(Tlv(0x30, ""), Tlv(0x02, "\xff"), "\x02");
  EXPECT_EQ(store.add(first, 1), 0);
  EXPECT_EQ(store.add(first, 1), 1);
  EXPECT_EQ(store.add(second, 4), 0);  // attribute certificates go to "attr/" whatever the category
  EXPECT_EQ(entryNames(archive), "attr/255.atz\nattr/255_0.atz\n");
  expectArchiveTests(archive);
  struct Seen {
    std::vector<std::string> certs;
  } seen;
  auto write = [](void* c, const char* data, int length) { static_cast<Seen*>(c)->certs.emplace_back(data, length); };
  // Mimics the C output table, whose first slot is the write function. The unary plus turns the
  // lambda into a function pointer, since a lambda object cannot be cast to void*.
  const void* const output[] = {reinterpret_cast<const void*>(+write), nullptr, nullptr, nullptr};
  // The slot skips the key's leading zero octets.
  store.h.functions->findAttributeCertificates(store.h.store, &seen, output,
                                               reinterpret_cast<const unsigned char*>("\x00\x00\xff"), 3);
  ASSERT_EQ(seen.certs.size(), 2u);
  // Either order passes. Comparing whole strings also shows that each certificate arrives in a
  // single write.
  EXPECT_TRUE((seen.certs[0] == first && seen.certs[1] == second) || (seen.certs[0] == second && seen.certs[1] == first));
  seen.certs.clear();
  store.h.functions->findAttributeCertificates(store.h.store, &seen, output, reinterpret_cast<const unsigned char*>("\xfe"), 1);
  EXPECT_TRUE(seen.certs.empty());
  // Certificate searches never report them.
  EXPECT_TRUE(store.find("", 15).empty());
}

// Python's reading of the store alone: index.dat from the archive's entries (serial and first
// common name read from the DER), compared byte for byte with the map's.
constexpr const char* kMapScript = R"(
import struct, sys, zipfile
def tlv(b, i):
    tag = b[i]; i += 1; n = b[i]; i += 1
    if n & 0x80:
        k = n & 0x7f; n = int.from_bytes(b[i:i + k], 'big'); i += k
    return tag, i, i + n
def cert_fields(der):
    _, c, _ = tlv(der, 0)
    _, t, tend = tlv(der, c)
    fields = []
    while t < tend:
        fields.append(tlv(der, t)); t = fields[-1][2]
    if fields[0][0] == 0xa0: fields = fields[1:]
    serial = der[fields[0][1]:fields[0][2]]
    while len(serial) > 1 and serial[0] == 0: serial = serial[1:]
    _, s, send = fields[4]
    cn = b''
    while s < send:
        _, a, aend = tlv(der, s); s = aend
        _, v, _ = tlv(der, a)
        _, o, oend = tlv(der, v)
        if der[o:oend] == b'\x55\x04\x03' and not cn:
            _, x, xend = tlv(der, oend); cn = der[x:xend]
    return serial, cn
def category(name):
    for prefix, value in (('attr/', 1), ('user/', 2), ('inter/', 4), ('root/', 8)):
        if name.startswith(prefix): return value
    return 0
z = zipfile.ZipFile(sys.argv[1])
out = struct.pack('<H', len(z.infolist()))
for i, info in enumerate(z.infolist()):
    serial, cn = cert_fields(z.read(info))
    y, mo, d, h, mi, s = info.date_time
    out += struct.pack('<IIHBBBBHH', i, info.CRC, category(info.filename), s, mi, h, d, mo, y)
    out += struct.pack('<H', len(cn)) + cn + struct.pack('<H', len(serial)) + serial + info.filename[0].encode()
stored = zipfile.ZipFile(sys.argv[1] + '.map').read('index.dat')
print('same' if stored == out else 'differs: %s / %s' % (stored.hex(), out.hex()))
)";

// A second process adds an entry under a name of its own choosing (the store reads any name in
// its folders) while the store is open here.
constexpr const char* kAppendScript = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'a', zipfile.ZIP_DEFLATED) as z:
    z.writestr('user/added by another process.crt', open(sys.argv[2], 'rb').read())
)";

TEST(ZipStore, PythonReadsTheMapAndAnotherProcessIsSeen) {
  TempFolder dir("zipstore_map");
  const std::string archive = dir.File("certs.zip");
  WriteWholeFile(dir.File("map.py"), std::string(kMapScript));
  WriteWholeFile(dir.File("append.py"), std::string(kAppendScript));
  Store store(archive);
  EXPECT_EQ(store.add(ReadPkiText("erika.der"), 2), 0);
  EXPECT_EQ(store.add(ReadPkiText("ca1.der"), 4), 0);
  EXPECT_EQ(store.add(ReadPkiText("root_rsa.der"), 8), 0);
  // The next look reloads the changed archive and writes its map.
  EXPECT_EQ(store.find("Erika Mustermann", 15).size(), 1u);
  EXPECT_EQ(RunCommand({"python3", dir.File("map.py"), archive}).output, "same\n");

  // This miss makes the store look at the archive before the other process changes it, so the
  // later hit can come only from noticing the change.
  EXPECT_TRUE(store.find("Max Mustermann", 15).empty());
  const auto appended = RunCommand({"python3", dir.File("append.py"), archive, PkiFile("max.der")});
  ASSERT_EQ(appended.exitCode, 0) << appended.output;
  const auto hits = store.find("Max Mustermann", 15);
  ASSERT_EQ(hits.size(), 1u);
  // The category comes from the "user/" prefix that the other process chose. The rest of that name
  // says nothing about the subject, which is read from the certificate.
  EXPECT_EQ(hits[0].category, 2u);
  // The map was written for three entries before. "same" now requires that the reload rewrote it
  // with the fourth.
  EXPECT_EQ(RunCommand({"python3", dir.File("map.py"), archive}).output, "same\n");
  expectArchiveTests(archive);
}

}  // namespace
