// CqemRecipientInfoList: the owning list of an enveloped document's recipient records.
#pragma once

#include <memory>
#include <vector>

#include "core/base/mem_buffer.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;
class CqemDerFile;
class CqemRecipientInfo;
class CqemString;

class CqemRecipientInfoList final {
 public:
  CqemRecipientInfoList();
  CqemRecipientInfoList(const CqemRecipientInfoList&) = delete;
  CqemRecipientInfoList& operator=(const CqemRecipientInfoList&) = delete;
  ~CqemRecipientInfoList();

  DWORD GetCount() const noexcept { return m_records.GetCount(); }
  void DeleteAll() noexcept;
  // The record at index (still the list's), null past the end.
  CqemRecipientInfo* GetRecipient(DWORD index) const noexcept;
  // Appends the record, which the list then owns: 0x21000001 (deleted again when it cannot be
  // appended: 0xE100FFFA).
  DWORD Append(std::unique_ptr<CqemRecipientInfo> record) noexcept;
  // Removes the record at index, moving the later ones down: 1 with the record handed to out
  // (deleted without out), or -1 for an index outside the list.
  LONG RemoveAt(LONG index, std::unique_ptr<CqemRecipientInfo>* out = nullptr) noexcept;

  // Reads the children of the SET (or SEQUENCE) the file or cursor read last: each SEQUENCE,
  // [1] or [2] becomes a record, appended when it reads; the walk ends at the end of the SET or
  // at the first child of another tag. The last record's result, 0x21000001 when none was read.
  DWORD ReadFromDerFile(CqemDerFile& file);
  DWORD ReadFromStream(CqemA1Input& input, const CqemA1Cursor& cursor);

  // The sum of the records' encoded sizes.
  ULONGLONG GetEncodedLength() const;
  // Every record, in DER's order of a SET OF (whatever the list's order):
  // 0x21000001, or the status of the first failure.
  DWORD WriteDer(HANDLE file) const;
  DWORD EncodeDer(CqemString& out) const;

 private:
  DWORD EncodeInSetOrder(std::vector<CqemString>& encodings) const;

  CqemMemBuffer<std::unique_ptr<CqemRecipientInfo>> m_records;
};
