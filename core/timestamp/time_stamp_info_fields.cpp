// CqemTimeStampInfo: the display rows of the TSTInfo fields.
#include "core/timestamp/time_stamp_info.h"

#include "core/base/guard.h"
#include "core/base/join_lines.h"
#include "core/base/string_table.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_names.h"
#include "core/timestamp/time_stamp_texts.h"

using qem::timestamp::Text;

namespace {

// Writes strings 0 to 2, so the table needs at least three columns before the first call. Returns
// null when no row could be added; then nothing is written.
CqemStringArray* Row(CqemStringTable& table, DWORD title, const CqemString& value,
                     const CqemString& detail) {
  CqemStringArray* row = table.AddRow();
  if (!row) return nullptr;
  row->GetAt(0)->Assign(Text(title));
  row->GetAt(1)->Assign(value);
  row->GetAt(2)->Assign(detail);
  return row;
}

CqemString Decimal(LONG value) {
  CqemString out;
  (void)out.SetNumber(value, 10, 0);
  return out;
}

// The content bytes of the element as upper-case hex pairs.
CqemString ContentHex(const CqemString& element) {
  CqemString out;
  CqemDerCursor c;
  // An element that can't be read, such as an empty one, gives an empty string.
  if (element.ReadTlv(c) >= 0) (void)element.ToHex(2, out, &c);
  return out;
}

}  // namespace

DWORD CqemTimeStampInfo::ListFields(CqemStringTable& table) const noexcept {
  try {
    table.DeleteAll();
    // The count is only ever raised: a table that already has four columns keeps them, and the
    // extension rows then fill the fourth.
    if (table.GetColumnCount() < 3) table.SetColumnCount(3);
    const CqemString version = Decimal(tstVersion);
    Row(table, 831, version, version);

    if (!policy.IsEmpty()) {
      CqemString name, detail;
      (void)CqemOidName(policy, 3, name);
      (void)CqemOidName(policy, 5, detail);
      Row(table, 5126, name, detail);
    }

    CqemString hashName, digest;
    (void)CqemOidName(hashAlgorithm, 3, hashName);
    CqemDerCursor c;
    // 0x04 is the OCTET STRING tag. With any other result a fixed text stands in for the digest,
    // so the row is still added.
    if (hashedMessage.ReadTlv(c) == 0x04)
      (void)hashedMessage.ToHex(3, digest, &c);
    else
      digest = Text(4985);
    Row(table, 5455, hashName, digest);

    const CqemString serial = ContentHex(tstSerial);
    Row(table, 4607, serial, serial);

    CqemString time;
    (void)genTime.Format(time, "");
    Row(table, 5128, time, time);

    const struct {
      LONG value;
      DWORD title;
    } accuracy[] = {{accuracySeconds, 5129}, {accuracyMillis, 5130}, {accuracyMicros, 5131}};
    for (const auto& part : accuracy) {
      // A part of zero gets no row, and hasAccuracy is not consulted: 1 second, 0 millis and 500
      // micros give rows 5129 and 5131 only.
      if (part.value == 0) continue;
      const CqemString value = Decimal(part.value);
      Row(table, part.title, value, value);
    }

    const CqemString order = Text(ordering ? 5292 : 5293);
    Row(table, 5132, order, order);

    if (!nonce.IsEmpty()) {
      // The nonce is bare content, so it is converted whole, without the cursor that ContentHex
      // needs for the serial.
      CqemString hex;
      (void)nonce.ToHex(2, hex);
      Row(table, 5133, hex, hex);
    }

    if (tsaName.m_bKind != 255) {
      CqemString text;
      (void)tsaName.GetText(text, 0);
      // CqemJoinLines changes its argument in place, so it works on a copy and text keeps its line
      // breaks for the detail column.
      CqemString joined(text);
      CqemJoinLines(joined);
      Row(table, 5134, joined, text);
    }

    for (DWORD i = 0; i < tstExtensions.GetCount(); ++i) {
      const CqemExtension* extension = tstExtensions.GetAt(i);
      CqemString name, text;
      (void)CqemOidName(extension->m_oid, 4, name);
      (void)extension->GetText(text);
      CqemString detail(text);
      CqemJoinLines(detail);
      // Here the joined text is the detail, the reverse of the tsa row, where it is the value. The
      // critical flag changes only the row's title.
      CqemStringArray* row = Row(table, extension->m_lCritical ? 4978 : 4977, name, detail);
      // The full text as a fourth string: rows keep their own number of strings.
      if (row && table.GetColumnCount() > 3) row->GetAt(3)->Assign(text);
    }
    return 0x21000001u;
  } catch (...) {
    // Nothing may leave a noexcept method, so every exception stops here. Rows added before it are
    // not removed by this handler.
    return qem::Caught(__func__, 0x21000001u);
  }
}
