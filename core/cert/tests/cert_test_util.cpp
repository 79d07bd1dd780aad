// Helpers of the name and extension tests: DER building, string conversions, fake language texts.
#include "core/cert/tests/cert_test_util.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "core/ident/oid_text.h"

namespace qem::cert::test {

// Turns dotted OIDs into DER elements, gives the tests language texts they control, and runs shell
// commands for their output. Oid and Shell throw on failure, so a mistyped OID or a failed command
// ends the test there. FindText asks the texts given to Set first, then the numbered list, then
// the German texts.
std::string Oid(const char* dotted) {
  CqemString out;
  if (CqemOidFromText(CqemString(dotted), out, kQemOidElement) != QEM_S_OK)
    throw std::invalid_argument(dotted);
  return ToStd(out);
}

DWORD FakeLanguageTexts::FindText(DWORD number, CqemString& out) const noexcept {
  if (const auto it = m_texts.find(number); it != m_texts.end()) {
    out.SetText(it->second.c_str());
    return QEM_S_OK;
  }
  // The spaces keep a number whole: in " 403 415 " a search for " 40 " finds nothing, so the list
  // needs a space at both ends too.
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
  // Only after the output is read to its end, or a command with much to say could block on a full
  // pipe.
  if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + out);
  return out;
}

}  // namespace qem::cert::test
