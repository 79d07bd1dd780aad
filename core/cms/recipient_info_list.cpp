// CqemRecipientInfoList: reading the recipient records in their order, writing them in DER's.
#include "core/cms/recipient_info_list.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cms/internal/der_file_walk.h"
#include "core/cms/internal/der_writer.h"
#include "core/cms/internal/stream_walk.h"
#include "core/cms/recipient_info.h"
#include "core/der/a1_cursor.h"

namespace {

// Both readers use this as their end condition too: any other value, such as 0xA3 for a password
// recipient, stops the walk rather than being skipped.
bool IsRecipientTag(LONG tag) { return tag == 0x30 || tag == 0xA1 || tag == 0xA2; }

// DER's order of a SET OF: the encodings ascending as octet strings, the shorter one padded
// with zero octets at its end.
bool ComesFirstInSet(const CqemString& a, const CqemString& b) {
  // The first differing octet decides, not the length: 30 81 F0 ... comes before 30 82 01 ...
  // because 0x81 < 0x82. With the padding, 05 and 05 00 compare equal, and equal strings must give
  // false both ways for the sort to work.
  const DWORD length = std::max(a.GetLength(), b.GetLength());
  for (DWORD i = 0; i < length; ++i) {
    const BYTE x = i < a.GetLength() ? a.GetData()[i] : 0;
    const BYTE y = i < b.GetLength() ? b.GetData()[i] : 0;
    if (x != y) return x < y;
  }
  return false;
}

}  // namespace

CqemRecipientInfoList::CqemRecipientInfoList() = default;

// Defined where CqemRecipientInfo is complete, because a unique_ptr cannot delete a type that is
// only forward-declared, as it is in the header.
CqemRecipientInfoList::~CqemRecipientInfoList() { DeleteAll(); }

void CqemRecipientInfoList::DeleteAll() noexcept {
  while (m_records.GetCount()) {
    // The record is moved out of its slot first and deleted at the end of the loop body, when the
    // list has already shrunk.
    const std::unique_ptr<CqemRecipientInfo> last = std::move(m_records[m_records.GetCount() - 1]);
    m_records.EraseRange(m_records.end() - 1, m_records.end());
  }
}

CqemRecipientInfo* CqemRecipientInfoList::GetRecipient(DWORD index) const noexcept {
  return index < m_records.GetCount() ? m_records[index].get() : nullptr;
}

DWORD CqemRecipientInfoList::Append(std::unique_ptr<CqemRecipientInfo> record) noexcept {
  try {
    m_records.Add(std::move(record));
  } catch (const std::bad_alloc&) {
    // The record is owned by the parameter or by a temporary of the call, so it is deleted on this
    // path as well.
    return QEM_E_MEMORY;
  }
  return QEM_S_OK;
}

LONG CqemRecipientInfoList::RemoveAt(LONG index, std::unique_ptr<CqemRecipientInfo>* out) noexcept {
  if (index < 0 || static_cast<DWORD>(index) >= m_records.GetCount()) return -1;
  // Moving the pointer out before the erase keeps the record alive for out. Removing index 1 of
  // three records makes the old index 2 the new index 1, so indexes held by callers shift.
  std::unique_ptr<CqemRecipientInfo> removed = std::move(m_records[static_cast<DWORD>(index)]);
  m_records.EraseRange(m_records.begin() + index, m_records.begin() + index + 1);
  if (out) *out = std::move(removed);
  return 1;
}

DWORD CqemRecipientInfoList::ReadFromDerFile(CqemDerFile& file) {
  // Nothing is cleared before the walk: the records read are added to those the list already
  // holds.
  const DWORD end = qem::cms::ElementEnd(file);
  DWORD position = file.GetContentStart();
  DWORD result = QEM_S_OK;
  for (;;) {
    const LONG tag = qem::cms::ReadAt(file, position, end);
    if (!IsRecipientTag(tag)) break;
    // The next position must be taken before the record is read, because that read leaves the file
    // on one of the record's inner elements.
    position = qem::cms::ElementEnd(file);
    auto record = std::make_unique<CqemRecipientInfo>();
    result = record->ReadFromDerFile(file);
    // A record that does not read is dropped and the walk goes on, while result follows the latest
    // one: good, bad, good appends two and returns 1; good, bad appends one and returns 0.
    if (result == 1 && Append(std::move(record)) != QEM_S_OK) return QEM_E_MEMORY;
  }
  return result;
}

DWORD CqemRecipientInfoList::ReadFromStream(CqemA1Input& input, const CqemA1Cursor& cursor) {
  CqemA1Cursor child = qem::cms::Inside(cursor);
  DWORD result = QEM_S_OK;
  for (;;) {
    const LONG tag = child.ReadNext(input);
    if (!IsRecipientTag(tag)) break;
    auto record = std::make_unique<CqemRecipientInfo>();
    // The record takes child as const, so the next ReadNext continues behind this record and no
    // position has to be kept. Success is 0x21000001 here, against 1 in the file form.
    result = record->ReadFromStream(input, child);
    if (result == QEM_S_OK && Append(std::move(record)) != QEM_S_OK) return QEM_E_MEMORY;
  }
  return result;
}

ULONGLONG CqemRecipientInfoList::GetEncodedLength() const {
  // The order of the records does not change the sum, so no sorting is needed here.
  ULONGLONG n = 0;
  for (DWORD i = 0; i < GetCount(); ++i)
    if (const CqemRecipientInfo* record = GetRecipient(i)) n += record->GetEncodedLength();
  return n;
}

// The records' encodings in the order DER gives the SET they make up; 1, or the status of the
// first failure.
DWORD CqemRecipientInfoList::EncodeInSetOrder(std::vector<CqemString>& encodings) const {
  try {
    // Each record gets its own empty string, since its EncodeDer appends to what it is given.
    encodings.assign(GetCount(), CqemString());
    for (DWORD i = 0; i < GetCount(); ++i) {
      const CqemRecipientInfo* record = GetRecipient(i);
      if (!record) return QEM_E_EXCEPTION;
      const DWORD encoded = record->EncodeDer(encodings[i]);
      if (encoded != 1) return encoded;
    }
    // The encodings are sorted, not the records, so the list's own order and its indexes stay as
    // they are.
    std::stable_sort(encodings.begin(), encodings.end(), ComesFirstInSet);
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
  return 1;
}

DWORD CqemRecipientInfoList::WriteDer(HANDLE file) const {
  std::vector<CqemString> encodings;
  // All records are encoded before the first write, so a failure here leaves the file untouched.
  // Only the records are written, without the header of the SET around them.
  const DWORD encoded = EncodeInSetOrder(encodings);
  if (encoded != 1) return encoded;
  qem::cms::HandleWriter writer(file);
  for (const CqemString& encoding : encodings) writer.Write(encoding);
  // The writer is asked once after the loop, and its success is turned into 0x21000001.
  return writer.IsOk() ? QEM_S_OK : writer.GetResult();
}

DWORD CqemRecipientInfoList::EncodeDer(CqemString& out) const {
  std::vector<CqemString> encodings;
  const DWORD encoded = EncodeInSetOrder(encodings);
  if (encoded != 1) return encoded;
  for (const CqemString& encoding : encodings)
    if (qem::cms::AppendBytes(out, encoding) != 1) return QEM_E_MEMORY;
  return QEM_S_OK;
}
