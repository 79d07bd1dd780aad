// Helpers of the name and extension tests: DER building, string conversions, fake language texts.
#include "core/cert/tests/cert_test_util.h"

#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>

#include "core/ident/oid_text.h"

namespace qem::cert::test {

std::string Hex(std::string_view hex) {
  std::string out;
  int high = -1;
  for (char ch : hex) {
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

std::string Tlv(unsigned tag, std::string_view content) {
  std::string out(1, static_cast<char>(tag));
  const std::size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<char>(n));
  } else if (n < 0x100) {
    out += '\x81';
    out.push_back(static_cast<char>(n));
  } else {
    out += '\x82';
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n & 0xFF));
  }
  return out.append(content);
}

std::string Oid(const char* dotted) {
  CqemString out;
  if (CqemOidFromText(CqemString(dotted), out, kQemOidElement) != QEM_S_OK)
    throw std::invalid_argument(dotted);
  return ToStd(out);
}

CqemString Bytes(std::string_view bytes) {
  CqemString s;
  if (s.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())) != 1) throw std::bad_alloc();
  return s;
}

std::string ToStd(const CqemString& s) {
  return s.GetLength() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength())
                       : std::string();
}

DWORD FakeLanguageTexts::FindText(DWORD number, CqemString& out) const noexcept {
  if (const auto it = m_texts.find(number); it != m_texts.end()) {
    out.SetText(it->second.c_str());
    return QEM_S_OK;
  }
  if (m_numbered.find(" " + std::to_string(number) + " ") != std::string::npos) {
    out.SetText(("T" + std::to_string(number)).c_str());
    return QEM_S_OK;
  }
  return m_bForwardGerman ? CqemGermanTexts().FindText(number, out) : 0;
}

DWORD FakeLanguageTexts::GetLanguageCode(CqemString& out) const noexcept {
  return QEM_E_NOT_INITIALIZED;
}

std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + out);
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qem::cert::test
