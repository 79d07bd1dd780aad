// CqemXadesProperties: reading the XAdES signed properties of the description.
#include "core/xmlsig/xades_properties.h"

#include <memory>
#include <new>

#include "core/cert/certificate.h"
#include "core/xmlsig/internal/der_walk.h"
#include "core/der/der_tags.h"

using qem::xmlsig::CopyContent;
using qem::xmlsig::Inside;
using qem::xmlsig::ViewContent;
using qem::xmlsig::ViewTlv;

namespace {


// Optional, ordered primitive-or-constructed [0], [1], ... inside the element under c, each
// stored as a view of its content in the slot of its number.
void ReadTaggedViews(const CqemString& s, const CqemDerCursor& c, CqemString* const* slots,
                     int count) {
  // An unmatched tag is kept for the next slot, so a missing element leaves its slot untouched:
  // with 0x80 followed by 0xA2, slots 0 and 2 are set and slot 1 is passed over. An element out of
  // order or with another tag blocks all that follow.
  CqemDerCursor inner = Inside(c);
  LONG tag = s.ReadTlv(inner);
  for (int n = 0; n < count && tag >= 0; ++n) {
    if (tag != 0xA0 + n && tag != 0x80 + n) continue;
    ViewContent(*slots[n], s, inner);
    tag = s.ReadTlv(inner);
  }
}

// The certificate references: a SEQUENCE of reference SEQUENCEs.
void ReadCertRefs(const CqemString& s, const CqemDerCursor& c,
                  CqemIdRecordList<CqemXadesCertRef>& out) {
  CqemDerCursor list = Inside(c);
  if (s.ReadTlv(list) != kTagSequence) return;
  CqemDerCursor item = Inside(list);
  while (s.ReadTlv(item) == kTagSequence) {
    CqemXadesCertRef& ref = out.AddNew();
    ViewTlv(ref.der, s, item);
    // The fields are walked with a cursor of their own, so item still stands on the whole
    // reference and the loop goes on behind it, however many fields were read.
    CqemDerCursor field = Inside(item);
    LONG tag = s.ReadTlv(field);
    // The tests run once, in rising order. A reference with [0] and [3] gets digestValue and
    // serialNumber; one with [3] before [0] gets just the serial number, because the test for [0]
    // is already past.
    if (tag == 0xA0 || tag == 0x80) {
      ViewContent(ref.digestValue, s, field);
      tag = s.ReadTlv(field);
    }
    if (tag == 0xA1 || tag == 0x81) {
      CopyContent(ref.digestMethod, s, field);
      tag = s.ReadTlv(field);
    }
    if (tag == 0xA2 || tag == 0x82) {
      ViewContent(ref.issuerName, s, field);
      tag = s.ReadTlv(field);
    }
    if (tag == 0xA3 || tag == 0x83) {
      ViewContent(ref.serialNumber, s, field);
      tag = s.ReadTlv(field);
    }
    if (tag == 0xA4 || tag == 0x84) CopyContent(ref.uri, s, field);
  }
}

// The OCTET STRINGs of the SEQUENCE inside the element under c, as views.
void ReadOctetStrings(const CqemString& s, const CqemDerCursor& c, CqemStringViewList& out) {
  CqemDerCursor list = Inside(c);
  if (s.ReadTlv(list) != kTagSequence) return;
  CqemDerCursor item = Inside(list);
  while (s.ReadTlv(item) == kTagOctetString) ViewContent(out.AddNew(), s, item);
}

void ReadRole(CqemXadesProperties& p, const CqemString& s, const CqemDerCursor& c) {
  ViewContent(p.roleDer, s, c);
  CqemDerCursor part = Inside(c);
  LONG tag = s.ReadTlv(part);
  if (tag == 0xA0) {
    ReadOctetStrings(s, part, p.claimedRoles);
    tag = s.ReadTlv(part);
  }
  if (tag != 0xA1) return;
  // The list may hold entries from before; only those added by this call are decoded.
  const DWORD first = p.certifiedRoleDers.GetCount();
  ReadOctetStrings(s, part, p.certifiedRoleDers);
  for (DWORD i = first; i < p.certifiedRoleDers.GetCount(); ++i) {
    auto role = std::make_unique<CqemCertificate>();
    role->m_der.Assign(*p.certifiedRoleDers.GetAt(i));
    // A differing length means that Assign could not store the copy, and it is reported like any
    // other lack of memory.
    if (role->m_der.GetLength() != p.certifiedRoleDers.GetAt(i)->GetLength())
      throw std::bad_alloc();
    // Entries dropped here make certifiedRoles shorter, so an index into it need not fit
    // certifiedRoleDers.
    if (role->Decode() != 1) continue;  // kept as DER only
    if (p.certifiedRoles.AddUnique(std::move(role)) == 0xE100FFFAu) throw std::bad_alloc();
  }
}

// A text list: a SEQUENCE of [0] elements, read up to the first element of another tag.
void ReadTextList(const CqemString& s, const CqemDerCursor& c, CqemXadesTextList& out) {
  ViewContent(out.der, s, c);
  CqemDerCursor list = Inside(c);
  if (s.ReadTlv(list) != kTagSequence) return;
  CqemDerCursor item = Inside(list);
  while (s.ReadTlv(item) == 0xA0) {
    CqemXadesPropertyText& text = out.AddNew();
    ViewTlv(text.der, s, item);
    ViewContent(text.text, s, item);
  }
}

}  // namespace

DWORD CqemXadesProperties::Read(const CqemString& source, const CqemDerCursor& cursor) noexcept {
  try {
    ViewContent(der, source, cursor);
    // cursor belongs to source. From here on every cursor runs over s, the content of the element,
    // and must be used with s.
    const CqemString& s = der;
    CqemDerCursor c;
    LONG tag = s.ReadTlv(c);

    if (tag == 0xA0) {
      CqemDerCursor time = Inside(c);
      if (s.ReadTlv(time) != kTagGeneralizedTime) return 0;
      // Tag and length stay in the view because GetSigningTime hands it to CqemTime::ReadDer as a
      // complete element.
      ViewTlv(signingTime, s, time);
      tag = s.ReadTlv(c);
    }
    if (tag == 0xA1) {
      try {
        ReadCertRefs(s, c, signingCertRefs);
      } catch (const std::bad_alloc&) {
        // The references read so far stay listed, while policy, place, role and text lists are not
        // reached.
        return 0;
      }
      tag = s.ReadTlv(c);
    }
    if (tag == 0xA2) {
      ViewContent(policyDer, s, c);
      CqemString* const slots[] = {&policyText, &policyId};
      ReadTaggedViews(s, c, slots, 2);
      tag = s.ReadTlv(c);
    }
    if (tag == 0xA3) {
      ViewContent(placeDer, s, c);
      CqemString* const slots[] = {&city, &stateOrProvince, &postalCode, &countryName};
      ReadTaggedViews(s, c, slots, 4);
      tag = s.ReadTlv(c);
    }
    if (tag == 0xA4) {
      try {
        ReadRole(*this, s, c);
      } catch (const std::bad_alloc&) {
        return 0;
      }
      tag = s.ReadTlv(c);
    }
    CqemXadesTextList* const lists[] = {&dataObjectFormats, &commitmentTypes,
                                        &allDataObjectsTimeStamps, &individualTimeStamps};
    // The slot number is the tag less 0xA5. If 0xA7 comes first, n = 0 and n = 1 pass it on and n
    // = 2 fills allDataObjectsTimeStamps.
    for (int n = 0; n < 4; ++n) {
      if (tag != 0xA5 + n) continue;
      ReadTextList(s, c, *lists[n]);
      tag = s.ReadTlv(c);
    }
    // Also reached when elements are absent or an unexpected tag left the rest unread.
    return 0x21000001u;
  } catch (const std::bad_alloc&) {
    return 0xE100FFFAu;
  }
}
