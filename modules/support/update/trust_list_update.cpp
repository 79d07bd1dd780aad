// Update packages for trust lists: the entry index of a trust-list file, entry lists and the rebuild.
#include "modules/support/update/trust_list_update.h"

#include <algorithm>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/base/der_cursor.h"
#include "core/trust/trust_list_file.h"
#include "modules/support/update/crl_update.h"
#include "modules/support/update/update_package.h"
#include "platform/os/file.h"

namespace {

// Rebuilds a trust list from the copy already held and an update package. CqemTrustListIndex walks
// the signed structure by its tags and records where the certificate set lies, converting a base64
// file to DER first when needed. CqemReadTrustListEntries turns that set and the package's two
// lists into records sorted by their DER, an order the removal step relies on.
// CqemApplyTrustListUpdate then drops, adds and renumbers entries, and WriteRebuilt puts them
// between the package's head and tail and checks the result before it takes the target's place.
// The noexcept entry points turn an exception into 0.
constexpr LONG kSequence = 0x30;
constexpr LONG kSet = 0x31;
constexpr LONG kInteger = 0x02;
constexpr LONG kOid = 0x06;
constexpr LONG kOctetString = 0x04;
constexpr LONG kUtcTime = 0x17;
constexpr LONG kGeneralizedTime = 0x18;
constexpr LONG kContext0 = 0xA0;
constexpr LONG kContext1 = 0xA1;

// The order RemoveInStep depends on: every list it is given has been sorted with this comparison.
bool DerBefore(const std::unique_ptr<CqemTrustListEntryRecord>& a,
               const std::unique_ptr<CqemTrustListEntryRecord>& b) {
  return a->element.Compare(b->element.GetData(), b->element.GetLength()) < 0;
}

// The certificate is decoded afresh from the element's bytes, so the new record shares nothing
// with the entry it came from. Null when the decoding fails, which makes the caller give up the
// whole rebuild.
std::unique_ptr<CqemTrustListEntryRecord> Copy(const CqemTrustListEntryRecord& entry) {
  auto copy = std::make_unique<CqemTrustListEntryRecord>();
  copy->order = entry.order;
  copy->element = entry.element;
  copy->certificate.m_der = entry.element;
  if (copy->certificate.Decode() != 1) return nullptr;
  return copy;
}

// Removes, walking the old list in step, each entry equal to one of remove; an entry not found
// ends the walk (both lists are sorted by their DER bytes).
void RemoveInStep(CqemTrustListEntryList& old, const CqemTrustListEntryList& remove) {
  // The position is never reset between removals. With old {A, B, D} and remove {B, D}, B goes at
  // index 1, D moves into index 1 and the search goes on from there. One removal takes out one
  // entry, even if the old list holds equal ones.
  size_t at = 0;
  for (const auto& entry : remove) {
    while (at < old.size() && !old[at]->element.IsEqual(entry->element)) ++at;
    if (at == old.size()) return;
    old.erase(old.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

// The old list's certificate set content, found at the offset its index recorded.
bool ReadOldEntries(const char* oldFile, CqemString& content) {
  // Load has to come before the second open: it may rewrite a base64 file as DER, and the offset
  // counts bytes of the DER form.
  CqemTrustListIndex index;
  if (index.Load(oldFile) != QEM_S_OK || index.m_dwOffset == 0) return false;
  CqemDerFile file;
  if (file.Open(oldFile) != QEM_S_OK) return false;
  if (file.SetPosition(index.m_dwOffset) != 0 || file.ReadNext() != kContext0) return false;
  return file.GetContent(content) == QEM_S_OK;
}

// A short write counts as a failure even when the call itself reports success.
bool WriteAll(HANDLE handle, const CqemString& bytes) {
  DWORD written = 0;
  return CqemSucceeded(bytes.WriteToHandle(handle, &written)) && written == bytes.GetLength();
}

// Head, entries and tail into a file beside target, moved into place when it has the
// structure of a trust list and reads and verifies as one.
bool WriteRebuilt(const char* target, const CqemString& head, const CqemTrustListEntryList& entries,
                  const CqemString& tail) {
  // Only elements are written between head and tail, so the head has to end with the certificate
  // set's own tag and length, already stating the new size.
  const std::string temp = std::string(target) + ".part";
  HANDLE handle = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(handle, head);
  for (const auto& entry : entries) ok = ok && WriteAll(handle, entry->element);
  ok = ok && WriteAll(handle, tail);
  // The handle was opened with share mode 0, so the checks below could not open the file while it
  // is held.
  CloseHandle(handle);
  if (ok) {
    // The inner blocks end both readers before the move, so neither object is still alive when the
    // file is renamed.
    CqemTrustListIndex index;
    ok = index.Parse(temp.c_str()) == QEM_S_OK;
  }
  if (ok) {
    CqemTrustListFile list;
    ok = list.Read(temp.c_str()) == QEM_S_OK;
  }
  if (ok) ok = MoveFileExA(temp.c_str(), target, MOVEFILE_REPLACE_EXISTING) != 0;
  if (!ok) DeleteFileA(temp.c_str());
  return ok;
}

}  // namespace

// ReadInside steps into the element just read, ReadNext goes on to its sibling. The offset is
// cleared first and set as the last step, so a failure on the way leaves it 0.
DWORD CqemTrustListIndex::Parse(const char* fileName) noexcept {
  try {
    m_dwOffset = 0;
    m_time.Free();
    // Building a std::string from a null pointer is undefined, hence the empty name.
    m_fileName = fileName ? fileName : "";
    const DWORD opened = m_file.Open(fileName);
    if (opened != QEM_S_OK) return opened;
    // ContentInfo { OID, [0] SignedData { INTEGER, SET digestAlgorithms, encapContentInfo, ...
    if (m_file.ReadNext() != kSequence || m_file.ReadInside() != kOid ||
        m_file.ReadNext() != kContext0 || m_file.ReadInside() != kSequence ||
        m_file.ReadInside() != kInteger || m_file.ReadNext() != kSet ||
        m_file.ReadNext() != kSequence)
      return 0;
    // The position now lies behind encapContentInfo, where the certificate set begins. It is kept
    // because reading the time descends into the content, and the walk must come back to this
    // level.
    const DWORD afterContent = m_file.GetPosition();
    // The list's thisUpdate: encapContentInfo { OID, [0] { CTL { subjectUsage, identifier?, time? } } }.
    if (m_file.ReadInside() == kOid && m_file.ReadNext() == kContext0 &&
        m_file.ReadInside() == kSequence && m_file.ReadInside() == kSequence) {
      LONG tag = m_file.ReadNext();
      if (tag == kOctetString) tag = m_file.ReadNext();
      if ((tag == kUtcTime || tag == kGeneralizedTime) && m_file.GetTlv(m_time) != QEM_S_OK)
        return 0;
    }
    // ... [0] certificates, [1] crls?, SET signerInfos }.
    if (m_file.SetPosition(afterContent) != 0 || m_file.ReadNext() != kContext0) return 0;
    LONG tag = m_file.ReadNext();
    if (tag == kContext1) tag = m_file.ReadNext();
    if (tag != kSet) {
      m_time.Free();
      return 0;
    }
    m_dwOffset = afterContent;
    return QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    m_dwOffset = 0;
    return 0;
  }
}

DWORD CqemTrustListIndex::Load(const char* fileName) noexcept {
  try {
    const DWORD parsed = Parse(fileName);
    // The later failure paths return this first status too, so a caller can still tell a file that
    // did not open from one with another structure.
    if (parsed == QEM_S_OK || !fileName) return parsed;
    CqemString text;
    if (text.LoadFile(fileName) != 1 || text.GetLength() == 0) return parsed;
    CqemString der;
    if (der.Base64Decode(text) != 1 || der.GetLength() == 0) return parsed;
    // Only a text that decodes into a trust list replaces the file, and never half-written.
    const std::string temp = std::string(fileName) + ".part";
    if (der.SaveFile(temp.c_str(), CREATE_ALWAYS) != QEM_S_OK) {
      DeleteFileA(temp.c_str());
      return parsed;
    }
    // Parse rather than Load, so the decoded text is not itself tried as base64.
    CqemTrustListIndex check;
    if (check.Parse(temp.c_str()) != QEM_S_OK) {
      check.m_file.Close();
      DeleteFileA(temp.c_str());
      return parsed;
    }
    // Both files are closed before the move, since Windows can refuse to replace or delete a file
    // that is still open.
    check.m_file.Close();
    m_file.Close();
    if (!MoveFileExA(temp.c_str(), fileName, MOVEFILE_REPLACE_EXISTING)) {
      DeleteFileA(temp.c_str());
      return parsed;
    }
    // The first attempt left the offset 0; this one fills the index from the DER now in place.
    return Parse(fileName);
  } catch (...) {
    qem::NoteCaught(__func__);
    return 0;
  }
}

DWORD CqemReadTrustListEntries(const CqemString& content, CqemTrustListEntryList& list,
                               DWORD flag) {
  CqemDerCursor cursor;
  bool first = true;
  while (true) {
    const LONG tag = cursor.ReadNext(content);
    if (first && tag != kSequence) return 1;  // no entries
    first = false;
    if (tag == -1) break;  // end of the content; a cut-off element is not
    if (tag != kSequence) return 0;
    auto record = std::make_unique<CqemTrustListEntryRecord>();
    if (flag == 0) {
      if (content.GetTlv(record->element, cursor) != 1) return 0;
    } else {
      // The copied cursor leaves the outer one ready for the next entry, and the limit keeps the
      // inner reads from running on into that entry.
      CqemDerCursor inner(cursor);
      inner.m_dwLimit = cursor.m_dwPosition;
      CqemString number;
      if (content.ReadTlvInside(inner) != kOctetString || content.GetTlvContent(number, inner) != 1)
        return 0;
      DWORD position = 0;
      LONG value = 0;
      if (CqemReadDeltaNumber(number, position, value) != 1) return 0;
      record->order = static_cast<DWORD>(value);
      // The content of this octet string is the whole certificate, so element has the same form as
      // under flag 0 and the two kinds of list can be compared byte by byte.
      if (inner.ReadNext(content) != kOctetString ||
          content.GetTlvContent(record->element, inner) != 1)
        return 0;
    }
    record->certificate.m_der = record->element;
    if (record->certificate.Decode() != 1) return 0;
    list.push_back(std::move(record));
  }
  std::stable_sort(list.begin(), list.end(), DerBefore);
  return 1;
}

DWORD CqemReadTrustListUpdateHead(const char* packageFile, CqemString& head) noexcept {
  try {
    CqemUpdatePackage package;
    if (!packageFile || !CqemReadUpdatePackage(packageFile, kUpdatePackageTrustList, package, true))
      return 0;
    head.MoveFrom(package.head);
    return 1;
  } catch (...) {
    qem::NoteCaught(__func__);
    return 0;
  }
}

DWORD CqemApplyTrustListUpdate(const char* packageFile, const char* oldFile,
                               const char* newFile) noexcept {
  try {
    if (!packageFile || !oldFile || !newFile) return 0;
    CqemUpdatePackage package;
    if (!CqemReadUpdatePackage(packageFile, kUpdatePackageTrustList, package, false)) return 0;
    CqemString oldContent;
    if (!ReadOldEntries(oldFile, oldContent)) return 0;
    CqemTrustListEntryList entries, listA, listB;
    if (CqemReadTrustListEntries(oldContent, entries, 0) != 1 ||
        CqemReadTrustListEntries(package.listA, listA, 0) != 1 ||
        CqemReadTrustListEntries(package.listB, listB, 1) != 1)
      return 0;

    RemoveInStep(entries, listA);
    // A certificate about to be added is first taken out if already held, so adding it does not
    // leave two copies.
    RemoveInStep(entries, listB);
    for (const auto& entry : listB) {
      auto copy = Copy(*entry);
      if (!copy) return 0;
      entries.push_back(std::move(copy));
    }

    // Running sums as order numbers; entries past the end of the numbers keep their own.
    DWORD position = 0;
    // The numbers apply by position: the remaining old entries in DER order, then the added ones
    // in DER order. The sum is unsigned and wraps, so negative deltas step back: 5, -3, 4 give 5,
    // 2, 6, which puts the second entry first.
    DWORD order = 0;
    for (auto& entry : entries) {
      LONG delta = 0;
      const DWORD read = CqemReadDeltaNumber(package.order, position, delta);
      if (read == 0) break;
      if (read != 1) return 0;
      order += static_cast<DWORD>(delta);
      entry->order = order;
    }
    // Entries with equal numbers keep the sequence they had before the sort.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a->order < b->order; });
    return WriteRebuilt(newFile, package.head, entries, package.tail) ? 1 : 0;
  } catch (...) {
    qem::NoteCaught(__func__);
    return 0;
  }
}
