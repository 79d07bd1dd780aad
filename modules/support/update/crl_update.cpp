// Update packages for revocation lists: package reading, delta numbers, entry lists and the rebuild.
#include "modules/support/update/crl_update.h"
#include "core/base/guard.h"
#include "modules/support/update/update_package.h"

#include <algorithm>
#include <string>

#include "core/base/file.h"
#include "core/der/time_value.h"
#include "core/crypto/inflate.h"
#include "core/base/der_cursor.h"
#include "core/der/der_file.h"
#include "core/revocation/crl.h"
#include "platform/os/file.h"

namespace {

// Rebuilds a revocation list from a compressed update package and the list already held. The
// package reader checks version and kind and inflates the parts; the entry reader turns list A,
// list B and the old list into records sorted the same way. The apply step joins A, the untouched
// middle of the old list and B, gives each record a number from the delta-coded order data, and
// sorts by it. Head, entries and tail then go to a temporary file that replaces the target only
// after parsing as a list. The order numbers are assigned by position, so the first sort has to be
// exactly the one the package was made with.
constexpr LONG kSequence = 0x30;
constexpr LONG kInteger = 0x02;
constexpr LONG kOctetString = 0x04;
constexpr LONG kUtcTime = 0x17;
constexpr LONG kGeneralizedTime = 0x18;

// Revocation time first (earlier first), then the serial number bytes.
bool EntryBefore(const CqemCrlEntryRecord& a, const CqemCrlEntryRecord& b) {
  const LONG byTime = CqemTime(a.time).Compare(CqemTime(b.time));
  // Only equal times fall through to the serial: of two entries revoked at the same second, serial
  // 03 comes before 05.
  if (byTime != 0) return byTime < 0;
  return a.serial.Compare(b.serial.GetData(), b.serial.GetLength()) < 0;
}

// The old list's revokedCertificates content, found at the entry-list offset its parse recorded.
bool ReadOldEntries(const char* oldFile, CqemString& content) {
  CqemCrl crl;
  // LoadFile has to run before the file is opened below: it rewrites a text file as DER, and the
  // recorded offset counts bytes of the DER form. An offset of 0 means there is no entry list to
  // build on.
  if (!CqemSucceeded(crl.LoadFile(oldFile)) || crl.m_dwEntriesOffset == 0) return false;
  CqemDerFile file;
  if (file.Open(oldFile) != QEM_S_OK) return false;
  // Reading the tag at the offset again confirms that it really points at the entry list's
  // SEQUENCE.
  if (file.SetPosition(crl.m_dwEntriesOffset) != 0 || file.ReadNext() != kSequence) return false;
  return file.GetContent(content) == QEM_S_OK;
}

// Position of the entry whose element equals the given one; -1 when none.
LONG FindEntry(const CqemCrlEntryList& list, const CqemString& element) {
  // The whole element is compared, so an entry with the same serial but another date or extension
  // is no match.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].element.IsEqual(element)) return static_cast<LONG>(i);
  return -1;
}

bool WriteAll(HANDLE handle, const CqemString& bytes) {
  DWORD written = 0;
  // A short write counts as a failure even when the call itself succeeds.
  return CqemSucceeded(bytes.WriteToHandle(handle, &written)) && written == bytes.GetLength();
}

// Head, entries and tail into a file beside target, moved into place when it parses as a list.
bool WriteRebuilt(const char* target, const CqemString& head, const CqemCrlEntryList& entries,
                  const CqemString& tail) {
  // Being in the target's own directory, the file can be moved into place by a rename on the same
  // volume.
  const std::string temp = std::string(target) + ".part";
  HANDLE handle = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(handle, head);
  // Once a write fails, ok stays false and the remaining entries are skipped.
  for (const CqemCrlEntryRecord& entry : entries) ok = ok && WriteAll(handle, entry.element);
  ok = ok && WriteAll(handle, tail);
  // The handle was opened without sharing, so it must be closed before ParseFile can open the file
  // and before the move.
  CloseHandle(handle);
  if (ok) {
    CqemCrl check;
    ok = check.ParseFile(temp.c_str()) == 1;
  }
  if (ok) ok = MoveFileExA(temp.c_str(), target, MOVEFILE_REPLACE_EXISTING) != 0;
  // Covers failed writes, a file that does not parse and a failed move alike, so no partial file
  // stays behind.
  if (!ok) DeleteFileA(temp.c_str());
  return ok;
}

}  // namespace

bool CqemReadUpdatePackage(const char* path, DWORD kind, CqemUpdatePackage& out, bool headOnly) {
  CqemDerFile file;
  if (file.Open(path) != QEM_S_OK) return false;
  if (file.ReadNext() != kSequence) return false;
  DWORD value = 0;
  // ReadInside steps into the outer SEQUENCE; from there each ReadNext moves on by one element, so
  // the checks must follow the package's field order.
  if (file.ReadInside() != kInteger || file.ReadInteger(&value) != 0 || value != 1) return false;
  if (file.ReadNext() != kInteger || file.ReadInteger(&value) != 0 || value != kind) return false;
  if (file.ReadNext() != kGeneralizedTime || file.ReadNext() != kGeneralizedTime) return false;
  // The array order is the order of the OCTET STRINGs in the package; swapping two would silently
  // exchange their contents.
  CqemString* parts[] = {&out.head, &out.tail, &out.listA, &out.listB, &out.order};
  for (CqemString* part : parts) {
    if (file.ReadNext() != kOctetString || file.GetContent(*part) != QEM_S_OK) return false;
  }
  // All five parts must be present even here, but only the head is inflated; the others are left
  // compressed in out.
  if (headOnly) return CqemInflate(out.head) == 1;
  for (CqemString* part : parts)
    if (CqemInflate(*part) != 1) return false;
  return true;
}

DWORD CqemReadDeltaNumber(const CqemString& data, DWORD& position, LONG& value) noexcept {
  // Returns without touching position or value, which lets a caller loop until the result is no
  // longer 1.
  if (position >= data.GetLength()) return 0;
  const BYTE* bytes = data.GetData();
  const BYTE header = bytes[position];
  if ((header & 0xE0) != 0xC0) return QEM_E_EXCEPTION;
  LONG number = header & 0x07;
  DWORD next = position + 1;
  if (header & 0x08) {
    // A count of 0 would deliver no value at all; it is refused like any other bad count.
    const DWORD count = header & 0x07;
    if (count == 0 || count > 4 || next + count > data.GetLength()) return QEM_E_EXCEPTION;
    DWORD raw = 0;
    // For CA 01 00 the header's low bits give a count of 2, and the loop makes 0x01, then 0x0100,
    // which is 256. The bytes carry no sign: C9 80 is 128.
    for (DWORD i = 0; i < count; ++i) raw = (raw << 8) | bytes[next + i];
    number = static_cast<LONG>(raw);
    next += count;
  }
  // Negated as unsigned, since negating the lowest LONG directly would overflow. D3 has this bit
  // set and a value of 3, so it gives -3.
  if (header & 0x10) number = static_cast<LONG>(0u - static_cast<DWORD>(number));
  value = number;
  position = next;
  return 1;
}

bool CqemReadCrlEntries(const CqemString& content, CqemCrlEntryList& out) {
  out.clear();
  CqemDerCursor cursor;
  DWORD index = 0;
  while (true) {
    const LONG tag = cursor.ReadNext(content);
    if (tag != kSequence) {
      if (index == 0) return false;  // empty, or not starting with an entry
      break;
    }
    // Inside the entry, never past its end.
    CqemDerCursor inner(cursor);
    // The outer cursor already stands behind this entry, so its position is the limit that keeps a
    // short entry from borrowing its time from the next one.
    inner.m_dwLimit = cursor.m_dwPosition;
    CqemCrlEntryRecord record;
    if (content.ReadTlvInside(inner) != kInteger) return false;
    content.GetTlvContent(record.serial, inner);
    const LONG timeTag = inner.ReadNext(content);
    if (timeTag != kUtcTime && timeTag != kGeneralizedTime) return false;
    content.GetTlv(record.time, inner);
    content.GetTlv(record.element, cursor);
    // The index is the place in the content, taken before the sort below.
    record.index = index++;
    out.push_back(std::move(record));
  }
  std::stable_sort(out.begin(), out.end(), EntryBefore);
  return true;
}

DWORD CqemReadCrlUpdateHead(const char* packageFile, CqemString& head) noexcept {
  try {
    CqemUpdatePackage package;
    if (!packageFile || !CqemReadUpdatePackage(packageFile, kUpdatePackageCrl, package, true))
      return 0;
    // The caller's head changes only on success.
    head.MoveFrom(package.head);
    return 1;
  } catch (...) {
    qem::NoteCaught(__func__);
    return 0;
  }
}

DWORD CqemApplyCrlUpdate(const char* packageFile, const char* oldFile,
                         const char* newFile) noexcept {
  try {
    if (!packageFile || !oldFile || !newFile) return 0;
    CqemUpdatePackage package;
    if (!CqemReadUpdatePackage(packageFile, kUpdatePackageCrl, package, false)) return 0;
    CqemString oldContent;
    if (!ReadOldEntries(oldFile, oldContent)) return 0;
    CqemCrlEntryList oldEntries, merged, listB;
    // An empty list is refused here, which is what makes back() and front() below valid.
    if (!CqemReadCrlEntries(oldContent, oldEntries) || !CqemReadCrlEntries(package.listA, merged) ||
        !CqemReadCrlEntries(package.listB, listB))
      return 0;

    // A's last entry and B's first entry are anchors in the old list; the old entries
    // strictly between them are the unchanged middle of the new list.
    const LONG first = FindEntry(oldEntries, merged.back().element);
    const LONG second = FindEntry(oldEntries, listB.front().element);
    if (first < 0 || second < 0 || first == static_cast<LONG>(oldEntries.size()) - 1) return 0;
    // If A ends with old entry 1 and B starts with old entry 3, only entry 2 is copied; the
    // anchors themselves come in with A and B.
    for (LONG i = first + 1; i < second; ++i) merged.push_back(oldEntries[i]);
    for (CqemCrlEntryRecord& entry : listB) merged.push_back(std::move(entry));

    DWORD position = 0;
    DWORD order = 0;
    for (CqemCrlEntryRecord& entry : merged) {
      LONG delta = 0;
      if (CqemReadDeltaNumber(package.order, position, delta) != 1) return 0;
      // Numbers are running sums, and the unsigned addition also handles negative steps: 5
      // followed by a delta of -2 gives 3. Each merged entry needs its own number; too few end the
      // update.
      order += static_cast<DWORD>(delta);
      entry.order = order;
    }
    std::stable_sort(
        merged.begin(), merged.end(),
        [](const CqemCrlEntryRecord& a, const CqemCrlEntryRecord& b) { return a.order < b.order; });
    return WriteRebuilt(newFile, package.head, merged, package.tail) ? 1 : 0;
  } catch (...) {
    qem::NoteCaught(__func__);
    return 0;
  }
}
