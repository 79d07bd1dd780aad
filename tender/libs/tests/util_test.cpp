// The base layer: counting rule, byte strings, file helpers, base64 readers, console table, time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tender/libs/util/base64.h"
#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/console.h"
#include "tender/libs/util/date_time.h"
#include "tender/libs/util/file_util.h"
#include "tender/libs/util/ref_counted.h"
#include "testing/files.h"

namespace pelmo {
namespace {

struct Counted final : RefCounted {};

TEST(BaseLayer, CountStartRule) {
  // Other blocks may already be alive, so the test compares with this starting number and not with
  // zero.
  const int before = liveBlockCount();
  // A heap object starts at 0, not 1: its creator owns nothing until it adds a reference.
  Counted* heap = PELMO_NEW Counted;
  EXPECT_EQ(heap->refCount(), 0);
  EXPECT_EQ(liveBlockCount(), before + 1);
  heap->addRef();
  heap->release();  // the release matching the one add-reference destroys it
  EXPECT_EQ(liveBlockCount(), before);
  Counted local;  // not from the counting allocator: 100, so extra releases never destroy it
  local.release();
  local.release();
  EXPECT_EQ(local.refCount(), 98);
}

TEST(BaseLayer, ByteStringsAndPaths) {
  ByteString n;
  n.assignNumber(-5);
  EXPECT_EQ(n.toStdString(), "-5");
  // The cast picks the overload for narrow text. A null pointer adds nothing, so the size stays 2
  // and the terminator stays in place.
  n += static_cast<const char*>(nullptr);
  EXPECT_EQ(n.size(), 2u);
  EXPECT_EQ(n.c_str()[2], '\0');
  n += L"ab";
  EXPECT_EQ(n.toStdString(), "-5ab");
  EXPECT_EQ(toPelmoBuffer(ByteString()).data, nullptr);
  struct Path { const char* in; const char* out; };
  // Slashes of both kinds go, however many there are, so a lone "/" ends up empty.
  for (const Path& p : {Path{"a/b\\/", "a/b"}, Path{"/", ""}, Path{"", ""}, Path{"a", "a"}}) {
    ByteString s(p.in);
    removeTrailingSlashes(s);
    EXPECT_EQ(s.toStdString(), p.out) << p.in;
  }
  EXPECT_TRUE(endsWith("store.zip", ".zip"));
  // The text is shorter than the ending here, which must give false and not read before its start.
  EXPECT_FALSE(endsWith("zip", ".zip"));
  EXPECT_FALSE(endsWith("STORE.ZIP", ".zip"));
  EXPECT_TRUE(endsWith("x", ""));

  const auto dir = qem::testing::TestTempDir() / "list";
  std::filesystem::create_directories(dir / "sub");
  qem::testing::WriteWholeFile(dir / "a.txt", "a");
  qem::testing::WriteWholeFile(dir / "b.txt", "bb");
  std::vector<std::string> names;
  // The lambda captures nothing, so it converts to the plain function pointer the call expects;
  // the vector travels as the context. The folder "sub" must not be among the names.
  ASSERT_TRUE(FileUtil::listFiles(dir.c_str(), &names, [](void* c, const char* name, std::size_t n) {
    static_cast<std::vector<std::string>*>(c)->emplace_back(name, n);
  }));
  // A directory gives its entries in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_FALSE(FileUtil::listFiles((dir / "missing").c_str(), nullptr, nullptr));
  ByteString content;
  ASSERT_TRUE(FileUtil::readFile(content, (dir / "b.txt").c_str()));
  EXPECT_EQ(content.toStdString(), "bb");
  DateTime written{};
  ASSERT_TRUE(FileUtil::fileModificationTime((dir / "b.txt").c_str(), written));
  const DateTime now = DateTimeOps::now();
  EXPECT_EQ(written.year, now.year);
  EXPECT_FALSE(FileUtil::fileModificationTime((dir / "missing").c_str(), written));
}

// Each call becomes an entry of its own, even an empty one, so that the closing call without data
// can be seen.
void collect(void* context, const char* data, int length) {
  auto* calls = static_cast<std::vector<std::string>*>(context);
  calls->emplace_back(data, static_cast<std::size_t>(length));
}
const void* const kCollect[4] = {reinterpret_cast<const void*>(&collect), nullptr, nullptr, nullptr};

TEST(BaseLayer, Base64Readers) {
  struct Case { const char* name; std::string text; int result; std::string bytes; };
  const Case cases[] = {
      {"PEM", "-----BEGIN X-----\nQUJD\nREVG\n-----END X-----\n", 1, "ABCDEF"},
      {"bare", "QUJDREVG", 6, "ABCDEF"},
      {"padded", "QUI=", 1, "AB"},
      {"DER", std::string("\x30\x82\x01\x00", 4), 0, ""},
      {"empty", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> calls;
    const CharRange range{c.text.data(), c.text.data() + c.text.size()};
    EXPECT_EQ(decodeBase64({&calls, kCollect}, &range), c.result);
    // How the decoder splits its output is left open; only the joined bytes are compared.
    std::string joined;
    for (const auto& call : calls) joined += call;
    EXPECT_EQ(joined, c.bytes);
    // A result of 0 means nothing was decoded, so no end mark is asked for; calls.back() would be
    // undefined on an empty vector.
    if (c.result) {
      EXPECT_EQ(calls.back(), "");  // the end mark
    }
  }
}

TEST(BaseLayer, ConsoleTableAndTime) {
  // 0xE4 and 0xFC are the Windows codes of ä and ü, 0x84 and 0x81 those of the DOS console. The
  // curly apostrophe 0x92 becomes a plain one, and ASCII stays as it is.
  EXPECT_EQ(toConsoleChar(0xE4), 0x84);
  EXPECT_EQ(toConsoleChar(0xFC), 0x81);
  EXPECT_EQ(toConsoleChar(0x92), '\'');
  EXPECT_EQ(toConsoleChar('A'), 'A');
  // The fields run from second to year. The first time is one second before the second, yet larger
  // in every field but the year, so a comparison that did not start with the year would get it
  // wrong.
  const DateTime a{59, 59, 23, 31, 12, 2004}, b{0, 0, 0, 1, 1, 2005};
  EXPECT_LT(DateTimeOps::compare(&a, &b), 0);
  EXPECT_EQ(DateTimeOps::compare(&a, &a), 0);
}

}  // namespace
}  // namespace pelmo
