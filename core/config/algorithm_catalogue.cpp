// The algorithm catalogue: the period in force, the per-algorithm value and its key conditions.
#include "core/config/algorithm_catalogue.h"

#include <string>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/base/ini_read.h"
#include "core/crypto/crypto_provider.h"
#include "core/ident/data_files.h"

namespace {

constexpr DWORD kRestricted = 0x80000000u;
constexpr DWORD kRsaCondition = 0x40000000u;
constexpr DWORD kEcCondition = 0x20000000u;
// Limits which bits of the caller's use can trigger a restriction; a use bit outside this mask
// never makes an algorithm unsuitable.
constexpr DWORD kUseBits = 0x00E0F000u;

// Leaves out unchanged when the read fails. The string assignment may throw, so callers need a
// handler, as Check has.
bool ReadText(const char* file, const char* section, const char* key, std::string& out) {
  CqemString value;
  if (CqemReadIniString(file, section, key, value, nullptr) != QEM_S_OK) return false;
  out.assign(value.GetText(), value.GetLength());
  return true;
}

// The low byte of value is an index into the table, not a bit count: 3 asks for at least 1728
// bits. An index above 5 fails for every key.
bool RsaKeyMeets(DWORD value, const CqemString& key) {
  static constexpr DWORD kMinimum[] = {1024, 1280, 1536, 1728, 1976, 2048};
  const DWORD level = value & 0xFF;
  if (level >= sizeof kMinimum / sizeof kMinimum[0]) return false;
  return CqemRsaKeyBits(key) >= kMinimum[level];
}

// Two four-bit fields of value are read: bits 4 to 7 choose the smallest order, bits 0 to 3 the
// size rule. 0x11 asks for an order of at least 224 and a size of at least 192 when primeField is
// set, 191 otherwise. A field value without a case fails the key.
bool EcKeyMeets(DWORD value, const CqemString& key) {
  DWORD order = 0, primeField = 0;
  const DWORD size = CqemCryptoProvider::Instance().GetKeyInfo(key, &order, &primeField, nullptr);
  switch ((value >> 4) & 0xF) {
    case 0:
      if (order < 180) return false;
      break;
    case 1:
      if (order < 224) return false;
      break;
    default:
      return false;
  }
  switch (value & 0xF) {
    case 0:
      return true;
    case 1:
      return size >= (primeField ? 192u : 191u);
    default:
      return false;
  }
}

}  // namespace

DWORD CqemAlgorithmCatalogue::Open() noexcept {
  // Cleared first, so that a failed reopening leaves the catalogue closed instead of keeping the
  // earlier state.
  m_state = 0;
  const CqemDataFiles& files = CqemGetDataFiles();
  CqemString path;
  if (files.GetLibraryFolder(path) != QEM_S_OK) return QEM_E_FAILURE;
  // Either separator at the end of the folder is accepted, so a slash is added only where none
  // stands: both "C:\Lib" and "C:\Lib\" lead to the same file.
  const BYTE last = path.GetLength() ? path.GetData()[path.GetLength() - 1] : 0;
  if (last != '/' && last != '\\') path.AppendChar('/');
  path.Append("Data/qemAlgCat.ini");
  if (m_path.SetBytes(path.GetData(), path.GetLength()) != 1) return QEM_E_MEMORY;
  // A catalogue the checker does not vouch for is never opened.
  if (!files.MayRead(m_path)) return QEM_E_FAILURE;
  m_state = QEM_S_OK;
  return QEM_S_OK;
}

DWORD CqemAlgorithmCatalogue::GetDescription(CqemString& description,
                                             CqemString& version) const noexcept {
  if (!IsOpen()) return QEM_E_EXCEPTION;
  // Both reads run before the results are combined, so version is still looked up when the
  // description is missing.
  const bool a = CqemReadIniString(m_path.GetText(), "General", "Description", description,
                                   nullptr) == QEM_S_OK;
  const bool b =
      CqemReadIniString(m_path.GetText(), "General", "Version", version, nullptr) == QEM_S_OK;
  return a && b ? QEM_S_OK : QEM_E_EXCEPTION;
}

// Passes no key, so Suitable answers false for a hash whose entry restricts one of the requested
// uses.
DWORD CqemAlgorithmCatalogue::CheckHash(LONG& unsuitable, CqemString& date, const char* profileId,
                                        const char* algorithmKey, DWORD use) const noexcept {
  return Check(unsuitable, date, profileId, algorithmKey, use, nullptr);
}

DWORD CqemAlgorithmCatalogue::CheckSignature(LONG& unsuitable, CqemString& date,
                                             const char* profileId, const char* algorithmKey,
                                             DWORD use,
                                             const CqemString& publicKey) const noexcept {
  return Check(unsuitable, date, profileId, algorithmKey, use, &publicKey);
}

// An entry that cannot be read as a number counts as unsuitable. With value 0xC0008003 and use
// 0x8000 the restriction applies and the RSA condition asks for 1728 bits; with use 0x4000 no
// listed use matches, so the answer is true without looking at the key.
bool CqemAlgorithmCatalogue::Suitable(const char* period, const char* algorithmKey, DWORD use,
                                      const CqemString* publicKey) const noexcept {
  DWORD value = 0;
  if (CqemIniReadNumber(m_path.GetText(), period, algorithmKey, value) != QEM_S_OK) return false;
  if (!(value & kRestricted) || !(value & use & kUseBits)) return true;
  // A restricted use needs a key to judge and at least one condition to judge it by. When both
  // condition bits are set, the key has to pass both tests.
  if (!publicKey || !(value & (kRsaCondition | kEcCondition))) return false;
  if ((value & kRsaCondition) && !RsaKeyMeets(value, *publicKey)) return false;
  if ((value & kEcCondition) && !EcKeyMeets(value, *publicKey)) return false;
  return true;
}

DWORD CqemAlgorithmCatalogue::Check(LONG& unsuitable, CqemString& date, const char* profileId,
                                    const char* algorithmKey, DWORD use,
                                    const CqemString* publicKey) const noexcept {
  if (!IsOpen()) return QEM_E_FAILURE;
  if (!profileId || !algorithmKey) return QEM_E_INVALID_PARAMETER;
  const char* file = m_path.GetText();
  try {
    std::string profile = profileId, inForce;
    if (!ReadText(file, profile.c_str(), "0", inForce)) {
      const size_t dot = profile.rfind('.');
      if (dot == std::string::npos) return 0;
      profile.resize(dot);
      if (!ReadText(file, profile.c_str(), "0", inForce)) return 0;
    }
    std::string period;
    if (!ReadText(file, profile.c_str(), inForce.c_str(), period)) return QEM_E_EXCEPTION;
    if (Suitable(period.c_str(), algorithmKey, use, publicKey)) return QEM_S_OK;

    // Set before the dates are read, so the verdict stands even when a missing "Date" ends the
    // call with QEM_E_EXCEPTION.
    unsuitable = -1;
    std::string found;
    // The date of the period in force is the starting value; it remains if no listed period proves
    // unsuitable.
    if (!ReadText(file, period.c_str(), "Date", found)) return QEM_E_EXCEPTION;
    // The first listed period with the same verdict says since when it is unsuitable.
    for (int n = 1;; ++n) {
      // Periods are numbered from 1 without gaps, because the first missing number ends the
      // search: with keys 1, 2 and 4, period 4 is not reached.
      std::string listed;
      if (!ReadText(file, profile.c_str(), std::to_string(n).c_str(), listed)) break;
      if (Suitable(listed.c_str(), algorithmKey, use, publicKey)) continue;
      if (!ReadText(file, listed.c_str(), "Date", found)) return QEM_E_EXCEPTION;
      break;
    }
    const std::string current(date.GetText(), date.GetLength());
    // Compares as text, byte by byte. Passing the same date through several checks therefore keeps
    // the smallest: "2012" is replaced by "2010", while "2008" stays.
    if (current.empty() || current > found) {
      if (date.SetBytes(found.data(), static_cast<DWORD>(found.size())) != 1) return QEM_E_MEMORY;
    }
    return QEM_S_OK;
  } catch (...) {
    // The string operations above can throw, and an exception leaving a noexcept method would end
    // the process.
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
}
