// Where tests find the generated test PKI: folder lookup, file reads, the PIN setting.
#include "testing/pki/test_pki.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifndef QEM_TEST_PKI_BUILD_DIR
#error "QEM_TEST_PKI_BUILD_DIR must name the build tree's PKI folder"
#endif

namespace qem::testing {

// The environment is read on each call; a variable set to an empty string counts as not set.
std::string PkiDir() {
  const char* env = std::getenv("QEM_TEST_PKI");
  if (env && *env) return env;
  return QEM_TEST_PKI_BUILD_DIR;
}

std::string PkiFile(std::string_view name) {
  std::string path = PkiDir();
  path += '/';
  path += name;
  return path;
}

// A file that does not open and a read that breaks off are told apart; an empty file is no error
// and gives an empty vector.
std::vector<unsigned char> ReadPkiFile(std::string_view name) {
  const std::string path = PkiFile(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open test PKI file " + path);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read test PKI file " + path);
  return bytes;
}

std::string ReadPkiText(std::string_view name) {
  const std::vector<unsigned char> bytes = ReadPkiFile(name);
  return std::string(bytes.begin(), bytes.end());
}

// sha1sum prints 40 hex digits followed by the file name, so the first 40 characters are the
// digest. If it cannot read the file it prints nothing to the pipe, and the length check throws.
std::string Sha1HexOfFile(const std::string& path) {
  std::string out;
  FILE* pipe = popen(("sha1sum '" + path + "'").c_str(), "r");
  char buffer[128] = {};
  if (pipe && std::fgets(buffer, sizeof buffer, pipe)) out.assign(buffer, 40);
  if (pipe) pclose(pipe);
  if (out.size() != 40) throw std::runtime_error("no SHA-1 of " + path);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Returns the value of the first pin line that has one; comment lines, lines without = and other
// keys are passed over. "pin = abc " gives "abc".
std::string TestPin() {
  const std::string path = PkiFile(kPinFile);
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  // The carriage return is included so that files with CRLF line ends give the same value.
  constexpr std::string_view kWhitespace = " \t\r";
  for (std::string line; std::getline(in, line);) {
    const auto start = line.find_first_not_of(kWhitespace);
    if (start == std::string::npos || line[start] == '#') continue;
    const auto eq = line.find('=', start);
    if (eq == std::string::npos) continue;
    std::string key = line.substr(start, eq - start);
    key.erase(key.find_last_not_of(kWhitespace) + 1);
    if (key != "pin") continue;
    std::string value = line.substr(eq + 1);
    // For a blank value the search finds nothing and the erase clears the string, so the loop goes
    // on to the next line.
    value.erase(0, value.find_first_not_of(kWhitespace));
    value.erase(value.find_last_not_of(kWhitespace) + 1);
    if (!value.empty()) return value;
  }
  throw std::runtime_error("no pin= line in " + path);
}

}  // namespace qem::testing
