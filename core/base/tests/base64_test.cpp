// Base64 of CqemString checked against the openssl command line for every length from 0 to 100.
#include "core/base/byte_string.h"
#include "testing/bytes.h"
#include "testing/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using qem::testing::ToStd;

// Writes generated bytes to a temporary file, runs openssl on that file through a pipe and
// compares its text with what Base64Encode gives for the same bytes, once unwrapped and once in
// lines of 64 characters. Decoding then runs over openssl's lines and over the class's own, and
// both must give the bytes back. The openssl program has to be on the path: if it cannot run, the
// captured text is empty and the comparisons fail from length 1 on.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Wrapped lines of the class end in CR LF and those of openssl in LF alone, so the CRs go before
// the two are compared.
std::string WithoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Bytes of every value, in a different order for every length.
std::string Sample(std::size_t length) {
  std::string bytes(length, '\0');
  // The seed depends on the length alone and unsigned arithmetic wraps, so a failing length gives
  // the same bytes on the next run.
  unsigned x = 2166136261u ^ static_cast<unsigned>(length);
  for (auto& b : bytes) b = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  return bytes;
}

TEST(Base64, MatchesOpenssl) {
  const std::string file = qem::testing::TempPath("base64.bin");
  for (std::size_t length = 0; length <= 100; ++length) {
    SCOPED_TRACE(length);
    const std::string bytes = Sample(length);
    qem::testing::WriteWholeFile(file, bytes);
    std::string oneLine = Output("openssl base64 -A -in " + file);
    if (!oneLine.empty() && oneLine.back() == '\n') oneLine.pop_back();
    const std::string lines = Output("openssl base64 -in " + file);

    CqemString in, encoded, wrapped, decoded;
    ASSERT_EQ(in.SetBytes(bytes.data(), static_cast<DWORD>(length)), 1u);
    ASSERT_EQ(encoded.Base64Encode(in), 1u);
    EXPECT_EQ(ToStd(encoded), oneLine);
    ASSERT_EQ(wrapped.Base64Encode(in, nullptr, 64), 1u);
    // Compared before wrapped is decoded, because Base64Decode removes the line breaks from its
    // source string.
    EXPECT_EQ(WithoutCr(ToStd(wrapped)), lines);

    CqemString opensslText(lines.c_str());
    ASSERT_EQ(decoded.Base64Decode(opensslText), 1u);
    EXPECT_EQ(ToStd(decoded), bytes);
    ASSERT_EQ(decoded.Base64Decode(wrapped), 1u);  // our own CR LF lines
    EXPECT_EQ(ToStd(decoded), bytes);
  }
}

}  // namespace
