// The reader without a connector: parts, headers and parameters as the handler sees them, the
// placeholder stage, the digest of the signed entity against openssl, and the messages that are
// invalid before any connector call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tender/signer/lib/mime/mime_reader.h"
#include "testing/command.h"
#include "testing/files.h"
#include "platform/contract/verify_codes.h"

namespace {

using tenmark::MimeReader;

// Has the shape of an output's write function; context is the string that collects the bytes.
void appendBody(void* context, const char* data, int length) { static_cast<std::string*>(context)->append(data, length); }
// The write function stands in slot 0 of an output table.
const void* const kBodyTable[] = {reinterpret_cast<const void*>(&appendBody)};

// Records what the reader tells it; every part's body goes to a string of its own.
struct RecordingHandler final : tenmark::MimePartHandler {
  std::vector<std::string> events;
  // Held by pointer because the sinks keep the strings' addresses, which must stay valid when the
  // vector grows.
  std::vector<std::unique_ptr<std::string>> bodies;
  PelmoOutput_C sink() {
    bodies.push_back(std::make_unique<std::string>());
    return PelmoOutput_C{bodies.back().get(), kBodyTable};
  }
  PelmoOutput_C firstPart(const std::string& charset) override {
    events.push_back("first " + charset);
    return sink();
  }
  PelmoOutput_C namedPart(const std::string& name, const std::string& filename, bool inSigned) override {
    events.push_back("named " + name + "|" + filename + "|" + (inSigned ? "signed" : "outside"));
    return sink();
  }
  // Only records the path and opens no sink, so an expanded file's bytes arrive in the body of the
  // part that holds the placeholder.
  void placeholder(const std::string& path) override { events.push_back("placeholder " + path); }
};

// A global, since the verify function has no context argument; tests reset it before they count.
int g_verifyCalls = 0;
std::int32_t countingVerify(std::int32_t, const char*, const char*, std::int32_t, std::int32_t, const char*, const char*,
                            const char*) {
  ++g_verifyCalls;
  return 0x21000001;
}

// Every line gets a CR LF, the last one too, and an empty string gives a blank line.
std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// Mixes spellings the reader has to accept: header and parameter names in other case, a first
// outer delimiter with "xyz" behind it, a quoted name with parentheses, a semicolon and a final
// dot, and a filename in angle brackets. micalgLine takes the place of one parameter line, so a
// test can also leave the digest name out. The default attachment "QUJD" is Base64 for "ABC".
std::string signedMessage(const std::string& micalgLine, const std::string& attachment = "QUJD") {
  return crlf({"MIME-Version: 1.0", "content-type: Multipart/signed;", micalgLine, "    BOUNDARY=\"NextPart_00_1244128\";",
               "    protocol=\"application/pkcs7-signature\"", "", "preamble", "", "--NextPart_00_1244128xyz",
               "Content-Type: Multipart/Mixed;", "    boundary=\"NextPart_00_1243720\";", "", "--NextPart_00_1243720",
               "Content-Type: Text/Plain;", "    charset=\"windows-1252\"", "Content-Transfer-Encoding: 7bit", "",
               "Der Text", "--NextPart_00_1243720", "Content-Type: application/octet-stream;",
               "    name=\"Los (3); Preise.pdf.\"", "Content-Transfer-Encoding: base64", "Content-Disposition: attachment;",
               "    filename=<Los 3.pdf>", "", attachment, "", "--NextPart_00_1243720--", "", "--NextPart_00_1244128",
               "Content-Type: application/pkcs7-signature;", "    name=\"smime.p7s\"", "Content-Transfer-Encoding: base64",
               "Content-Disposition: attachment;", "    filename=\"smime.p7s\"", "", "U0lHTkFUVVJF", "", "",
               "--NextPart_00_1244128--"});
}

// The signed entity as the reader must hash it: from the line after the first outer delimiter
// to the CR LF before the second, excluded.
std::string signedEntity(const std::string& message) {
  // The + 2 steps over the CR LF that ends the delimiter line.
  const std::size_t start = message.find("\r\n", message.find("--NextPart_00_1244128xyz")) + 2;
  // Matches the second outer delimiter only: the first has "xyz" before its line end and the
  // closing one has "--".
  const std::size_t end = message.find("\r\n--NextPart_00_1244128\r\n");
  return message.substr(start, end - start);
}

// Lets the openssl program compute the expected value, so the reader's digest is not checked
// against its own code.
std::string sha256Of(const std::string& bytes) {
  const std::string file = qem::testing::TempPath("entity.bin");
  qem::testing::WriteWholeFile(file, bytes);
  const std::string out = qem::testing::TempPath("entity.sha");
  EXPECT_EQ(qem::testing::RunCommand({"openssl", "dgst", "-sha256", "-binary", "-out", out, file}).exitCode, 0);
  return qem::testing::ReadWholeFile(out);
}

TEST(MimeReader, PartsHeadersAndDigestInAnyPieces) {
  const std::string message = signedMessage("    micalg=sha256;");
  // One byte at a time splits every CR LF and every delimiter, 7 cuts at shifting places, and
  // 100000 exceeds the message, which then arrives in a single write.
  for (std::size_t piece : {1u, 7u, 100000u}) {
    SCOPED_TRACE(piece);
    RecordingHandler handler;
    MimeReader reader(0, true, "", "", "");
    reader.setPartHandler(&handler);
    std::string raw;
    reader.setRawSink(&raw, kBodyTable);
    for (std::size_t at = 0; at < message.size(); at += piece) reader.write(message.data() + at, std::min(piece, message.size() - at));
    // Without a placeholder the raw sink repeats the input unchanged.
    EXPECT_EQ(raw, message);
    // The name has lost its quotes and final dot, the filename its angle brackets, while the
    // semicolon inside the quotes did not end the value. Only the signature part counts as outside
    // the signed entity.
    const std::vector<std::string> events = {"first windows-1252", "named Los (3); Preise.pdf|Los 3.pdf|signed",
                                             "named smime.p7s|smime.p7s|outside"};
    EXPECT_EQ(handler.events, events);
    ASSERT_EQ(handler.bodies.size(), 3u);
    // The text's own line end is part of the body, although a delimiter follows.
    EXPECT_EQ(*handler.bodies[0], "Der Text\r\n");
    EXPECT_EQ(*handler.bodies[1], "ABC");
    // The signature part is handed over still in Base64, unlike the attachment. The three line
    // ends are its own and those of the two blank lines after it.
    EXPECT_EQ(*handler.bodies[2], "U0lHTkFUVVJF\r\n\r\n\r\n");
    EXPECT_EQ(reader.signatureText(), "U0lHTkFUVVJF\r\n\r\n\r\n");
    EXPECT_EQ(reader.micalg(), "sha256");
    EXPECT_EQ(reader.digest(), sha256Of(signedEntity(message)));
    // For SHA-256 the DER prefix of a DigestInfo takes 19 bytes, followed by the 32 bytes of the
    // digest.
    EXPECT_EQ(reader.digestInfo().size(), 19u + 32u);
  }
}

TEST(MimeReader, InvalidWithoutAConnectorCall) {
  // The first three cases give no digest the reader accepts; "sha-256" fails on its hyphen alone.
  // The next two stop inside a Base64 line, after "QU" and after "U0lH". The last loses exactly
  // its closing line: 2 + 19 + 2 characters and the CR LF make 25.
  const struct {
    const char* what;
    std::string message;
  } cases[] = {
      {"no micalg", signedMessage("    protocol=\"x\";")},
      {"MD5", signedMessage("    micalg=md5;")},
      {"unknown name", signedMessage("    micalg=sha-256;")},
      {"cut mid-line in the attachment", signedMessage("    micalg=sha256;").substr(0, signedMessage("    micalg=sha256;").find("QUJD") + 2)},
      {"cut mid-line in the signature", signedMessage("    micalg=sha256;").substr(0, signedMessage("    micalg=sha256;").find("U0lHTkFU") + 4)},
      {"without the closing delimiter", signedMessage("    micalg=sha256;").substr(0, signedMessage("    micalg=sha256;").size() - 25)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_verifyCalls = 0;
    MimeReader reader(0, true, "", "", "");
    reader.setVerifyFunction(&countingVerify);
    const pelmo::MemoryRange range{reinterpret_cast<const unsigned char*>(c.message.data()),
                                   static_cast<unsigned>(c.message.size())};
    pelmo::RefPtr<pelmo::SeekableInput> input(pelmo::SeekableInput::createMemoryInput(range));
    input->release();  // created with a count of 1
    std::int32_t code = 0;
    // verify returns true for an invalid message as well; the verdict is in code.
    ASSERT_TRUE(reader.verify(*input, code));
    EXPECT_EQ(code, static_cast<std::int32_t>(QEM_E_VERIFY_DIGEST_FAILED));
    EXPECT_EQ(g_verifyCalls, 0);
  }
  // The complete message with a usable digest asks the connector once.
  const std::string good = signedMessage("    micalg=SHA256;");
  g_verifyCalls = 0;
  MimeReader reader(0, true, "", "", "");
  reader.setVerifyFunction(&countingVerify);
  const pelmo::MemoryRange range{reinterpret_cast<const unsigned char*>(good.data()), static_cast<unsigned>(good.size())};
  pelmo::RefPtr<pelmo::SeekableInput> input(pelmo::SeekableInput::createMemoryInput(range));
  input->release();
  std::int32_t code = 0;
  ASSERT_TRUE(reader.verify(*input, code));
  // The verify function's result comes back unchanged.
  EXPECT_EQ(code, 0x21000001);
  EXPECT_EQ(g_verifyCalls, 1);
}

TEST(MimeReader, PlaceholdersWithAndWithoutHook) {
  const std::string path = qem::testing::TempPath("attachment.bin");
  qem::testing::WriteWholeFile(path, std::string(100, 'z'));
  // "Placeholder:" + path in Base64, split over two lines as a long placeholder may be.
  const std::string text = "Placeholder:" + path;
  // The text is passed as $1 instead of being pasted into the script, so the shell does not
  // interpret the path. printf adds no newline, which would otherwise be encoded too.
  const auto encoded = qem::testing::RunCommand({"sh", "-c", "printf %s \"$1\" | openssl base64 -A", "sh", text});
  const std::string line = encoded.output;
  // 20 characters are five whole Base64 groups: the 16 of "Placeholder:" and 4 for the first three
  // characters of the path. The reader must join both lines to get the full path.
  const std::string message = signedMessage("    micalg=sha256;", line.substr(0, 20) + "\r\n" + line.substr(20));

  RecordingHandler plain;
  MimeReader without(0, true, "", "", "");
  without.setPartHandler(&plain);
  without.write(message.data(), message.size());
  ASSERT_EQ(plain.bodies.size(), 3u);
  // Without a hook the placeholder is ordinary content and its decoded text becomes the body.
  EXPECT_EQ(*plain.bodies[1], text);

  RecordingHandler expanded;
  MimeReader with(0, true, "", "", "");
  with.setPartHandler(&expanded);
  with.setFileHook(nullptr, &tenmark::readFileContent);
  std::string raw;
  with.setRawSink(&raw, kBodyTable);
  with.write(message.data(), message.size());
  ASSERT_EQ(expanded.bodies.size(), 3u);
  EXPECT_EQ(*expanded.bodies[1], std::string(100, 'z'));
  // The three part events and the placeholder, which is reported after its own part has been
  // opened and before the signature part.
  ASSERT_EQ(expanded.events.size(), 4u);
  EXPECT_EQ(expanded.events[2], "placeholder " + path);
  // The searched text is Base64 for "Placeholder:", and "enp6" below is Base64 for "zzz", so the
  // raw text holds the file's encoding in place of the placeholder.
  EXPECT_EQ(raw.find("UGxhY2Vob2xkZXI6"), std::string::npos) << "the placeholder lines do not reach the parser";
  EXPECT_NE(raw.find("enp6enp6"), std::string::npos);
}

// An attachment expanded from a file of several of the parser's blocks (and a padded last
// group): its body, the raw text and the digest are those of the message written out in full.
TEST(MimeReader, LargeExpandedAttachmentReadsAsTheMessageInFull) {
  // 200001 bytes make 266668 Base64 characters, that is 3508 lines of 76 and a last one of 60.
  std::string content(200001, '\0');
  // A fixed, nonzero start value gives the same varied bytes in every run; from zero the shifts
  // and xors would yield only zeros.
  unsigned x = 0x9E3779B9u;
  for (char& c : content) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  const std::string path = qem::testing::TempPath("large-attachment.bin");
  qem::testing::WriteWholeFile(path, content);
  const auto placeholder =
      qem::testing::RunCommand({"sh", "-c", "printf %s \"$1\" | openssl base64 -A", "sh", "Placeholder:" + path});
  // The -A option gives one long line, which fold cuts after every 76 characters with a bare LF.
  const auto encoded = qem::testing::RunCommand({"sh", "-c", "openssl base64 -A -in \"$1\" | fold -w 76", "sh", path});
  ASSERT_EQ(encoded.exitCode, 0);
  std::string lines;  // the file's Base64 in lines of 76 with CR LF, as the reader writes it
  std::size_t at = 0;
  for (std::size_t end; (end = encoded.output.find('\n', at)) != std::string::npos; at = end + 1)
    lines += encoded.output.substr(at, end - at) + "\r\n";
  // Takes what follows the last LF, which the loop does not reach.
  lines += encoded.output.substr(at);
  while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r')) lines.pop_back();  // the message's own line end follows
  const std::string full = signedMessage("    micalg=sha256;", lines);

  RecordingHandler handler;
  MimeReader reader(0, true, "", "", "");
  reader.setPartHandler(&handler);
  reader.setFileHook(nullptr, &tenmark::readFileContent);
  std::string raw;
  reader.setRawSink(&raw, kBodyTable);
  const std::string message = signedMessage("    micalg=sha256;", placeholder.output);
  reader.write(message.data(), message.size());
  // Compared with EXPECT_TRUE so that a failure prints the two sizes and not the texts themselves.
  EXPECT_TRUE(raw == full) << "raw text of " << raw.size() << " bytes, the full message " << full.size();
  ASSERT_EQ(handler.bodies.size(), 3u);
  EXPECT_TRUE(*handler.bodies[1] == content) << handler.bodies[1]->size();
  // The expected digest is taken over the written-out message, so the reader must hash the
  // expanded lines and not the placeholder.
  EXPECT_EQ(reader.digest(), sha256Of(signedEntity(full)));
}

TEST(MimeReader, ClosingDelimiterFirstEndsThePendingBoundary) {
  RecordingHandler handler;
  MimeReader reader(0, true, "", "", "");
  reader.setPartHandler(&handler);
  // The first boundary is closed without ever having been opened, and a second multipart header
  // follows. Neither is multipart/signed, so there is no signed entity and the digest stays empty.
  const std::string message = crlf({"Content-Type: multipart/mixed; boundary=A", "", "--A--",
                                     "Content-Type: multipart/mixed; boundary=B", "", "--B", "", "text", "--B--"});
  reader.write(message.data(), message.size());
  EXPECT_TRUE(reader.digest().empty());
}

TEST(MimeReader, SinglePartMessage) {
  RecordingHandler handler;
  MimeReader reader(0, true, "", "", "");
  reader.setPartHandler(&handler);
  // Here the parameter stands unquoted on the header's own line, while signedMessage puts each on
  // a continuation line.
  const std::string message = crlf({"Content-Type: text/plain; charset=us-ascii", "", "just text"});
  reader.write(message.data(), message.size());
  // Stops the test before the indexing below if no part was reported.
  ASSERT_EQ(handler.events.size(), 1u);
  EXPECT_EQ(handler.events[0], "first us-ascii");
  EXPECT_EQ(*handler.bodies[0], "just text\r\n");
}

}  // namespace
