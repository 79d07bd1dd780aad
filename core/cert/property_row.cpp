// The cells of the signature property tables: language texts, flag words, times, hex forms.
#include "core/cert/property_row.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "core/base/result_codes.h"
#include "core/base/string_array.h"
#include "core/base/string_table.h"
#include "core/der/time_value.h"
#include "core/cert/certificate.h"
#include "core/base/language_texts.h"
#include "core/cert/der_value_text.h"

namespace qem::cert {

namespace {

// Stores the word low byte first by shifting, so the cell is the same on any host: 0x80000300
// becomes 00 03 00 80.
CqemString Word(DWORD value) {
  CqemString out;
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                         static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  if (out.SetBytes(bytes, 4) != 1) throw std::bad_alloc();
  return out;
}

// Stores the pointer value itself, not the string it points to. The cell is meaningful only inside
// this process and while that string exists.
CqemString Address(const CqemString* source) {
  const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(source);
  BYTE bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  CqemString out;
  if (out.SetBytes(bytes, sizeof bytes) != 1) throw std::bad_alloc();
  return out;
}

}  // namespace

void PutRow(CqemStringTable& table, const PropertyRow& row) {
  CqemStringArray* cells = table.AddRow();
  // A null row is turned into an exception, so callers have a single failure path.
  if (!cells) throw std::bad_alloc();
  *cells->GetAt(0) = row.title;
  *cells->GetAt(1) = row.value;
  *cells->GetAt(2) = row.detail;
  *cells->GetAt(3) = Word(row.flags);
  // Zero is a valid list index, which is why -1 stands for none. When both references are set, the
  // index wins; with neither, the cell stays as AddRow made it.
  if (row.index >= 0)
    *cells->GetAt(4) = Word(static_cast<DWORD>(row.index));
  else if (row.address)
    *cells->GetAt(4) = Address(row.address);
}

CqemString RowText(DWORD number) {
  CqemString out;
  (void)CqemGetLanguageTexts().FindText(number, out);
  return out;
}

CqemString RowTime(const CqemTime& time) {
  CqemString out;
  (void)time.Format(out, "");
  return out;
}

CqemString RowHex(const CqemString& bytes, int kind) {
  CqemString out;
  (void)bytes.ToHex(kind, out);
  return out;
}

CqemString ShortHex(const CqemString& bytes) {
  // The two forms look different: a 4-byte value reads like "01 02 03 04 ", while a 32-byte one
  // shows its first 20 bytes as "0x01,0x02," and so on, followed by " ...".
  if (bytes.GetLength() <= 19) return RowHex(bytes, 3);
  CqemString head;
  head.SetViewAt(bytes, 0, 20);
  CqemString out = RowHex(head, 1);
  out.Append(" ...");
  return out;
}

CqemString RowAnsi(const CqemString& utf8) {
  CqemString out;
  // Every failure of the conversion, whatever its code, reaches the caller as std::bad_alloc.
  if (CqemSetAnsiFromUtf8(out, utf8.GetText(), utf8.GetLength()) != QEM_S_OK)
    throw std::bad_alloc();
  return out;
}

void SetNotReadable(PropertyRow& row) {
  row.value = RowText(kNotReadableText);
  row.detail = row.value;
}

void AttributeCertificateRow(CqemCertificate& certificate, const CqemCertificate* holder,
                             DWORD base, const char* between, PropertyRow& row) {
  if (holder) (void)certificate.LinkHolder(holder);
  CqemString extra;
  (void)certificate.BuildStatusText(113, row.value);
  // This test must come before the holder check below, which overwrites row.value; after that it
  // would no longer tell whether kind 113 gave a text.
  if (!row.value.IsEmpty()) (void)certificate.BuildStatusText(114, row.detail);
  // Added even when detail is still empty, so the cell can begin with the separator.
  if (between) row.detail.Append(between);
  (void)certificate.BuildStatusText(101, extra);
  row.detail.AppendString(extra);
  // Assigned, so flags the caller had set in the row are lost. With base 0x80000000 the word is
  // 0x80000003, 0xC0020003 without a holder, and 0xC0030003 if the certificate is invalid as well.
  row.flags = base + kRowAttributeCertificate;
  if (certificate.m_holderSubject.IsEmpty()) {
    // Replaces the value only; a detail text built above stays.
    row.value = RowText(5456);
    row.flags |= kRowNoHolder;
  }
  if (certificate.m_dwStatusWord >= 0xC0000000u) {
    if (!row.value.IsEmpty()) row.value.Append("; ");
    row.value.AppendString(RowText(5458));
    row.flags |= kRowCertificateInvalid;
  }
}

}  // namespace qem::cert
