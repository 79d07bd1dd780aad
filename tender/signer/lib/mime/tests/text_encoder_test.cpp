// The streaming encoder against openssl's Base64 and its line rules, and the writer's refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "tender/signer/lib/mime/mime_writer.h"
#include "tender/signer/lib/mime/text_encoder.h"
#include "tender/libs/util/console.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

// Counts the calls as well as keeping the text, so a test can tell how many lines were handed
// over.
struct CollectedLines final : tenmark::LineSink {
  std::string text;
  int lines = 0;
  void writeLine(const char* data, std::size_t length) override {
    text.append(data, length);
    ++lines;
  }
};

// The last piece is cut to what is left. With empty input the loop does not run and flush alone
// decides the output. The piece must be above 0, or the loop would not advance.
std::string encodeInPieces(const std::string& bytes, int lineLength, std::size_t piece) {
  CollectedLines sink;
  tenmark::TextEncoder encoder(sink, lineLength);
  for (std::size_t at = 0; at < bytes.size(); at += piece) encoder.write(bytes.data() + at, std::min(piece, bytes.size() - at));
  encoder.flush();
  return sink.text;
}

TEST(TextEncoder, MatchesOpensslInAnyPieces) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string bytes(10000, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  const std::string file = qem::testing::TempPath("encoder.bin");
  // 57 bytes make 76 characters, exactly one line, so 56 and 58 lie on either side of a full line.
  // Sizes 1 to 3 cover both paddings and a whole group.
  for (std::size_t size : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 10000u}) {
    qem::testing::WriteWholeFile(file, bytes.substr(0, size));
    // openssl writes 64 a line with LF: compare without line ends, then check our lines.
    const auto reference = qem::testing::RunCommand({"openssl", "base64", "-A", "-in", file});
    ASSERT_EQ(reference.exitCode, 0);
    // Pieces of 1, 2 and 5 bytes leave incomplete groups between calls, 57 fills a line per call,
    // and 4096 gives 71 whole lines and 49 bytes over, the last of which has to wait.
    for (std::size_t piece : {1u, 2u, 5u, 57u, 4096u}) {
      const std::string encoded = encodeInPieces(bytes.substr(0, size), 76, piece);
      std::string joined;
      // A full line takes 78 bytes: 76 characters and CR LF.
      for (std::size_t at = 0; at < encoded.size(); at += 78) {
        const std::string line = encoded.substr(at, 78);
        ASSERT_GE(line.size(), 2u);
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        // Only the last line may be shorter than the rest.
        EXPECT_TRUE(line.size() == 78 || at + line.size() == encoded.size());
        joined += line.substr(0, line.size() - 2);
      }
      EXPECT_EQ(joined, reference.output) << size << " bytes in pieces of " << piece;
    }
  }
  EXPECT_EQ(encodeInPieces("", 76, 1), "") << "no line break for empty input";
  // A length of 5 is no multiple of 4, so the line end falls inside a group: the 8 characters
  // split into 5 and 3.
  EXPECT_EQ(encodeInPieces("abcdef", 5, 1), "YWJjZ\r\nGVm\r\n");
}

TEST(TextEncoder, ClampsLongLines) {
  CollectedLines sink;
  std::ostringstream trace;
  pelmo::setTraceStream(&trace);
  tenmark::TextEncoder encoder(sink, 5000);
  // The message comes from the constructor, so tracing can end before the first write.
  pelmo::setTraceStream(nullptr);
  EXPECT_NE(trace.str().find("TextEncoder : line_len > sizeof(data)"), std::string::npos);
  const std::string bytes(3000, 'x');
  encoder.write(bytes.data(), bytes.size());
  encoder.flush();
  // 3000 bytes make 4000 characters: three lines of 1022, which is 3066, and a fourth of 934.
  EXPECT_EQ(sink.lines, 4);
  EXPECT_EQ(sink.text.find("\r\n"), 1022u);
}

void collectMessage(void* context, const char* data, int length) { static_cast<std::string*>(context)->append(data, length); }
// Entry 0 is the write function; the pointer given to setOutput with this table comes back as its
// context, here the string to append to.
const void* const kCollectTable[] = {reinterpret_cast<const void*>(&collectMessage)};

TEST(MimeWriter, RefusesWithoutOutputOrHookOrWithBreakingNames) {
  const qem::testing::TempFolder folder("writer-refusals");
  tenmark::MimeWriter writer(folder.path().string() + "/", 0);
  std::ostringstream trace;
  pelmo::setTraceStream(&trace);
  // No output is set yet, so even a harmless name is refused. This check has to come before
  // setOutput.
  EXPECT_FALSE(writer.addFile("a.pdf", "/x/a.pdf"));
  EXPECT_NE(trace.str().find("MimeWriter::addFile : no destination given"), std::string::npos);
  std::string message;
  writer.setOutput(&message, kCollectTable);
  // The name goes into a quoted header value: a line break would start a header line of its own,
  // and a quote would end the value early.
  for (const char* name : {"a\r\nContent-Type: text/html", "a\"b.pdf", "line\nbreak"}) EXPECT_FALSE(writer.addFile(name, "/x/a.pdf")) << name;
  EXPECT_FALSE(std::filesystem::exists(writer.dataToSignPath())) << "nothing written for a refused name";
  // Now the name and the output are fine and the file itself cannot be added, which relies on
  // /x/a.pdf not existing on the test machine.
  EXPECT_FALSE(writer.addFile("a.pdf", "/x/a.pdf"));
  EXPECT_NE(trace.str().find("Mime::addFile virtual : error adding : /x/a.pdf"), std::string::npos);
  // The trace target is a local stream, so the global pointer has to be cleared before the test
  // returns.
  pelmo::setTraceStream(nullptr);
  EXPECT_TRUE(message.empty()) << "nothing reaches the output before finish";
}

TEST(MimeWriter, PrivateFolderGoesWithTheWriter) {
  std::string folder;
  {
    tenmark::MimeWriter writer;
    // The path is taken while the writer lives; the end of the inner scope destroys the writer,
    // and the folder must be gone after it.
    folder = std::filesystem::path(writer.dataToSignPath()).parent_path().string();
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    // The mask drops bits such as set-group-id, which a folder may inherit, and leaves the nine
    // access bits: the owner has all three, nobody else has one.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
