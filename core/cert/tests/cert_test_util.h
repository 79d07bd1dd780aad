// Helpers of the name and extension tests: DER building, string conversions, fake language texts.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/base/byte_string.h"
#include "core/base/language_texts.h"
#include "testing/bytes.h"
#include "testing/files.h"

namespace qem::cert::test {

using qem::testing::Bytes;
using qem::testing::Hex;
using qem::testing::Tlv;
using qem::testing::ToStd;

// The OID element of a dotted text.
std::string Oid(const char* dotted);

// Language modules as a test wants them: the listed numbers (" 403 415 " style) answer
// "T<n>", texts set by Set answer those; any other number is the library's German text, or
// missing when forwardGerman is false.
class FakeLanguageTexts final : public CqemLanguageTexts {
 public:
  explicit FakeLanguageTexts(std::string numbered, bool forwardGerman = true)
      : m_numbered(std::move(numbered)), m_bForwardGerman(forwardGerman) {}
  void Set(DWORD number, std::string text) { m_texts[number] = std::move(text); }
  DWORD FindText(DWORD number, CqemString& out) const noexcept override;
  DWORD GetLanguageCode(CqemString& out) const noexcept override;

 private:
  std::string m_numbered;
  bool m_bForwardGerman;
  std::map<DWORD, std::string> m_texts;
};

// Installs language texts for the scope of a test and restores the default after it.
class ScopedLanguageTexts {
 public:
  explicit ScopedLanguageTexts(CqemLanguageTexts* texts) { CqemSetLanguageTexts(texts); }
  ~ScopedLanguageTexts() { CqemSetLanguageTexts(nullptr); }
  ScopedLanguageTexts(const ScopedLanguageTexts&) = delete;
  ScopedLanguageTexts& operator=(const ScopedLanguageTexts&) = delete;
};

// Runs a /bin/sh command line and returns its standard output; throws when it fails.
std::string Shell(const std::string& command);

// The whole file (testing/files.h); throws std::runtime_error when it cannot be read.
using qem::testing::ReadWholeFile;

}  // namespace qem::cert::test
