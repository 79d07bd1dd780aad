// Helpers of the protocol tests.
#include "core/protocol/tests/protocol_test_util.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "core/cert/certificate.h"
#include "core/protocol/xml_writer.h"

namespace qem::protocol::test {

// Supports the protocol tests with shell commands, certificate loading and a small scan of XML
// text. Checks by outside programs run through Shell, with arguments passed through Quote.
// ChildNames only follows tags and does not validate, so tests run IsWellFormed on the file as
// well.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

CqemXmlWriter& Writer() { return CqemXmlWriter::Instance(); }

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // A command ended by a signal has no exit code and gives -1, so it never passes for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
  // escaped quote and reopens it.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool LoadCertificate(const std::string& path, CqemCertificate& certificate) {
  const std::string bytes = qem::testing::ReadFileOrEmpty(path);
  if (bytes.empty() ||
      certificate.m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())) != 1)
    return false;
  return certificate.Decode() == 1;
}

bool IsWellFormed(const std::string& path, std::string& message) {
  const std::string log = path + ".xmllint";
  const int code = Shell("xmllint --noout " + Quote(path) + " >" + Quote(log) + " 2>&1");
  message = ReadWholeFile(log);
  return code == 0;
}

int Count(const std::string& where, const std::string& text) {
  int n = 0;
  for (std::size_t pos = where.find(text); pos != std::string::npos;
       pos = where.find(text, pos + 1))
    ++n;
  return n;
}

std::vector<std::string> ChildNames(const std::string& xml, const std::vector<std::string>& path) {
  std::vector<std::string> stack, children;
  std::size_t matched = 0;  // leading path names the stack has reached
  for (std::size_t pos = xml.find('<'); pos != std::string::npos; pos = xml.find('<', pos + 1)) {
    const std::size_t end = xml.find('>', pos);
    if (end == std::string::npos) break;
    std::string tag = xml.substr(pos + 1, end - pos - 1);
    const bool closing = !tag.empty() && tag[0] == '/';
    const bool empty = !tag.empty() && tag.back() == '/';
    if (closing) tag.erase(0, 1);
    if (empty) tag.pop_back();
    if (closing) {
      // The end tag of the target element itself: returning here keeps later elements of the same
      // name out.
      if (matched == stack.size() && matched == path.size()) return children;
      if (!stack.empty()) stack.pop_back();
      if (matched > stack.size()) matched = stack.size();
      continue;
    }
    if (matched == path.size() && stack.size() == path.size()) children.push_back(tag);
    if (empty) continue;
    stack.push_back(tag);
    // A tag extends the match only when all its ancestors matched. For Protocol, CRL, a CRL nested
    // deeper inside another element is skipped.
    if (matched + 1 == stack.size() && matched < path.size() && path[matched] == tag) ++matched;
  }
  return children;
}

}  // namespace qem::protocol::test
