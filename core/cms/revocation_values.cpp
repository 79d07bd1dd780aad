// CqemRevocationValues: reading and encoding the revocation-values attribute.
#include "core/cms/revocation_values.h"

#include <new>

#include "core/der/a1_input_string.h"
#include "core/base/result_codes.h"
#include "core/cms/internal/der_writer.h"
#include "core/cms/internal/stream_walk.h"
#include "core/ocsp/ocsp_response.h"
#include "core/der/a1_cursor.h"

namespace {

// id-aa-ets-revocationValues, 1.2.840.113549.1.9.16.2.24.
constexpr BYTE kRevocationValuesOid[13] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                           0x0D, 0x01, 0x09, 0x10, 0x02, 0x18};

// Calls each(child) for every element inside the one parent read last, then leaves it. false
// when each refuses a child or the end cannot be found.
template <class Each>
bool ForEachInside(CqemA1Input& input, CqemA1Cursor& parent, Each&& each) {
  CqemA1Cursor child = qem::cms::Inside(parent);
  for (;;) {
    const LONG tag = child.ReadNext(input);
    if (tag == 0 && parent.m_bIndefinite) break;
    if (tag == -1 && !parent.m_bIndefinite) return true;
    if (tag < 0 || !each(tag, child)) return false;
  }
  return qem::cms::Leave(input, parent, child);
}

// The element under the cursor as a new row: the element, and its offset and length. An
// element that cannot be read completely gets no row.
bool AddRow(CqemA1Input& input, const CqemA1Cursor& cursor, CqemStringTable& table) {
  if (cursor.m_bIndefinite) return false;
  const DWORD place[2] = {cursor.GetElementOffset(),
                          cursor.m_dwHeaderLength + cursor.m_dwContentLength};
  CqemString element;
  if (cursor.GetTlv(input, element) != QEM_S_OK || element.GetLength() != place[1]) return false;
  CqemStringArray* row = table.AddRow();
  if (!row) return false;
  row->GetAt(0)->MoveFrom(element);
  return row->GetAt(1)->SetBytes(place, sizeof place) == 1;
}

// The [n] field holds a SEQUENCE whose SEQUENCE children go through add.
template <class Add>
bool ReadListField(CqemA1Input& input, CqemA1Cursor& field, Add&& add) {
  CqemA1Cursor list = qem::cms::Inside(field);
  if (list.ReadNext(input) != 0x30) return false;
  if (!ForEachInside(input, list,
                     [&](LONG tag, CqemA1Cursor& item) { return tag == 0x30 && add(item); }))
    return false;
  // Nothing may follow the SEQUENCE inside the field.
  const LONG next = list.ReadNext(input);
  if (!(next == -1 && !field.m_bIndefinite) && !(next == 0 && field.m_bIndefinite)) return false;
  return qem::cms::Leave(input, field, list);
}

}  // namespace

CqemRevocationValues::CqemRevocationValues() : m_crlValues(2), m_otherValues(2) {}

CqemRevocationValues::~CqemRevocationValues() = default;

void CqemRevocationValues::Reset() noexcept {
  m_crlValues.DeleteAll();
  m_ocspValues.DeleteAll();
  m_otherValues.DeleteAll();
  m_bEmpty = 1;
}

DWORD CqemRevocationValues::ReadStream(CqemA1Input& input, CqemA1Cursor& cursor) try {
  Reset();
  if (cursor.ReadNext(input) != 0x30) return 0;
  LONG lastField = 0;
  const bool read = ForEachInside(input, cursor, [&](LONG tag, CqemA1Cursor& field) {
    // Each field at most once, in the order of the structure.
    if (tag <= lastField || tag < 0xA0 || tag > 0xA2) return false;
    lastField = tag;
    if (tag == 0xA0)
      return ReadListField(input, field,
                           [&](CqemA1Cursor& item) { return AddRow(input, item, m_crlValues); });
    if (tag == 0xA1) {
      return ReadListField(input, field, [&](CqemA1Cursor& item) {
        if (item.m_bIndefinite) return false;
        CqemOcspResponse& response = m_ocspValues.AddNew();
        CqemString image;
        if (item.GetTlv(input, image) != QEM_S_OK || response.SetImage(image) != QEM_S_OK ||
            response.Parse() != QEM_S_OK) {
          // A response that does not parse is dropped; the others stay.
          m_ocspValues.RemoveAt(static_cast<LONG>(m_ocspValues.GetCount() - 1));
        }
        return true;
      });
    }
    // [2] holds the OtherRevVals elements themselves.
    return ForEachInside(input, field, [&](LONG inner, CqemA1Cursor& item) {
      return inner == 0x30 && AddRow(input, item, m_otherValues);
    });
  });
  if (!read) return 0;
  m_bEmpty = 0;
  return QEM_S_OK;
} catch (const std::bad_alloc&) {
  return 0;
}

DWORD CqemRevocationValues::ReadDer(const CqemString& der) {
  CqemA1InputString input(der.GetData(), der.GetLength());
  CqemA1Cursor cursor;
  return ReadStream(input, cursor);
}

DWORD CqemRevocationValues::EncodeAttribute(CqemString& out) const {
  using namespace qem::cms;
  auto appendTable = [](const CqemStringTable& table, CqemString& to) -> DWORD {
    for (DWORD i = 0; i < table.GetCount(); ++i) {
      const CqemString* cell = table.GetCell(i, 0);
      if (!cell) return QEM_E_EXCEPTION;
      const DWORD r = AppendBytes(to, *cell);
      if (r != 1) return r;
    }
    return 1;
  };
  DWORD r = 1;
  CqemString values;
  if (m_crlValues.GetCount() > 0) {
    CqemString lists;
    CqemString sequence;
    r = appendTable(m_crlValues, lists);
    if (r == 1) r = AppendElement(sequence, 0x30, lists);
    if (r == 1) r = AppendElement(values, 0xA0, sequence);
  }
  if (r == 1 && m_ocspValues.GetCount() > 0) {
    CqemString responses;
    CqemString sequence;
    for (DWORD i = 0; r == 1 && i < m_ocspValues.GetCount(); ++i) {
      const CqemOcspResponse* response = m_ocspValues.GetAt(i);
      r = response ? AppendBytes(responses, response->m_image) : QEM_E_EXCEPTION;
    }
    if (r == 1) r = AppendElement(sequence, 0x30, responses);
    if (r == 1) r = AppendElement(values, 0xA1, sequence);
  }
  if (r == 1 && m_otherValues.GetCount() > 0) {
    CqemString others;
    r = appendTable(m_otherValues, others);
    if (r == 1) r = AppendElement(values, 0xA2, others);
  }
  CqemString sequence;
  CqemString set;
  CqemString attribute;
  if (r == 1) r = AppendElement(sequence, 0x30, values);
  if (r == 1) r = AppendElement(set, 0x31, sequence);
  if (r == 1) r = attribute.SetBytes(kRevocationValuesOid, sizeof kRevocationValuesOid);
  if (r == 1) r = AppendBytes(attribute, set);
  if (r == 1) r = AppendElement(out, 0x30, attribute);
  return r;
}
