// The rows of the signature property tables and the cells both table kinds (CMS, XML) share.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemStringTable;
class CqemTime;

namespace qem::cert {

// One row: title, value, detail, the 4-byte flag word and a reference. The reference cell is
// empty, or 4 bytes (a list index, little-endian) when index is set, or sizeof(void*) bytes
// (the host-order address of a CqemString in the signature record, valid while the record
// lives) when address is set: the dialogs tell the two forms apart by the cell's length.
struct PropertyRow {
  CqemString title;
  CqemString value;
  CqemString detail;
  DWORD flags = 0;
  LONG index = -1;                      // none
  const CqemString* address = nullptr;  // none
};

// Flag words of the property tables.
inline constexpr DWORD kRowSignerCertificate = 4;
inline constexpr DWORD kRowSignedBase = 0x80000000;
inline constexpr DWORD kRowTimeAddition = 0x100;
inline constexpr DWORD kRowLongText = 0x80000200;
inline constexpr DWORD kRowDocument = 0x80000300;
inline constexpr DWORD kRowKnownDocument = 0x80000400;
inline constexpr DWORD kRowAttributeCertificate = 3;
inline constexpr DWORD kRowNoHolder = 0x40020000;
inline constexpr DWORD kRowCertificateInvalid = 0x40010000;
inline constexpr DWORD kRowTimeStamp = 0x10;
inline constexpr DWORD kRowOcspResponse = 0x30;
inline constexpr DWORD kNotReadableText = 4985;

// Appends the row as five cells. Throws std::bad_alloc.
void PutRow(CqemStringTable& table, const PropertyRow& row);
// The language text of the number, empty when no module has it.
CqemString RowText(DWORD number);
// The time in its default display form.
CqemString RowTime(const CqemTime& time);
// The bytes as hex of a kind (1 "0x%02X,", 2 "%02X", 3 "%02X ").
CqemString RowHex(const CqemString& bytes, int kind);
// hex1 of the first 20 bytes and " ..." when there are more than 19, else hex3 of all.
CqemString ShortHex(const CqemString& bytes);
// A UTF-8 text in the ANSI code page. Throws std::bad_alloc.
CqemString RowAnsi(const CqemString& utf8);
// Value and detail text 4985.
void SetNotReadable(PropertyRow& row);

// The row of an attribute certificate (a certified role): linked to holder first when there is
// one; value its further-extensions text (kind 113), or text 5456 when it names no holder;
// "; " (after a value that is not empty) and text 5458 added when its status word is
// 0xC0000000 or above; detail kind 114 (when
// kind 113 gave a text), between, kind 101. Flags base + 3, or-ed with 0x40020000 (no holder)
// and 0x40010000 (invalid): or-ed, since two additions on the signed base would carry out of
// the word.
void AttributeCertificateRow(CqemCertificate& certificate, const CqemCertificate* holder,
                             DWORD base, const char* between, PropertyRow& row);

}  // namespace qem::cert
