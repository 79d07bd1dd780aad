// CqemRecipientInfoList: reading and writing the recipient records in their order.
#include "core/cms/recipient_info_list.h"

#include <memory>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cms/internal/der_file_walk.h"
#include "core/cms/internal/stream_walk.h"
#include "core/cms/recipient_info.h"
#include "core/der/a1_cursor.h"

namespace {

bool IsRecipientTag(LONG tag) { return tag == 0x30 || tag == 0xA1 || tag == 0xA2; }

}  // namespace

CqemRecipientInfoList::~CqemRecipientInfoList() { DeleteAll(); }

void CqemRecipientInfoList::DeleteAll() noexcept {
  while (GetCount() > 0) {
    void* element = nullptr;
    RemoveAt(static_cast<LONG>(GetCount() - 1), &element);
    delete static_cast<CqemRecipientInfo*>(element);
  }
}

CqemRecipientInfo* CqemRecipientInfoList::GetRecipient(DWORD index) const noexcept {
  void* element = nullptr;
  return GetAt(index, &element) == QEM_S_OK ? static_cast<CqemRecipientInfo*>(element) : nullptr;
}

DWORD CqemRecipientInfoList::Append(CqemRecipientInfo* record) noexcept {
  std::unique_ptr<CqemRecipientInfo> owned(record);
  try {
    if (Add(owned.get()) != QEM_S_OK) return QEM_E_MEMORY;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
  owned.release();
  return QEM_S_OK;
}

DWORD CqemRecipientInfoList::ReadFromDerFile(CqemDerFile& file) {
  const DWORD end = qem::cms::ElementEnd(file);
  DWORD position = file.GetContentStart();
  DWORD result = QEM_S_OK;
  for (;;) {
    const LONG tag = qem::cms::ReadAt(file, position, end);
    if (!IsRecipientTag(tag)) break;
    position = qem::cms::ElementEnd(file);
    auto record = std::make_unique<CqemRecipientInfo>();
    result = record->ReadFromDerFile(file);
    if (result == 1 && Append(record.release()) != QEM_S_OK) return QEM_E_MEMORY;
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
    result = record->ReadFromStream(input, child);
    if (result == QEM_S_OK && Append(record.release()) != QEM_S_OK) return QEM_E_MEMORY;
  }
  return result;
}

ULONGLONG CqemRecipientInfoList::GetEncodedLength() const {
  ULONGLONG n = 0;
  for (DWORD i = 0; i < GetCount(); ++i)
    if (const CqemRecipientInfo* record = GetRecipient(i)) n += record->GetEncodedLength();
  return n;
}

DWORD CqemRecipientInfoList::WriteDer(HANDLE file) const {
  for (DWORD i = 0; i < GetCount(); ++i) {
    const CqemRecipientInfo* record = GetRecipient(i);
    if (!record) return QEM_E_EXCEPTION;
    const DWORD written = record->WriteDer(file);
    if (written != 1) return written;
  }
  return QEM_S_OK;
}

DWORD CqemRecipientInfoList::EncodeDer(CqemString& out) const {
  for (DWORD i = 0; i < GetCount(); ++i) {
    const CqemRecipientInfo* record = GetRecipient(i);
    if (!record) return QEM_E_EXCEPTION;
    const DWORD encoded = record->EncodeDer(out);
    if (encoded != 1) return encoded;
  }
  return QEM_S_OK;
}
