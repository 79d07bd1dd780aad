// CqemIssuingDistPoint: decoding and text of the issuingDistributionPoint extension.
#include "core/revocation/issuing_dist_point.h"

#include <new>
#include <string>

#include "core/base/result_codes.h"
#include "core/base/der_cursor.h"
#include "core/base/language_texts.h"
#include "core/der/der_tags.h"

namespace {

// The lines of the extension's text, each followed by a line break.
constexpr CqemDefaultText kPointLines[] = {
    {10000, "[0][0] Verteilungspunkte:"},
    {10001, "[0][1] Relativer Verteilungspunkt: "},
    {10002, "[1] Enthält nur Nutzer-Zertifikate"},
    {10003, "[2] Enthält nur CA-Zertifikate"},
    {10004, "[3] Enthält nur die folgenden Sperrgründe:"},
    {10005, "[4] Indirekte Sperrliste"},
    {10006, "[5] Enthält nur Attributzertifikate"},
};

void AppendPointLine(std::string& out, DWORD number) {
  const CqemString text = CqemTextOrDefault(number, kPointLines);
  out.append(text.GetText(), text.GetLength());
  out += "\r\n";
}

// A boolean element of the extension: primitive with a non-zero content byte, or constructed
// around exactly one BOOLEAN of one non-zero byte.
bool BooleanIsSet(const CqemString& value, const CqemDerCursor& element) {
  const BYTE* data = value.GetData();
  // [1] to [5] in the primitive form hold the boolean byte themselves, as in 84 01 FF; the
  // constructed form A4 03 01 01 FF is accepted as well and takes the path below.
  if (element.m_lTag >= 0x81 && element.m_lTag <= 0x85)
    return element.m_dwContentLength == 1 && data[element.m_dwContentOffset] != 0;
  CqemDerCursor inner;
  inner.SetToElement(element);
  if (inner.ReadNext(value) != kTagBoolean || inner.m_dwContentLength != 1) return false;
  if (data[inner.m_dwContentOffset] == 0) return false;
  CqemDerCursor after = inner;
  return after.ReadNext(value) == -1;  // nothing but the BOOLEAN
}

// Indexed by the bit number of the reason flags, so the order and the placeholder for bit 0 must
// stay.
const char* const kReasonNames[] = {
    "(unused)",           "keyCompromise",      "cACompromise",
    "affiliationChanged", "superseded",         "cessationOfOperation",
    "certificateHold",    "privilegeWithdrawn", "aACompromise"};

void AppendIndented(std::string& out, const CqemString& text) {
  std::string lines(text.GetText(), text.GetLength());
  while (lines.size() >= 2 && lines.compare(lines.size() - 2, 2, "\r\n") == 0)
    lines.resize(lines.size() - 2);
  size_t start = 0;
  // With <= an empty text still passes once and gives one line of just the indent; a text of two
  // lines gives two indented lines, each ending in a line break.
  while (start <= lines.size()) {
    const size_t end = lines.find("\r\n", start);
    out += "   ";
    out.append(lines, start, end == std::string::npos ? std::string::npos : end - start);
    out += "\r\n";
    if (end == std::string::npos) break;
    start = end + 2;
  }
}

}  // namespace

DWORD CqemIssuingDistPoint::Decode(const CqemString& value) noexcept {
  // Everything is cleared first, so an object can decode again without keeping parts of an earlier
  // value, also when this one is rejected.
  m_dwFlags = 0;
  m_names.DeleteAll();
  m_relativeName = CqemNameEntry();
  m_reasons.Free();
  try {
    // The value as an extension keeps it: OCTET STRING { SEQUENCE }.
    CqemString view;
    CqemDerCursor outer;
    LONG tag = outer.ReadNext(value);
    if (tag == kTagOctetString) {
      view.SetViewOfContent(value, &outer);
      // The cursor restarts because its offsets now count within the view of the content, no
      // longer within value.
      outer.Init();
      tag = outer.ReadNext(view);
    } else {
      view.SetViewAt(value, 0, value.GetLength());
    }
    if (tag != kTagSequence) return 0;
    CqemDerCursor element;
    element.SetToElement(outer);
    LONG next = element.ReadNext(view);
    // [0] distributionPoint: its first inner element chooses the form.
    if (next == 0x80 || next == 0xA0) {
      CqemDerCursor name;
      name.SetToElement(element);
      const LONG inner = name.ReadNext(view);
      if (inner == 0xA0) {
        m_dwFlags = kFullName;
        CqemDerCursor names;
        names.SetToElement(name);
        // A separate cursor tests for an inner SEQUENCE, leaving name on the [0] element so that
        // the names can be read straight from it when there is none.
        if (names.ReadNext(view) == kTagSequence)
          (void)m_names.ReadItems(view, &names);
        else
          (void)m_names.ReadItems(view, &name);
      } else if (inner == 0xA1) {
        m_dwFlags = kRelativeName;
        CqemDerCursor type;
        type.SetToElement(name);
        if (type.ReadNext(view) == kTagOid) {
          CqemString content, wrapped;
          (void)content.AssignContent(view, &name);
          (void)content.WrapTlv(0x30, wrapped);
          (void)m_relativeName.ReadDer(wrapped);
        }
      }
      // The nested cursors never moved element, so it now steps past the whole distributionPoint.
      next = element.ReadNext(view);
    }
    const struct {
      LONG number;
      DWORD flag;
    } kBooleans[] = {{1, kOnlyUserCerts},
                     {2, kOnlyCaCerts},
                     {3, 0},
                     {4, kIndirectCrl},
                     {5, kOnlyAttributeCerts}};
    // next advances only after a match, so one pass over the rows in ascending order is enough and
    // absent fields are skipped: with 0x84 waiting, rows 1 to 3 pass by and row 4 takes it. The
    // rows must keep the order the fields have in the SEQUENCE.
    for (const auto& b : kBooleans) {
      if (next != 0x80 + b.number && next != 0xA0 + b.number) continue;
      if (b.number == 3) {
        m_dwFlags |= kOnlySomeReasons;
        // A primitive [3] holds the bit string's content directly, a constructed one holds a whole
        // BIT STRING. In both cases m_reasons begins with the unused-bits byte, which Format steps
        // over.
        if (next == 0x83) {
          (void)m_reasons.AssignContent(view, &element);
        } else {
          CqemDerCursor bits;
          bits.SetToElement(element);
          if (bits.ReadNext(view) == kTagBitString)
            (void)m_reasons.AssignContent(view, &bits);
          else
            (void)m_reasons.AssignContent(view, &element);
        }
      } else if (BooleanIsSet(view, element)) {
        // A false boolean leaves its flag clear but is still consumed below.
        m_dwFlags |= b.flag;
      }
      next = element.ReadNext(view);
    }
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

DWORD CqemIssuingDistPoint::Format(CqemString& out) const noexcept {
  try {
    std::string text;
    if (m_dwFlags & kFullName) {
      AppendPointLine(text, 10000);
      CqemString names;
      (void)m_names.GetText(names);
      AppendIndented(text, names);
    } else if (m_dwFlags & kRelativeName) {
      AppendPointLine(text, 10001);
      CqemString name;
      if (!m_relativeName.m_oid.IsEmpty()) (void)m_relativeName.GetText(name);
      AppendIndented(text, name);
    }
    if (m_dwFlags & kOnlyUserCerts) AppendPointLine(text, 10002);
    if (m_dwFlags & kOnlyCaCerts) AppendPointLine(text, 10003);
    if (m_dwFlags & kOnlySomeReasons) {
      AppendPointLine(text, 10004);
      const BYTE* bits = m_reasons.GetData();
      for (DWORD bit = 0; bit < 9; ++bit) {
        // Byte 0 is the unused-bits count and bit 0 the highest bit of byte 1. With content 06 40,
        // bit 1 finds byte 1 and mask 0x40 and adds keyCompromise; bit 8 would need byte 2, which
        // the length check excludes before it is read.
        const DWORD byte = 1 + bit / 8;
        if (byte < m_reasons.GetLength() && (bits[byte] & (0x80 >> (bit % 8))))
          text += std::string("   ") + kReasonNames[bit] + "\r\n";
      }
    }
    if (m_dwFlags & kIndirectCrl) AppendPointLine(text, 10005);
    if (m_dwFlags & kOnlyAttributeCerts) AppendPointLine(text, 10006);
    if (out.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1) return QEM_E_MEMORY;
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}
