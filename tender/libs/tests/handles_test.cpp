// Inputs, sinks and progress monitors as C handles and back; the file input's window; the
// streaming Base64 decoder's pieces.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tender/libs/util/base64.h"
#include "tender/libs/util/byte_sink.h"
#include "tender/libs/util/console.h"
#include "tender/libs/util/input.h"
#include "tender/libs/util/progress.h"
#include "testing/files.h"

namespace pelmo {
namespace {

// Passes C++ objects through C function tables and back through adapters, and checks three things
// along the way: what is forwarded, what a null object or empty slot yields, and how the reference
// count moves. The sink defined here is the common probe: it joins the text and notes the length
// of each write, so tests can see how data was cut into pieces. Its flush returns 7, which cannot
// be mistaken for the adapters' own answers of 0 and 1. The later tests use it to watch the Base64
// decoder's buffering and the file input's copying.
struct StringSink final : ByteSink {
  void write(const char* data, unsigned length) override {
    text.append(data, length);
    writes.push_back(length);
  }
  int flush() override { return 7; }
  std::string text;
  std::vector<unsigned> writes;
};

// Gives an untyped table slot its function type; const has to go first because reinterpret_cast
// cannot remove it. The caller must pair index and type correctly: slot 1 is read in an input
// table but flush in an output table.
template <class F>
F entry(const void* const* table, int i) {
  return reinterpret_cast<F>(const_cast<void*>(table[i]));
}

TEST(Handles, InputTablesAndNullObjects) {
  // For a null object the counted maker returns no table at all, while the borrowing maker returns
  // one whose functions accept null and answer 0.
  PelmoInput_C counted = makeCountedPelmoInput(nullptr);
  EXPECT_EQ(counted.object, nullptr);
  EXPECT_EQ(counted.functions, nullptr);
  PelmoInput_C borrowed = makePelmoInput(nullptr);
  ASSERT_NE(borrowed.functions, nullptr);
  char buffer[4];
  EXPECT_EQ(entry<PelmoInputSizeFn>(borrowed.functions, 0)(nullptr), 0u);
  EXPECT_EQ(entry<PelmoInputReadFn>(borrowed.functions, 1)(nullptr, 0, buffer, 4), 0u);

  const ByteString bytes("0123456789");
  PelmoInput_C over = byteStringInput(bytes);
  EXPECT_EQ(entry<PelmoInputSizeFn>(over.functions, 0)(over.object), 10u);
  EXPECT_EQ(entry<PelmoInputReadFn>(over.functions, 1)(over.object, 8, buffer, 4), 2u);
  EXPECT_EQ(over.functions[2], nullptr);
  const char* text = "abc";
  const CharRange range = CharRange::fromText(text);
  PelmoInput_C rangeHandle = rangeInput(range);
  EXPECT_EQ(entry<PelmoInputReadFn>(rangeHandle.functions, 1)(rangeHandle.object, 1, buffer, 4),
            2u);
  EXPECT_EQ(std::string(buffer, 2), "bc");
}

TEST(Handles, InputAdapterKeepsOneReference) {
  SeekableInput* input = PELMO_NEW MemoryInput(ByteString("0123456789"));
  // A new object starts with count 0, so this makes the test its one owner. The adapters below add
  // to that and must bring it back to 1 when they go.
  input->addRef();
  {
    InputAdapter adapter;
    adapter = input;
    EXPECT_EQ(input->refCount(), 2);
    adapter = input;  // the object already held: unchanged
    EXPECT_EQ(input->refCount(), 2);
    InputAdapter copy;
    copy = adapter;
    EXPECT_EQ(input->refCount(), 3);
    // Self-assignment must not release the object before taking it again, or lose a count.
    copy = copy;
    EXPECT_EQ(input->refCount(), 3);
    char buffer[5];
    EXPECT_EQ(copy.read(8, buffer, 5), 2u);
    EXPECT_EQ(copy.read(10, buffer, 5), 0u);
    // Without a destination the call still reports how many bytes are available: 10 - 8 = 2.
    EXPECT_EQ(copy.read(8, nullptr, 5), 2u);
    EXPECT_EQ(copy.size(), 10u);
    InputAdapter empty;
    EXPECT_EQ(empty.size(), 0u);
  }
  EXPECT_EQ(input->refCount(), 1);
  input->release();
}

TEST(Handles, OutputTablesAndTheAdapter) {
  PelmoOutput_C none = makePelmoOutput(nullptr);
  EXPECT_EQ(entry<PelmoFlushFn>(none.functions, 1)(nullptr), 1);
  EXPECT_EQ(makeCountedPelmoOutput(nullptr).functions, nullptr);

  StringSink* sink = PELMO_NEW StringSink;
  sink->addRef();
  {
    CInterfaceAdapter adapter;
    EXPECT_EQ(adapter.flush(), 1);  // no table
    adapter = sink;
    EXPECT_EQ(sink->refCount(), 2);
    adapter = sink;
    EXPECT_EQ(sink->refCount(), 2);
    adapter.write("ab", 2);
    EXPECT_EQ(adapter.flush(), 7);
    // Built from a pointer, the adapter borrows: the count stays at 2, whereas assignment above
    // raised it. The sink must outlive such an adapter.
    CInterfaceAdapter borrowed(sink);
    EXPECT_EQ(sink->refCount(), 2);
    borrowed.write("c", 1);
    // A table with an empty flush slot gives 0, which differs from the 1 of an adapter with no
    // table.
    const void* const noFlush[4] = {sink->asPelmoOutput().functions[0], nullptr, nullptr, nullptr};
    borrowed.attach(sink, noFlush);
    EXPECT_EQ(borrowed.flush(), 0);
  }
  EXPECT_EQ(sink->text, "abc");
  EXPECT_EQ(sink->refCount(), 1);
  sink->release();
}

struct Recorder final : ProgressMonitor {
  bool isCancelled() override { return cancel; }
  void setTotal(int total) override { calls += "T" + std::to_string(total); }
  void setProgress(int done) override { calls += "P" + std::to_string(done); }
  void finish() override { calls += "F"; }
  // True by default, so a forwarded answer differs from the false an adapter gives when it has no
  // function to call.
  bool cancel = true;
  std::string calls;
};

TEST(Handles, ProgressHandleAndAdapter) {
  Recorder recorder;
  const ProgressHandle handle = makeProgressHandle(&recorder);
  ProgressAdapter adapter(handle);
  EXPECT_TRUE(adapter.isCancelled());
  adapter.setTotal(600);
  adapter.setProgress(200);
  adapter.finish();
  EXPECT_EQ(recorder.calls, "T600P200F");
  // The fifth entry exists and does nothing.
  using Fifth = void (*)(void*);
  // Adding 1 steps over the whole struct of four entries, so the pointer read there is the fifth.
  reinterpret_cast<const Fifth*>(handle.functions + 1)[0](&recorder);

  ProgressAdapter unsupported(nullptr, nullptr);
  EXPECT_FALSE(unsupported.isCancelled());
  unsupported.setTotal(1);
  unsupported.finish();
  const PelmoProgressFunctions partial{nullptr, nullptr, nullptr, nullptr};
  ProgressAdapter empty(&recorder, &partial);
  EXPECT_FALSE(empty.isCancelled());
}

TEST(Handles, StreamBase64DecoderPieces) {
  StringSink sink;
  {
    StreamBase64Decoder decoder(sink.asPelmoOutput());
    // T, W, E, u are 19, 22, 4, 46 and give the bytes 77, 97, 46, "Ma.". The space and newline are
    // skipped without an error; the asterisk is the one counted.
    for (char c : std::string("TW E\nu*")) decoder.put(c);
    EXPECT_EQ(decoder.produced, 3u);
    EXPECT_EQ(decoder.errorCount, 1u);
  }
  EXPECT_EQ(sink.text, "Ma.");
  sink.text.clear();
  sink.writes.clear();
  {
    StreamBase64Decoder decoder(sink.asPelmoOutput());
    for (char c : std::string("TWE")) decoder.put(c);  // the carried bits are dropped
  }
  EXPECT_EQ(sink.text, "Ma");

  sink.text.clear();
  sink.writes.clear();
  StreamBase64Decoder decoder(sink.asPelmoOutput());
  for (int i = 0; i < 5000; ++i)
    for (char c : std::string("AAEC")) decoder.put(c);  // 00 01 02
  // 5000 groups make 15000 bytes. One write goes out at 10000, in the middle of a group (3333*3 =
  // 9999), and the other 5000 wait for flush. A flush with nothing pending still writes, with
  // length 0.
  EXPECT_EQ(sink.writes, std::vector<unsigned>{10000});
  decoder.flush();
  EXPECT_EQ(sink.writes, (std::vector<unsigned>{10000, 5000}));
  decoder.flush();
  EXPECT_EQ(sink.writes, (std::vector<unsigned>{10000, 5000, 0}));
  EXPECT_EQ(decoder.produced, 15000u);
  EXPECT_EQ(sink.text.substr(14997), std::string("\0\1\2", 3));
}

TEST(Handles, FileInputWindowAndCopy) {
  qem::testing::TempFolder folder("file_input");
  std::string content(200000, '\0');
  // i * 7 alone would repeat every 256 bytes; the second term makes neighbouring blocks differ.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 256);
  const std::string path = folder.File("data.bin");
  qem::testing::WriteWholeFile(path, content);

  std::ostringstream trace;
  setTraceStream(&trace);
  EXPECT_EQ(SeekableInput::createFileInput(folder.File("missing").c_str()), nullptr);
  setTraceStream(nullptr);
  EXPECT_NE(trace.str().find("] SeekableInput::createFileInput : \"" + folder.File("missing") +
                             "\" does not exist\n"),
            std::string::npos)
      << trace.str();
  EXPECT_EQ(SeekableInput::createFileInput(folder.path().c_str()), nullptr);
  RefPtr<SeekableInput> input = SeekableInput::createFileInput(path.c_str());
  ASSERT_TRUE(input);
  EXPECT_EQ(input->refCount(), 2);  // the creation's and the RefPtr's
  // Drops the creation's reference, which leaves the RefPtr as sole owner.
  input->release();
  EXPECT_EQ(input->size(), content.size());
  std::string buffer(70000, '\0');
  struct Read {
    unsigned offset, length, expected;
  };
  // The cases cross the 64 KiB mark (65530+10), ask for a full 64 KiB, run past the end (199995+10
  // gives 5), start at the end (0 bytes) and then jump back to the beginning.
  for (const Read& r :
       {Read{0, 10, 10}, Read{5, 100, 100}, Read{65530, 10, 10}, Read{0, 65536, 65536},
        Read{100000, 65536, 65536}, Read{199995, 10, 5}, Read{200000, 4, 0}, Read{3, 9, 9}}) {
    SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.length));
    ASSERT_EQ(input->read(r.offset, buffer.data(), r.length), r.expected);
    EXPECT_EQ(buffer.substr(0, r.expected), content.substr(r.offset, r.expected));
  }

  // Change the file in place: a request of 64 KiB reads the file, a small one the window.
  ASSERT_EQ(input->read(0, buffer.data(), 10), 10u);
  {
    // Mode r+b overwrites without truncating or replacing the file, so the input that is already
    // open sees the new bytes.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fwrite("XXXXXXXXXX", 1, 10, f);
    std::fclose(f);
  }
  ASSERT_EQ(input->read(0, buffer.data(), 65536), 65536u);
  EXPECT_EQ(buffer.substr(0, 10), "XXXXXXXXXX");
  ASSERT_EQ(input->read(0, buffer.data(), 10), 10u);
  EXPECT_EQ(buffer.substr(0, 10), content.substr(0, 10)) << "the window was left as it was";
  content.replace(0, 10, "XXXXXXXXXX");

  StringSink sink;
  EXPECT_TRUE(input->copyTo(sink));
  EXPECT_EQ(sink.text, content);
  // Three full pieces and the rest: 200000 - 196608 = 3392.
  EXPECT_EQ(sink.writes, (std::vector<unsigned>{65536, 65536, 65536, 200000 - 3 * 65536}));

  MemoryInput empty{ByteString()};
  StringSink nothing;
  EXPECT_TRUE(empty.copyTo(nothing));
  EXPECT_TRUE(nothing.writes.empty());

  // Claims 100 bytes but delivers at most 40. copyTo must pass on the 40 it got, stop there and
  // report failure.
  struct ShortInput final : SeekableInput {
    unsigned size() const override { return 100; }
    unsigned read(unsigned, void* d, unsigned length) const override {
      return length > 40 ? 40 : length;
    }
  } shortInput;
  StringSink partial;
  EXPECT_FALSE(shortInput.copyTo(partial));
  EXPECT_EQ(partial.writes, std::vector<unsigned>{40});
}

}  // namespace
}  // namespace pelmo
