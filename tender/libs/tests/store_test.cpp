// The fixed store through pelmoCreateFixedStore of the staged library, and its root list file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tender/libs/cs/fixed_store.h"
#include "tender/libs/util/pelmo_c.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

// The vectors run in parallel: one index stands for the same certificate in each. The objects and
// handles may be used after the search only if keep was set, since otherwise no reference is held
// for them.
struct Found {
  std::vector<void*> objects;
  std::vector<CertHandle> handles;
  std::vector<std::string> subjects;
  std::vector<int> trust;
  bool keep = false;
};

// Called once for each certificate found. The subject comes as a pointer and a length, so it is
// copied with that length and not as a terminated string.
void collect(void* context, const FoundCertInfo* info) {
  auto* f = static_cast<Found*>(context);
  const EncodedString s = info->cert.functions->encodedString(info->cert.object, 2);
  f->subjects.emplace_back(reinterpret_cast<const char*>(s.text), s.length);
  f->objects.push_back(info->cert.object);
  f->handles.push_back(info->cert);
  f->trust.push_back(info->trust);
  EXPECT_EQ(info->category, 8u);
  EXPECT_EQ(info->storeFlags, 16);
  // The reference has to be taken here, during the callback; whoever sets keep must release each
  // handle later.
  if (f->keep) info->cert.functions->addRef(info->cert.object);
}

// A function returning a pointer to the library's create function, or null if the library does not
// load. The library is deliberately left open, because stores, certificates and their function
// tables point into it.
CertStoreHandle (*createStore())() {
  const char* stage = std::getenv("QEM_STAGE_DIR");
  void* lib = dlopen((std::string(stage ? stage : ".") + "/pelmocs2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  return lib ? reinterpret_cast<CertStoreHandle (*)()>(dlsym(lib, "pelmoCreateFixedStore")) : nullptr;
}

Found find(CertStoreHandle h, CertSearchCriteria q, bool keep = false) {
  Found f;
  f.keep = keep;
  // The context is a local variable, so this relies on the callbacks being finished when
  // findCertificates returns.
  h.functions->findCertificates(h.store, &f, collect, q);
  return f;
}

TEST(FixedStore, QueriesBySerialSubjectAndMask) {
  auto create = createStore();
  ASSERT_TRUE(create) << dlerror();
  CertStoreHandle h = create();
  ASSERT_TRUE(h.store);
  // The test takes its own reference first; the one release further down is its counterpart.
  h.functions->addRef(h.store);
  EXPECT_STREQ(h.functions->location(h.store), "fixed");
  EXPECT_STREQ(h.functions->name(h.store), "");
  EXPECT_EQ(h.functions->flags(h.store), 16);
  EXPECT_EQ(h.functions->isWritable(h.store), 0);
  EXPECT_EQ(h.functions->addCertificate(h.store, nullptr, 0, 8), 3);

  // The criteria are subject and length, serial number and length, a flag set here for serial
  // searches, and a mask. The certificates have category 8, so masks 8 and 15 find them, while 7
  // (4 + 2 + 1) lacks that bit and finds nothing.
  const Found all = find(h, {nullptr, 0, nullptr, 0, 0, 8});
  ASSERT_EQ(all.subjects.size(), 19u);
  EXPECT_TRUE(std::is_sorted(all.subjects.begin(), all.subjects.end()));
  EXPECT_TRUE(find(h, {nullptr, 0, nullptr, 0, 0, 7}).subjects.empty());

  // Both spell the serial number 42. DER puts a zero byte in front of some numbers to keep them
  // positive, so a leading zero must not change the match; the same object has to come back for
  // both.
  const unsigned char padded[] = {0x00, 0x2A}, bare[] = {0x2A};
  const Found a = find(h, {nullptr, 0, padded, 2, 1, 15});
  const Found b = find(h, {nullptr, 0, bare, 1, 1, 15});
  ASSERT_EQ(a.subjects, std::vector<std::string>{"10R-CA 1:PN"});
  EXPECT_EQ(a.objects, b.objects);
  EXPECT_EQ(a.trust, std::vector<int>{15});

  const std::string cn = "Swisscom Root CA 1";
  // The criteria only point at cn's characters, so cn must stay alive and unchanged during the
  // searches.
  const auto* s = reinterpret_cast<const unsigned char*>(cn.data());
  EXPECT_EQ(find(h, {s, static_cast<unsigned>(cn.size()), nullptr, 0, 0, 8}).trust, std::vector<int>{7});
  EXPECT_TRUE(find(h, {s, static_cast<unsigned>(cn.size()), nullptr, 0, 0, 7}).subjects.empty());

  // A certificate a caller holds outlives the store.
  const Found held = find(h, {s, static_cast<unsigned>(cn.size()), nullptr, 0, 0, 8}, true);
  h.functions->release(h.store);  // matches the add-reference above: the store is gone
  ASSERT_EQ(held.handles.size(), 1u);
  const CertHandle kept = held.handles[0];
  const EncodedString subject = kept.functions->encodedString(kept.object, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(subject.text), subject.length), cn);
  EXPECT_NE(kept.functions->getBuffer(kept.object, 12).data, nullptr);
  // Gives back the reference that collect took because keep was set.
  kept.functions->release(kept.object);
}

// The function table comes from a real store, but the calls pass null as the object: each must
// answer with a default or the refusal 3 instead of reading through it.
TEST(FixedStore, NullStoreAnswersDefaults) {
  auto create = createStore();
  ASSERT_TRUE(create);
  const CertStoreHandle made = create();
  const CertStoreFunctions* t = made.functions;
  EXPECT_EQ(t->removeCertificate(nullptr, nullptr, nullptr, 15), 3);
  EXPECT_EQ(t->addCertificate(nullptr, nullptr, 0, 8), 3);
  EXPECT_STREQ(t->location(nullptr), "");
  EXPECT_EQ(t->flags(nullptr), 0);
  EXPECT_EQ(t->addRef(nullptr), nullptr);
  t->release(nullptr);
  t->release(made.store);
}

TEST(FixedStoreList, RefusesAFileThatDoesNotParse) {
  std::vector<pelmo::BuiltinRoot> roots;
  // The second path is tried only if the library's own place for the file yields nothing. The 19
  // roots match the 19 certificates the store lists above.
  ASSERT_TRUE(pelmo::loadBuiltinRoots(pelmo::builtinRootsFile(), roots) ||
              pelmo::loadBuiltinRoots(std::string(std::getenv("QEM_STAGE_DIR")) + "/Data/pelmo_roots.txt", roots));
  EXPECT_EQ(roots.size(), 19u);
  const std::string der = qem::testing::ReadPkiText("erika.der");
  std::string hex;
  // The unsigned type matters: a byte from 0x80 up would otherwise be negative, and the shift
  // would give a negative index. 0xAB becomes "ab".
  for (unsigned char c : der) {
    static const char d[] = "0123456789abcdef";
    hex += d[c >> 4];
    hex += d[c & 15];
  }
  struct Case { const char* name; std::string text; bool ok; std::size_t count; };
  // A line is a trust number, a blank and the certificate in hex. Cutting two digits removes one
  // whole byte, so that text is still valid hex and only the certificate's own length shows that
  // it is truncated.
  const Case cases[] = {
      {"one root", "# comment\n7 " + hex + "\n", true, 1},
      {"bad hex", "7 " + hex + "zz\n", false, 0},
      {"truncated certificate", "7 " + hex.substr(0, hex.size() - 2) + "\n", false, 0},
      {"missing trust", hex + "\n", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = qem::testing::TempPath("roots.txt");
    qem::testing::WriteWholeFile(path, c.text);
    // roots goes in with the previous result, 19 entries at first and then 1. The counts therefore
    // also show that a load replaces the list and that a refused file leaves it empty.
    EXPECT_EQ(pelmo::loadBuiltinRoots(path, roots), c.ok);
    EXPECT_EQ(roots.size(), c.count);
  }
}

}  // namespace
