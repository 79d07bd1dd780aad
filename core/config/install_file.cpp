// Data\qemCertCRL.ini through the profile functions, sections told apart by subject and SHA-512.
#include "core/config/install_file.h"

#include <cctype>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/hash/sha_hash.h"
#include "core/ident/data_files.h"
#include "platform/os/profile.h"

namespace {

constexpr DWORD kFirstNamesBuffer = 2048;
constexpr DWORD kFirstValueBuffer = 512;

// The section-name form of a rendered subject.
std::string SectionName(const CqemString& subjectText) {
  std::string text(subjectText.GetText(), subjectText.GetLength());
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR LF pair is consumed as one line end, so it gives one comma: "CN=A", CR LF, "O=B", CR LF
    // becomes "CN=A,O=B," and the trailing comma is then dropped. A CR without LF is copied
    // unchanged.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ',';
      ++i;
    } else {
      out += text[i] == '\n' ? ',' : text[i];
    }
  }
  while (!out.empty() && out.back() == ',') out.pop_back();
  return out;
}

// Gives two upper-case digits per byte, 128 characters for SHA-512. The lookup compares this text
// exactly, so the case and the leading zeros matter.
std::string Sha512Hex(const CqemString& image) {
  CqemShaHash hash(CqemShaHash::kSha512);
  hash.Update(image.GetData(), image.GetLength());
  BYTE digest[CqemShaHash::kMaxDigestSize];
  hash.FinalToBuffer(digest);
  std::string hex;
  char pair[3];
  for (DWORD i = 0; i < hash.GetDigestSize(); ++i) {
    std::snprintf(pair, sizeof pair, "%02X", digest[i]);
    hex += pair;
  }
  return hex;
}

// All section names; the buffer doubles while the answer fills it.
std::vector<std::string> SectionNames(const std::string& file) {
  std::vector<char> buffer(kFirstNamesBuffer);
  DWORD length;
  // The profile function reports a list that did not fit by returning the buffer size less 2. An
  // answer of 2046 for 2048 bytes therefore means a second read with 4096.
  while ((length = GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(buffer.size()),
                                                  file.c_str())) == buffer.size() - 2)
    buffer.resize(buffer.size() * 2);
  std::vector<std::string> names;
  // The names lie one after another, each ended by a zero, so each step skips the name and its
  // zero; an empty name marks the end of the list.
  for (DWORD at = 0; at < length && buffer[at] != '\0';) {
    names.emplace_back(&buffer[at]);
    at += static_cast<DWORD>(names.back().size()) + 1;
  }
  return names;
}

std::string Value(const std::string& file, const std::string& section, const char* key) {
  std::vector<char> buffer(kFirstValueBuffer);
  DWORD length;
  // For a single value, truncation shows as the buffer size less 1, here 511 of 512. The empty
  // default makes a missing key look the same as an empty one.
  while ((length = GetPrivateProfileStringA(section.c_str(), key, "", buffer.data(),
                                            static_cast<DWORD>(buffer.size()), file.c_str())) ==
         buffer.size() - 1)
    buffer.resize(buffer.size() * 2);
  return std::string(buffer.data(), length);
}

// A sort prefix "#", digits and blanks in front of the subject does not count.
std::string WithoutSortPrefix(const std::string& name) {
  // "#12 CN=A" becomes "CN=A", and a "#" without digits is removed as well. A "#" further along in
  // the name is left alone.
  if (name.empty() || name[0] != '#') return name;
  size_t at = 1;
  while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
  while (at < name.size() && std::isspace(static_cast<unsigned char>(name[at]))) ++at;
  return name.substr(at);
}

// Applied to the stored digest only, which may thus be written in groups. The case is not changed,
// so lower-case hex does not match.
std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char ch : text)
    if (ch != ' ' && ch != '\t') out += ch;
  return out;
}

}  // namespace

DWORD CqemFindInstallFileValue(const CqemString& subjectText, const CqemString& image,
                               const char* key, CqemString& out) noexcept {
  return CqemFindInstallFileValue([&] { return subjectText; }, image, key, out);
}

DWORD CqemFindInstallFileValue(const std::function<CqemString()>& subjectText,
                               const CqemString& image, const char* key, CqemString& out) noexcept {
  if (!key || !*key) return QEM_E_INVALID_PARAMETER;
  try {
    CqemDataFiles& files = CqemGetDataFiles();
    CqemString path;
    if (files.GetLibraryFolder(path) != QEM_S_OK) return 0;
    path.Append("Data/qemCertCRL.ini");
    if (!files.MayRead(path)) return 0;
    const std::string file(path.GetText(), path.GetLength());

    const std::vector<std::string> sections = SectionNames(file);
    if (sections.empty()) return 0;
    const std::string subject = SectionName(subjectText());
    // The digest only once a section carries the subject: most certificates have none.
    std::string digest;
    for (const std::string& section : sections) {
      // Each failed test moves on to the next section instead of ending the search. Of two
      // sections "#1 CN=A" and "#2 CN=A", the second is still tried when the first has another
      // digest, or has the right digest but no value for key.
      if (WithoutSortPrefix(section) != subject) continue;
      if (digest.empty()) digest = Sha512Hex(image);
      if (WithoutBlanks(Value(file, section, "DigestSHA512")) != digest) continue;
      const std::string value = Value(file, section, key);
      if (value.empty()) continue;
      if (out.SetBytes(value.data(), static_cast<DWORD>(value.size())) != 1) return QEM_E_MEMORY;
      return QEM_S_OK;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    // Only an allocation failure is turned into a code. Any other exception thrown by subjectText
    // would leave a noexcept function and end the process.
    return QEM_E_MEMORY;
  }
}

// The result tells about the lookup, not the conversion: QEM_S_OK also comes back for text that is
// no number, so the caller should set number to a default first. "1F" and "0x1F" both give 31.
DWORD CqemFindInstallFileNumber(const CqemString& subjectText, const CqemString& image,
                                const char* key, DWORD* number) noexcept {
  CqemString text;
  const DWORD rc = CqemFindInstallFileValue(subjectText, image, key, text);
  unsigned long value = 0;
  if (rc == QEM_S_OK && number && std::sscanf(text.GetText(), "%lx", &value) == 1)
    *number = static_cast<DWORD>(value);
  return rc;
}
