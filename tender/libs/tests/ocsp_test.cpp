/*
 * Checks the OCSP client from the bytes of a single request up to whole exchanges over loopback.
 * Requests are compared with fixed hex and read back by openssl, and the responder lookup is asked
 * with the issuer hashes that openssl computes for the test CA. Exchanges run against a real
 * responder or a scripted HTTP peer, and the client must be given that server's port before it
 * sends. Answers are fetched through a callback table, and the client holds the last accepted one
 * between requests, so the order of the exchanges matters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "testing/strict_der.h"
#include "tender/libs/ocsp/ocsp_client.h"
#include "platform/ui/qt/dialog_script.h"

// Declared by hand, so the parameters must be kept equal to the definition: C linkage carries no
// types and the linker would not notice a difference. A client found by the first function belongs
// to the caller and goes back through the second.
extern "C" COCSPClient* pelmo_is_ocsp_available(PelmoBuffer_C nameHash, PelmoBuffer_C keyHash);
extern "C" void pelmo_free_ocsp(COCSPClient* client);

namespace {

using Bytes = std::vector<unsigned char>;
using qem::testing::PkiFile;
using qem::testing::RunCommand;

// Reads two digits at a time, so "3001" becomes 30 01. A single digit left at the end is dropped,
// and empty text gives no bytes.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Upper case matches what openssl prints, so the results can be compared as text. The buffer of
// three holds two digits and the closing zero.
std::string ToHex(const Bytes& bytes) {
  std::string out;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

// What openssl prints after "label: " in a request or response text.
std::string FieldAfter(const std::string& text, const std::string& label) {
  // Only the first occurrence counts, and a missing label gives an empty string. From "Serial
  // Number: 3001\n" with the label "Serial Number: " the result is "3001".
  const size_t at = text.find(label);
  if (at == std::string::npos) return {};
  const size_t start = at + label.size();
  // Without a further line end the count becomes very large and substr stops at the end of the
  // text.
  return text.substr(start, text.find('\n', start) - start);
}

// The CertID hashes of the test PKI's CA as openssl computes them.
struct IssuerHashes {
  Bytes name, key;
};
IssuerHashes CaHashes() {
  const std::string req = qem::testing::TempPath("ca_hashes.req");
  // Serial 1 is only there because openssl wants one; the two hashes depend on the issuer alone.
  const auto made = RunCommand({"openssl", "ocsp", "-issuer", PkiFile(qem::testing::kIntermediateCert), "-serial", "1",
                                "-no_nonce", "-reqout", req, "-req_text"});
  // EXPECT is used because ASSERT cannot stand in a function that returns a value. If openssl
  // fails the hashes come back empty, which is why callers check for 20 bytes or for a client that
  // was found.
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return {FromHex(FieldAfter(made.output, "Issuer Name Hash: ")), FromHex(FieldAfter(made.output, "Issuer Key Hash: "))};
}

// The result only points into the vector, which must outlive the call it is passed to. Empty bytes
// become a null pointer with length 0.
PelmoBuffer_C Buffer(const Bytes& b) { return {b.empty() ? nullptr : b.data(), static_cast<uint32_t>(b.size())}; }

struct Collected {
  int calls = 0;
  bool null = false;
  Bytes bytes;
};
// Null data is remembered separately, so that "no response" can be told from an empty one. The
// bytes of several calls are joined, and the counter shows whether there was more than one.
void Collect(void* context, const char* data, int length) {
  auto* c = static_cast<Collected*>(context);
  ++c->calls;
  c->null = data == nullptr;
  if (data) c->bytes.insert(c->bytes.end(), data, data + length);
}
// The collector stands in the first slot. The other slots are null, so the client must call none
// of them.
const void* const kSinkFunctions[] = {reinterpret_cast<const void*>(&Collect), nullptr, nullptr, nullptr};

// The sink refers to the local c, so this relies on the client calling back before GetResponseData
// returns.
Collected ResponseOf(COCSPClient& client) {
  Collected c;
  client.GetResponseData({&c, kSinkFunctions});
  return c;
}

TEST(OcspRequest, LayoutByteForByte) {
  const Bytes nameHash(20, 0xAA), keyHash(20, 0xBB);
  struct Case {
    Bytes serial;
    size_t size;
    std::string head, tail;
  };
  // For the serial 01 02 03 the innermost sequence holds 11 bytes of algorithm, two hashes of 22
  // and a serial of 5, together 60 or 3C. Four more sequences around it add 2 bytes each, giving
  // 44, and the outer header makes 70 in all. The serial is written as given: 8F stays one byte
  // and 00 8F keeps both.
  const Case cases[] = {
      // No version: DER leaves the default v1 out.
      {{1, 2, 3}, 70, "304430423040303E303C300906052B0E03021A05000414", "0414" + std::string(40, 'B') + "0203010203"},
      {{5}, 68, "30423040303E303C303A300906052B0E03021A05000414", "020105"},
      {{0x00, 0x8F}, 69, "3043", "0202008F"},
      {{0x8F}, 68, "3042", "02018F"},
  };
  for (const Case& c : cases) {
    const std::string hex = ToHex(COCSPClient::BuildRequest(nameHash, keyHash, c.serial));
    EXPECT_EQ(hex.size(), 2 * c.size) << hex;
    EXPECT_EQ(hex.substr(0, c.head.size()), c.head) << hex;
    EXPECT_EQ(hex.substr(hex.size() - c.tail.size()), c.tail) << hex;
    const std::vector<unsigned char> der = COCSPClient::BuildRequest(nameHash, keyHash, c.serial);
    // An empty refusal means that the strict reader accepted the encoding.
    EXPECT_EQ(qem::testing::StrictDerRefusal(qem::testing::DerKind::OcspRequest,
                                             std::string(der.begin(), der.end())),
              "")
        << hex;
  }
  // The expected heads stop just before the name hash, so its 20 bytes of AA are looked for
  // separately.
  EXPECT_NE(ToHex(COCSPClient::BuildRequest(nameHash, keyHash, {1, 2, 3})).find(std::string(40, 'A')), std::string::npos);
}

TEST(OcspRequest, OpensslReadsTheCertId) {
  const IssuerHashes ca = CaHashes();
  ASSERT_EQ(ca.name.size(), 20u);
  const std::string file = qem::testing::TempPath("client.req");
  qem::testing::WriteWholeFile(file, COCSPClient::BuildRequest(ca.name, ca.key, {0x30, 0x01}));
  const auto text = RunCommand({"openssl", "ocsp", "-reqin", file, "-req_text"});
  ASSERT_EQ(text.exitCode, 0) << text.output;
  // The version is absent from the encoding, and openssl then shows the default, value 0, as
  // version 1.
  EXPECT_EQ(FieldAfter(text.output, "Version: "), "1 (0x0)") << text.output;
  EXPECT_EQ(FieldAfter(text.output, "Hash Algorithm: "), "sha1") << text.output;
  EXPECT_EQ(FieldAfter(text.output, "Issuer Name Hash: "), ToHex(ca.name)) << text.output;
  EXPECT_EQ(FieldAfter(text.output, "Issuer Key Hash: "), ToHex(ca.key)) << text.output;
  EXPECT_EQ(FieldAfter(text.output, "Serial Number: "), "3001") << text.output;
  EXPECT_EQ(text.output.find("Nonce"), std::string::npos) << text.output;
  EXPECT_EQ(text.output.find("Requestor Name"), std::string::npos) << text.output;
}

TEST(OcspClient, AddressesAndDefaults) {
  COCSPClient fresh;
  EXPECT_EQ(fresh.port(), 80);
  EXPECT_TRUE(fresh.host().empty());
  EXPECT_TRUE(fresh.path().empty());
  // A client without a response still calls the sink once, with null data.
  const Collected empty = ResponseOf(fresh);
  EXPECT_EQ(empty.calls, 1);
  EXPECT_TRUE(empty.null);
  EXPECT_TRUE(empty.bytes.empty());
  fresh.GetResponseData({nullptr, nullptr});  // no table: nothing is called

  struct Case {
    const char* address;
    const char* host;
    const char* path;
  };
  // The text before the first slash is the host. Empty segments disappear from the rest: "h/a//b/"
  // leaves a and b, joined again as "/a/b", and an address without a slash has an empty path.
  const Case cases[] = {{"srv/ocspr", "srv", "/ocspr"}, {"srv/a/b/c", "srv", "/a/b/c"}, {"h/a//b/", "h", "/a/b"}, {"h", "h", ""}};
  for (const Case& c : cases) {
    const COCSPClient client(c.address, 8080);
    EXPECT_EQ(client.host(), c.host) << c.address;
    EXPECT_EQ(client.path(), c.path) << c.address;
    EXPECT_EQ(client.port(), 8080);
  }

  COCSPClient client("h/a", 81);
  // Null changes nothing. A second address replaces the host but adds to the path, so "/a"
  // followed by "h2/x" gives "/a/x".
  client.SetResponderAdress(nullptr);
  EXPECT_EQ(client.host(), "h");
  EXPECT_EQ(client.path(), "/a");
  client.SetResponderAdress("h2/x");
  EXPECT_EQ(client.host(), "h2");
  EXPECT_EQ(client.path(), "/a/x");
  COCSPClient copy;
  copy = client;
  // Assigning a client to itself must leave its host and path intact.
  copy = copy;
  EXPECT_EQ(copy.host(), "h2");
  EXPECT_EQ(copy.path(), "/a/x");
  EXPECT_EQ(COCSPClient(copy).port(), 81);
}

TEST(OcspTable, LooksUpTheTestCa) {
  const IssuerHashes ca = CaHashes();
  ASSERT_EQ(ca.key.size(), 20u);
  COCSPClient* client = pelmo_is_ocsp_available(Buffer(ca.name), Buffer(ca.key));
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->host(), "127.0.0.1");
  EXPECT_EQ(client->path(), "/ocsp");
  EXPECT_EQ(client->port(), 80);
  pelmo_free_ocsp(client);

  Bytes longName = ca.name;
  longName.push_back(0x77);  // bytes after the 20th do not count
  client = pelmo_is_ocsp_available(Buffer(longName), Buffer(ca.key));
  EXPECT_NE(client, nullptr);
  pelmo_free_ocsp(client);

  const Bytes shortKey(ca.key.begin(), ca.key.end() - 1);
  Bytes otherKey = ca.key;
  otherKey[0] ^= 1;
  // Longer values match on their first 20 bytes, but shorter ones do not. The misses are the two
  // hashes swapped, a key of 19 bytes, a key with one bit flipped, and each value empty in turn.
  const std::pair<Bytes, Bytes> misses[] = {
      {ca.key, ca.name}, {ca.name, shortKey}, {ca.name, otherKey}, {{}, ca.key}, {ca.name, {}}};
  for (const auto& [name, key] : misses) EXPECT_EQ(pelmo_is_ocsp_available(Buffer(name), Buffer(key)), nullptr);
  pelmo_free_ocsp(nullptr);
}

TEST(OcspExchange, ResponderAnswersGoodAndRevoked) {
  auto server = qem::testing::StartOcspResponder();
  const IssuerHashes ca = CaHashes();
  COCSPClient* client = pelmo_is_ocsp_available(Buffer(ca.name), Buffer(ca.key));
  ASSERT_NE(client, nullptr);
  // The client from the table has port 80, while the test responder listens on a port of its own.
  client->SetPort(static_cast<uint16_t>(server.port()));

  struct Case {
    Bytes serial;
    const char* status;
  };
  const Case cases[] = {{{0x30, 0x01}, "good"}, {{0x30, 0x02}, "revoked"}};
  // One client serves both serials, so the revoked answer has to replace the good one.
  for (const Case& c : cases) {
    ASSERT_TRUE(client->SendRequest(ca.name, ca.key, c.serial)) << server.error_output();
    const Collected response = ResponseOf(*client);
    ASSERT_EQ(response.calls, 1);
    const std::string file = qem::testing::TempPath("client.resp");
    qem::testing::WriteWholeFile(file, response.bytes);
    // With -noverify openssl only prints the content; the responder's signature is not judged
    // here.
    const auto text = RunCommand({"openssl", "ocsp", "-respin", file, "-resp_text", "-noverify"});
    EXPECT_EQ(FieldAfter(text.output, "OCSP Response Status: "), "successful (0x0)") << text.output;
    EXPECT_EQ(FieldAfter(text.output, "Cert Status: "), c.status) << text.output;
  }

  // A failed exchange keeps the last response.
  const Bytes last = ResponseOf(*client).bytes;
  server.stop();
  EXPECT_FALSE(client->SendRequest(ca.name, ca.key, {0x30, 0x01}));
  EXPECT_EQ(ResponseOf(*client).bytes, last);
  pelmo_free_ocsp(client);
}

// A peer that reads one request and answers with the bytes of a file, the body in two pieces
// with a pause between them, then closes.
constexpr const char* kScriptedPeer = R"(
import socket, sys, time
answer = open(sys.argv[2], 'rb').read()
head, sep, body = answer.partition(b'\r\n\r\n')
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', int(sys.argv[1])))
s.listen(1)
while True:
    c, _ = s.accept()
    data = b''
    while b'\r\n\r\n' not in data:
        data += c.recv(65536)
    h, _, rest = data.partition(b'\r\n\r\n')
    length = [int(l.split(b':')[1]) for l in h.split(b'\r\n') if l.lower().startswith(b'content-length:')][0]
    while len(rest) < length:
        rest += c.recv(65536)
    c.sendall(head + sep + body[:len(body) // 2])
    time.sleep(0.05)
    c.sendall(body[len(body) // 2:])
    c.close()
)";

TEST(OcspExchange, ResponseHeaders) {
  const std::string peer = qem::testing::TempPath("peer.py");
  qem::testing::WriteWholeFile(peer, std::string(kScriptedPeer));
  // The headers already end with a line break, so the one added here forms the blank line that
  // separates them from the body.
  const auto answer = [](const std::string& status, const std::string& headers, size_t body) {
    return "HTTP/1.0 " + status + "\r\n" + headers + "\r\n" + std::string(body, 'R');
  };
  const std::string type = "Content-Type: application/ocsp-response\r\n";
  struct Case {
    const char* what;
    std::string response;
    bool ok;
    // Bytes held by the client after the exchange. After a refused answer that is the size of the
    // last accepted one, so the rows depend on their order: 7 stays until the repeated length
    // brings 9.
    size_t size;
  };
  const Case cases[] = {
      {"3000 bytes in two pieces", answer("200 OK", type + "Content-Length: 3000\r\n", 3000), true, 3000},
      {"a shorter answer replaces it", answer("200 OK", type + "Content-Length: 1000\r\n", 1000), true, 1000},
      {"other letter case", answer("200 OK", "content-type: APPLICATION/OCSP-Response\r\nCONTENT-LENGTH: 7\r\n", 7), true, 7},
      {"a parameter after the type", answer("200 OK", "Content-Type: application/ocsp-response; q=1\r\nContent-Length: 5\r\n", 5), false, 7},
      {"another type", answer("200 OK", "Content-Type: text/html\r\nContent-Length: 5\r\n", 5), false, 7},
      {"no length", answer("200 OK", type, 5), false, 7},
      {"length 0", answer("200 OK", type + "Content-Length: 0\r\n", 0), false, 7},
      {"status 500", answer("500 Internal Server Error", type + "Content-Length: 5\r\n", 5), false, 7},
      {"status 404", answer("404 Not Found", type + "Content-Length: 5\r\n", 5), false, 7},
      {"over 1 MiB announced", answer("200 OK", type + "Content-Length: 1048577\r\n", 10), false, 7},
      {"body shorter than announced", answer("200 OK", type + "Content-Length: 50\r\n", 10), false, 7},
      {"the same length twice", answer("200 OK", type + "Content-Length: 9\r\nContent-Length: 9\r\n", 9), true, 9},
      {"two different lengths", answer("200 OK", type + "Content-Length: 5\r\nContent-Length: 9\r\n", 9), false, 9},
  };
  COCSPClient client("127.0.0.1/pelmo/ocsp", 80);
  // The peer answers without looking at the request's content, so one value can serve as both
  // hashes.
  const Bytes hash(20, 0x11);
  for (const Case& c : cases) {
    const std::string file = qem::testing::TempPath("answer.http");
    // The file must be complete before the server starts, because the peer reads it once, at its
    // start.
    qem::testing::WriteWholeFile(file, c.response);
    qem::testing::LoopbackServer server({"python3", peer, "{port}", file});
    client.SetPort(static_cast<uint16_t>(server.port()));
    EXPECT_EQ(client.SendRequest(hash, hash, {1}), c.ok) << c.what;
    EXPECT_EQ(ResponseOf(client).bytes.size(), c.size) << c.what;
  }
}

TEST(OcspExchange, UnreachableResponderShowsTheBox) {
  // The script has to be active before the request is sent, since it answers the message box.
  // Failures at the end shows whether the script ran as expected.
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({{"OCSP - Error", {}, "IDOK"}}));
  // A port nothing listens on: the responder's own, after it stopped.
  int port = 0;
  {
    // The responder lives only in this block, which leaves behind a port number that was just in
    // use and is now free.
    auto server = qem::testing::StartOcspResponder();
    port = server.port();
  }
  COCSPClient client("127.0.0.1/ocsp", static_cast<uint16_t>(port));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(client.SendRequest(Bytes(20, 1), Bytes(20, 2), {1}));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("message box \"OCSP - Error\": Error sending the request. -> IDOK"),
            std::string::npos)
      << err;
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
  platform::ui::DialogScript::Deactivate();
}

}  // namespace
