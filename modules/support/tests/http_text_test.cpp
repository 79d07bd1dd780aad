// The socket client's texts: splitting, response parsing, request text, name resolution, LDAP
// filter escapes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "modules/support/http_message.h"
#include "modules/support/http_request.h"
#include "modules/support/ldap_unescape.h"
#include "modules/support/net_string.h"
#include "modules/support/socket_base.h"

namespace {

// Passing true to Split drops the separator from the parts; with false it stays at the end of the
// part, as the "a:" check further down shows.
std::vector<std::string> Parts(const CqemNetString& text, char separator) {
  std::vector<std::string> out;
  for (const CqemNetString& part : text.Split(separator, true)) out.push_back(part.Str());
  return out;
}

CqemHTTPResponse ParseResponse(std::string_view bytes) {
  CqemHTTPResponse response;
  response.Parse(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  return response;
}

// Uses the stored length, so a body with zero bytes is compared in full.
std::string Body(const CqemHTTPResponse& response) {
  return std::string(reinterpret_cast<const char*>(response.GetBody()), response.GetBodyLength());
}

TEST(NetString, SplitKeepsEmptyPartsAndTrimsBlanksOnly) {
  struct Case {
    const char* text;
    std::vector<std::string> parts;
  };
  // A text with n separators gives n + 1 parts, so ":" gives two empty ones. The empty text is the
  // exception and gives none.
  const Case cases[] = {
      {"", {}}, {"a", {"a"}}, {"a::b", {"a", "", "b"}}, {"a:", {"a", ""}}, {":", {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parts(CqemNetString(c.text), ':'), c.parts);
  }
  EXPECT_EQ(CqemNetString("a:b").Split(':', false).GetAt(0)->Str(), "a:");
  CqemNetString padded("\t x \t");
  EXPECT_EQ(padded.Trim().Str(), "\t x \t");  // blanks only: the tabs stay
  EXPECT_EQ(CqemNetString("  x  ").Trim().Str(), "x");
  // The result covers the characters at index 1 to 3. In "abc" index 3 is already past the end,
  // and the result is then empty rather than shortened to "bc".
  EXPECT_EQ(CqemNetString("abcdef").Sub(1, 3).Str(), "bcd");
  EXPECT_TRUE(CqemNetString("abc").Sub(1, 3).IsEmpty());  // end past the text
}

TEST(HttpResponse, ParsesStatusHeadersAndBody) {
  const CqemHTTPResponse hello = ParseResponse("HTTP/1.0 200 OK\r\nContent-length: 5\r\n\r\nhello");
  EXPECT_EQ(hello.GetStatusCode(), 200);
  // Header names are found without regard to case: the answer spells this one "Content-length".
  EXPECT_EQ(hello.GetHeader("CONTENT-LENGTH").Str(), "5");
  // The status line is stored as an entry of its own under this name, which is why one header line
  // gives an entry count of 2.
  EXPECT_EQ(hello.GetHeader("protocolline").Str(), "HTTP/1.0 200 OK");
  EXPECT_EQ(Body(hello), "hello");
  EXPECT_EQ(hello.GetEntryCount(), 2u);

  // A value with colons keeps them and its leading blank; a single colon is trimmed on both sides.
  const CqemHTTPResponse dated = ParseResponse(
      "HTTP/1.1 404 Not Found\r\nDate: Mon, 01 Jan 2024 10:11:12 GMT\r\nServer :  x \r\n\r\n");
  EXPECT_EQ(dated.GetStatusCode(), 404);
  EXPECT_EQ(dated.GetHeader("date").Str(), " Mon, 01 Jan 2024 10:11:12 GMT");
  EXPECT_EQ(dated.GetHeader("server").Str(), "x");
  EXPECT_TRUE(dated.GetHeader("missing").IsEmpty());

  struct Case {
    const char* name;
    std::string_view bytes;
    int status;
    std::string_view body;
  };
  // Without a blank line nothing is taken as header and the whole input becomes the body. A status
  // that cannot be read gives 0, yet the body after the blank line is still split off. The binary
  // case states its length, 15 + 4 + 3 = 22, because the literal would otherwise end at its first
  // zero byte.
  const Case cases[] = {
      {"three bytes are body only", "abc", 0, "abc"},
      {"no blank line: all body", "HTTP/1.0 200 OK\r\n", 0, "HTTP/1.0 200 OK\r\n"},
      {"status not a number", "HTTP/1.0 abc\r\n\r\nx", 0, "x"},
      {"status line of one word", "HTTP/1.0\r\n\r\n", 0, ""},
      {"binary body", std::string_view("HTTP/1.0 200 OK\r\n\r\n\0\1\2", 22), 200,
       std::string_view("\0\1\2", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CqemHTTPResponse response = ParseResponse(c.bytes);
    EXPECT_EQ(response.GetStatusCode(), c.status);
    EXPECT_EQ(Body(response), c.body);
  }
}

TEST(HttpResponse, ParsingAgainReplacesTheEarlierAnswer) {
  // A request repeated after a 401 parses its answer into the same response object.
  CqemHTTPResponse response;
  // Only the first answer has WWW-Authenticate, so finding that header after the second Parse
  // would mean that entries had piled up.
  const std::string first = "HTTP/1.0 401 No\r\nWWW-Authenticate: Basic\r\n\r\n";
  const std::string second = "HTTP/1.0 200 OK\r\nX: y\r\n\r\nbody";
  response.Parse(reinterpret_cast<const BYTE*>(first.data()), static_cast<DWORD>(first.size()));
  response.Parse(reinterpret_cast<const BYTE*>(second.data()), static_cast<DWORD>(second.size()));
  EXPECT_EQ(response.GetStatusCode(), 200);
  EXPECT_TRUE(response.GetHeader("www-authenticate").IsEmpty());
  EXPECT_EQ(Body(response), "body");
}

TEST(HttpRequest, TextOfGetAndPost) {
  CqemHTTPRequest get;
  get.m_host = "example.org";
  get.m_wPort = 8080;
  // An empty path is sent as "/", since a request line needs a target.
  get.m_path = "";
  ASSERT_TRUE(get.AddHeader("Accept", "*/*"));
  ASSERT_TRUE(get.AddHeader("X-A", "1"));
  ASSERT_TRUE(get.AddHeader("accept", "text/plain"));  // replaces, and moves to the end
  CqemNetString text;
  ASSERT_TRUE(get.ToText(text));
  // The HOST line is made from m_host and m_wPort and precedes the added headers. X-A comes first
  // among those because the second Accept dropped the earlier entry and was appended.
  EXPECT_EQ(text.Str(),
            "GET / HTTP/1.0\r\nHOST:example.org:8080\r\nX-A: 1\r\naccept: text/plain\r\n\r\n");

  CqemHTTPRequest post;
  post.m_nMethod = CqemHTTPRequest::kPost;
  post.m_host = "h";
  post.m_wPort = 80;
  post.m_path = "/ocsp";
  const BYTE body[3] = {1, 2, 3};
  // ToText uses the length for the Content-Length line but leaves the body bytes out of the text.
  // The port is written even when it is 80.
  post.m_pBody = body;
  post.m_dwBodyLength = 3;
  ASSERT_TRUE(post.ToText(text));
  EXPECT_EQ(text.Str(), "POST /ocsp HTTP/1.0\r\nHOST:h:80\r\nContent-Length: 3\r\n\r\n");
}

TEST(HttpRequest, RefusesTextsThatWouldAddLines) {
  CqemHTTPRequest request;
  // A line break in a value would end the header line and turn the rest into a header of its own.
  // In a name, a colon would move the point where name and value are split.
  EXPECT_FALSE(request.AddHeader("X", "a\r\nInjected: 1"));
  EXPECT_FALSE(request.AddHeader("X\nY", "a"));
  EXPECT_FALSE(request.AddHeader("X:Y", "a"));
  EXPECT_FALSE(request.AddHeader("", "a"));
  // A refused header leaves nothing behind, not even its name.
  EXPECT_TRUE(request.GetHeaders().IsEmpty());
  CqemNetString text;
  // The path and host are plain fields that accept any text, so the check for line breaks happens
  // when the request text is built.
  request.m_path = "/a HTTP/1.0\r\nX: y";
  EXPECT_FALSE(request.ToText(text));
  // A valid path again, so that the next refusal can only come from the host.
  request.m_path = "/a";
  request.m_host = "h\r\n";
  EXPECT_FALSE(request.ToText(text));
}

TEST(SocketBase, NumericHostsAreNotLookedUp) {
  EXPECT_EQ(CqemSocketBase::Resolve("10.1.2.3").Str(), "10.1.2.3");
  EXPECT_EQ(CqemSocketBase::Resolve("localhost").Str(), "127.0.0.1");
  // Not four parts of at most three digits below 256: handed to the resolver, which reads
  // "1.2.3" the inet_aton way and knows no "10.1.2.256".
  EXPECT_EQ(CqemSocketBase::Resolve("1.2.3").Str(), "1.2.0.3");
  // A name that cannot be resolved gives an empty string, as does an empty name.
  EXPECT_EQ(CqemSocketBase::Resolve("10.1.2.256").Str(), "");
  EXPECT_EQ(CqemSocketBase::Resolve("").Str(), "");
}

TEST(LdapUnescapeFilter, DecodesWellFormedEscapesOnly) {
  struct Case {
    const char* text;
    bool decoded;
    std::string_view out;
  };
  // The result is false both for a malformed escape and for a text without escapes. In the last
  // row a valid "\41" comes before the broken one, and still no partly decoded text is returned.
  const Case cases[] = {
      {"cn=a\\2ab", true, "cn=a*b"}, {"\\28\\29\\5C\\00", true, std::string_view("()\\\0", 4)},
      {"no escape", false, ""},      {"bad \\2", false, ""},
      {"bad \\zz", false, ""},       {"\\41 then \\4", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CqemString out;
    // Old content shows that the output is replaced, and emptied when the function returns false.
    out.SetText("stale");
    EXPECT_EQ(CqemLdapUnescapeFilter(out, c.text), c.decoded);
    EXPECT_EQ(
        std::string_view(reinterpret_cast<const char*>(
                             out.GetData() ? out.GetData() : reinterpret_cast<const BYTE*>("")),
                         out.GetLength()),
        c.out);
  }
}

}  // namespace
